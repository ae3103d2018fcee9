#include "app/GenericAppComponentLayers.h"

#include "app/AppCommandIds.h"
#include "core/SxPropertySet.h"
#include "core/SxResourcePack.h"
#include "layers/LayerManager.h"
#include "platform/AppPaths.h"
#include "platform/Launcher.h"
#include "platform/UpdateChecker.h"
#include "ui/kit/animation/EaseComponentAnimator.h"
#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/base/SxInputCloseComponent.h"
#include "ui/kit/base/SxLabel.h"
#include "ui/kit/base/SxRoundedComponent.h"
#include "ui/kit/controls/SxPreferenceComponent.h"

namespace
{
using namespace AppCommandIds;

// When a command may run.
enum class Rule
{
    always,
    controls,
    controlsNotHost,
    notHost,
    getPhoto,
    zoom,
    plugin,
    penGesture
};

struct CommandRow
{
    juce::CommandID id;
    const char* name;
    const char* description;
    int key;
    int modifiers;
    Rule rule;
};

constexpr int cmd = juce::ModifierKeys::commandModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int alt = juce::ModifierKeys::altModifier;
const char* const applyLater = "This will Apply your last change back";

const CommandRow commandTable[] = {
    { getPhoto, "Get Photo...", "Saves your current effect into a preset", 'o', cmd, Rule::getPhoto },
    { openProject, "Open Project", "Opens a Project File", 0, 0, Rule::notHost },
    { savePreset, "Save Preset", "Saves your current effect into a preset", 's', cmd | shift, Rule::controls },
    { savePhoto, "Save Photo...", "Saves your current photo", 's', cmd, Rule::controls },
    { saveProject, "Save Project", "Saves your current effect into a project", 0, 0, Rule::controlsNotHost },
    { newProject, "New Project", "Start a new workspace", 'n', cmd, Rule::notHost },
    { preferences, "Preferences", "Preferences", 0, 0, Rule::always },
    { print, "Print", "Print", 'p', cmd, Rule::controls },
    { undo, "Undo", "This will revert your last change", 'z', cmd, Rule::controls },
    { redo, "Redo", applyLater, 'z', cmd | shift, Rule::controls },
    { cut, "Cut", applyLater, 'x', cmd, Rule::controls },
    { copy, "Copy", applyLater, 'c', cmd, Rule::controls },
    { paste, "Paste", applyLater, 'v', cmd, Rule::controls },
    { pasteAndMatchStyle, "Past and Match Style", applyLater, 'v', cmd | alt | shift, Rule::controls },
    { deleteItem, "Delete", applyLater, 0, 0, Rule::controls },
    { selectAll, "Select All", "Selects All", 'a', cmd, Rule::controls },
    { zoomIn, "Zoom In", applyLater, '=', cmd, Rule::zoom },
    { zoomOut, "Zoom Out", applyLater, '-', cmd, Rule::zoom },
    { fitInWindow, "Fit In Window", applyLater, '0', cmd, Rule::zoom },
    { actualSize, "Actual Size", applyLater, '1', cmd, Rule::zoom },
    { tab, "Tab", "Reserved for app-specific Tab handling", juce::KeyPress::tabKey, 0, Rule::always },
    { about, "About ", "", 0, 0, Rule::always },
    { infoPage, "Korvolab Info", "", 0, 0, Rule::always },
    { revealPresetFolder, "Reveal Preset Folder", "", 0, 0, Rule::always },
    { productTips, "Product Tips", "", 0, 0, Rule::controls },
    { productsPage, "Korvolab Products", "", 0, 0, Rule::always },
    { checkForUpdates, "Check for Updates", "", 0, 0, Rule::always },
    { productTipsButton, "Product Tips", "", 0, 0, Rule::controls },
    { installPlugin, "Photoshop/Affinity Plugin...", "Install or locate the included plugin", 0, 0, Rule::plugin },
    { saveDefaults, "Define Current Settings as Defaults", "", 0, 0, Rule::controls },
    { resetDefaults, "Reset Default Settings", "", 0, 0, Rule::controls },
    { penGesture, "Pen Gesture", "", 0, 0, Rule::penGesture },
};

// The registration order of the commands.
const juce::CommandID commandOrder[] = { getPhoto,
                                         openProject,
                                         savePreset,
                                         savePhoto,
                                         saveProject,
                                         newProject,
                                         preferences,
                                         print,
                                         undo,
                                         redo,
                                         cut,
                                         copy,
                                         paste,
                                         pasteAndMatchStyle,
                                         deleteItem,
                                         selectAll,
                                         zoomIn,
                                         zoomOut,
                                         fitInWindow,
                                         actualSize,
                                         tab,
                                         about,
                                         infoPage,
                                         productTipsButton,
                                         productTips,
                                         productsPage,
                                         checkForUpdates,
                                         revealPresetFolder,
                                         installPlugin,
                                         saveDefaults,
                                         resetDefaults,
                                         penGesture };

const CommandRow* findCommand (juce::CommandID id)
{
    for (auto& row : commandTable)
        if (row.id == id)
            return &row;
    return nullptr;
}

void addSeparator (juce::PopupMenu& menu)
{
    // Only after an item, never two in a row.
    juce::PopupMenu::MenuItemIterator it (menu);
    const juce::PopupMenu::Item* last = nullptr;
    while (it.next())
        last = &it.getItem();
    if (last != nullptr && ! last->isSeparator)
        menu.addSeparator();
}
} // namespace

//==============================================================================
GenericAppComponentLayers::GenericAppComponentLayers() : animator (std::make_unique<EaseComponentAnimator>())
{
    exchangeFiles = { ".\\.KorvoImg.dat", ".\\.KorvoFlag.dat", ".\\.KorvoData.dat", ".\\.KorvoActionData.dat" };

    commandManager = std::make_unique<juce::ApplicationCommandManager>();
    commandManager->registerAllCommandsForTarget (this);
    if (auto* app = juce::JUCEApplication::getInstance())
        commandManager->registerAllCommandsForTarget (app);
    addKeyListener (commandManager->getKeyMappings());
    setApplicationCommandManagerToWatch (commandManager.get());

    mainLookAndFeel = std::make_unique<SxMainLookAndFeel>();
    setLookAndFeel (mainLookAndFeel.get());
    juce::LookAndFeel::setDefaultLookAndFeel (mainLookAndFeel.get());

    addMouseListener (this, true);
    setWantsKeyboardFocus (true);
}

GenericAppComponentLayers::~GenericAppComponentLayers()
{
    stopTimer (1000);
    stopTimer (4001);
    preferencePanel.reset();
    deleteAllChildren();
    removeMouseListener (this);
    removeKeyListener (commandManager->getKeyMappings());
    setApplicationCommandManagerToWatch (nullptr);
    commandManager.reset();
    layerManager.reset();
    setLookAndFeel (nullptr);
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == mainLookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

//==============================================================================
juce::String GenericAppComponentLayers::getMakerHost()
{
    // No real server is known yet: a reserved name, so nothing reaches a third party.
    return getUserSettings()->getValue ("makerWebHost", "www.korvolab.example");
}

void GenericAppComponentLayers::detectHostAndLoadSettings()
{
    // 1. The update feed (notify only).
    updateChecker = std::make_unique<sx::UpdateChecker> (
        "https://" + getMakerHost() + "/Updates/PrismalRimfoldMacRSS.xml", "1.0.41");
    updateChecker->onResult = [] (const juce::String& newer, bool userAsked) {
        if (newer.isNotEmpty())
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Check for Updates",
                                                    "Version " + newer + " is available from the maker's web site.");
        else if (userAsked)
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Check for Updates",
                                                    "You have the newest version.");
    };
    updateChecker->checkNow (false);

    // 2. Host detection arrives with the host hand-off.

    // 3. The settings stores and the version bookkeeping, written at once.
    auto* settings = getUserSettings();
    useImageLocation = settings->getBoolValue ("useImageLocation", true);
    previousVersion = settings->getIntValue ("lastVersionNumber", 0);
    currentVersion = applicationVersionNumber;
    settings->setValue ("lastVersionNumber", currentVersion);
    settings->saveIfNeeded();
    getDefaultLayerSettings();

    // 4. The one layer stack and the layer types.
    layerManager = std::make_unique<LayerManager>();
    layerManager->setCallback (this);
    registerLayerTypes();

    // 5, 6: the document view and the colour history arrive with their parts.

    // 7. Version actions.
    if (getDataResetVersion() != -1 && previousVersion < getDataResetVersion())
        clearDataFolder();
    if (usesUserPresetFolders())
    {
        const bool all =
            getPresetsVersion() != -1 && previousVersion < getPresetsVersion() && previousVersion < currentVersion;
        installBuiltInPresets (all);
    }

    // 8. The exchange paths arrive with the host hand-off.
}

void GenericAppComponentLayers::buildMainUI() {}

void GenericAppComponentLayers::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (120, 120, 120));
}

void GenericAppComponentLayers::appHasStarted()
{
    startTimer (1000, 100);
}

void GenericAppComponentLayers::frameAppHasStarted()
{
    grabKeyboardFocus();
    if (auto* top = getTopLevelComponent())
        top->toFront (true);
}

void GenericAppComponentLayers::showPhotoInterface()
{
    enableMainControls();
    grabKeyboardFocus();
}

void GenericAppComponentLayers::requestQuit()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

bool GenericAppComponentLayers::confirmPluginQuit()
{
    setQuitRequested (true);
    if (isHostSession())
        return false; // the "Quit or Apply?" alert arrives with the host hand-off
    sx::AppPaths::swapFile().deleteFile();
    return true;
}

void GenericAppComponentLayers::openStorePage()
{
    openAddress ("https://" + getMakerHost() + "/apps");
}

void GenericAppComponentLayers::selectAll() {}

void GenericAppComponentLayers::showAboutBox()
{
    auto* box = new SxInputCloseComponent ("aboutBox");
    sx::addAndMakeVisible (*this, box);
    // Centred between the side columns once they exist; until then in the middle.
    if (findChildWithID ("effectControlComponent") != nullptr && findChildWithID ("presetControlComponent") != nullptr)
        sx::setBounds (*box, "((effectControlComponent.left) / 2) - 200, ((presetControlComponent.top) / 2) - 98, left "
                             "+ 400, top + 197");
    else
        box->setBounds (getLocalBounds().withSizeKeepingCentre (400, 197));

    auto* rounded = new SxRoundedComponent ("aboutBoxRounded", 0, 0, 1, 0, 4.5f);
    sx::addAndMakeVisible (*box, rounded);
    sx::setBounds (*rounded, "0, 0, left + parent.width, top + parent.height");

    int length = 0;
    if (const void* icon = getEmbeddedResource ("icon_png", length); icon != nullptr)
    {
        auto* image = new juce::ImageComponent ("aboutBoxIcon");
        image->setImage (juce::ImageFileFormat::loadFrom (icon, (size_t) length),
                         juce::RectanglePlacement::stretchToFit);
        sx::addAndMakeVisible (*box, image);
        sx::setBounds (*image, "34, 33, left + 130, top + 130");
    }

    auto* name = new SxLabel ("aboutBoxName", getApplicationName());
    name->setFont (juce::Font (20.0f, juce::Font::bold));
    name->setColour (juce::Label::textColourId, juce::Colours::white);
    sx::addAndMakeVisible (*box, name);
    sx::setBounds (*name, "180, 50, left + 200, top + 30");

    auto* version = new SxLabel ("aboutBoxVersion", "Version 1.0.41");
    version->setColour (juce::Label::textColourId, juce::Colour (190, 190, 190));
    sx::addAndMakeVisible (*box, version);
    sx::setBounds (*version, "180, 85, left + 200, top + 24");
}

//==============================================================================
void GenericAppComponentLayers::clearDataFolder()
{
    const auto folder = getDataFolder();
    if (! folder.isDirectory())
        return;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        if (! entry.isHidden())
            entry.getFile().deleteFile();
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories,
                                                            juce::File::FollowSymlinks::no))
        if (! entry.isHidden())
            entry.getFile().deleteRecursively();
}

void GenericAppComponentLayers::openPreferences()
{
    if (preferencePanel != nullptr)
        return;
    preferencePanel = std::make_unique<SxPreferenceComponent>();
    preferencePanel->setName ("preferenceDialog");
    preferencePanel->setComponentID ("preferenceDialog");
    sx::addAndMakeVisible (*this, preferencePanel.get());
    sx::setBounds (*preferencePanel, "(parent.width / 2) - (width / 2), -236, left+450, top+235");
    const auto b = preferencePanel->getBounds();
    const int targetY = juce::jmax (0, b.getY() + b.getHeight() + 25);
    animator->animateComponent (preferencePanel.get(), b.withY (targetY), 1.0f, 300, false, 9, 0.5, 0.5);
    showModalOverlay (preferencePanel.get(), true);
}

void GenericAppComponentLayers::saveCurrentSettingsAsDefaults()
{
    SxPropertySet set;
    const LayerSaveOptions options;
    if (layerManager != nullptr)
    {
        if (usesUserPresetFolders())
            layerManager->saveState (set, &options);
        else if (auto* canvas = layerManager->getCanvasLayer())
            canvas->saveParameters (set, &options, 0);
    }
    if (auto xml = set.createXml())
    {
        auto* defaults = getDefaultLayerSettings();
        defaults->setValue ("startupLayerSettings", xml->toString (juce::XmlElement::TextFormat().singleLine()));
        defaults->saveIfNeeded();
    }
    getUserSettings()->removeValue ("startupLayerSettings");
    startTimer (4001, 200);
}

void GenericAppComponentLayers::resetDefaultSettings()
{
    getUserSettings()->removeValue ("startupLayerSettings");
    auto* defaults = getDefaultLayerSettings();
    defaults->removeValue ("startupLayerSettings");
    defaults->saveIfNeeded();
}

//==============================================================================
void GenericAppComponentLayers::timerCallback (int timerID)
{
    // One-shot entries: the layered frame's first, then the frame's.
    stopTimer (timerID);
    if (timerID == 1000)
        frameAppHasStarted();
    handleFrameTimer (timerID);
}

void GenericAppComponentLayers::handleFrameTimer (int timerID)
{
    switch (timerID)
    {
        case 601:
            if (preferencePanel != nullptr)
            {
                dismissModalOverlay (preferencePanel.get());
                preferencePanel.reset();
            }
            break;
        case 4001:
            juce::AlertWindow::showMessageBoxAsync (
                juce::MessageBoxIconType::InfoIcon, "Default Settings",
                "Your current layers and effects have been saved as a default setting. "
                "The next time you open an image these settings will be applied automatically");
            break;
        default:
            break;
    }
    stopTimer (timerID);
}

void GenericAppComponentLayers::controlChanged (juce::Component* control)
{
    if (control == nullptr)
        return;
    const auto id = control->getName();
    if ((id == "cancelPreferenceButton" || id == "savePreferenceDoneButton") && preferencePanel != nullptr)
    {
        if (animator->isAnimating (preferencePanel.get()))
            return;
        const auto b = preferencePanel->getBounds();
        animator->animateComponent (preferencePanel.get(), b.withY (b.getY() - b.getHeight() - 47), 1.0f, 300, false, 9,
                                    0.5, 0.5);
        startTimer (601, 300);
    }
}

void GenericAppComponentLayers::requestRender (bool showProgress, const SxKernelRect* area)
{
    if (! getUserSettings()->getBoolValue ("manualRedraw", false))
        startPreviewRender (showProgress, area);
}

float GenericAppComponentLayers::getRenderScale()
{
    auto* photo = getSourceImage();
    if (photo == nullptr)
        return 1.0f;
    return (float) juce::jmax (photo->getWidth(), photo->getHeight()) / 1024.0f;
}

//==============================================================================
bool GenericAppComponentLayers::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (isHostSession())
        return false;
    for (auto& f : files)
        if (f.endsWithIgnoreCase ("." + getProjectFileExtension()))
            return true;
    for (auto& f : files)
        for (auto* ext : { ".jpg", ".jpeg", ".png", ".tif", ".tiff", ".bmp", ".psd", ".jp2" })
            if (f.endsWithIgnoreCase (ext))
                return true;
    return false;
}

void GenericAppComponentLayers::filesDropped (const juce::StringArray& files, int, int)
{
    if (files.isEmpty())
        return;
    const juce::File first (files[0]);
    if (files[0].endsWithIgnoreCase ("." + getProjectFileExtension()))
    {
        if (first.existsAsFile())
            openProjectWithCheck (first.getFullPathName());
        return;
    }
    loadPhoto (first, true);
}

//==============================================================================
juce::ApplicationCommandTarget* GenericAppComponentLayers::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

void GenericAppComponentLayers::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (auto id : commandOrder)
        commands.add (id);
}

bool GenericAppComponentLayers::isCommandEnabled (juce::CommandID id)
{
    const auto* row = findCommand (id);
    if (row == nullptr)
        return false;
    switch (row->rule)
    {
        case Rule::always:
            return true;
        case Rule::controls:
            return controlsEnabled;
        case Rule::controlsNotHost:
            return controlsEnabled && ! isHostSession();
        case Rule::notHost:
            return ! isHostSession();
        case Rule::getPhoto:
            return (! documentHasImage() || controlsEnabled) && ! isHostSession();
        case Rule::zoom:
            return controlsEnabled || panelMode;
        case Rule::plugin:
            return offersPluginInstall() && ! isHostSession();
        case Rule::penGesture:
            return ! (documentHasImage() && ! controlsEnabled);
    }
    return false;
}

void GenericAppComponentLayers::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& result)
{
    const auto* row = findCommand (id);
    if (row == nullptr)
        return;

    juce::String name (row->name), description (row->description);
    if (id == AppCommandIds::savePhoto)
    {
        const int kind = getHostKind();
        if (isExchangeHost())
            description = "Save your changes and go back to Host.";
        else if (kind == 4)
            description = "Save your changes and go back to Lightroom.";
        else if (kind == 3)
            description = "Save your changes and go back to Aperture.";
        else if (kind == 8)
            description = "Save your changes and go back to Photos.";
        if (isExchangeHost() || kind == 4 || kind == 3 || kind == 8)
            name = "Apply to Photo...";
    }
    else if (id == AppCommandIds::about)
    {
        name = "About " + getApplicationName();
    }

    result.setInfo (name, description, "General",
                    id == AppCommandIds::tab ? juce::ApplicationCommandInfo::hiddenFromKeyEditor : 0);
    if (row->key != 0)
        result.addDefaultKeypress (row->key, juce::ModifierKeys (row->modifiers));
    result.setActive (isCommandEnabled (id));
}

bool GenericAppComponentLayers::perform (const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    switch (info.commandID)
    {
        case AppCommandIds::savePreset:
            showPresetSaveDialog();
            return true;
        case AppCommandIds::savePhoto:
            savePhoto();
            return true;
        case AppCommandIds::undo:
            this->undo();
            return true;
        case AppCommandIds::redo:
            this->redo();
            return true;
        case AppCommandIds::cut:
        case AppCommandIds::copy:
        case AppCommandIds::paste:
        case AppCommandIds::pasteAndMatchStyle:
        case AppCommandIds::deleteItem:
        case AppCommandIds::tab:
            return true;
        case AppCommandIds::selectAll:
            this->selectAll();
            return true;
        case AppCommandIds::preferences:
            openPreferences();
            return true;
        case AppCommandIds::getPhoto:
            this->getPhoto();
            return true;
        case AppCommandIds::print:
            printImage();
            return true;
        case AppCommandIds::zoomIn:
        case AppCommandIds::zoomOut:
        case AppCommandIds::fitInWindow:
        case AppCommandIds::actualSize:
            return true; // the document view's
        case AppCommandIds::infoPage:
            openInfoPage();
            return true;
        case AppCommandIds::productsPage:
            openStorePage();
            return true;
        case AppCommandIds::productTipsButton:
            onInfoButton();
            return true;
        case AppCommandIds::checkForUpdates:
            if (updateChecker != nullptr)
                updateChecker->checkNow (true);
            return true;
        case AppCommandIds::revealPresetFolder:
        {
            const auto folder = getDataFolder().getChildFile ("EffectPresets");
            sx::AppPaths::createFolder (folder);
            sx::Launcher::open (folder.getFullPathName());
            return true;
        }
        case AppCommandIds::productTips:
            showTipsTour (true);
            return true;
        case AppCommandIds::about:
            showAboutBox();
            return true;
        case AppCommandIds::installPlugin:
            if (offersPluginInstall())
                this->installPlugin();
            return true;
        case AppCommandIds::saveDefaults:
            saveCurrentSettingsAsDefaults();
            return true;
        case AppCommandIds::resetDefaults:
            resetDefaultSettings();
            return true;
        case AppCommandIds::openProject:
            this->openProject();
            return true;
        case AppCommandIds::saveProject:
            this->saveProject (false);
            return true;
        case AppCommandIds::newProject:
            onNewProject (true);
            return true;
        case AppCommandIds::penGesture:
            return true; // no layer type takes pen gestures
        default:
            return false;
    }
}

juce::StringArray GenericAppComponentLayers::getMenuBarNames()
{
    return { "File", "Edit", "Window", "Help" };
}

juce::PopupMenu GenericAppComponentLayers::getMenuForIndex (int index, const juce::String&)
{
    juce::PopupMenu menu;
    auto* cm = commandManager.get();
    auto add = [&menu, cm] (juce::CommandID id) {
        if (cm->getCommandForID (id) != nullptr)
            menu.addCommandItem (cm, id);
    };

    switch (index)
    {
        case 0:
            add (AppCommandIds::getPhoto);
            add (AppCommandIds::savePhoto);
            addSeparator (menu);
            if (usesProjects())
            {
                add (AppCommandIds::openProject);
                add (AppCommandIds::saveProject);
            }
            if (usesSubLayerHooks())
                add (AppCommandIds::newProject);
            addSeparator (menu);
            add (AppCommandIds::savePreset);
            addSeparator (menu);
            if (offersPluginInstall())
            {
                add (AppCommandIds::installPlugin);
                addSeparator (menu);
            }
            add (AppCommandIds::preferences);
            addSeparator (menu);
            add (AppCommandIds::print);
            // Linux keeps Quit (the application object's command) at the end of File.
            if (cm->getCommandForID (AppCommandIds::quit) != nullptr)
            {
                addSeparator (menu);
                add (AppCommandIds::quit);
            }
            break;
        case 1:
            add (AppCommandIds::undo);
            add (AppCommandIds::redo);
            addSeparator (menu);
            if (usesUserPresetFolders())
                add (AppCommandIds::selectAll);
            break;
        case 2:
            add (AppCommandIds::zoomIn);
            add (AppCommandIds::zoomOut);
            add (AppCommandIds::fitInWindow);
            add (AppCommandIds::actualSize);
            break;
        case 3:
            if (usesUserPresetFolders() || usesExtendedHelp())
            {
                add (AppCommandIds::revealPresetFolder);
                addSeparator (menu);
            }
            if (usesStartupLayerSettings())
            {
                add (AppCommandIds::saveDefaults);
                add (AppCommandIds::resetDefaults);
                addSeparator (menu);
            }
            add (AppCommandIds::infoPage);
            if (usesInfoButton())
                add (AppCommandIds::productTipsButton);
            if (isProductBuild())
                add (AppCommandIds::productTips);
            add (AppCommandIds::checkForUpdates);
            add (AppCommandIds::productsPage);
            // Linux has no application menu: About ends Help.
            addSeparator (menu);
            add (AppCommandIds::about);
            break;
        default:
            break;
    }
    return menu;
}
