/*
 * Checks the panel that builds its tabs from the preset folders on disk. A test creates folders
 * and stored settings first, since buildPanel reads both, then changes the tree, names a folder or
 * picks a group and looks at the tabs, the list, the settings and the reports to the callback.
 * Where the tree has groups, a button opens a list of them and the tabs show the sub-folders of
 * the current one. Closing that list is finished by the message loop, so pump() has to run before
 * a test expects it gone.
 */
#include "panels/presets/PresetImageList.h"
#include "panels/presets/PresetManagerCategory.h"
#include "panels/presets/PresetSegmentController.h"
#include "tests/panels/PresetListFixture.h"
#include "ui/kit/layout/SxScroller.h"

using namespace presettest;

namespace
{
class CategoryPanel : public PresetListTest
{
protected:
    void SetUp() override
    {
        PresetListTest::SetUp();
        main.userPresetFolders = true;
        // Settings left by an earlier test would decide which folder is shown first, so both keys
        // start out missing.
        for (auto* key : { "LastPresetFolder", "LastPresetCategory" })
            main.getUserSettings()->removeValue (key);
    }
    // Called by the tests, not by SetUp, so that folders and stored settings are in place before
    // the panel reads them.
    void build()
    {
        main.addAndMakeVisible (panel);
        panel.setBounds (0, 600, 800, 155);
        panel.buildPanel();
    }
    void TearDown() override
    {
        main.removeChildComponent (&panel);
        PresetListTest::TearDown();
    }
    juce::String setting (const char* key) { return main.getUserSettings()->getValue (key); }
    int listed() { return panel.getImageList()->getPresetPaths().size(); }

    PresetManagerCategory panel;
};
} // namespace

TEST_F (CategoryPanel, RestoresTheLastFolderAndRebuildsTabsOnlyWhenTheTreeChanges)
{
    preset ("Cold", "a.pre");
    preset ("Warm", "b.pre");
    preset ("Warm", "c.pre");
    main.getUserSettings()->setValue ("LastPresetFolder", "Warm");
    build();
    EXPECT_EQ (panel.getImageList()->folderName, "Warm");
    EXPECT_EQ (panel.getCategoryBar()->getSelectedIndex(), 1);
    EXPECT_EQ (listed(), 2);
    // Compared as files because juce::File drops a trailing slash that the string may carry.
    EXPECT_EQ (juce::File (panel.getCurrentPresetFolder()), root.getChildFile ("Warm"));
    EXPECT_EQ (setting ("LastPresetCategory"), ""); // the restore writes nothing

    // Same tree: the list reloads, the tabs stay.
    auto* tabs = panel.getCategoryBar();
    preset ("Warm", "d.pre");
    panel.buildPanel();
    EXPECT_EQ (panel.getCategoryBar(), tabs);
    EXPECT_EQ (listed(), 3);

    // A new folder: new tabs, still on Warm; a removed one: the first tab.
    preset ("Amber", "e.pre");
    panel.buildPanel();
    EXPECT_EQ (panel.getCategoryBar()->getNumSegments(), 3);
    // Amber sorts before Cold, so Warm moves from 1 to 2; the selection follows the folder, not
    // the old index.
    EXPECT_EQ (panel.getCategoryBar()->getSelectedIndex(), 2);
    EXPECT_EQ (panel.getImageList()->folderName, "Warm");
    root.getChildFile ("Warm").deleteRecursively();
    panel.buildPanel();
    EXPECT_EQ (panel.getImageList()->folderName, "Amber");
    // The fallback to Amber is not stored; the setting still names the folder that has gone.
    EXPECT_EQ (setting ("LastPresetFolder"), "Warm");

    // The main component names a folder: shown and remembered.
    panel.selectPresetFolder ("EffectPresets/Cold");
    EXPECT_EQ (panel.getImageList()->folderName, "Cold");
    // The leading EffectPresets is taken off, so the setting holds the path below the root. With
    // Amber at 0, Cold is index 1.
    EXPECT_EQ (setting ("LastPresetFolder"), "Cold");
    EXPECT_EQ (setting ("LastPresetCategory"), "1");
    panel.selectPresetFolder ("../Warm"); // never outside the root, and gone
    EXPECT_EQ (panel.getImageList()->folderName, "Cold");
}

TEST_F (CategoryPanel, RemembersTheCategoryIndexOrFallsBackToTheFirst)
{
    preset ("Cold", "a.pre");
    preset ("Warm", "b.pre");
    for (auto [stored, shown] : { std::pair { "1", "Warm" }, { "7", "Cold" }, { "-1", "Cold" } })
    {
        // A new panel for each value, because the stored index is read while building. No folder
        // name is stored, so the index alone decides; 7 and -1 are out of range for two tabs.
        PresetManagerCategory fresh;
        main.getUserSettings()->setValue ("LastPresetCategory", stored);
        main.addAndMakeVisible (fresh);
        fresh.setBounds (0, 600, 800, 155);
        fresh.buildPanel();
        EXPECT_EQ (fresh.getImageList()->folderName, shown) << stored;
        main.removeChildComponent (&fresh);
    }
}

TEST_F (CategoryPanel, GroupsShowTheirSubFoldersAsTabs)
{
    preset ("Portraits/Cold", "a.pre");
    preset ("Portraits/Warm", "b.pre");
    preset ("Street", "c.pre");
    main.getUserSettings()->setValue ("LastPresetFolder", "Portraits/Warm");
    build();
    ASSERT_TRUE (panel.getFolderTree()->hasGroups());
    // The tabs carry the sub-folder names alone, while the list's folderName keeps the whole path
    // with the group.
    EXPECT_EQ (panel.getCategoryNames(), juce::StringArray ({ "Cold", "Warm" }));
    EXPECT_EQ (panel.getImageList()->folderName, "Portraits/Warm");

    panel.selectPresetFolder ("Street"); // a group without categories shows itself
    EXPECT_EQ (panel.getImageList()->folderName, "Street");
    EXPECT_EQ (listed(), 1);
    EXPECT_EQ (setting ("LastPresetFolder"), "Street");
}

#include "panels/presets/PresetGroupButton.h"
#include "panels/presets/PresetGroupGeometry.h"
#include "panels/presets/PresetManagerCallback.h"
#include "ui/kit/buttons/SxImageButton.h"
#include "ui/kit/controls/SxPopoverComboBox.h"
#include "ui/kit/dialogs/SxCallOutBox.h"

namespace
{
struct FolderRecorder : public PresetManagerCallback
{
    void presetFolderChanged() override { ++folderChanges; }
    int folderChanges = 0;
};

// Runs the message loop for 20 ms so that work put off to it, such as deleting a dismissed list,
// gets done.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

int boldWidth (const juce::StringArray& names) { return PresetGroupGeometry::widestBoldName (names); }
} // namespace

TEST_F (CategoryPanel, GroupButtonAndStripFollowTheTree)
{
    // One folder tree and what the panel should make of it. With groups, the first in sorted order
    // is current and stripShown depends on whether it has sub-folders; a flat tree shows its
    // folders as tabs.
    struct Case
    {
        const char* name;
        std::vector<const char*> folders;
        juce::StringArray groups; // empty: no group button
        bool stripShown;
    };
    const Case cases[] = {
        { "flat", { "Cold", "Warm" }, {}, true },
        { "one sub-folder makes groups", { "Portraits/Cold", "Street" }, { "Portraits", "Street" }, true },
        { "a group without sub-folders", { "Abstract", "Portraits/Cold" }, { "Abstract", "Portraits" }, false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        root.deleteRecursively();
        for (auto* f : c.folders)
            preset (f, "a.pre");
        PresetManagerCategory fresh;
        main.addAndMakeVisible (fresh);
        fresh.setBounds (0, 600, 800, 155);
        fresh.buildPanel();
        auto* button = fresh.getGroupButton();
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->isVisible(), ! c.groups.isEmpty());
        const int b = PresetGroupGeometry::buttonWidth (c.groups.size(), boldWidth (c.groups));
        // Without groups the strip starts at 60; with them it starts 30 past the button. Its right
        // edge is the same in both cases, 800 - 30 - 103 = 667, so a start of 60 gives a width of
        // 607.
        const int x = c.groups.isEmpty() ? 60 : b + 30;
        EXPECT_EQ (fresh.getScrollerParent()->getBounds(), juce::Rectangle<int> (x, 0, 800 - (x + 30 + 103), 28));
        EXPECT_EQ (fresh.getScrollerParent()->isVisible(), c.stripShown);
        if (! c.groups.isEmpty())
        {
            EXPECT_EQ (button->getWidth(), b);
            EXPECT_EQ (button->getButtonText(), c.groups[0]);
            EXPECT_EQ (button->getTooltip(), "Preset group: " + c.groups[0] + ". Click to choose another group.");
        }
        // The arrows brighten under the mouse and darken when pressed.
        auto* arrow = dynamic_cast<juce::ImageButton*> (fresh.findButton ("rightArrowButton"));
        ASSERT_NE (arrow, nullptr);
        EXPECT_NE (arrow->getOverImage(), arrow->getNormalImage());
        EXPECT_NE (arrow->getDownImage(), arrow->getOverImage());
        if (! c.stripShown)
        {
            EXPECT_EQ (fresh.getImageList()->folderName, c.groups[0]);
            EXPECT_FALSE (fresh.findButton ("leftArrowButton")->isVisible());
            EXPECT_FALSE (fresh.findButton ("rightArrowButton")->isVisible());
        }
        main.removeChildComponent (&fresh);
    }
}

TEST_F (CategoryPanel, GroupListSwitchesGroupsAndClosesAnOpenOne)
{
    preset ("Portraits/Cold", "a.pre");
    preset ("Portraits/Warm", "b.pre");
    preset ("Street", "c.pre");
    preset ("Street", "d.pre");
    FolderRecorder recorder;
    panel.callback = &recorder;
    build();
    auto* button = panel.getGroupButton();
    ASSERT_TRUE (button->isVisible());

    panel.buttonClicked (button);
    juce::Component::SafePointer<SxPopoverComboBox> first (panel.getGroupPopover());
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getName(), "presetGroupList");
    ASSERT_EQ (first->getNumItems(), 2);
    EXPECT_EQ (first->getItemText (1), "Street");
    EXPECT_TRUE (first->verticalOnly);
    // The button sits at y 600 of the 800-pixel main component: e = (600 - 48) / 2, rows of 26.
    EXPECT_EQ (first->rowHeight, PresetGroupGeometry::listRowHeight (600, 800 - 600 - 28, 2));
    EXPECT_EQ (first->rowHeight, 26);
    // Room for both groups, with 3 pixels added to each row: 2 * 29 = 58.
    EXPECT_EQ (first->maxListHeight, 2 * (26 + 3));
    EXPECT_EQ (first->listWidth, PresetGroupGeometry::listWidth (PresetGroupGeometry::widestPlainName ({ "Portraits", "Street" })));
    // Reads a row's text colour from its first child. If that is no label, the default colour
    // comes back, which matches neither expected value.
    auto colourOf = [] (SxPopoverComboBox& p, int i) {
        auto* label = dynamic_cast<juce::Label*> (p.items[(size_t) i]->row->getChildComponent (0));
        return label != nullptr ? label->findColour (juce::Label::textColourId) : juce::Colour();
    };
    EXPECT_EQ (colourOf (*first, 0), juce::Colour (0xff00baca)); // the current group
    EXPECT_EQ (colourOf (*first, 1), juce::Colour (250, 250, 250));

    // A second click closes the open list before it opens another.
    ASSERT_NE (first->callOut, nullptr);
    // A raw pointer will do here: the click dismisses the box, but it is not deleted until the
    // message loop runs, so it can still be asked before pump().
    auto* firstBox = first->callOut.get();
    panel.buttonClicked (button);
    EXPECT_TRUE (firstBox->isDismissed());
    auto* second = panel.getGroupPopover();
    ASSERT_NE (second, nullptr);
    // The first list still exists at this point, so a different address does mean a new list.
    EXPECT_NE (second, first.getComponent());
    pump();
    EXPECT_EQ (first, nullptr);

    // The current group changes nothing; another one shows, is remembered and reported.
    second->buttonClicked (second->items[0]->row);
    pump();
    EXPECT_EQ (panel.getGroupPopover(), nullptr);
    EXPECT_EQ (recorder.folderChanges, 0);
    panel.buttonClicked (button);
    auto* third = panel.getGroupPopover();
    ASSERT_NE (third, nullptr);
    third->buttonClicked (third->items[1]->row);
    pump();
    EXPECT_EQ (panel.getImageList()->folderName, "Street");
    EXPECT_EQ (listed(), 2);
    EXPECT_EQ (button->getButtonText(), "Street");
    EXPECT_FALSE (panel.getScrollerParent()->isVisible());
    EXPECT_EQ (setting ("LastPresetFolder"), "Street");
    // One report in the test so far: picking the current group added none.
    EXPECT_EQ (recorder.folderChanges, 1);

    // Disabled: no list.
    panel.setEnabled (false);
    EXPECT_FALSE (button->isEnabled());
    // Calling the handler directly bypasses the disabled button, so the panel itself has to
    // refuse.
    panel.buttonClicked (button);
    EXPECT_EQ (panel.getGroupPopover(), nullptr);
    panel.setEnabled (true);

    // A list still open when the panel goes is closed with it.
    {
        PresetManagerCategory other;
        main.addAndMakeVisible (other);
        other.setBounds (0, 600, 800, 155);
        other.buildPanel();
        other.buttonClicked (other.getGroupButton());
        first = other.getGroupPopover();
        ASSERT_NE (first, nullptr);
        // The panel is destroyed at the end of this block with its list open. The box outlives it
        // until the next pump(), so it can still be asked whether it was dismissed.
        firstBox = first->callOut.get();
    }
    EXPECT_TRUE (firstBox->isDismissed());
    pump();
    EXPECT_EQ (first, nullptr);
    // The recorder is a local and goes when the test body ends, while the panel lives on through
    // TearDown.
    panel.callback = nullptr;
}

TEST_F (CategoryPanel, TabsFitTheirCaptionsAndTheStripIsAsWideAsAllOfThem)
{
    preset ("Black and White Classics", "a.pre");
    preset ("Cold", "b.pre");
    preset ("Warm", "c.pre");
    build();
    auto* tabs = panel.getCategoryBar();
    ASSERT_EQ (tabs->getNumSegments(), 3);
    const auto font = PresetSegmentController::captionFont();
    int total = 0;
    for (int i = 0; i < 3; ++i)
    {
        const auto caption = panel.getCategoryNames()[i];
        auto* tab = tabs->getSegment (i);
        // Text gets 32 pixels on top of its own width, but a tab is never narrower than the
        // default: text of 200 gives 232 if the default is less.
        const int expected = juce::jmax (tabs->getDefaultSegmentWidth(), font.getStringWidth (caption) + 32);
        EXPECT_EQ (tab->getWidth(), expected) << caption;
        EXPECT_EQ (tab->getX(), total) << caption;
        // The whole caption lies inside its tab.
        auto* label = tabs->getCaption (i);
        ASSERT_NE (label, nullptr);
        // The label may be wider than its text, so the check uses a strip of the text's width
        // centred in it. Its right edge is compared with <= because Rectangle::contains leaves
        // that edge out.
        const auto text = label->getBoundsInParent().withSizeKeepingCentre (font.getStringWidth (caption), 1);
        EXPECT_TRUE (tab->getLocalBounds().contains (text.getX(), 0) && text.getRight() <= tab->getWidth()) << caption;
        total += tab->getWidth();
    }
    // Makes sure the long caption really exceeds the default, or equal tabs would pass the width
    // checks too.
    EXPECT_GT (tabs->getSegment (0)->getWidth(), tabs->getDefaultSegmentWidth());
    EXPECT_EQ (tabs->getTotalWidth(), total);
    EXPECT_EQ (panel.getCategoryScroller()->getViewedComponent()->getWidth(), total);
    EXPECT_EQ (panel.getCategoryScroller()->getViewPositionX(), 0);
}

TEST_F (CategoryPanel, AFolderInAnotherGroupSwitchesOnceAndIsReportedOnce)
{
    preset ("Portraits/Cold", "a.pre");
    preset ("Portraits/Warm", "b.pre");
    preset ("Street", "c.pre");
    FolderRecorder recorder;
    panel.callback = &recorder;
    main.getUserSettings()->setValue ("LastPresetFolder", "Street");
    build();
    ASSERT_EQ (panel.getImageList()->folderName, "Street");

    // Group and category both change here: Portraits becomes current and Warm is its tab 1. The
    // group change must not add a report of its own.
    panel.selectPresetFolder ("Portraits/Warm");
    EXPECT_EQ (panel.getImageList()->folderName, "Portraits/Warm");
    EXPECT_EQ (panel.getCategoryBar()->getSelectedIndex(), 1);
    EXPECT_EQ (setting ("LastPresetFolder"), "Portraits/Warm");
    EXPECT_EQ (recorder.folderChanges, 1);

    // The current group without categories: shown, remembered and reported.
    panel.selectPresetFolder ("Street");
    ASSERT_EQ (panel.getImageList()->folderName, "Street");
    // Overwritten so that the next check proves a new write; the setting would otherwise say
    // Street already.
    main.getUserSettings()->setValue ("LastPresetFolder", "elsewhere");
    panel.selectPresetFolder ("Street");
    EXPECT_EQ (setting ("LastPresetFolder"), "Street");
    // One for Portraits/Warm and one for each of the two calls with Street. Naming the current
    // folder again is reported, unlike picking the current group from the list.
    EXPECT_EQ (recorder.folderChanges, 3);
    panel.callback = nullptr;
}
