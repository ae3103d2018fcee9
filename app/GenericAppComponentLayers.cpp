/*
 * Runs the main component of a layered photo editor: commands, menus, photo opening, layer stack,
 * preview renders and undo. A photo goes from loadPhoto through adoptOriginal or
 * adoptReducedOriginal to resetProject, which makes a smaller working image, puts it at the bottom
 * of a new stack and asks for a preview. startPreviewRender allows one RenderThread at a time, and
 * renderThreadFinished shows the result, starts the delayed work on the original and takes up
 * requests held back meanwhile. A swap writer thread also uses the original, so waitForSwapCopy
 * must join it before that image is replaced. Delayed steps are one-shot timers told apart by
 * number.
 */
#include "app/GenericAppComponentLayers.h"

#include "app/AppCommandIds.h"
#include "app/DocumentFileOperations.h"
#include "app/GenericApplication.h"
#include "app/RenderPreviewCompleteMessage.h"
#include "app/RenderThread.h"
#include "panels/layers/LayerItem.h"
#include "app/RenderTimingLog.h"
#include "document/GenericAppDocument.h"
#include "effects/edges/EdgeTransferMasks.h"
#include "core/SxEarlyPhotoDecode.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxImageLoader.h"
#include "core/SxResample.h"
#include "core/SxSettingsFile.h"
#include "core/SxXmlReader.h"
#include "layers/StaticImageLayer.h"
#include "ui/kit/dialogs/SxActivityContainer.h"
#include "tools/SxPanTool.h"
#include "ui/kit/tabs/SxMainTabController.h"
#include "ui/kit/tabs/SxTool.h"
#include "core/SxPropertySet.h"
#include "core/SxResourcePack.h"
#include "layers/LayerManager.h"
#include "platform/AppPaths.h"
#include "platform/HostColourTransform.h"
#include "platform/Launcher.h"
#include "platform/AtomicFile.h"
#include "platform/SystemLog.h"
#include "services/SxWebFetcher.h"
#include "services/UpdateChecker.h"
#include "ui/kit/animation/EaseComponentAnimator.h"
#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/base/SxInputCloseComponent.h"
#include "ui/kit/base/SxLabel.h"
#include "ui/kit/base/SxRoundedComponent.h"
#include "ui/kit/controls/SxPreferenceComponent.h"
#include "services/SxProShareController.h"
#include "tools/SxEmulsionFunStuffPlacementTool.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "services/SxProShareSendToAppController.h"

#include <algorithm>

namespace
{
using namespace AppCommandIds;

// When a command may run.
enum class Rule
{
    always,
    // Follows controlsEnabled alone, so these commands go grey whenever the main controls are off.
    controls,
    controlsNotHost,
    notHost,
    // With no photo loaded the command is open even though the controls are still off, or the
    // first photo could never be chosen. Once a photo is in, it follows the controls. Host
    // sessions never offer it.
    getPhoto,
    // Also open in panelMode, where the controls themselves may be off.
    zoom,
    plugin,
    // Refused only while a photo is loaded and the controls are off; with no photo it is open.
    penGesture
};

// One command as getCommandInfo and isCommandEnabled see it. A new command needs a row here, an
// entry in commandOrder and a case in perform; a menu entry in getMenuForIndex is optional.
struct CommandRow
{
    juce::CommandID id;
    const char* name;
    const char* description;
    // Zero means no default shortcut, and the modifiers are then ignored.
    int key;
    int modifiers;
    Rule rule;
};

// JUCE maps commandModifier to Ctrl on Linux and Windows and to the Command key on macOS, so one
// table serves all: cmd | shift with 's' is Ctrl+Shift+S or Cmd+Shift+S.
constexpr int cmd = juce::ModifierKeys::commandModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int alt = juce::ModifierKeys::altModifier;
const char* const applyLater = "This will Apply your last change back";

// Looked up by id, so the order of the rows has no effect; the order of registration comes from
// commandOrder. The two must hold the same ids, since a registered id without a row gets no name
// and counts as disabled.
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

// Returns a pointer into the static table, valid for the whole run, or null for an id that has no
// row, such as quit, which belongs to the application object.
const CommandRow* findCommand (juce::CommandID id)
{
    for (auto& row : commandTable)
        if (row.id == id)
            return &row;
    return nullptr;
}

// Lets getMenuForIndex ask for a separator after each optional group without checking whether the
// group added anything. If both project groups are absent, the two requests around them still give
// a single line, and an empty menu gets none.
void addSeparator (juce::PopupMenu& menu)
{
    // Only after an item, never two in a row.
    juce::PopupMenu::MenuItemIterator it (menu);
    const juce::PopupMenu::Item* last = nullptr;
    // The iterator only moves forward, so the last item is found by walking the whole menu.
    while (it.next())
        last = &it.getItem();
    if (last != nullptr && ! last->isSeparator)
        menu.addSeparator();
}
} // namespace

//==============================================================================
GenericAppComponentLayers::GenericAppComponentLayers() : animator (std::make_unique<EaseComponentAnimator>())
{
    // Built before any command is registered or timer started, because most of the methods that
    // use it do not test it for null.
    fileOperations = std::make_unique<DocumentFileOperations> (*this);
    exchangeFiles = { ".\\.KorvoImg.dat", ".\\.KorvoFlag.dat", ".\\.KorvoData.dat", ".\\.KorvoActionData.dat" };

    commandManager = std::make_unique<juce::ApplicationCommandManager>();
    // Registration calls getAllCommands and getCommandInfo at once, and through them
    // isCommandEnabled. The document and the layer manager do not exist yet, so whatever those
    // methods ask must cope with their absence, as documentHasImage does with its null test.
    commandManager->registerAllCommandsForTarget (this);
    if (auto* app = juce::JUCEApplication::getInstance())
        commandManager->registerAllCommandsForTarget (app);
    // Key presses that a focused child leaves unused travel up to this component, where the
    // mappings turn them into commands.
    addKeyListener (commandManager->getKeyMappings());
    // The menu bar model then refreshes itself when the command manager reports a change.
    setApplicationCommandManagerToWatch (commandManager.get());

    mainLookAndFeel = std::make_unique<SxMainLookAndFeel>();
    setLookAndFeel (mainLookAndFeel.get());
    // Also makes it the default, so windows outside this component's tree, such as alert boxes,
    // are drawn in the same style.
    juce::LookAndFeel::setDefaultLookAndFeel (mainLookAndFeel.get());

    // With true as second argument the events of all nested children arrive here too, not just
    // those of this component.
    addMouseListener (this, true);
    setWantsKeyboardFocus (true);
}

// The order matters throughout: timers stop first so that none fires into a half-destroyed object,
// then the threads are joined, then the interface goes, and the images are freed last, when no
// worker, layer or document uses them any longer.
GenericAppComponentLayers::~GenericAppComponentLayers()
{
    stopTimer (1000);
    stopTimer (4001);
    stopTimer (8200);
    stopTimer (8400);
    for (int id : { 300, 303, 500, 1101, 3005 })
        stopTimer (id);
    // Needs fileOperations alive, since it stops that object's preset threads, and so comes before
    // the reset below.
    finishWorkers();
    fileOperations.reset();
    destroyMainInterface();
    // The document gives up its picture here, because it may be showing one that the layer manager
    // or releaseImages is about to free.
    if (document != nullptr)
        document->setImage (nullptr);
    // Calls into both the old tool and the document, so it has to run before either is destroyed.
    setActiveTool (nullptr);
    activityOverlay.reset();
    document.reset();
    panTool.reset();
    // A child held by a smart pointer must be gone before deleteAllChildren, which would otherwise
    // delete it and leave the pointer to delete it a second time.
    preferencePanel.reset();
    // Frees the children made with plain new and owned by nobody else, for example an about box
    // that is still open.
    deleteAllChildren();
    removeMouseListener (this);
    // The mappings belong to the command manager, so the listener and the menu model's watch are
    // both taken off before that manager is reset.
    removeKeyListener (commandManager->getKeyMappings());
    setApplicationCommandManagerToWatch (nullptr);
    commandManager.reset();
    layerManager.reset();
    releaseImages();
    // JUCE requires that no component still refers to a look-and-feel when it is destroyed. The
    // member goes after this body has run, so the reference is dropped here.
    setLookAndFeel (nullptr);
    // Only undone if the default is still ours: another component may have installed its own since
    // the constructor ran.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == mainLookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

//==============================================================================
juce::String GenericAppComponentLayers::getMakerHost()
{
    // No real server is known yet: a reserved name, so nothing reaches a third party.
    return getUserSettings()->getValue ("makerWebHost", "www.korvolab.example");
}

// Brings up the services and stores in a fixed order. The previous version number is read before
// the current one overwrites it, because the version actions near the end compare against it.
void GenericAppComponentLayers::detectHostAndLoadSettings()
{
    // 1. The update feed (notify only).
    updateChecker = std::make_unique<sx::UpdateChecker> (
        "https://" + getMakerHost() + "/Updates/PrismalRimfoldMacRSS.xml", "1.0.41");
    // Serves both the check made at start and the one from the Help menu. An outcome that is
    // neither newer nor up to date is reported as a failure with its reason.
    updateChecker->onResult = [] (const sx::UpdateChecker::Result& result) {
        using Outcome = sx::UpdateChecker::Result::Outcome;
        if (result.outcome == Outcome::newer)
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Check for Updates",
                                                    "Version " + result.newerVersion
                                                        + " is available from the maker's web site.");
        else if (result.outcome == Outcome::upToDate)
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Check for Updates",
                                                    "You have the newest version.");
        else
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Check for Updates",
                                                    "The check for updates could not be made: " + result.reason + ".");
    };

    // 2. Host detection arrives with the host hand-off.

    // What saves cut off by a crash left in the program's own folders.
    const auto data = getDataFolder();
    // The sweep is asked for on the data folder and then on each of its direct subfolders; links
    // are not followed while those are listed.
    sx::removeStaleTemporaries (data);
    for (auto& folder : data.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
        sx::removeStaleTemporaries (folder);

    // 3. The settings stores and the version bookkeeping, written at once.
    auto* settings = getUserSettings();
    useImageLocation = settings->getBoolValue ("useImageLocation", true);
    // A first run has no stored number and reads 0, which is below any positive reset or preset
    // version.
    previousVersion = settings->getIntValue ("lastVersionNumber", 0);
    currentVersion = applicationVersionNumber;
    // Stored and saved right away, so the version actions below are not due again at the next
    // start even if this run ends abnormally.
    settings->setValue ("lastVersionNumber", currentVersion);
    settings->saveIfNeeded();
    getDefaultLayerSettings();

    // 4. The one layer stack and the layer types.
    layerManager = std::make_unique<LayerManager>();
    // The manager and the layers report back to this component, so the callback is set before any
    // layer type is registered.
    layerManager->setCallback (this);
    registerLayerTypes();

    // 5. The document view; 6. the colour history from its store.
    loadFromSettings();
    document = std::make_unique<GenericAppDocument> (true);
    panTool = std::make_unique<SxPanTool>();
    layerController = std::make_unique<LayerController>();
    layerController->delegate = this;
    // A plain pointer: the layer manager must outlive the controller's use of it.
    layerController->layerManager = layerManager.get();
    presetManager = std::make_unique<PresetManagerCategory>();

    // 7. Version actions.
    if (getDataResetVersion() != -1 && previousVersion < getDataResetVersion())
        clearDataFolder();
    if (usesUserPresetFolders())
    {
        // True only on an upgrade that crosses the preset version. With a preset version of 12 and
        // a current version of 12, a previous 10 gives true and a previous 12 gives false. A
        // preset version of -1 switches the test off.
        const bool all =
            getPresetsVersion() != -1 && previousVersion < getPresetsVersion() && previousVersion < currentVersion;
        installBuiltInPresets (all);
    }

    // 8. The exchange paths arrive with the host hand-off.
}

void GenericAppComponentLayers::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (120, 120, 120));
}

void GenericAppComponentLayers::appHasStarted()
{
    // Its thread is made once the GL driver, which holds the loader's lock
    // while it loads, is in: not while the window is built.
    if (updateChecker != nullptr)
        updateChecker->checkNow (false);
    // A tenth of a second later timerCallback passes this on to frameAppHasStarted, which needs
    // the window to be up.
    startTimer (1000, 100);
    sendToController = std::make_unique<SxProShareSendToAppController> (this);
    createShareController();
}

// Second half of the start, reached through timer 1000. If the first preview is still being
// rendered, the preset sync is left to renderThreadFinished, so it does not compete for the disk.
void GenericAppComponentLayers::frameAppHasStarted()
{
    // With no preview on its way, nothing waits for the disk any more.
    if (! rendering && fileOperations != nullptr)
        fileOperations->syncInstalledPresets();
    // The preset panel opens once the window is ready.
    if (presetManager != nullptr && presetManager->getParentComponent() == this
        && presetManager->getY() >= getHeight() - presetManager->getHeight() + presetManager->getHeight())
        presetManager->slideIn();
    grabKeyboardFocus();
    if (auto* top = getTopLevelComponent())
        top->toFront (true);
}

// Used by resetProject for the first photo of a run; later photos only get their controls enabled
// again, without taking the keyboard focus.
void GenericAppComponentLayers::showPhotoInterface()
{
    enableMainControls();
    grabKeyboardFocus();
}

// Goes through the application object, so that a quit asked for here takes the same road as one
// asked for by the system.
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

// For addresses that came from outside the program, such as a feed. Addresses built in the code,
// as in openStorePage, go straight to openAddress.
void GenericAppComponentLayers::openLinkFromNetwork (const juce::String& link)
{
    // The opener also takes local paths: a feed must never reach those.
    if (! SxWebFetcher::isFetchable (link))
    {
        // Cut to 200 characters, so that an oversized link cannot flood the log.
        sx::logLine ("Ignored a link that is not a web address: " + link.substring (0, 200));
        return;
    }
    openAddress (link);
}

void GenericAppComponentLayers::openStorePage()
{
    openAddress ("https://" + getMakerHost() + "/apps");
}

void GenericAppComponentLayers::showAboutBox()
{
    // Made with plain new and handed to the component tree; if it is still open at shutdown,
    // deleteAllChildren in the destructor frees it.
    auto* box = new SxInputCloseComponent ("aboutBox");
    // Added before it is placed, because the expressions below name sibling components by their ID
    // and can be resolved only inside the parent. The 200 and 98 in them are half of the box's 400
    // by 197, so the box is centred on the computed point.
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
    // Without the embedded icon the box simply appears with its texts alone.
    if (const void* icon = getEmbeddedResource ("icon_png", length); icon != nullptr)
    {
        auto* image = new juce::ImageComponent ("aboutBoxIcon");
        image->setImage (decodeImageBytes (icon, (size_t) length),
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
    // Called when the stored version is older than the data reset version. It works in two passes:
    // files at any depth first, then the folders left directly under the data folder.
    const auto folder = getDataFolder();
    if (! folder.isDirectory())
        return;
    // Linked folders are not entered, so files that merely appear below the data folder through a
    // link are not deleted.
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        if (! entry.isHidden())
            entry.getFile().deleteFile();
    // Deleting a folder takes its remaining contents along, hidden files included. Hidden files
    // lying directly in the data folder are spared by both passes.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories,
                                                            juce::File::FollowSymlinks::no))
        if (! entry.isHidden())
            entry.getFile().deleteRecursively();
}

// Slides the panel down from above the window and makes it modal. It stays until timer 601 takes
// it down in handleFrameTimer, and a second request while it exists is ignored.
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
    // The panel starts at -236 with a height of 235, so it ends at -236 + 235 + 25 = 24 pixels
    // below the top. The lower limit of 0 keeps its top edge inside the window if those numbers
    // change.
    const int targetY = juce::jmax (0, b.getY() + b.getHeight() + 25);
    animator->animateComponent (preferencePanel.get(), b.withY (targetY), 1.0f, 300, false, 9, 0.5, 0.5);
    showModalOverlay (preferencePanel.get(), true);
}

// Stores the present look so that resetProject can restore it over the next photo. With user
// preset folders the whole stack is saved, otherwise only the canvas layer's parameters.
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
    // The set is stored as XML text inside a single property value, hence the single-line format.
    if (auto xml = set.createXml())
    {
        auto* defaults = getDefaultLayerSettings();
        defaults->setValue ("startupLayerSettings", xml->toString (juce::XmlElement::TextFormat().singleLine()));
        defaults->saveIfNeeded();
    }
    // The defaults store is the one that resetProject reads, so an entry of the same name in the
    // user settings is dropped.
    getUserSettings()->removeValue ("startupLayerSettings");
    // The confirmation is shown by timer 4001, after this command has returned.
    startTimer (4001, 200);
}

void GenericAppComponentLayers::resetDefaultSettings()
{
    // Clears the entry from both stores. The layers now on screen stay as they are; the next photo
    // starts from applyDefaultLayers again.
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
    // The timer is already stopped at this point, so a handler that takes long or opens a dialog
    // is not called again by its own timer.
    if (timerID == 1000)
        frameAppHasStarted();
    else if (timerID == 303)
        fileOperations->writeChosenProject();
    else if (timerID == 1101)
        saveProject (false);
    else if (timerID == 1100)
        savePhoto();
    // Runs for the ids treated above as well; they reach its default branch and are stopped once
    // more. A handler above that armed its own id again would therefore lose that timer.
    handleFrameTimer (timerID);
}

// The cases that break fall through to the stop at the end, so one firing gives one action. A case
// that may restart its own timer must return instead, as 3005 does.
void GenericAppComponentLayers::handleFrameTimer (int timerID)
{
    switch (timerID)
    {
        case 601:
            if (preferencePanel != nullptr)
            {
                // The overlay is dismissed while the panel still exists, since the call is given a
                // pointer to it.
                dismissModalOverlay (preferencePanel.get());
                preferencePanel.reset();
            }
            break;
        case 100:
        case 101:
        case 9000:
            handleInterfaceTimer (timerID);
            break;
        // Armed by loadPhoto for dropped and launched photos, to fit once more after the window
        // has settled.
        case 8200:
            if (document != nullptr)
                document->fitInWindow (false);
            break;
        case 8400:
            showHintGlows();
            break;
        case 300:
            fileOperations->applyPendingPreset();
            break;
        case 500:
            if (presetManager != nullptr)
                presetManager->buildPanel();
            break;
        case 3005:
            // It may arm itself again, which the stop below would undo.
            fileOperations->presetPreviewTick();
            return;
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

// The gate for renders that follow ordinary changes: with manualRedraw set they are skipped. Code
// that calls startPreviewRender directly is not held back by that setting.
void GenericAppComponentLayers::requestRender (bool showProgress, const SxKernelRect* area)
{
    if (! getUserSettings()->getBoolValue ("manualRedraw", false))
        startPreviewRender (showProgress, area);
}

float GenericAppComponentLayers::getRenderScale()
{
    // The photo layer holds what is rendered now: the working image for a
    // preview, the original during a full-size render. Asked on the render
    // thread, so only the stack is read: the message thread may put the full
    // decode in place of a reduced original meanwhile.
    if (layerManager == nullptr)
        return 1.0f;
    auto* photoLayer = dynamic_cast<StaticImageLayer*> (layerManager->getLayer (0));
    if (photoLayer == nullptr || photoLayer->sourceImage == nullptr)
        return 1.0f;
    const auto* photo = photoLayer->sourceImage;
    // The factor is 1/1024, so the scale is the longer side in units of 1024 pixels: a 1536 by
    // 1024 working image gives 1.5, and a 6144 pixel original gives 6.0. This lets an effect sized
    // for the preview grow in step for the full-size render.
    return (float) juce::jmax (photo->getWidth(), photo->getHeight()) * 0.0009765625f;
}

//==============================================================================
bool GenericAppComponentLayers::isInterestedInFileDrag (const juce::StringArray& files)
{
    // A host session works on the picture the host handed over, so it takes no dropped files.
    if (isHostSession())
        return false;
    // A single matching name is enough to accept the drag. The test goes by the ending alone, in
    // any letter case; the contents are judged when the file is opened.
    for (auto& f : files)
        if (f.endsWithIgnoreCase ("." + getProjectFileExtension()))
            return true;
    for (auto& f : files)
        for (auto* ext : { ".jpg", ".jpeg", ".png", ".tif", ".tiff", ".bmp", ".psd", ".nef", ".cr2", ".jp2" })
            if (f.endsWithIgnoreCase (ext))
                return true;
    return false;
}

void GenericAppComponentLayers::filesDropped (const juce::StringArray& files, int, int)
{
    if (files.isEmpty())
        return;
    // Only the first file of a drop is opened. A project goes through its own check, and whatever
    // else it is goes to openPhotoAsked, where a file that cannot be decoded ends in a warning.
    const juce::File first (files[0]);
    if (files[0].endsWithIgnoreCase ("." + getProjectFileExtension()))
    {
        if (first.existsAsFile())
            openProjectWithCheck (first.getFullPathName());
        return;
    }
    openPhotoAsked (first, true);
}

//==============================================================================
juce::ApplicationCommandTarget* GenericAppComponentLayers::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

void GenericAppComponentLayers::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    // JUCE asks for this list when the target is registered, then calls getCommandInfo for each id
    // in it.
    for (auto id : commandOrder)
        commands.add (id);
}

// Turns the rule in the command's row into the present state. An id without a row is disabled.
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

// Fills in JUCE's record from the table. Two commands depart from their row: savePhoto, whose
// texts depend on the host, and about, whose name includes the application's.
void GenericAppComponentLayers::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& result)
{
    const auto* row = findCommand (id);
    if (row == nullptr)
        return;

    juce::String name (row->name), description (row->description);
    if (id == AppCommandIds::savePhoto)
    {
        // In these host sessions saving means handing the result back, so both the name and the
        // description change. Any other kind keeps the table's texts.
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

    // The tab command has a default key but is kept out of the key editor, so users cannot
    // reassign it there.
    result.setInfo (name, description, "General",
                    id == AppCommandIds::tab ? juce::ApplicationCommandInfo::hiddenFromKeyEditor : 0);
    if (row->key != 0)
        result.addDefaultKeypress (row->key, juce::ModifierKeys (row->modifiers));
    // The state is taken at the moment of asking; JUCE asks again when the command's status is
    // needed.
    result.setActive (isCommandEnabled (id));
}

// Returning true tells JUCE that the command was dealt with; false lets it go on looking for
// another target.
bool GenericAppComponentLayers::perform (const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    // The ids are written with their namespace because several of them, such as undo, savePhoto
    // and openProject, share their name with a method of this class, which would be found first.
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
            if (document != nullptr)
            {
                // The four zoom commands share one case, so that the test for a missing document
                // is written once; without a document the command is still consumed.
                const auto id = info.commandID;
                if (id == AppCommandIds::zoomIn)
                    document->zoomIn();
                else if (id == AppCommandIds::zoomOut)
                    document->zoomOut();
                else if (id == AppCommandIds::fitInWindow)
                    document->fitInWindow (false);
                else
                    document->zoomToActualSize();
            }
            return true;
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
            // Created first, because on a fresh data folder there may be nothing yet for the file
            // manager to open.
            sx::AppPaths::createFolder (folder);
            if (! sx::Launcher::open (folder.getFullPathName()))
                showWarning ("Reveal Preset Folder", "The folder \"" + folder.getFullPathName()
                                                         + "\" could not be shown: no program to open it was found "
                                                           "(the desktop's xdg-open).");
            return true;
        }
        case AppCommandIds::productTips:
            showTipsTour (true);
            return true;
        case AppCommandIds::about:
            showAboutBox();
            return true;
        case AppCommandIds::installPlugin:
            // Tested here too, since the rule that greys the command out is evaluated separately
            // from its execution.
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
    // The order is fixed by getMenuForIndex, which tells the menus apart by their position here.
    return { "File", "Edit", "Window", "Help" };
}

// Builds the menu anew each time it is asked for, so options such as usesProjects are read afresh
// while enabled states come from the command manager.
juce::PopupMenu GenericAppComponentLayers::getMenuForIndex (int index, const juce::String&)
{
    juce::PopupMenu menu;
    auto* cm = commandManager.get();
    // Skips ids that were never registered, so a menu holds no entry without a command behind it.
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
                // The separator asked for before Quit is added only when the command exists. It is
                // registered in the constructor, and only if a JUCE application object was there.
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
            // The two tips commands carry the same title but are separate: this one leads to
            // onInfoButton, the next to showTipsTour.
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

//==============================================================================
// The document: photo, working image, preview renders, undo
namespace
{
// Null means that no render is running. It is set by startPreviewRender and cleared by
// renderThreadFinished or finishRenderThreadForShutdown. Being at file level it is shared by all
// instances, so there is one preview render at a time in the whole process.
RenderThread* runningRenderThread = nullptr;
// Each render gets the next number, and 0 means none is running. The number can tell two renders
// apart even if the heap gives a new thread the address of an old one.
juce::uint64 runningRenderSerial = 0, lastRenderSerial = 0;
constexpr const char* swapFileName = "origBeforeEdit.tmp";

// Gives up one counted reference and nulls the caller's variable, so calling it twice does no
// harm. The image itself lives on while someone else holds a reference.
void releaseImage (SxImageRgbaBytes*& image)
{
    if (image != nullptr)
        std::exchange (image, nullptr)->decRef();
}
} // namespace

RenderThread* GenericAppComponentLayers::getRunningRenderThread() noexcept
{
    return runningRenderThread;
}

juce::uint64 GenericAppComponentLayers::getRunningRenderSerial() noexcept
{
    return runningRenderSerial;
}

juce::Component* GenericAppComponentLayers::getDocumentComponent()
{
    return document.get();
}

bool GenericAppComponentLayers::documentHasImage()
{
    return document != nullptr && document->hasImage();
}

void GenericAppComponentLayers::repaintDocument()
{
    if (document != nullptr)
        document->repaint();
}

// Forgets the tool without calling into it, so it suits a tool that is already going away.
// setActiveTool (nullptr) differs in that it first tells the tool that it is no longer active.
void GenericAppComponentLayers::clearActiveTool()
{
    activeTool = nullptr;
    if (document != nullptr)
        document->setCurrentTool (nullptr);
}

// Switches off the old tool before the new one is switched on, so two tools are never active
// together. Choosing the tool that is already active changes nothing, not even its state.
void GenericAppComponentLayers::setActiveTool (SxTool* tool)
{
    if (tool == activeTool)
        return;
    if (activeTool != nullptr)
        activeTool->setToolActive (false);
    activeTool = tool;
    if (tool == nullptr && document != nullptr)
        document->setMouseCursor (juce::MouseCursor::NormalCursor);
    if (document != nullptr)
        document->setCurrentTool (tool);
    if (tool != nullptr)
    {
        // The tool gets its document before it is activated, because activation may already need
        // it.
        tool->setDocument (document.get());
        tool->setToolActive (true);
    }
    repaintDocument();
}

int GenericAppComponentLayers::getMaxPhotoSize() const
{
    // The swap file and image records store sides as 16-bit values.
    return juce::jmin (largestPhotoSide, 2 * juce::jmax (2048, GenericApplication::getMaxTextureSide()));
}

// Fits the photo into the box and keeps its proportions, counting in intervals between pixels
// (side minus one) rather than in pixels. The result can thus be one larger than the box on each
// side, and smaller photos are enlarged to it.
juce::Point<int> GenericAppComponentLayers::getWorkingImageSize (int w, int h, juce::Rectangle<int> box)
{
    // A side of one pixel would make a divisor below zero, so such a photo keeps its own size.
    if (w <= 1 || h <= 1)
        return { w, h };
    const int bw = box.getWidth(), bh = box.getHeight();
    // For a box of 800 by 800, a photo of 4001 by 3001 gives 3000 * 800 / 4000 = 600, so the
    // result is 801 by 601. Turned upright it gives 1066, which exceeds 800, and the branch below
    // returns 601 by 801. The products are formed in 64 bits because they can pass the range of
    // int.
    const int fitted = (int) ((juce::int64) (h - 1) * bw / (w - 1));
    if (fitted > bh)
        return { (int) ((juce::int64) (w - 1) * bh / (h - 1)) + 1, bh + 1 };
    return { bw + 1, fitted + 1 };
}

void GenericAppComponentLayers::startSwapCopy()
{
    // Assigning to a std::thread that is still joinable ends the program, so a writer that has not
    // been joined blocks the start. The work is moved out of the member, so it runs once.
    if (pendingSwapWork != nullptr && ! swapWriter.joinable())
        swapWriter = std::thread (std::exchange (pendingSwapWork, nullptr));
}

// Brings the background work on the original to an end and takes over its results on the calling
// thread. Work that is still waiting is started first, so the call leaves nothing outstanding;
// with nothing pending it does nothing. Both the worker's own callback and releaseImages come
// here, whichever is first.
void GenericAppComponentLayers::waitForSwapCopy()
{
    startSwapCopy();
    if (swapWriter.joinable())
        swapWriter.join();
    if (openingPreview != nullptr)
    {
        // A photo opened reduced: its full decode becomes the original.
        auto* full = std::exchange (decodedOriginal, nullptr);
        if (full == nullptr)
        {
            // If the full decode failed, the reduced one becomes the original for good. It gets an
            // extra reference here because the release of openingPreview further down gives one
            // back.
            full = openingPreview;
            full->incRef();
            showWarning ("Get Photo", "The photo could not be read at full size; it is kept at "
                                          + juce::String (full->getWidth()) + " x " + juce::String (full->getHeight())
                                          + ".");
        }
        // Drops the empty placeholder that adoptReducedOriginal put here. Until this point
        // originalImage has no usable pixels for a photo that was opened reduced.
        releaseImage (originalImage);
        originalImage = full;
        releaseImage (uneditedInMemory);
        uneditedInMemory = originalImage;
        // Two members now hold the same image, so it needs a second reference.
        uneditedInMemory->incRef();
        releaseImage (openingPreview);
    }
    // The worker leaves 1 when the copy is on disk and 2 when it is not; 0 means no result.
    // Exchanging it for 0 makes sure that each result is acted on once.
    const int state = swapCopyState.exchange (0);
    // Only a copy known to be on disk allows the one in memory to go; after a failure it stays, as
    // the message below promises.
    if (state == 1)
        releaseImage (uneditedInMemory);
    if (state == 2 && ! toldSwapCopyFailed)
    {
        // Once a run: every later photo in a full data folder fails the same way.
        toldSwapCopyFailed = true;
        juce::AlertWindow::showMessageBoxAsync (
            juce::MessageBoxIconType::WarningIcon, "Not Enough Space",
            "The unedited photo could not be stored in the data folder (" + getDataFolder().getFullPathName()
                + "), which may be full. Crop and restore work from the photo in memory until the application quits.",
            {}, this);
    }
}

// Loads pictures ahead of their first use on a thread that works on its own moved list and touches
// no member. The thread stays joinable until finishWorkers joins it, so until then further calls
// return at once.
void GenericAppComponentLayers::startWarmingPictures()
{
    auto pictures = getPicturesToWarm();
    if (pictures.empty() || pictureWarmer.joinable())
        return;
    pictureWarmer = std::thread ([pictures = std::move (pictures)] {
        for (const auto& [group, item] : pictures)
            loadSharedResourceAlphaByte (group, item);
    });
}

// Joins the background threads before the objects they use are destroyed. The render thread comes
// before the swap copy, since waitForSwapCopy may still have to run a copy that was waiting for
// the render to finish.
void GenericAppComponentLayers::finishWorkers()
{
    if (pictureWarmer.joinable())
        pictureWarmer.join();
    if (fileOperations != nullptr)
    {
        fileOperations->stopPresetPreviewThread();
        fileOperations->finishPresetSync();
    }
    finishRenderThreadForShutdown();
    // After the renders, which start them.
    sx::edges::finishWarmingPictureSets();
    waitForSwapCopy();
}

// The wait comes first, because the writer reads the original without holding a reference of its
// own. lastPreview is only set to null: it is borrowed from the layer manager and not counted
// here.
void GenericAppComponentLayers::releaseImages()
{
    waitForSwapCopy();
    lastPreview = nullptr;
    releaseImage (originalImage);
    releaseImage (workingImage);
    releaseImage (uneditedInMemory);
}

void GenericAppComponentLayers::getPhoto()
{
    // The file dialog opens inside the continuation, so the question about unsaved changes comes
    // before the user has to pick a file.
    askToSaveBefore ("opening another photo", [this] {
        const auto file = chooseImageFile();
        if (file.existsAsFile())
            loadPhoto (file, false);
        if (useImageLocation)
            getUserSettings()->setValue ("ImagePath", file.getFullPathName());
    });
}

void GenericAppComponentLayers::openPhotoAsked (const juce::File& file, bool fitLater)
{
    // The file is copied into the continuation, because the answer may arrive long after this call
    // has returned.
    askToSaveBefore ("opening another photo", [this, file, fitLater] {
        loadPhoto (file, fitLater);
    });
}

// Runs next at once when there is nothing to lose; otherwise it asks first and returns
// immediately, so callers must put everything that depends on the answer into next.
void GenericAppComponentLayers::askToSaveBefore (const juce::String& action, std::function<void()> next)
{
    if (next == nullptr)
        return;
    // Host sessions have their own question (apply or quit); an unedited photo has nothing to lose.
    if (isHostSession() || ! hasUnsavedEdits())
    {
        next();
        return;
    }
    // A second request while the question is up is the same request.
    if (askingToSave)
        return;
    // Cleared when the box is answered. Until then further requests are dropped, so several drops
    // in a row do not pile up questions.
    askingToSave = true;

    juce::Component* over = getMainWindow();
    if (over == nullptr || ! over->isShowing())
        over = nullptr;
    juce::AlertWindow::showAsync (
        juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::QuestionIcon)
            .withTitle ("Save the photo before " + action + "?")
            .withMessage ("Your changes to the photo and its layers have not been saved.")
            .withButton ("Save")
            .withButton ("Don't Save")
            .withButton ("Cancel")
            .withAssociatedComponent (over),
        [self = juce::Component::SafePointer<GenericAppComponentLayers> (this), next] (int answer) {
            // The component may have been destroyed while the question was open; the safe pointer
            // is then null and next, which may use it, is not run.
            if (self == nullptr)
                return;
            // Cleared before acting on the answer, because next may lead to another question,
            // which the flag would swallow.
            self->askingToSave = false;
            self->dismissModalOverlay (nullptr);
            // JUCE numbers the buttons 1 and 2 and gives 0 for the last of three, so Cancel, like
            // closing the box, falls through and leaves the document untouched.
            if (answer == 1)
                self->savePhotoThen (next);
            else if (answer == 2)
                next();
        });
}

// Goes through the arguments in order and stops at the first one it can open; missing files and
// unknown types are passed over.
void GenericAppComponentLayers::openFiles (const juce::StringArray& paths)
{
    // The desktop hands photos and projects over as arguments: the first opens.
    for (auto& p : paths)
    {
        // An argument may still carry the quotes that protected blanks in its path.
        const juce::File f (p.unquoted());
        if (f.existsAsFile() && ! isHostSession()
            && (f.hasFileExtension (getProjectFileExtension()) || f.hasFileExtension ("krp")))
        {
            openProjectWithCheck (f.getFullPathName());
            return;
        }
        // Reuses the drop test for the list of photo types; it also refuses them in a host
        // session.
        if (f.existsAsFile() && isInterestedInFileDrag ({ f.getFullPathName() }))
        {
            openPhotoAsked (f, true);
            return;
        }
    }
}

// Replaces the current photo. Everything that can fail comes first; the settings, the photo file
// and the images change only once a usable decode is in hand. The image then goes to one of the
// two adopt methods, and resetProject builds the working image and the stack from it.
void GenericAppComponentLayers::loadPhoto (const juce::File& file, bool fitLater)
{
    // An edit still waiting inside a tool belongs to the old photo and must be settled before that
    // photo goes.
    commitPendingToolEdit();
    // Never replace the photo under a running render: it is taken when the
    // render completes.
    if (runningRenderThread != nullptr)
    {
        // Only the latest request is kept: choosing another photo during the same render replaces
        // this one. renderThreadFinished takes it up.
        pendingPhoto = file;
        pendingFitLater = fitLater;
        return;
    }

    // Decode first, so a bad file leaves the current document as it is.
    sx::DecodedPhoto metadata;
    juce::String error;
    sx::PhotoLimits limits;
    limits.maxSide = getMaxPhotoSize();
    // A JPEG is first decoded reduced to about the working size and the
    // preview made of that; the original is decoded at full size on a worker.
    // Only the box resampler makes the same working image of either (the
    // bilinear one samples the whole photo's pixels).
    const auto box = getPreviewSize();
    // Given the photo's full size, this returns the size the preview needs, so the decoder can
    // stop at a smaller version. It applies the same two steps, limiting and then fitting, as the
    // later code does.
    const ReducedSize working = [this, box] (int w, int h) {
        const auto size = limitedPhotoSize (w, h);
        return getWorkingImageSize (size.x, size.y, box);
    };
    // The photo named at launch may be decoded already.
    auto* decoded = SxEarlyPhotoDecode::take (file, usesSmoothResampling() ? &working : nullptr, limits, metadata);
    if (decoded == nullptr)
        decoded = usesSmoothResampling() ? decodeImageFileReduced (file, working, &metadata, &error, limits)
                                         : decodeImageFile (file, &metadata, &error, limits);
    if (decoded == nullptr || decoded->getWidth() < 1 || decoded->getHeight() < 1)
    {
        // An image without pixels is still a counted object and has to be released before leaving.
        if (decoded != nullptr)
            decoded->decRef();
        sx::logLine ("Photo not opened: " + file.getFullPathName() + ": " + error);
        showWarning ("Get Photo", "The photo \"" + file.getFileName() + "\" could not be opened."
                                      + (error.isNotEmpty() ? "\n" + error : juce::String()));
        return;
    }

    auto* settings = getUserSettings();
    settings->setValue ("ImagePath", file.getFullPathName());
    settings->setValue ("freshProject", true);
    // An empty text reads as 0, so pushUndoState starts counting anew for this photo.
    settings->setValue ("freshProjectUndoCount", juce::String());
    settings->setValue ("NeedsToLoadImagePath", juce::String());

    photoFile = file;
    forgetStoredCrop();
    // Moved, not copied: JUCE's copy of an empty block hands memcpy a null source.
    exifData = std::move (metadata.exif);
    // A file without a usable resolution counts as 72 dots per inch.
    dpiX = metadata.dpiX > 0.0 ? (float) metadata.dpiX : 72.0f;
    dpiY = metadata.dpiY > 0.0 ? (float) metadata.dpiY : 72.0f;

    // The decoder reports the photo's full size separately; a difference from the pixels at hand
    // means that they are a reduced version, and the real original still has to be decoded.
    if (metadata.fullWidth != decoded->getWidth() || metadata.fullHeight != decoded->getHeight())
        adoptReducedOriginal (decoded, file, limits, { metadata.fullWidth, metadata.fullHeight });
    else
        adoptOriginal (decoded);
    resetProject (false);
    // Fits once more after a second and a half through timer 8200, for photos that arrive by drop
    // or at launch.
    if (fitLater)
        startTimer (8200, 1500);
}

// Shrinks a size so that its longer side meets the limit, or returns it unchanged when there is no
// limit or it fits already. With a limit of 4096, 8192 by 4096 becomes 4096 by 2048.
juce::Point<int> GenericAppComponentLayers::limitedPhotoSize (int w, int h) const
{
    const int side = limitsPhotoToTextureSize() ? getMaxPhotoSize() : 0;
    if (side <= 0 || (w <= side && h <= side))
        return { w, h };
    const double k = (double) side / (double) juce::jmax (w, h);
    // Fractions are cut off, so a very narrow photo could lose its short side altogether; it is
    // kept at one pixel.
    return { juce::jmax (1, (int) (w * k)), juce::jmax (1, (int) (h * k)) };
}

// Takes over the caller's reference to the decoded image; the caller must not release it. Used
// when the decode already has the photo's full size.
void GenericAppComponentLayers::adoptOriginal (SxImageRgbaBytes* decoded)
{
    // Also joins the writer of the previous photo, which would otherwise still be reading an image
    // that is being freed.
    releaseImages();
    originalImage = decoded;
    const auto size = limitedPhotoSize (originalImage->getWidth(), originalImage->getHeight());
    if (size.x != originalImage->getWidth() || size.y != originalImage->getHeight())
        originalImage->resize (size.x, size.y, sx::resampleAuto);
    // The swap copy is written after the first preview: nothing changes or
    // frees the original until waitForSwapCopy has joined the writer, and the
    // original stays in memory too until the copy is known to be on disk.
    uneditedInMemory = originalImage;
    // The unedited copy is the same object, not a second set of pixels, so it costs a reference
    // and no memory.
    uneditedInMemory->incRef();
    juce::Component::SafePointer<GenericAppComponentLayers> self (this);
    // Only prepared here; startSwapCopy runs it. The raw pointers to the state and the image stay
    // good because the destructor and releaseImages both join the thread before those go.
    pendingSwapWork = [self, state = &swapCopyState, original = originalImage] {
        const bool written = original->swapOutToFile (swapFileName);
        if (! written)
            sx::logLine ("The original could not be written to " + juce::String (swapFileName));
        *state = written ? 1 : 2;
        // The result is taken over on the message thread, where the component can safely be tested
        // for existence. If waitForSwapCopy has already run by then, this second call finds
        // nothing left to do.
        juce::MessageManager::callAsync ([self] {
            if (self != nullptr)
                self->waitForSwapCopy();
        });
    };
}

// Opens a photo from its reduced decode, so that a preview can be shown before the full one
// exists. It takes over the caller's reference and keeps it in openingPreview until
// waitForSwapCopy puts the full image in place.
void GenericAppComponentLayers::adoptReducedOriginal (SxImageRgbaBytes* reduced, const juce::File& file,
                                                      const sx::PhotoLimits& limits, juce::Point<int> fullSize)
{
    releaseImages();
    originalImage = new SxImageRgbaBytes();
    openingPreview = reduced;
    // Kept because the full image does not exist yet, while the size of the working image has to
    // be computed from it now.
    openingFullSize = limitedPhotoSize (fullSize.x, fullSize.y);
    // The worker owns its decode until waitForSwapCopy has joined it; it
    // touches nothing else of this component.
    juce::Component::SafePointer<GenericAppComponentLayers> self (this);
    // The state and the result are written through pointers to members; both are read after the
    // join, which also guarantees that the message thread sees the finished image.
    pendingSwapWork = [self, file, limits, size = openingFullSize, state = &swapCopyState, out = &decodedOriginal] {
        juce::String error;
        auto* full = decodeImageFile (file, nullptr, &error, limits);
        // Brought to the size that resetProject has already reckoned with, so the working image
        // keeps its proportion to the original.
        if (full != nullptr && (full->getWidth() != size.x || full->getHeight() != size.y))
            full->resize (size.x, size.y, sx::resampleAuto);
        bool written = false;
        if (full == nullptr)
            sx::logLine ("The photo could not be decoded at full size: " + file.getFullPathName() + ": " + error);
        else if (! (written = full->swapOutToFile (swapFileName)))
            sx::logLine ("The original could not be written to " + juce::String (swapFileName));
        *out = full;
        *state = written ? 1 : 2;
        juce::MessageManager::callAsync ([self] {
            if (self != nullptr)
                self->waitForSwapCopy();
        });
    };
}

// Starts a new editing session over the present original: working image, layer stack, starting
// effects and undo history. Called with false for a newly loaded photo; with true the session is
// not marked as saved, because the photo itself was changed.
void GenericAppComponentLayers::resetProject (bool newProject)
{
    if (originalImage == nullptr || layerManager == nullptr)
        return;
    if (! newProject)
        stopTimer (8400);
    if (presetManager != nullptr)
        presetManager->clearImageList();
    if (newProject)
        getUserSettings()->setValue ("freshProject", true);

    // The working image: the original reduced (or enlarged) into the preview box.
    // While a photo opened reduced is decoded at full size, its reduced
    // decode stands for it.
    const auto* source = openingPreview != nullptr ? openingPreview : originalImage;
    // Takes the final size from openingFullSize in the reduced case, so the working image has the
    // same dimensions whichever decode it is made from.
    const auto full = openingPreview != nullptr
                          ? openingFullSize
                          : juce::Point<int> (originalImage->getWidth(), originalImage->getHeight());
    const auto size = getWorkingImageSize (full.x, full.y, getPreviewSize());
    auto* working = new SxImageRgbaBytes (size.x, size.y);
    drawRgbaImageScaled (*working, *source, SxKernelRect::ofSize (source->getWidth(), source->getHeight()),
                         SxKernelRect::ofSize (size.x, size.y),
                         usesSmoothResampling() ? sx::resampleBox : sx::resampleBilinear);
    lastPreview = nullptr;
    releaseImage (workingImage);
    workingImage = working;

    // A new stack over the photo.
    setActiveTool (nullptr);
    // The old layers go before the photo layer is added, which then becomes layer 0.
    // getRenderScale and addEffectLayer rely on finding the photo there.
    layerManager->clearLayers (true, true);
    auto* photoLayer = new StaticImageLayer();
    photoLayer->sourceImage = workingImage;
    layerManager->appendLayer (photoLayer);

    setDocumentImage (workingImage);
    if (document != nullptr)
        document->fitInWindow (false);
    if (! newProject)
        startTimer (8400, 1500);

    bool restored = false;
    if (usesStartupLayerSettings())
    {
        const auto text = getDefaultLayerSettings()->getValue ("startupLayerSettings");
        if (auto xml = sx::parseXmlText (text))
        {
            SxPropertySet set;
            set.restoreFromXml (*xml);
            // A text that parses but holds no properties counts as no default, so the photo still
            // gets the standard layers instead of none.
            if (set.getAllProperties().size() > 0)
            {
                layerManager->restoreState (set, this, nullptr, false);
                selectLayerOfSelectedRow();
                restored = true;
                requestRenderNow();
            }
        }
    }
    if (! restored)
        applyDefaultLayers();
    if (layerController != nullptr)
        layerController->updateComponent();

    // Emptied before the first push, so the oldest step of the new history is the state the
    // session started with and undo cannot reach back to the previous photo.
    undoStore.reset();
    pushUndoState();
    // A new photo starts unedited; a crop is an edit of the photo.
    if (! newProject)
        markSaved (lookGeneration);
    // The flag turns true once the first photo is in, so the branch below runs once and later
    // photos take the other one.
    if (! firstLoad)
    {
        firstLoad = true;
        showPhotoInterface();
    }
    else
    {
        enableMainControls();
    }
    if (newProject)
        showSavedCountNotice();
}

void GenericAppComponentLayers::applyDefaultLayers()
{
    // Takes the first effect of the selected group. If there is none, selectEffect does nothing
    // and the render shows the stack as it is.
    selectEffect (0, false);
    requestRenderNow();
}

//==============================================================================
void GenericAppComponentLayers::addLayerGroup (const juce::String& name, const juce::Image& image)
{
    LayerGroupRecord group;
    group.name = name;
    group.image = image;
    layerGroups.push_back (group);
    // The newest group becomes the selected one, so the types added next by addLayerType land in
    // it.
    selectedGroup = (int) layerGroups.size() - 1;
}

// Adds the type to the selected group. The first type ever added creates a group named after the
// application, so callers need not make one.
void GenericAppComponentLayers::addLayerType (Layer* prototype)
{
    if (prototype == nullptr)
        return;
    // The group's picture is the application icon, made when first asked:
    // decoding it here would hold up the start.
    if (layerGroups.empty())
        addLayerGroup (getApplicationName(), {});
    // Order counts: the position in this list is the index that selectEffect and chooseEffect work
    // with.
    layerGroups[(size_t) selectedGroup].prototypes.push_back (prototype);
}

// Works in two ways. With user preset folders the prototype is cloned and the clone is put on top
// of the stack, so one type can appear several times; otherwise the prototype itself becomes the
// single canvas layer. Returns the layer in use, or null. Unlike addEffectLayer it leaves tools
// and controls alone.
Layer* GenericAppComponentLayers::addLayerFromPrototype (Layer* prototype, bool notify)
{
    if (prototype == nullptr || layerManager == nullptr)
        return nullptr;
    Layer* layer = prototype;
    if (usesUserPresetFolders())
    {
        layer = prototype->clone();
        if (layer == nullptr)
            return nullptr;
        layer->randomize();
        layer->setLayerManager (layerManager.get());
        layer->setLayerCallback (this);
        layerManager->appendLayer (layer);
        layer->setSourceImage (workingImage, false);
    }
    else
    {
        layer->setLayerManager (layerManager.get());
        layer->setLayerCallback (this);
        layerManager->replaceCanvasLayer (layer, false);
        layerManager->selectLayer (layer, true);
    }
    // Marked before layerChanged is called, so whatever that call sets off already finds the layer
    // in need of rendering.
    layer->setDirty (true);
    layerManager->layerChanged (layer, notify);
    return layer;
}

// An index or group out of range is ignored, which makes index 0 harmless when no types are
// registered.
void GenericAppComponentLayers::selectEffect (int index, bool notify)
{
    if (selectedGroup < 0 || selectedGroup >= (int) layerGroups.size())
        return;
    const auto& prototypes = layerGroups[(size_t) selectedGroup].prototypes;
    if (index < 0 || index >= (int) prototypes.size())
        return;
    addEffectLayer (prototypes[(size_t) index], notify);
}

// Puts an effect on the photo and shows its controls. It needs the photo as layer 0, so before the
// first photo is loaded it does nothing.
void GenericAppComponentLayers::addEffectLayer (Layer* prototype, bool notify)
{
    if (prototype == nullptr || layerManager == nullptr || layerManager->getNumLayers() == 0
        || dynamic_cast<StaticImageLayer*> (layerManager->getLayer (0)) == nullptr)
        return;
    // Without preset folders the prototype is the layer itself, so choosing the effect already in
    // use would replace it by itself.
    if (! usesUserPresetFolders() && prototype == layerManager->getCanvasLayer())
        return;

    // The controls of the layer shown so far are removed before the selection moves on, as they
    // belong to that layer.
    if (auto* current = usesUserPresetFolders() ? layerManager->getSelectedLayer() : layerManager->getCanvasLayer())
        current->deleteControls();
    for (auto& group : layerGroups)
        for (auto* p : group.prototypes)
            p->clearSourceImage();
    // The active tool may belong to the layer that is being left, so it is switched off before the
    // stack changes.
    setActiveTool (nullptr);

    Layer* layer = prototype;
    if (usesUserPresetFolders())
    {
        layer = prototype->clone();
        if (layer == nullptr)
            return;
        layer->randomize();
        layer->setLayerManager (layerManager.get());
        layer->setLayerCallback (this);
        layer->setSourceImage (workingImage, false);
        layerManager->appendLayer (layer);
    }
    else
    {
        layer->setLayerManager (layerManager.get());
        layer->setLayerCallback (this);
        layerManager->replaceCanvasLayer (layer, false);
    }
    layerManager->selectLayer (layer, true);
    layer->setDirty (true);
    layerManager->layerChanged (layer, notify);
    showAddedLayerControls (layer);
}

SxTool* GenericAppComponentLayers::getPanTool()
{
    return panTool.get();
}

void GenericAppComponentLayers::setDocumentImage (SxImageRgbaBytes* image)
{
    if (document != nullptr)
        document->setImage (image);
}

//==============================================================================
void GenericAppComponentLayers::showActivityOverlay (const juce::String& text, bool spinning, bool show)
{
    // Made on first use and thrown away by hideActivityOverlay, so each render starts with a fresh
    // one.
    if (activityOverlay == nullptr)
        activityOverlay = std::make_unique<SxActivityContainer>();
    activityOverlay->setStatusText (text);
    if (spinning)
        activityOverlay->startIndicator();
    // With show false the overlay exists but is not placed in the document; startPreviewRender
    // still uses it as the modal component.
    if (show && document != nullptr)
    {
        document->addAndMakeVisible (activityOverlay.get());
        activityOverlay->setCentrePosition (document->getLocalBounds().getCentre());
    }
}

void GenericAppComponentLayers::hideActivityOverlay()
{
    if (activityOverlay == nullptr)
        return;
    activityOverlay->stopIndicator();
    // Taken out of its parent before it is destroyed, while both objects are still whole.
    if (auto* parent = activityOverlay->getParentComponent())
        parent->removeChildComponent (activityOverlay.get());
    activityOverlay.reset();
}

// Starts the worker for a preview and returns at once; the result arrives through
// renderThreadFinished. A request is dropped when there is no photo, when previews are suppressed
// or when a render is already running.
void GenericAppComponentLayers::startPreviewRender (bool showProgress, const SxKernelRect* area)
{
    sx::startRenderTiming();
    // Timer 300 applies a pending preset through fileOperations; a new render request cancels it
    // even if the render itself is then dropped.
    stopTimer (300);
    if (workingImage == nullptr || layerManager == nullptr)
        return;
    auto rect = area != nullptr ? *area : SxKernelRect::ofSize (workingImage->getWidth(), workingImage->getHeight());
    // The area is cut to the working image, so callers may hand over a rectangle that reaches past
    // its edges.
    clipRectToBounds (rect, SxKernelRect::ofSize (workingImage->getWidth(), workingImage->getHeight()));

    // Dropped, not queued: the completion renders the whole stack again.
    if (previewsSuppressed || runningRenderThread != nullptr)
        return;

    rendering = true;
    repaintDocument();
    showActivityOverlay ("Rendering...", true, showProgress && showsLoadingOverlay());
    // An overlay that is already modal is not made modal again. While it is, input to the rest of
    // the interface is blocked and the stack stays as the worker found it.
    if (juce::Component::getCurrentlyModalComponent() != activityOverlay.get())
    {
        if (showsLoadingOverlay())
            showModalOverlay (activityOverlay.get(), true);
        else
            activityOverlay->enterModalState (false);
    }

    auto* thread = new RenderThread (*this, rect);
    // Set before the thread starts, so that its completion message, however quickly it comes,
    // finds a matching render.
    runningRenderThread = thread;
    runningRenderSerial = ++lastRenderSerial;
    thread->setCompletionMessage (new RenderPreviewCompleteMessage (thread, runningRenderSerial));
    thread->startThread();
}

// Runs on the message thread and closes the render. The order is fixed: show the picture, start
// the delayed disk work, take down the overlay, delete the thread, and only then look at what was
// held back.
void GenericAppComponentLayers::renderThreadFinished (RenderThread* thread)
{
    if (thread == nullptr || thread != runningRenderThread)
        return; // a message outliving its render (shutdown)
    previewRenderFinished();
    // The original's full decode and its swap copy fault in and write a
    // hundred megabytes: beside the first preview's render they slowed it
    // several times over, so they start once it is done.
    startSwapCopy();
    if (fileOperations != nullptr)
        fileOperations->syncInstalledPresets();
    if (document != nullptr)
        document->callAfterNextPicturePaint ([] { sx::logFirstPreviewOnScreen(); });
    if (activityOverlay != nullptr)
        dismissModalOverlay (activityOverlay.get());
    hideActivityOverlay();
    rendering = false;
    // Never killed: its pass has already run, so this returns at once.
    thread->signalThreadShouldExit();
    // The argument -1 waits without a limit. Deleting a JUCE thread object while its thread still
    // runs is not allowed.
    thread->waitForThreadToExit (-1);
    delete thread;
    // Must be null before the held-back requests below, because renderArea and loadPhoto would
    // otherwise see a render running and put them off again.
    runningRenderThread = nullptr;
    runningRenderSerial = 0;
    onRenderComplete();

    if (hasPendingArea)
    {
        // Cleared before the call, so an area that is held back anew during it is not lost.
        hasPendingArea = false;
        renderArea (pendingArea, false);
    }
    if (pendingPhoto != juce::File())
    {
        // The photo comes last, since it replaces the stack and usually starts a render of its
        // own. The member is emptied first, so the request is carried out once.
        const auto file = std::exchange (pendingPhoto, juce::File());
        loadPhoto (file, pendingFitLater);
    }
}

// Lets callers change the layers a worker is walking. It only joins: the thread object and the
// running pointer stay until renderThreadFinished cleans them up, so a render asked for in between
// is dropped and that completion covers it.
void GenericAppComponentLayers::finishPreviewRender()
{
    // Joined, never killed; its completion message still arrives and renders
    // the changed stack again.
    if (auto* thread = runningRenderThread)
    {
        thread->signalThreadShouldExit();
        thread->waitForThreadToExit (-1);
    }
}

void GenericAppComponentLayers::finishRenderThreadForShutdown()
{
    // Nulls the pointer first, so a completion message that still arrives no longer matches and
    // renderThreadFinished leaves it alone. No exit is signalled, so the pass in progress is
    // simply waited for.
    if (auto* thread = std::exchange (runningRenderThread, nullptr))
    {
        thread->waitForThreadToExit (-1);
        delete thread;
    }
    runningRenderSerial = 0;
    rendering = false;
}

// Puts the photo's own pixels back outside the selection, in place, after each render that is to
// be shown. Without a mask, or when the result is the working image itself, there is nothing to
// mix.
void GenericAppComponentLayers::applyHostMask (SxImageRgbaBytes& result, const SxKernelRect* area)
{
    // Outside the host's selection the photo shows unchanged.
    if (! isExchangeHost() || hostWorkingMask == nullptr || workingImage == nullptr || &result == workingImage)
        return;
    auto rect = area != nullptr ? *area : SxKernelRect::ofSize (result.getWidth(), result.getHeight());
    clipRectToBounds (rect, SxKernelRect::ofSize (workingImage->getWidth(), workingImage->getHeight()));
    result.compositeThroughMask (*workingImage, *hostWorkingMask, &rect);
    // The picture was lent by the layer manager and has just been altered behind its back, so the
    // manager is told.
    if (layerManager != nullptr)
        layerManager->lentPictureChanged();
}

void GenericAppComponentLayers::previewRenderFinished()
{
    if (layerManager == nullptr)
        return;
    // Collects the finished picture of the whole stack. The pointer stays the manager's property
    // and is valid only until the stack is rendered or rebuilt, which is why it is cleared
    // whenever the photo changes.
    lastPreview = layerManager->render (nullptr, false, false);
    if (lastPreview != nullptr)
        applyHostMask (*lastPreview, nullptr);
    setDocumentImage (lastPreview);
}

// Renders one part of the stack directly on the calling thread, for tools that change a small
// region. While a worker is running, interactive requests are dropped, as another follows soon,
// and final ones are kept for later.
void GenericAppComponentLayers::renderArea (const SxKernelRect& givenArea, bool interactive)
{
    if (layerManager == nullptr || workingImage == nullptr)
        return;
    // A tool dragging up or left hands its corners over in either order; the
    // layers take an inverted area as nothing to render.
    const SxKernelRect area { std::min (givenArea.left, givenArea.right), std::min (givenArea.top, givenArea.bottom),
                              std::max (givenArea.left, givenArea.right), std::max (givenArea.top, givenArea.bottom) };
    if (runningRenderThread != nullptr)
    {
        // A tool's final render must not be lost: done on completion.
        if (! interactive)
        {
            // Several held-back areas are merged into the smallest rectangle around them: 10, 10,
            // 50, 50 and 40, 5, 90, 30 give 10, 5, 90, 50. It may cover more than was asked, but
            // never less.
            if (! hasPendingArea)
                pendingArea = area;
            else
                pendingArea = { juce::jmin (pendingArea.left, area.left), juce::jmin (pendingArea.top, area.top),
                                juce::jmax (pendingArea.right, area.right),
                                juce::jmax (pendingArea.bottom, area.bottom) };
            hasPendingArea = true;
        }
        return;
    }
    auto rect = area;
    clipRectToBounds (rect, SxKernelRect::ofSize (workingImage->getWidth(), workingImage->getHeight()));
    auto* result = layerManager->render (&rect, false, false);
    lastPreview = result;
    if (result == nullptr || document == nullptr)
        return;
    applyHostMask (*result, &rect);
    // If the document already shows this very image, refreshing the changed part is enough; a
    // different image has to be set as a whole.
    if (document->getImage() != result)
        document->setImage (result);
    else
        document->refreshImageRect (rect);
}

void GenericAppComponentLayers::onRenderComplete()
{
    sx::logElapsed ("Render Complete");
}

//==============================================================================
void GenericAppComponentLayers::pushUndoState()
{
    // Saves the present state as the newest undo step. Callers make their change first and push
    // afterwards, and resetProject pushes the starting state, so undo always has something to
    // return to.
    if (workingImage == nullptr || layerManager == nullptr)
        return;
    SxPropertySet set;
    LayerSaveOptions options;
    options.asNestedSets = true;
    if (usesUserPresetFolders())
    {
        layerManager->saveState (set, &options);
        // The selected row is stored only when exactly one layer is selected, since a single index
        // cannot describe more.
        if (layerManager->getSelectedLayers().size() == 1)
            set.setValue ("ActiveUndoLayer", layerManager->getSelectedLayerIndex());
    }
    else if (auto* canvas = layerManager->getCanvasLayer())
    {
        canvas->saveParameters (set, &options, 0);
        set.setValue ("currentEffectName", canvas->getDisplayName());
    }
    undoStore.push (set);
    // Counts the states pushed; resetProject hands the number to markSaved to note which one needs
    // no saving.
    ++lookGeneration;

    auto* settings = getUserSettings();
    const int n = settings->getIntValue ("freshProjectUndoCount", 0);
    settings->setValue ("freshProjectUndoCount", n + 1);
    // The first push after loading is the starting state and finds 0, so the project stays fresh.
    // The second, which is the first real change, finds 1 and ends that.
    if (n > 0)
        settings->setValue ("freshProject", false);
}

// Used by undo and redo. It adds no undo step of its own, so moving through the history does not
// change it.
void GenericAppComponentLayers::restoreSnapshot (const SxPropertySet& set)
{
    // The restore replaces the layers a running render walks.
    finishPreviewRender();
    // The tool may refer to a layer that the restore is about to delete.
    setActiveTool (nullptr);
    if (usesUserPresetFolders())
    {
        // The rebuild may delete the layers whose controls the column shows.
        for (int i = 1; i < layerManager->getNumLayers(); ++i)
            layerManager->getLayer (i)->deleteControls();
        if (mainTabController != nullptr)
            mainTabController->clearTabs();
        LayerSaveOptions options;
        options.asNestedSets = true;
        // Uses the same nested option as pushUndoState, so the set is read in the form it was
        // written.
        layerManager->restoreState (set, this, &options, true);
        showLayerPanel (selectLayerOfSelectedRow());
        if (layerController != nullptr)
            layerController->updateComponent();
    }
    else if (auto* canvas = layerManager->getCanvasLayer())
    {
        canvas->loadParameters (set, nullptr, 0);
        requestRenderNow();
    }
}

// Makes the layer manager's selection follow the row selected in the layer list. Returns that
// layer, or null when no row is selected or the row's layer is not in the stack.
Layer* GenericAppComponentLayers::selectLayerOfSelectedRow()
{
    if (layerController == nullptr)
        return nullptr;
    // After a restore the rows still point at the layers it deleted.
    layerController->rebuildRows();
    auto* row = layerController->getSelectedItem();
    auto* layer = row != nullptr ? row->getLayer() : nullptr;
    // A position at or beyond the number of layers means not found, so a stale pointer is compared
    // but not used.
    if (layer == nullptr || layerManager->findLayer (layer) >= (size_t) layerManager->getNumLayers())
        return nullptr;
    layerManager->selectLayer (layer, true);
    return layer;
}

// Lets the active tool turn a change it is still holding back into a finished edit. Called before
// undo, redo and loading a photo, so that the change is neither lost nor applied to the wrong
// state.
void GenericAppComponentLayers::commitPendingToolEdit()
{
    if (activeTool != nullptr)
        activeTool->commitPendingEdit();
}

void GenericAppComponentLayers::undo()
{
    // A nudge still waiting for its commit becomes its own undo step first.
    commitPendingToolEdit();
    if (workingImage == nullptr || layerManager == nullptr)
        return;
    // A null snapshot means that there is no older state, and the document stays as it is.
    if (const auto* snapshot = undoStore.stepBack())
        restoreSnapshot (*snapshot);
}

void GenericAppComponentLayers::redo()
{
    // A held-back edit counts as a new change here too, so it enters the history before the step
    // forward is tried.
    commitPendingToolEdit();
    if (workingImage == nullptr || layerManager == nullptr)
        return;
    if (const auto* snapshot = undoStore.stepForward())
        restoreSnapshot (*snapshot);
}

//==============================================================================
void GenericAppComponentLayers::convertHostColours (SxImageRgbaBytes*& image, bool toSrgb)
{
    if (image == nullptr || ! isHostSession() || hostProfile.getSize() == 0)
        return;
    // The conversion reads from the original and writes into the copy, so a failure halfway cannot
    // damage the picture in use.
    auto* converted = SxImageRgbaBytes::duplicate (image);
    if (converted == nullptr)
        return;
    const auto direction = toSrgb ? sx::HostColourDirection::hostToSrgb : sx::HostColourDirection::srgbToHost;
    if (! sx::transformHostColours (hostProfile.getData(), hostProfile.getSize(), direction, image->getPixels(),
                                    converted->getPixels(), image->getWidth(), image->getHeight()))
    {
        converted->decRef(); // the picture stays in the host's colours
        return;
    }
    // The caller's reference moves from the old image to the new one, so the caller still has
    // exactly one to release.
    image->decRef();
    image = converted;
}

void GenericAppComponentLayers::convertHostToSrgb (SxImageRgbaBytes*& image)
{
    convertHostColours (image, true);
}

void GenericAppComponentLayers::convertSrgbToHost (SxImageRgbaBytes*& image)
{
    convertHostColours (image, false);
}

//==============================================================================
// Presets and projects
void GenericAppComponentLayers::showPresetSaveDialog()
{
    // The flag tells the dialog what is being saved: false for a whole preset, true for a single
    // layer's, as in the next method.
    fileOperations->showPresetSaveDialog (false);
}

void GenericAppComponentLayers::showLayerPresetSaveDialog()
{
    fileOperations->showPresetSaveDialog (true);
}

void GenericAppComponentLayers::namingDialogFinished (const juce::String& name, SxNamingDialog* dialog)
{
    fileOperations->presetNameEntered (name, dialog);
}

bool GenericAppComponentLayers::savePreset (const juce::String& name, bool layerPreset)
{
    return fileOperations->savePreset (name, layerPreset);
}

void GenericAppComponentLayers::loadPreset (const juce::String& path)
{
    fileOperations->loadPreset (path);
}

// Stops the worker that makes the preset previews and has timer 3005 start it again after a
// second. A further call within that time sets the timer anew, so a quick run of changes leads to
// one restart.
void GenericAppComponentLayers::restartPresetPreviews()
{
    fileOperations->stopPresetPreviewThread();
    startTimer (3005, 1000);
}

void GenericAppComponentLayers::restartPresetPreviewsSoon()
{
    fileOperations->stopPresetPreviewThread();
    startTimer (3005, 500);
}

// Picks an effect at random, shuffles its settings and records the result as one undo step. With
// user preset folders it picks a built-in preset instead.
void GenericAppComponentLayers::applyRandomEffect()
{
    if (usesUserPresetFolders())
    {
        applyRandomBuiltInPreset();
        return;
    }
    if (layerManager == nullptr)
        return;
    // Asked for without notification, because the settings change again on the next line and the
    // render is requested once after that.
    selectEffect (randomEffectIndex(), false);
    layerManager->randomizeAllLayers();
    requestRenderNow();
    pushUndoState();
    startTimer (3005, 2000);
}

// Returns a position from 0 up to one below the number of types. With an empty group it returns 0,
// which selectEffect then ignores.
int GenericAppComponentLayers::randomEffectIndex()
{
    if (selectedGroup < 0 || selectedGroup >= (int) layerGroups.size())
        return 0;
    const int count = (int) layerGroups[(size_t) selectedGroup].prototypes.size();
    return count > 0 ? juce::Random::getSystemRandom().nextInt (count) : 0;
}

void GenericAppComponentLayers::chooseEffect (int index)
{
    // The preview worker is stopped before the effect changes and is started again two seconds
    // later by timer 3005, so it does not compete with the new effect's render.
    fileOperations->stopPresetPreviewThread();
    selectEffect (index, true);
    pushUndoState();
    startTimer (3005, 2000);
}

void GenericAppComponentLayers::randomizeCurrentEffect()
{
    if (layerManager == nullptr)
        return;
    // Either path touches one layer: the selected one with user preset folders, the canvas layer
    // otherwise. The canvas layer is changed directly, so it must be marked dirty and reported
    // here.
    if (usesUserPresetFolders())
        layerManager->randomizeSelectedLayer();
    else if (auto* canvas = layerManager->getCanvasLayer())
    {
        canvas->randomize();
        canvas->setDirty (true);
        layerManager->layerChanged (canvas, true);
    }
    pushUndoState();
}

void GenericAppComponentLayers::applyRandomBuiltInPreset()
{
    fileOperations->applyRandomBuiltInPreset();
}

void GenericAppComponentLayers::reinstallBuiltInPresets()
{
    // Reinstalls the complete set, whatever the version test at start decided, and then rebuilds
    // the panel so that it lists what is now on disk.
    if (usesUserPresetFolders())
        installBuiltInPresets (true);
    if (presetManager != nullptr)
        presetManager->buildPanel();
}

void GenericAppComponentLayers::openProjectWithCheck (const juce::String& path)
{
    fileOperations->openProjectWithCheck (path);
}

bool GenericAppComponentLayers::readProject (const juce::String& path)
{
    return fileOperations->readProject (path);
}

bool GenericAppComponentLayers::writeProject (const juce::String& path)
{
    return fileOperations->writeProject (path);
}

void GenericAppComponentLayers::openProject()
{
    fileOperations->openProject();
}

void GenericAppComponentLayers::saveProject (bool continueAfterwards)
{
    fileOperations->saveProject (continueAfterwards);
}

// Returns the chosen file, or an empty one if the user cancels. The folder is remembered for the
// next save; a stored folder that no longer exists is replaced by the home folder.
juce::File GenericAppComponentLayers::chooseProjectSaveFile()
{
    const auto ext = getProjectFileExtension();
    auto* settings = getUserSettings();
    const juce::File last (settings->getValue ("LastDirectoryForSave"));
    const auto start = last.isDirectory() ? last : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    juce::FileChooser chooser ("Save Project", start.getChildFile ("Project." + ext), "*." + ext);
    // With true the dialog itself asks before an existing file is chosen for overwriting.
    if (! chooser.browseForFileToSave (true))
        return {};
    const auto chosen = chooser.getResult();
    settings->setValue ("LastDirectoryForSave", chosen.getParentDirectory().getFullPathName());
    return chosen;
}

// Returns the chosen project, or an empty file on cancel. The folder is remembered under another
// key and in another store than the one for saving, so the two dialogs keep their places
// independently.
juce::File GenericAppComponentLayers::chooseProjectFileToOpen()
{
    const auto ext = getProjectFileExtension();
    // The ending is listed as given and in capitals, for file dialogs that tell the two apart.
    juce::FileChooser chooser ("Open Project", getImageOpenPanelStartFolder(), "*." + ext + ";*." + ext.toUpperCase());
    if (! chooser.browseForFileToOpen())
        return {};
    const auto chosen = chooser.getResult();
    auto defaults = sx::openSettingsFile (sx::AppPaths::userDefaultsFile());
    defaults->setValue ("LastDirectory", chosen.getParentDirectory().getFullPathName());
    // The settings file is opened just for this entry, so it is saved before the local object
    // goes.
    defaults->saveIfNeeded();
    return chosen;
}
