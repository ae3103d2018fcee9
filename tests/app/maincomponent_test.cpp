// The product's main component without a window: start-up settings and
// versions, the default-layer store, the data-folder reset, command states
// and names, the menus, overlays and the one-shot main timer.
#include "app/AppCommandIds.h"
#include "app/PrismalPhotoAppComponent.h"
#include "core/SxImageRgbaBytes.h"
#include "layers/LayerManager.h"
#include "platform/AppPaths.h"
#include "tests/support/AppDriver.h"
#include "ui/kit/animation/EaseComponentAnimator.h"
#include "ui/kit/controls/SxPreferenceComponent.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Stands in for the product's component: installBuiltInPresets is replaced by a recorder, while
// start-up, settings, commands and overlays stay the real ones. The setters write inherited
// members directly, so a test can choose the enabled flag or the photo without loading a file.
class ProbeComponent : public PrismalPhotoAppComponent
{
public:
    // The main component holds the working image's reference and releases it.

    void installBuiltInPresets (bool force) override { installs.add (force); }
    // Bypasses enableMainControls, so the command states can be tested against the flag alone,
    // with no photo and no overlay involved.
    void setControls (bool on) { controlsEnabled = on; }
    // Call this before enableMainControls where a test expects the controls to come on. The 8 x 6
    // pixels themselves are not looked at.
    void givePhoto() { workingImage = new SxImageRgbaBytes (8, 6); }

    // Holds the force argument of each call. Comparing it with a one-element array therefore
    // checks both that presets were asked for exactly once and with which flag.
    juce::Array<bool> installs;
};

// The same path is used to seed the store before start-up and to read it back from disk
// afterwards, past the component's copy in memory.
juce::File settingsFile()
{
    return sx::AppPaths::userSettingsFile();
}

/** A data folder holding only a settings file with these values (none: no file). */
void prepareDataFolder (const juce::StringPairArray& values)
{
    auto folder = sx::AppPaths::dataFolder();
    // Removes everything earlier tests left, or a stored version from one test would decide the
    // start-up of the next. The data folder must already point to a test location when this runs.
    folder.deleteRecursively();
    sx::AppPaths::createFolder (folder);
    // startedComponent adds a host entry to its values, so through it this branch is not taken:
    // even a first run finds a settings file, just one without lastVersionNumber.
    if (values.size() == 0)
        return;
    // A PROPERTIES root with VALUE children carrying name and val is the XML layout of
    // juce::PropertiesFile, so the start-up loads these values as if an earlier run had saved
    // them.
    juce::XmlElement root ("PROPERTIES");
    for (auto& key : values.getAllKeys())
    {
        auto* v = root.createNewChildElement ("VALUE");
        v->setAttribute ("name", key);
        v->setAttribute ("val", values[key]);
    }
    // A fatal assertion needs a function returning void. On failure it leaves only this helper,
    // and the calling test goes on.
    ASSERT_TRUE (root.writeTo (settingsFile()));
}

/** The component after its start-up, the update check sent nowhere. */
std::unique_ptr<ProbeComponent> startedComponent (juce::StringPairArray values = {})
{
    // The parameter is a copy, so the entry can be added without touching the caller's values. It
    // is a loopback address, which keeps the request on this machine.
    values.set ("makerWebHost", "127.0.0.1:9");
    prepareDataFolder (values);
    auto c = std::make_unique<ProbeComponent>();
    // The settings file has to be on disk before this call, which reads it. The probe's installs
    // array is also filled here, so tests can inspect it as soon as they have the component.
    c->detectHostAndLoadSettings();
    return c;
}

// Asks the component for its command ids, queries each one's current state and keeps those not
// flagged as disabled. The set makes comparisons independent of the order in which commands are
// listed.
std::set<int> enabledCommands (GenericAppComponentLayers& c)
{
    juce::Array<juce::CommandID> ids;
    c.getAllCommands (ids);
    std::set<int> on;
    for (auto id : ids)
    {
        // Each id gets a fresh info whose flags start at 0, so a command counts as enabled unless
        // getCommandInfo sets the disabled flag.
        juce::ApplicationCommandInfo info (id);
        c.getCommandInfo (id, info);
        if ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0)
            on.insert (id);
    }
    return on;
}

// Flattens one menu into a single string, with items joined by | and --- for a separator, so that
// a comparison covers texts, order and grouping together. Submenus are not entered.
juce::String menuText (GenericAppComponentLayers& c, int index)
{
    juce::StringArray items;
    // The iterator walks this object in place, so the menu must be kept in a local that outlives
    // it.
    const auto menu = c.getMenuForIndex (index, {});
    juce::PopupMenu::MenuItemIterator it (menu);
    while (it.next())
        items.add (it.getItem().isSeparator ? juce::String ("---") : it.getItem().text);
    return items.joinIntoString ("|");
}
} // namespace

// Without a stored lastVersionNumber the previous version reads as 0. That is below the presets
// version 65556, so the presets are installed with force.
TEST (MainComponent, FirstRunStoresTheVersionAtOnceAndAsksForEveryPreset)
{
    auto c = startedComponent();
    EXPECT_EQ (c->installs, juce::Array<bool> ({ true }));
    EXPECT_EQ (c->getPreviousVersion(), 0);

    // On disk now, not only after the store's save delay.
    EXPECT_EQ (sx::test::AppDriver::settingValue (settingsFile(), "lastVersionNumber"), "65577");
    // Nothing was stored for this option, so true is its default. The next test stores 0 to show
    // that a stored value wins.
    EXPECT_TRUE (c->getUseImageLocation());

    auto* settings = c->getUserSettings();
    // A key that exists with empty text has to read as the number 0.
    settings->setValue ("freshProjectUndoCount", "");
    EXPECT_EQ (settings->getIntValue ("freshProjectUndoCount", 0), 0);
    EXPECT_EQ (GenericAppComponent::getInstance(), c.get());
}

// Each row wipes the data folder and starts a new component, because the stored version takes
// effect during start-up.
TEST (MainComponent, PresetsAreForcedOnlyBelowThePresetsVersion)
{
    struct Case
    {
        const char* stored;
        bool force;
    };
    // The limit is exclusive: 65555 forces the presets and 65556 does not. 70000 is above even the
    // running version 65577; it forces nothing and is still replaced on disk by 65577.
    const Case cases[] = {
        { "0", true }, { "65555", true }, { "65556", false }, { "65577", false }, { "70000", false }
    };
    for (auto& k : cases)
    {
        SCOPED_TRACE (k.stored);
        juce::StringPairArray values;
        values.set ("lastVersionNumber", k.stored);
        values.set ("useImageLocation", "0");
        auto c = startedComponent (values);
        EXPECT_EQ (c->installs, juce::Array<bool> ({ k.force }));
        // The previous version keeps what was stored before this start, although the file already
        // holds the new number. For the last row it answers 70000 while the disk says 65577.
        EXPECT_EQ (c->getPreviousVersion(), juce::String (k.stored).getIntValue());
        EXPECT_FALSE (c->getUseImageLocation());
        EXPECT_EQ (sx::test::AppDriver::settingValue (settingsFile(), "lastVersionNumber"), "65577");
    }
}

// Default layer settings have a file of their own, while an older copy may still sit in the user
// settings. Saving writes the first and drops the second; resetting must clear both, or the older
// copy could come back into use.
TEST (MainComponent, DefaultLayerSettingsAreOnDiskAtOnceAndResetFromBothStores)
{
    auto c = startedComponent();
    c->getUserSettings()->setValue ("startupLayerSettings", "<older/>");
    c->saveCurrentSettingsAsDefaults();

    const auto defaultsFile = sx::AppPaths::defaultLayerSettingsFile();
    const auto stored = sx::test::AppDriver::settingValue (defaultsFile, "startupLayerSettings");
    EXPECT_TRUE (stored.startsWith ("<plist")) << stored;
    EXPECT_FALSE (c->getUserSettings()->containsKey ("startupLayerSettings"));
    EXPECT_TRUE (c->isTimerRunning (4001)); // the "Default Settings" notice follows

    // Saving has just removed this key, so it is planted again. Otherwise the check after the
    // reset would pass without the reset doing anything.
    c->getUserSettings()->setValue ("startupLayerSettings", "<older/>");
    c->resetDefaultSettings();
    EXPECT_EQ (sx::test::AppDriver::settingValue (defaultsFile, "startupLayerSettings"), "");
    EXPECT_FALSE (c->getUserSettings()->containsKey ("startupLayerSettings"));
    c->stopTimer (4001);
}

// What counts is the name of the entry directly inside the data folder: a leading dot keeps it,
// and anything else goes, folders with their whole contents included.
TEST (MainComponent, ClearingTheDataFolderKeepsOnlyHiddenEntries)
{
    auto c = startedComponent();
    const auto folder = c->getDataFolder();
    // File::create also makes the missing parent folders, so each line sets up a nested folder and
    // its file in one step.
    ASSERT_TRUE (folder.getChildFile ("EffectPresets/Tintype/a.pre").create());
    ASSERT_TRUE (folder.getChildFile ("News/deep/b.txt").create());
    ASSERT_TRUE (folder.getChildFile (".hiddenFolder/c.txt").create());
    ASSERT_TRUE (folder.getChildFile (".hidden").create());
    ASSERT_TRUE (folder.getChildFile ("top.bin").create());

    c->clearDataFolder();
    EXPECT_FALSE (folder.getChildFile ("EffectPresets").exists());
    EXPECT_FALSE (folder.getChildFile ("News").exists());
    EXPECT_FALSE (folder.getChildFile ("top.bin").exists());
    EXPECT_TRUE (folder.getChildFile (".hidden").existsAsFile());
    EXPECT_TRUE (folder.getChildFile (".hiddenFolder").isDirectory());
}

TEST (MainComponent, CommandStatesFollowPhotoControlsAndHostSession)
{
    using namespace AppCommandIds;
    auto c = startedComponent();
    // These twelve commands work with no photo and the controls off. The other twenty of the 32
    // depend on the controls being enabled.
    const std::set<int> withoutPhoto { preferences,     getPhoto,           tab,   infoPage,      productsPage,
                                       checkForUpdates, revealPresetFolder, about, installPlugin, openProject,
                                       newProject,      penGesture };
    EXPECT_EQ (enabledCommands (*c), withoutPhoto);

    juce::Array<juce::CommandID> all;
    c->getAllCommands (all);
    EXPECT_EQ (all.size(), 32);
    c->setControls (true);
    EXPECT_EQ (enabledCommands (*c).size(), 32u);

    // The controls are still on from above, so the difference comes from the host kind alone: 32
    // commands less the five listed below leaves 27.
    c->setHostKind (2);
    auto inHost = enabledCommands (*c);
    for (int id : { getPhoto, openProject, saveProject, newProject, installPlugin })
        EXPECT_EQ (inHost.count (id), 0u) << id;
    EXPECT_EQ (inHost.size(), 27u);
}

TEST (MainComponent, SavePhotoIsNamedAfterTheHostKind)
{
    auto c = startedComponent();
    struct Case
    {
        int kind;
        const char* name;
        const char* description;
    };
    // Kinds 2, 9, 10 and 11 share the general host wording, while 4, 3 and 8 name their own
    // application. Kind 5 keeps the stand-alone texts, so a non-zero kind alone does not change
    // the command.
    const Case cases[] = {
        { 0, "Save Photo...", "Saves your current photo" },
        { 2, "Apply to Photo...", "Save your changes and go back to Host." },
        { 9, "Apply to Photo...", "Save your changes and go back to Host." },
        { 10, "Apply to Photo...", "Save your changes and go back to Host." },
        { 11, "Apply to Photo...", "Save your changes and go back to Host." },
        { 4, "Apply to Photo...", "Save your changes and go back to Lightroom." },
        { 3, "Apply to Photo...", "Save your changes and go back to Aperture." },
        { 8, "Apply to Photo...", "Save your changes and go back to Photos." },
        { 5, "Save Photo...", "Saves your current photo" },
    };
    for (auto& k : cases)
    {
        SCOPED_TRACE (k.kind);
        // The texts are worked out from the current kind at each query, so one component can serve
        // all the rows.
        c->setHostKind (k.kind);
        juce::ApplicationCommandInfo info (AppCommandIds::savePhoto);
        c->getCommandInfo (AppCommandIds::savePhoto, info);
        EXPECT_EQ (info.shortName, k.name);
        EXPECT_EQ (info.description, k.description);
        EXPECT_EQ (info.categoryName, "General");
    }
}

TEST (MainComponent, MenusListTheProductsCommands)
{
    auto c = startedComponent();
    // The position in this list is the index getMenuForIndex takes: 0 is File and 3 is Help.
    EXPECT_EQ (c->getMenuBarNames(), juce::StringArray ({ "File", "Edit", "Window", "Help" }));
    // No application object here, so File has no Quit.
    EXPECT_EQ (menuText (*c, 0),
               "Get Photo...|Save Photo...|---|Save Preset|---|Photoshop/Affinity Plugin...|---|Preferences|---|Print");
    EXPECT_EQ (menuText (*c, 1), "Undo|Redo|---|Select All");
    EXPECT_EQ (menuText (*c, 2), "Zoom In|Zoom Out|Fit In Window|Actual Size");
    EXPECT_EQ (menuText (*c, 3),
               "Reveal Preset Folder|---|Define Current Settings as Defaults|Reset Default Settings|---|"
               "Korvolab Info|Product Tips|Check for Updates|Korvolab Products|---|About Prismal Rimfold");
    // Index 4 is one past the last menu and must give an empty menu.
    EXPECT_EQ (menuText (*c, 4), "");
}

TEST (MainComponent, OverlaysDisableTheControlsUntilTheLastOneIsDismissed)
{
    auto c = startedComponent();
    c->setSize (800, 600);
    c->givePhoto();
    c->enableMainControls();
    // Without this precondition the checks for disabled controls below would prove nothing.
    ASSERT_TRUE (c->areControlsEnabled());

    // Locals declared after c are destroyed before it and detach themselves from it as they go.
    // The parent does not own them.
    juce::Component first, second;
    c->addAndMakeVisible (first);
    c->addAndMakeVisible (second);
    c->showModalOverlay (&first, true);
    c->showModalOverlay (&second, false);
    EXPECT_FALSE (c->areControlsEnabled());

    c->dismissModalOverlay (&second);
    EXPECT_FALSE (c->areControlsEnabled());
    // The second overlay was shown with false, and its dismissal leaves the flag at false. It
    // reads true again only after the first overlay has gone too.
    EXPECT_FALSE (c->getAlertSoundFlag());

    c->dismissModalOverlay (&first);
    EXPECT_TRUE (c->areControlsEnabled());
    EXPECT_TRUE (c->getAlertSoundFlag());

    // Panel mode holds them off until it ends.
    c->beginPanelMode (&first);
    // The request has no effect during panel mode. endPanelMode then enables the controls by
    // itself, with no further call.
    c->enableMainControls();
    EXPECT_FALSE (c->areControlsEnabled());
    c->endPanelMode();
    EXPECT_TRUE (c->areControlsEnabled());
}

TEST (MainComponent, TimerEntriesRunOnceAndTheStartEntryIsArmedByTheDeferredStart)
{
    auto c = startedComponent();
    c->appHasStarted();
    EXPECT_TRUE (c->isTimerRunning (1000));
    EXPECT_EQ (c->getTimerInterval (1000), 100);
    // Calling the callback directly keeps the test independent of timing, as no message loop runs
    // here.
    c->timerCallback (1000);
    EXPECT_FALSE (c->isTimerRunning (1000));

    c->startTimer (777, 50); // an entry nobody serves only stops
    c->timerCallback (777);
    EXPECT_FALSE (c->isTimerRunning (777));
}

TEST (MainComponent, ProductAnswers)
{
    auto c = startedComponent();
    EXPECT_EQ (c->getApplicationName(), "Prismal Rimfold");
    EXPECT_EQ (c->getBundleIdentifier(), "com.korvolab.PrismalRimfold");
    EXPECT_EQ (c->getProductTag(), "#PRISMALRIMFOLD");
    EXPECT_EQ (c->getResourcePrefix(), "Prismal_Rimfold");
    EXPECT_EQ (c->getPresetsVersion(), 65556);
    EXPECT_EQ (c->getMaxLayerCount(), 20);
    EXPECT_EQ (c->getEffectNames().size(), 13);
    EXPECT_EQ (c->getEffectNames()[7], "Emulsion Lift");
    EXPECT_EQ (c->getPreviewSize(), juce::Rectangle<int> (0, 0, 1300, 1300));
    // The expected size follows the machine: 1600 pixels a side with a single processor, 2000 with
    // two or more.
    EXPECT_EQ (c->getRenderSize(), juce::SystemStats::getNumCpus() < 2 ? juce::Rectangle<int> (0, 0, 1600, 1600)
                                                                       : juce::Rectangle<int> (0, 0, 2000, 2000));
    EXPECT_TRUE (c->usesUserPresetFolders());
    EXPECT_FALSE (c->usesProjects());
    EXPECT_FALSE (c->showsOverlayAfterRestore());
    EXPECT_EQ (c->getProjectFileExtension(), "khp");
    // The doubled backslash is C++ escaping, so the name itself contains just one.
    EXPECT_EQ (c->getExchangeFileNames()[1], ".\\.KorvoFlag.dat");
    // No photo has been loaded, so both images are null, whereas the layer manager already exists
    // after start-up.
    EXPECT_EQ (c->getSourceImage(), nullptr);
    EXPECT_EQ (c->getOriginalImage(), nullptr);
    EXPECT_NE (c->getLayerManager(), nullptr);

    struct Kind
    {
        int stored, asked;
        bool answer;
    };
    // A query is not a plain comparison: stored kinds 2 and 8 both answer to 1, and 6 answers to 7
    // although 8 does not. Kind 4 answers to itself but not to 2.
    const Kind kinds[] = { { 0, 1, false }, { 2, 1, true }, { 8, 1, true }, { 6, 7, true },
                           { 8, 7, false }, { 4, 4, true }, { 4, 2, false } };
    for (auto& k : kinds)
    {
        c->setHostKind (k.stored);
        EXPECT_EQ (c->isHostKind (k.asked), k.answer) << k.stored << " asked " << k.asked;
    }
}

TEST (MainComponent, TheTwelveAddableLayerTypesComeInTheProductsOrder)
{
    auto c = startedComponent();
    ASSERT_FALSE (c->getPresetGroups().empty());
    const auto& group = c->getPresetGroups()[0];
    EXPECT_EQ (group.name, "Prismal Rimfold");
    const std::pair<const char*, const char*> expected[] = {
        { "InsideEdgeEffect", "Photo Edge" },      { "ColorEdgeEffect", "Color Edge" },
        { "OutsideEdgeEffect", "Outside Edge" },   { "AdjustImageEffect", "Adjustment Layer" },
        { "TextureEffect", "Texture" },            { "ScratchEffect", "Scratches" },
        { "ColorFilter", "Prismal" },              { "BlackWhiteEffect", "Black & White" },
        { "GrainEffect", "Grain" },                { "DreamyEffect", "Soft Focus" },
        { "DropShadowLayerEffect", "Drop Shadow" }, { "EmulsionLiftOffEffect", "Emulsion Lift" },
    };
    // Must be fatal, since the loop below indexes the expected table by the prototype count.
    ASSERT_EQ (group.prototypes.size(), std::size (expected));
    for (size_t i = 0; i < group.prototypes.size(); ++i)
    {
        // A layer type has two names: the class key, which createLayerFromClassName accepts, and
        // the display name for the user. They can differ completely, as ColorFilter and Prismal
        // do.
        EXPECT_EQ (getLayerClassKey (*group.prototypes[i]), expected[i].first) << i;
        EXPECT_EQ (group.prototypes[i]->getDisplayName(), expected[i].second) << i;
    }
    // The group's picture is the application icon at 128 x 128.
    const auto images = c->getPresetGroupImages();
    ASSERT_EQ (images.size(), 1);
    EXPECT_EQ (images[0].getBounds(), juce::Rectangle<int> (0, 0, 128, 128));
    // The canvas is made by its key but never offered for adding.
    for (const char* key : { "TavrinCanvasEffect", "TextureEffect", "ScratchEffect" })
    {
        // The function returns a new layer that the caller owns, hence the unique_ptr.
        std::unique_ptr<Layer> made (createLayerFromClassName (key));
        ASSERT_NE (made, nullptr) << key;
        EXPECT_EQ (getLayerClassKey (*made), key);
    }
}

TEST (MainComponent, PreferencesSlideInAsAnAlertingOverlayAndLeaveOnDone)
{
    auto c = startedComponent();
    c->setSize (1024, 601);
    c->givePhoto();
    c->enableMainControls();

    // Runs the command directly on the component, without a command manager or a menu.
    c->perform (juce::ApplicationCommandTarget::InvocationInfo (AppCommandIds::preferences));
    auto* panel = c->getPreferencePanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getName(), "preferenceDialog");
    EXPECT_EQ (panel->getParentComponent(), c.get());
    // False asks whether the panel is modal at all, not whether it is the foremost modal
    // component.
    EXPECT_TRUE (panel->isCurrentlyModal (false));
    EXPECT_TRUE (c->getAlertSoundFlag());
    EXPECT_FALSE (c->areControlsEnabled());
    EXPECT_EQ (panel->getWidth(), 450);

    // Done is ignored while the panel still slides in.
    juce::Component done ("savePreferenceDoneButton");
    // The sender is recognised by its component name, so a plain component with that name can take
    // the place of the real button.
    c->controlChanged (&done);
    EXPECT_FALSE (c->isTimerRunning (601));
    // Ends the slide at once with the panel at its final position; from here on Done is accepted.
    c->getAnimator()->cancelAllAnimations (true);
    EXPECT_EQ (panel->getY(), 24); // 25 above where it ended: -236 + 235 + 25
    c->controlChanged (&done);
    EXPECT_TRUE (c->isTimerRunning (601));
    // Done only arms timer 601. It is this callback that removes the panel and gives the controls
    // back.
    c->timerCallback (601);
    EXPECT_EQ (c->getPreferencePanel(), nullptr);
    EXPECT_TRUE (c->areControlsEnabled());
}

TEST (MainComponent, TheAboutBoxIsAnInputClosingOverlayWithTheName)
{
    auto c = startedComponent();
    c->setSize (1024, 601);
    c->perform (juce::ApplicationCommandTarget::InvocationInfo (AppCommandIds::about));
    // The box may carry the name as its component ID or as its component name, so the ID is tried
    // first and the children's names after it.
    auto* box = c->findChildWithID ("aboutBox");
    if (box == nullptr)
        for (auto* child : c->getChildren())
            if (child->getName() == "aboutBox")
                box = child;
    ASSERT_NE (box, nullptr);
    // The box is centred: (1024 - 400) / 2 = 312 and (601 - 197) / 2 = 202.
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (312, 202, 400, 197));
    EXPECT_TRUE (box->isCurrentlyModal (false));
    bool named = false;
    for (auto* child : box->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            named = named || label->getText() == "Prismal Rimfold";
    EXPECT_TRUE (named);
    c->dismissModalOverlay (box);
    // Dismissing ends the overlay but does not free the box, so the test deletes it, and only
    // after the dismissal.
    delete box;
}

TEST (MainComponent, CheckForUpdatesWithoutAServerSaysTheCheckCouldNotBeMadeAndWhy)
{
    // The feed's host refuses connections (startedComponent's discard port).
    auto c = startedComponent();
    c->perform (juce::ApplicationCommandTarget::InvocationInfo (AppCommandIds::checkForUpdates));
    juce::AlertWindow* alert = nullptr;
    // The answer arrives through the message loop. Up to 2000 turns of 10 ms allow about 20
    // seconds, and the loop stops as soon as an alert is modal.
    for (int i = 0; i < 2000 && alert == nullptr; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Check for Updates");
    const auto text = alert->getDescription();
    EXPECT_TRUE (text.contains ("The check for updates could not be made: ")) << text;
    EXPECT_TRUE (text.contains ("127.0.0.1")) << text; // the cause, in the network library's words
    // A check that failed must not be reported as the user already having the newest version.
    EXPECT_FALSE (text.contains ("newest")) << text;
    // This ends the modal state, but its callbacks are delivered as messages, so the loop has to
    // run once more before the component is destroyed.
    alert->exitModalState (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
