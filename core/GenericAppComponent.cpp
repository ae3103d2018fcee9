/*
 * Provides the main component's base behaviour: one registered instance, main controls that are
 * switched off around overlays and panels, and two settings stores opened on first use. Overlays
 * and panel mode both disable the controls and both return through enableMainControls, which does
 * nothing without a working image or while a panel is open. The visible switching is left to
 * virtual methods of the derived class.
 */
#include "core/GenericAppComponent.h"

#include "core/SxSettingsFile.h"

#include "platform/AppPaths.h"
#include "platform/ImmediateExit.h"
#include "platform/Launcher.h"

namespace
{
GenericAppComponent* theInstance = nullptr;
}

GenericAppComponent::GenericAppComponent()
{
    jassert (theInstance == nullptr);
    theInstance = this;
}

GenericAppComponent::~GenericAppComponent()
{
    // The hooks hold raw pointers to stores that are destroyed with this object, so they must go
    // first. An id of 0 means that the store was never opened.
    for (int hook : { userSettingsHook, defaultLayerSettingsHook })
        if (hook != 0)
            sx::removeExitFlushHook (hook);
    if (theInstance == this)
        theInstance = nullptr;
}

GenericAppComponent* GenericAppComponent::getInstance() { return theInstance; }

juce::File GenericAppComponent::getDataFolder() const { return sx::AppPaths::dataFolder(); }

void GenericAppComponent::showModalOverlay (juce::Component* c, bool alertSound)
{
    alertSoundFlag = alertSound;
    // The last argument keeps JUCE from deleting c on dismissal; it remains the caller's.
    if (c != nullptr)
        c->enterModalState (false, nullptr, false);
    disableMainControls();
    resized();
}

void GenericAppComponent::dismissModalOverlay (juce::Component* c)
{
    if (c != nullptr && c->isCurrentlyModal (false))
        c->exitModalState (1);

    // Checked after c has left the modal state, so only other overlays count. A null c skips the
    // ending and just brings the controls up to date, which is how showWarning uses it.
    if (juce::Component::getCurrentlyModalComponent() != nullptr)
    {
        alertSoundFlag = false;
    }
    else
    {
        alertSoundFlag = true;
        enableMainControls();
        resized();
    }
}

void GenericAppComponent::showWarning (const juce::String& title, const juce::String& message)
{
    juce::Component* over = getMainWindow();
    if (over == nullptr || ! over->isShowing())
        over = nullptr;
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton ("OK")
                                      .withAssociatedComponent (over),
                                  [self = juce::Component::SafePointer<GenericAppComponent> (this)] (int) {
                                      // The alert closes later, when this component may already be
                                      // gone; the safe pointer is null by then.
                                      if (self != nullptr)
                                          self->dismissModalOverlay (nullptr);
                                  });
}

void GenericAppComponent::enableMainControls()
{
    if (getSourceImage() == nullptr || panelMode)
        return;
    controlsEnabled = true;
    setMainControlsEnabled (true);
    mainMenuItemsChanged();
}

void GenericAppComponent::disableMainControls()
{
    controlsEnabled = false;
    setMainControlsEnabled (false);
    mainMenuItemsChanged();
}

void GenericAppComponent::beginPanelMode (juce::Component* panel)
{
    disableMainControls();
    alertSoundFlag = false;
    panelMode = true;
    modePanel = panel;
}

void GenericAppComponent::endPanelMode()
{
    alertSoundFlag = false;
    // Must be cleared before enableMainControls, which returns early in panel mode.
    panelMode = false;
    modePanel = nullptr;
    enableMainControls();
}

bool GenericAppComponent::isHostKind (int kind) const
{
    // Kinds 1 and 7 ask about groups. With hostKind 6, asking for 7 gives true but asking for 1
    // gives false, so isHostSession() is false too.
    if (kind == 1)
        return hostKind == 1 || hostKind == 2 || hostKind == 3 || hostKind == 4 || hostKind == 8 || hostKind == 9
               || hostKind == 10 || hostKind == 11;
    if (kind == 7)
        return hostKind >= 5 && hostKind <= 7;
    return hostKind == kind;
}

bool GenericAppComponent::isExchangeHost() const
{
    return hostKind == 2 || hostKind == 9 || hostKind == 10 || hostKind == 11;
}

void GenericAppComponent::openAddress (const juce::String& address)
{
    if (! sx::Launcher::open (address))
        showWarning ("Open Web Page", "\"" + address + "\" could not be opened: no program to open it was found "
                                      "(the desktop's xdg-open).");
}

std::unique_ptr<juce::PropertiesFile> GenericAppComponent::openStore (const juce::File& file, int& hookId)
{
    sx::AppPaths::createFolder (file.getParentDirectory());
    auto store = sx::openSettingsFile (file, 3000);
    // The process ends without destructors: changes younger than the save
    // delay are written by the exit path.
    auto* raw = store.get();
    // Returning the unique_ptr does not move the PropertiesFile itself, so the raw pointer stays
    // valid for as long as the member holds the store.
    hookId = sx::addExitFlushHook ([raw] { raw->saveIfNeeded(); });
    return store;
}

juce::PropertiesFile* GenericAppComponent::getUserSettings()
{
    // Opening only once also means that just one exit hook is registered for the store.
    if (userSettings == nullptr)
        userSettings = openStore (sx::AppPaths::userSettingsFile(), userSettingsHook);
    return userSettings.get();
}

juce::PropertiesFile* GenericAppComponent::getDefaultLayerSettings()
{
    if (defaultLayerSettings == nullptr)
        defaultLayerSettings = openStore (sx::AppPaths::defaultLayerSettingsFile(), defaultLayerSettingsHook);
    return defaultLayerSettings.get();
}
