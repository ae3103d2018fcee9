// Projects in the categorised preset panel, the "Replace Project?" question
// and the application menu. The alerts and menus are framework windows put
// on the desktop (addToDesktop), so this test has a display of its own.
#include "core/SxImageRgbaBytes.h"
#include "panels/presets/PresetImageList.h"
#include "panels/presets/PresetManagerCallback.h"
#include "panels/presets/PresetManagerCategory.h"
#include "tests/panels/PresetListFixture.h"
#include "ui/kit/buttons/SxRoundRectangleButton.h"
#include "ui/kit/dialogs/SxNamingDialog.h"

using namespace presettest;

namespace
{
// Results of modal windows and menus arrive asynchronously, so a test that has closed one must run
// the message loop before it looks at the outcome.
void pump (int ms = 40) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// Gives null both when nothing is modal and when the modal component is no alert, so a null result
// means that no question is open.
juce::AlertWindow* openAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

// Stands in for the owner of the panel and records what the panel reports: chosen application
// indexes and preset paths.
struct RecordingMain : public PresetManagerCallback
{
    juce::StringArray getApplicationNames() override { return applications; }
    void selectApplication (int index, int, bool) override { chosen.add (index); }
    void loadPreset (const juce::String& path) override { loaded.add (path); }
    juce::StringArray applications { "Only" }, loaded;
    juce::Array<int> chosen;
};

// Fixture with one project, Old.khp, and one preset folder, "Street". SetUp leaves the panel
// unbuilt, so a test can still change the owner's application names before it calls build().
class ProjectPanel : public PresetListTest
{
protected:
    void SetUp() override
    {
        PresetListTest::SetUp();
        main.projects = true;
        // These settings outlive a single panel, so a folder or category remembered from an
        // earlier test must not be carried into this one.
        for (auto* key : { "LastPresetFolder", "LastPresetCategory" })
            main.getUserSettings()->removeValue (key);
        projects = root.getChildFile ("Projects");
        old = projects.getChildFile ("Old.khp");
        old.getParentDirectory().createDirectory();
        old.replaceWithText ("old project bytes");
        preset ("Street", "a.pre");
        // Writes a text that differs from "old project bytes", so the file's content shows whether
        // a save has really happened.
        main.onWriteProject = [] (const juce::String& path) { return juce::File (path).replaceWithText ("new project"); };
    }
    void build()
    {
        // The callback and the parent are in place before buildPanel() runs.
        panel.callback = &owner;
        main.addAndMakeVisible (panel);
        panel.setBounds (0, 600, 800, 155);
        panel.buildPanel();
    }
    void TearDown() override
    {
        // An alert sits on the desktop and not inside the panel, so a failed test could leave one
        // open. Each is answered with 0, as for Cancel, and pumped while the panel still exists to
        // receive the answer.
        while (auto* box = openAlert())
        {
            box->exitModalState (0);
            pump();
        }
        main.removeChildComponent (&panel);
        main.projects = false;
        PresetListTest::TearDown();
    }
    int listed() { return panel.getImageList()->getPresetPaths().size(); }

    juce::File projects, old;
    RecordingMain owner;
    PresetManagerCategory panel;
};
} // namespace

TEST_F (ProjectPanel, ProjectsComeFirstAndTheSaveButtonAsksForAName)
{
    build();
    EXPECT_EQ (panel.getCategoryNames(), juce::StringArray ({ "Projects", "Street" }));
    EXPECT_EQ (panel.getImageList()->folderName, "Projects");

    panel.buttonClicked (panel.findButton ("addPresetButton"));
    auto* dialog = dynamic_cast<SxNamingDialog*> (main.findChildWithID ("PresetSaveDialog"));
    // The dialog is looked up by component ID first, then by name among the direct children of
    // main.
    if (dialog == nullptr)
        for (auto* c : main.getChildren())
            if (c->getName() == "PresetSaveDialog")
                dialog = dynamic_cast<SxNamingDialog*> (c);
    ASSERT_NE (dialog, nullptr);
    // The cast converts the panel to the callback base, so that two pointers of the same type are
    // compared.
    EXPECT_EQ (dialog->getCallback(), static_cast<SxNamingDialogCallback*> (&panel));
    EXPECT_EQ (main.presetSaveDialogs, 0);
    // Nobody answers this dialog, so the test deletes it; a component leaves its parent when it is
    // destroyed.
    delete dialog;

    // Elsewhere the button saves a preset.
    panel.selectPresetFolder ("Street");
    panel.buttonClicked (panel.findButton ("addPresetButton"));
    EXPECT_EQ (main.presetSaveDialogs, 1);
}

TEST_F (ProjectPanel, NamesThatAreNoPlainFileNameAreRefused)
{
    build();
    // Covers an empty name, the two dot entries and both kinds of separator. "../Old" would lead
    // out of the Projects folder. Refusal is immediate: no question and no pending save.
    for (auto* name : { "", ".", "..", "a/b", "../Old", "a\\b" })
    {
        EXPECT_FALSE (panel.saveProjectAs (name)) << name;
        EXPECT_EQ (openAlert(), nullptr) << name;
        EXPECT_FALSE (panel.isTimerRunning (PresetManagerCategory::projectSaveTimerId)) << name;
    }
    EXPECT_FALSE (main.activityShown);
}

TEST_F (ProjectPanel, ReplacingAProjectNeedsTheUsersOk)
{
    build();
    const auto before = old.loadFileAsString();

    // Cancel: the file stays as it was, no overlay, nothing pending.
    ASSERT_TRUE (panel.saveProjectAs ("Old"));
    // saveProjectAs returned true although nothing is written yet. True means only that the name
    // was accepted; for an existing project the answer to this alert decides the rest.
    auto* box = openAlert();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Replace Project?");
    EXPECT_EQ (box->getAlertType(), juce::MessageBoxIconType::InfoIcon);
    // Without the pump the checks below would pass merely because the answer had not arrived yet.
    box->exitModalState (0);
    pump();
    EXPECT_EQ (old.loadFileAsString(), before);
    EXPECT_FALSE (main.activityShown);
    // The text stays set after an overlay has gone, so an empty text shows that none was put up in
    // between.
    EXPECT_TRUE (main.activityText.isEmpty());
    EXPECT_FALSE (panel.isTimerRunning (PresetManagerCategory::projectSaveTimerId));
    EXPECT_TRUE (main.writtenProjects.isEmpty());

    // OK: the overlay, then the write after 100 ms. The answer comes through
    // the message loop, and on a busy machine the pumping that delivers it can
    // also outlast the delay, so the write may already have happened here.
    ASSERT_TRUE (panel.saveProjectAs ("Old"));
    ASSERT_NE (openAlert(), nullptr);
    openAlert()->exitModalState (1);
    // Waits for the text and not for activityShown, because the overlay may already be gone again.
    // The limit is 10000 / 20 = 500 rounds.
    for (int waited = 0; waited < 10000 && main.activityText.isEmpty(); waited += 20)
        pump (20);
    EXPECT_EQ (main.activityText, "Saving Project...");
    // If the write is still pending, the state before it can be checked and the timer fired by
    // hand. Otherwise the pump has already run it, and both ways meet at the checks below.
    if (panel.isTimerRunning (PresetManagerCategory::projectSaveTimerId))
    {
        EXPECT_TRUE (main.activityShown);
        EXPECT_EQ (old.loadFileAsString(), before);
        panel.timerCallback (PresetManagerCategory::projectSaveTimerId);
    }
    // One entry for two calls: the cancelled save wrote nothing and the confirmed one wrote once.
    EXPECT_EQ (main.writtenProjects, juce::StringArray ({ old.getFullPathName() }));
    EXPECT_EQ (old.loadFileAsString(), "new project");
    EXPECT_FALSE (main.activityShown);

    // A new name is saved without asking, after the overlay and 100 ms; the
    // save button waits meanwhile. The list then shows it.
    EXPECT_EQ (listed(), 1);
    // The text of the previous save is still there and would satisfy the check below by itself.
    main.activityText.clear();
    panel.namingDialogFinished ("Fresh", nullptr);
    EXPECT_EQ (openAlert(), nullptr);
    EXPECT_TRUE (main.activityShown);
    EXPECT_EQ (main.activityText, "Saving Project...");
    ASSERT_TRUE (panel.isTimerRunning (PresetManagerCategory::projectSaveTimerId));
    EXPECT_EQ (panel.getTimerInterval (PresetManagerCategory::projectSaveTimerId), 100);
    // Pressed while the save is pending, the button must not open a second naming dialog.
    panel.buttonClicked (panel.findButton ("addPresetButton"));
    EXPECT_EQ (main.findChildWithID ("PresetSaveDialog"), nullptr);
    panel.timerCallback (PresetManagerCategory::projectSaveTimerId);
    EXPECT_FALSE (main.activityShown);
    EXPECT_TRUE (projects.getChildFile ("Fresh.khp").existsAsFile());
    EXPECT_EQ (listed(), 2);
}

TEST_F (ProjectPanel, AProjectOpensThroughTheMainComponentAndTheOverlayGoes)
{
    build();
    // This file is never created; the test only follows its path to the main component.
    const auto other = projects.getChildFile ("Other.khp");
    panel.loadPresetFile (old.getFullPathName());
    EXPECT_TRUE (main.activityShown);
    EXPECT_EQ (main.activityText, "Laoding Project...");
    ASSERT_TRUE (panel.isTimerRunning (PresetManagerCategory::projectOpenTimerId));
    EXPECT_EQ (panel.getTimerInterval (PresetManagerCategory::projectOpenTimerId), 100);
    panel.loadPresetFile (other.getFullPathName()); // only replaces the file
    panel.timerCallback (PresetManagerCategory::projectOpenTimerId);
    // Two requests within the delay lead to one opening, with the later path. Old.khp is dropped.
    EXPECT_EQ (main.openedProjects, juce::StringArray ({ other.getFullPathName() }));
    EXPECT_FALSE (main.activityShown);
    EXPECT_TRUE (owner.loaded.isEmpty());

    // Projects off: a file in "Projects" is handed to the preset loader.
    main.projects = false;
    // The picture is a local that dies before main does, so the pointer is taken back right after
    // the load.
    SxImageRgbaBytes photo (4, 4);
    main.sourceImage = &photo;
    panel.loadPresetFile (old.getFullPathName());
    main.sourceImage = nullptr;
    EXPECT_EQ (owner.loaded, juce::StringArray ({ old.getFullPathName() }));
    EXPECT_FALSE (panel.isTimerRunning (PresetManagerCategory::projectOpenTimerId));
}

TEST_F (ProjectPanel, ChangeAppStandsInForTheApplicationBar)
{
    // Set before build(), with several names in place of the single default one.
    owner.applications = { "First", "Second", "Third" };
    build();
    EXPECT_EQ (panel.getApplicationBar(), nullptr);
    auto* change = panel.getChangeAppButton();
    ASSERT_NE (change, nullptr);
    EXPECT_EQ (change->getName(), "changeAppButton");
    EXPECT_EQ (change->getText(), "Change App");
    EXPECT_EQ (change->getBounds(), juce::Rectangle<int> (50, 3, 120, 22));
    EXPECT_EQ (panel.getScrollerParent()->getX(), 30);

    panel.buttonClicked (change);
    EXPECT_TRUE (panel.isApplicationMenuOpen());
    // True means that a menu really was open. The panel hears of the dismissal only through the
    // pump that follows.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pump();
    EXPECT_FALSE (panel.isApplicationMenuOpen());
    EXPECT_TRUE (owner.chosen.isEmpty());

    // Menu results count from one, so 2 selects index 1, "Second". With three names, 4 has no
    // entry and is ignored.
    panel.applicationMenuFinished (2);
    panel.applicationMenuFinished (4); // beyond the list
    EXPECT_EQ (owner.chosen, juce::Array<int> ({ 1 }));

    panel.setEnabled (false);
    EXPECT_FALSE (change->isEnabled());
}
