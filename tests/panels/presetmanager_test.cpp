/*
 * Checks a PresetManager placed in the fixture's main component: its tabs, arrows, thumbnails,
 * buttons and slides. A test usually adjusts the callback's application names or the preset files,
 * calls build(), then acts by handing components straight to buttonClicked. Results are read from
 * the panel's getters, the lists the recording callback fills and the user settings. Delayed work
 * is run by calling timerCallback with a timer id, so no test has to wait for real time.
 */
#include "core/SxImageRgbaBytes.h"
#include "panels/presets/PresetImageList.h"
#include "panels/presets/PresetImageListButton.h"
#include "panels/presets/PresetManager.h"
#include "panels/presets/PresetManagerCallback.h"
#include "panels/presets/PresetSegmentController.h"
#include "tests/panels/PresetListFixture.h"
#include "ui/kit/layout/SxScroller.h"

using namespace presettest;

namespace
{
// Plays the owner of the panel and keeps what it is called with, so a test can tell both how often
// and with what value the panel called back.
struct RecordingMain : public PresetManagerCallback
{
    juce::StringArray getApplicationNames() override { return applications; }
    void selectApplication (int index, int, bool) override { chosenApplications.add (index); }
    void loadPreset (const juce::String& path) override { loaded.add (path); }
    // Recorded as deleted because the one test that reads this list reaches the call through a
    // delete button.
    void presetListChanged (const juce::String& path) override { deleted.add (path); }
    void randomizeEffect() override { ++randomizes; }
    void selectCategory (int index) override { categories.add (index); }

    juce::StringArray applications { "Only" }, loaded, deleted;
    juce::Array<int> chosenApplications, categories;
    int randomizes = 0;
};

class PresetPanel : public PresetListTest
{
protected:
    void build (int tabs, int width = 800)
    {
        // Set before buildPanel, which needs the callback's application names to decide whether
        // there is an application bar.
        panel.callback = &owner;
        for (int i = 0; i < tabs; ++i)
        {
            panel.categoryNames.add ("Tab " + juce::String (i));
            panel.categoryFolders.add ("Folder" + juce::String (i));
        }
        main.addAndMakeVisible (panel);
        panel.setBounds (0, 600, width, 155);
        panel.buildPanel();
    }
    void TearDown() override
    {
        main.removeChildComponent (&panel);
        PresetListTest::TearDown();
    }

    // Declared before the panel, so it is destroyed after it and the panel's callback pointer
    // stays valid.
    RecordingMain owner;
    PresetManager panel;
};
} // namespace

TEST_F (PresetPanel, OneApplicationLeavesRoomForTheButtons)
{
    build (3);
    ASSERT_NE (panel.getCategoryBar(), nullptr);
    EXPECT_EQ (panel.getCategoryBar()->getNumSegments(), 3);
    EXPECT_EQ (panel.getApplicationBar(), nullptr);
    // The strip leaves 60 pixels on its left and 110 on its right, so it is 630 wide; the centring
    // below works inside those 630, not the panel's 800.
    EXPECT_EQ (panel.getScrollerParent()->getBounds(), juce::Rectangle<int> (60, 0, 800 - 60 - 110, 28));
    // Narrow content: centred, no arrows.
    const int w = panel.getCategoryBar()->getDefaultSegmentWidth() * 3;
    EXPECT_EQ (panel.getCategoryScroller()->getBounds(), juce::Rectangle<int> ((630 - w) / 2, 0, w, 28));
    EXPECT_FALSE (panel.findButton ("leftArrowButton")->isVisible());
    EXPECT_FALSE (panel.findButton ("rightArrowButton")->isVisible());
    EXPECT_EQ (panel.getImageList()->getBounds(), juce::Rectangle<int> (0, 28, 800, 128));
    // The first tab is shown; new presets go to its folder.
    EXPECT_EQ (panel.getCurrentPresetFolder(), root.getChildFile ("Folder0").getFullPathName() + "/");
    main.userPresetFolders = true;
    EXPECT_EQ (panel.getCurrentPresetFolder(), root.getFullPathName() + "/");
    main.userPresetFolders = false;
}

TEST_F (PresetPanel, CategoryTabsSwitchAtOnceWhenCentredElseAfter400ms)
{
    build (20);
    auto* bar = panel.getCategoryBar();
    ASSERT_TRUE (panel.findButton ("rightArrowButton")->isVisible());
    // Tab 0 needs no scroll (the view is clamped at 0): at once.
    bar->buttonClicked (bar->getSegment (1));
    bar->buttonClicked (bar->getSegment (0));
    EXPECT_EQ (owner.categories.getLast(), 0);
    const int before = owner.categories.size();
    // Showing tab 12 means scrolling, so the switch is put off: the callback count stays put while
    // the timer runs.
    bar->buttonClicked (bar->getSegment (12));
    EXPECT_EQ (owner.categories.size(), before);
    EXPECT_TRUE (panel.isTimerRunning (PresetManager::categoryTimerId));
    EXPECT_EQ (panel.getTimerInterval (PresetManager::categoryTimerId), 400);
    bar->buttonClicked (bar->getSegment (15)); // replaces the pending index, restarts
    EXPECT_EQ (panel.getPendingCategory(), 15);
    panel.timerCallback (PresetManager::categoryTimerId);
    EXPECT_EQ (owner.categories.getLast(), 15);
    EXPECT_EQ (owner.categories.size(), before + 1);

    panel.setEnabled (false);
    bar->buttonClicked (bar->getSegment (3));
    EXPECT_EQ (owner.categories.size(), before + 1);
    EXPECT_EQ (bar->getSelectedIndex(), 15);
}

TEST_F (PresetPanel, AnApplicationTabDropsAPendingCategorySwitch)
{
    owner.applications = { "First", "Second" };
    build (20);
    ASSERT_NE (panel.getApplicationBar(), nullptr);
    auto* bar = panel.getCategoryBar();
    bar->buttonClicked (bar->getSegment (12));
    ASSERT_TRUE (panel.isTimerRunning (PresetManager::categoryTimerId));
    auto* apps = panel.getApplicationBar();
    // The waiting index 12 was picked under the first application; left running, the timer would
    // still report it after the change.
    apps->buttonClicked (apps->getSegment (1));
    EXPECT_FALSE (panel.isTimerRunning (PresetManager::categoryTimerId));
    // The application switch may happen at once or wait on its own timer; either way it counts
    // once, as 1 + 0 or 0 + 1.
    EXPECT_EQ (owner.chosenApplications.size() + (panel.isTimerRunning (PresetManager::applicationTimerId) ? 1 : 0), 1);
}

TEST_F (PresetPanel, ArrowStepAndClamping)
{
    // The arguments are position, view width, content width and direction. The largest position is
    // content less view, here 1000 - 50 = 950, so the step of 60 stands although it is wider than
    // the view.
    EXPECT_EQ (PresetManager::arrowScrollTarget (0, 50, 1000, true), 60);
    EXPECT_EQ (PresetManager::arrowScrollTarget (100, 500, 1000, true), 500); // 100 + 400, clamped to 500
    EXPECT_EQ (PresetManager::arrowScrollTarget (100, 500, 1000, false), 0);
    // Content less view is 300 - 500 = -200 here, so the limit itself has to be held at 0.
    EXPECT_EQ (PresetManager::arrowScrollTarget (0, 500, 300, true), 0); // narrower content
}

TEST_F (PresetPanel, ThumbnailsSaveDeleteAndRandomize)
{
    auto a = preset ("Folder0", "a.pre");
    preset ("Folder0", "b.pre");
    build (2);
    panel.showCategory (0);
    auto* list = panel.getImageList();
    ASSERT_EQ (list->getThumbnailButtons().size(), 2u);
    EXPECT_EQ (panel.getCurrentPresetFolder(), root.getChildFile ("Folder0").getFullPathName() + "/");

    // Without a photo a thumbnail loads nothing; with one it loads its preset.
    list->buttonClicked (list->getThumbnailButtons()[0]);
    EXPECT_TRUE (owner.loaded.isEmpty());
    SxImageRgbaBytes photo (4, 4);
    // The main component is given a bare pointer to this local, so it is set back to null before
    // the test body ends.
    main.sourceImage = &photo;
    list->buttonClicked (list->getThumbnailButtons()[0]);
    EXPECT_EQ (owner.loaded, juce::StringArray ({ a.getFullPathName() }));

    panel.buttonClicked (panel.findButton ("addPresetButton"));
    EXPECT_EQ (main.presetSaveDialogs, 1);
    panel.buttonClicked (panel.findButton ("randomizeEffectButton"));
    EXPECT_EQ (owner.randomizes, 1);
    panel.buttonClicked (panel.findButton ("removePresetButton"));
    EXPECT_TRUE (list->isInEditMode());
    EXPECT_TRUE (list->deleteOnly);
    // Cleared by hand so that the direct call on the next line counts as a click.
    list->swallowClick = false;
    list->buttonClicked (list->getDeleteButtons()[0]);
    EXPECT_EQ (owner.deleted, juce::StringArray ({ a.getFullPathName() }));
    list->toggleEditMode();
    main.sourceImage = nullptr;
}

TEST_F (PresetPanel, SlidesWriteWhereThePanelIs)
{
    build (2);
    main.getUserSettings()->removeValue ("PresetManagerOpened");
    panel.slideIn();
    EXPECT_TRUE (panel.isTimerRunning (PresetManager::openedTimerId));
    panel.slideIn(); // still moving: nothing more
    panel.timerCallback (PresetManager::openedTimerId);
    // Here and below the default is the opposite of the expected value, so a missing key fails the
    // check.
    EXPECT_TRUE (main.getUserSettings()->getBoolValue ("PresetManagerOpened", false));
    // Open, the panel's bottom edge meets that of the main component: 800 - 155 = 645. Closed, its
    // top is at 800, just out of view.
    EXPECT_EQ (panel.getY(), main.getHeight() - panel.getHeight());
    panel.timerCallback (PresetManager::closedTimerId);
    EXPECT_FALSE (main.getUserSettings()->getBoolValue ("PresetManagerOpened", true));
    EXPECT_EQ (panel.getY(), main.getHeight());
}

TEST_F (PresetPanel, UserPresetFoldersShowTheLabelInPlaceOfTheTabs)
{
    main.userPresetFolders = true;
    build (3);
    // Reset straight after building: the label and the hidden strip are settled by then and stay
    // when the flag goes.
    main.userPresetFolders = false;
    auto* label = panel.getPresetsLabel();
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "PRESETS");
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (800 / 2 - 40, 0, 80, 30));
    EXPECT_FALSE (panel.getScrollerParent()->isVisible());
    EXPECT_FALSE (panel.findButton ("rightArrowButton")->isVisible());
}

TEST_F (PresetPanel, CloseButtonAndOpenerAreThereButHidden)
{
    build (2);
    auto* close = panel.findButton ("presetArrowDownButton");
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getParentComponent(), &panel);
    EXPECT_FALSE (close->isVisible());
    auto* opener = panel.getOpener();
    ASSERT_NE (opener, nullptr);
    EXPECT_EQ (opener->getParentComponent(), &main);
    EXPECT_FALSE (opener->isVisible());
    EXPECT_EQ (opener->getBounds(), juce::Rectangle<int> (0, main.getHeight() - 33, 41, 30));

    panel.buttonClicked (close);
    EXPECT_TRUE (panel.isTimerRunning (PresetManager::closedTimerId));

    // The main component may free the opener first (at quit); the panel then leaves it alone.
    {
        PresetManager other;
        main.addAndMakeVisible (other);
        other.setBounds (0, 600, 800, 155);
        other.buildPanel();
        other.buttonClicked (other.getOpener());
        EXPECT_TRUE (other.isTimerRunning (PresetManager::openedTimerId));
        EXPECT_EQ (other.getOpener()->getAlpha(), 0.0f);
        delete other.getOpener();
        // The panel's reference has to turn null by itself when the opener is deleted, because the
        // panel is destroyed after it, at the end of this block.
        EXPECT_EQ (other.getOpener(), nullptr);
    }
    EXPECT_EQ (main.getNumChildComponents(), 2); // the panel and its opener
}
