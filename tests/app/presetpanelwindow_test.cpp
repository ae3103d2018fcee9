// The preset panel in the product's real window: the preset root's folders
// as tabs, a tab click that switches the thumbnails and is remembered, and a
// thumbnail click that loads its preset through the main component, and the
// group list that switches between groups of folders.
#include "app/DocumentFileOperations.h"
#include "app/PrismalPhotoAppComponent.h"
#include "core/PresetFile.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxPropertySet.h"
#include "panels/presets/PresetImageList.h"
#include "panels/presets/PresetImageListButton.h"
#include "panels/presets/PresetManagerCategory.h"
#include "panels/presets/PresetGroupButton.h"
#include "panels/presets/PresetSegmentController.h"
#include "ui/kit/buttons/SxImageButton.h"
#include "ui/kit/controls/SxPopoverComboBox.h"
#include "ui/kit/layout/SxScroller.h"
#include "layers/LayerManager.h"
#include "tests/support/AppWindowHarness.h"

#include <gtest/gtest.h>

namespace
{
juce::StringArray fileNames (const juce::StringArray& paths)
{
    juce::StringArray names;
    for (auto& p : paths)
        names.add (juce::File (p).getFileName());
    return names;
}

// Small looks of one colour at the given paths below the preset root.
void writeLooks (const juce::File& root, std::initializer_list<const char*> names, juce::uint32 colour)
{
    SxImageRgbaBytes picture (64, 64);
    picture.fill (colour);
    SxPropertySet look;
    look.setValue ("LayerCount", 1);
    for (auto* name : names)
    {
        ASSERT_TRUE (root.getChildFile (name).getParentDirectory().createDirectory());
        ASSERT_TRUE (PresetFile::write (root.getChildFile (name), look, &picture));
    }
}

/** Slides the panel in and waits until it rests: a busy machine runs its
    150 ms slide and the timer that ends it late, and tabs clicked through the
    window must be where they stay. */
bool slidIn (PresetManager& panel)
{
    panel.slideIn();
    return sx::test::AppWindowHarness::waitFor ([&panel] {
        return ! panel.isTimerRunning (PresetManager::openedTimerId);
    });
}
} // namespace

TEST (PresetPanelWindow, TabsSwitchTheThumbnailsAndAThumbnailLoadsItsPreset)
{
    sx::test::AppWindowHarness h;
    ASSERT_TRUE (h.isReady());
    auto& main = h.main();
    auto* panel = main.getPresetManager();
    ASSERT_NE (panel, nullptr);

    // Two categories of our own beside whatever the product installed.
    const auto root = main.getDataFolder().getChildFile ("EffectPresets");
    writeLooks (root, { "AAA Warm/Sun.pre", "AAA Warm/Dusk.pre", "AAB Cold/Frost.pre" }, 0xff3060c0);
    if (HasFatalFailure())
        return;
    panel->buildPanel(); // the refresh sees the new folders
    ASSERT_TRUE (slidIn (*panel));

    auto* tabs = panel->getCategoryBar();
    ASSERT_NE (tabs, nullptr);
    const auto names = panel->getCategoryNames();
    const int warm = names.indexOf ("AAA Warm"), cold = names.indexOf ("AAB Cold");
    ASSERT_GE (warm, 0);
    ASSERT_GE (cold, 0);
    ASSERT_EQ (tabs->getNumSegments(), names.size());

    auto* list = panel->getImageList();
    auto clickTab = [&] (int index) {
        auto* tab = tabs->getSegment (index);
        // A tab takes a press only once drawn (its image's alpha is what is
        // hit), and on a busy machine the bar built just before may not be.
        const auto centre = tab->getLocalBounds().getCentre();
        EXPECT_TRUE (sx::test::AppWindowHarness::waitFor ([&] {
            auto& top = h.window();
            return top.getComponentAt (top.getLocalPoint (tab, centre)) == tab;
        }));
        h.click (*tab, centre.toFloat());
        h.settle();
    };
    clickTab (cold);
    EXPECT_EQ (list->folderName, "AAB Cold");
    EXPECT_EQ (fileNames (list->getPresetPaths()), juce::StringArray ({ "Frost.pre" }));
    EXPECT_EQ (main.getUserSettings()->getValue ("LastPresetFolder"), "AAB Cold");
    EXPECT_EQ (main.getUserSettings()->getIntValue ("LastPresetCategory"), cold);
    EXPECT_EQ (juce::File (panel->getCurrentPresetFolder()), root.getChildFile ("AAB Cold"));

    clickTab (warm);
    EXPECT_EQ (fileNames (list->getPresetPaths()), juce::StringArray ({ "Dusk.pre", "Sun.pre" }));
    EXPECT_EQ (main.getUserSettings()->getValue ("LastPresetFolder"), "AAA Warm");
    h.screenshot ("presetpanel-warm");

    // The second thumbnail is Sun; a click on it loads that preset.
    const auto& thumbnails = list->getThumbnailButtons();
    ASSERT_EQ (thumbnails.size(), 2u);
    auto* sun = thumbnails[1];
    h.click (*sun, sun->getLocalBounds().getCentre().toFloat());
    h.settle();
    EXPECT_EQ (main.getFileOperations().getCurrentPresetPath(), root.getChildFile ("AAA Warm/Sun.pre").getFullPathName());
}

TEST (PresetPanelWindow, TheGroupListSwitchesToAGroupsFoldersAsTabs)
{
    sx::test::AppWindowHarness h;
    ASSERT_TRUE (h.isReady());
    auto& main = h.main();
    auto* panel = main.getPresetManager();
    ASSERT_NE (panel, nullptr);

    // One folder with sub-folders turns every top-level folder into a group.
    const auto root = main.getDataFolder().getChildFile ("EffectPresets");
    writeLooks (root, { "AAA Group/One/Leaf.pre", "AAA Group/Two/Moss.pre", "AAA Group/Two/Fern.pre" }, 0xff30c060);
    if (HasFatalFailure())
        return;
    panel->buildPanel();
    ASSERT_TRUE (slidIn (*panel));

    auto* button = panel->getGroupButton();
    ASSERT_NE (button, nullptr);
    ASSERT_TRUE (button->isShowing());
    const int group = panel->getFolderTree()->getGroups().indexOf (root.getChildFile ("AAA Group"));
    ASSERT_GE (group, 0);
    ASSERT_NE (group, panel->getFolderTree()->getCurrentGroup());

    h.click (*button, button->getLocalBounds().getCentre().toFloat());
    h.settle();
    auto* list = panel->getGroupPopover();
    ASSERT_NE (list, nullptr);
    auto* row = list->items[(size_t) group]->row;
    ASSERT_TRUE (row->isShowing());
    h.screenshot ("presetpanel-groups");
    h.click (*row, row->getLocalBounds().getCentre().toFloat());
    h.settle();
    sx::test::AppWindowHarness::pump (50);

    EXPECT_EQ (panel->getGroupPopover(), nullptr);
    EXPECT_EQ (button->getButtonText(), "AAA Group");
    EXPECT_EQ (panel->getCategoryNames(), juce::StringArray ({ "One", "Two" }));
    EXPECT_EQ (panel->getImageList()->folderName, "AAA Group/One");
    EXPECT_EQ (main.getUserSettings()->getValue ("LastPresetFolder"), "AAA Group/One");

    // Its second tab shows that folder's presets.
    auto* tab = panel->getCategoryBar()->getSegment (1);
    h.click (*tab, tab->getLocalBounds().getCentre().toFloat());
    h.settle();
    EXPECT_EQ (fileNames (panel->getImageList()->getPresetPaths()), juce::StringArray ({ "Fern.pre", "Moss.pre" }));
}

TEST (PresetPanelWindow, TheAdjustBarsDiceReRollsTheSelectedLayer)
{
    sx::test::AppWindowHarness h;
    ASSERT_TRUE (h.isReady());
    auto& main = h.main();
    auto* stack = main.getLayerManager();
    auto* layer = stack->getSelectedLayer();
    ASSERT_NE (layer, nullptr);
    auto seedOf = [layer] {
        SxPropertySet set;
        layer->saveParameters (set, nullptr, 0);
        return set.getValue ("seed");
    };
    ASSERT_TRUE (seedOf().isNotEmpty());
    auto* dice = h.find ("randomizeEffectButton");
    ASSERT_NE (dice, nullptr);
    ASSERT_TRUE (dice->isShowing());
    ASSERT_TRUE (h.waitUntilSteady());

    const auto seed = seedOf();
    const auto before = h.snapshotDocument();
    const int undo = main.getUserSettings()->getIntValue ("freshProjectUndoCount");
    h.click (*dice, dice->getLocalBounds().getCentre().toFloat());
    EXPECT_NE (seedOf(), seed);
    EXPECT_EQ (main.getUserSettings()->getIntValue ("freshProjectUndoCount"), undo + 1);
    // The render it started shows the new look (the click may already have seen it end).
    ASSERT_TRUE (h.waitUntilSteady());
    const auto after = h.snapshotDocument();
    ASSERT_EQ (after.getBounds(), before.getBounds());
    int changed = 0;
    for (int y = 0; y < after.getHeight(); y += 4)
        for (int x = 0; x < after.getWidth(); x += 4)
            changed += after.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 0);
    h.screenshot ("presetpanel-dice");
}

TEST (PresetPanelWindow, ALongFolderNameIsShownWholeOnItsTab)
{
    sx::test::AppWindowHarness h;
    ASSERT_TRUE (h.isReady());
    auto& main = h.main();
    auto* panel = main.getPresetManager();
    const auto root = main.getDataFolder().getChildFile ("EffectPresets");
    writeLooks (root, { "Black and White Classics/Ink.pre" }, 0xff808080);
    if (HasFatalFailure())
        return;
    panel->buildPanel();
    ASSERT_TRUE (slidIn (*panel));
    panel->selectPresetFolder ("Black and White Classics");
    h.settle();

    auto* tabs = panel->getCategoryBar();
    const int index = panel->getCategoryNames().indexOf ("Black and White Classics");
    ASSERT_GE (index, 0);
    auto* tab = tabs->getSegment (index);
    ASSERT_TRUE (tab->isShowing());
    auto* caption = tabs->getCaption (index);
    ASSERT_NE (caption, nullptr);
    // The caption's text, centred in its label, lies inside the tab and the strip's view.
    const int textWidth = caption->getFont().getStringWidth (caption->getText());
    const auto text = caption->getBoundsInParent().withSizeKeepingCentre (textWidth, caption->getHeight());
    EXPECT_GE (text.getX(), 0);
    EXPECT_LE (text.getRight(), tab->getWidth());
    auto* scroller = panel->getCategoryScroller();
    const auto shown = scroller->getLocalArea (tab, text);
    EXPECT_TRUE (scroller->getLocalBounds().contains (shown)) << shown.toString();
    h.screenshot ("presetpanel-long-caption");
}
