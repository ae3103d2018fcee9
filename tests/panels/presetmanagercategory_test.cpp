#include "panels/presets/PresetImageList.h"
#include "panels/presets/PresetManagerCategory.h"
#include "panels/presets/PresetSegmentController.h"
#include "tests/panels/PresetListFixture.h"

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
        for (auto* key : { "LastPresetFolder", "LastPresetCategory" })
            main.getUserSettings()->removeValue (key);
    }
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
    EXPECT_EQ (panel.getCategoryBar()->getSelectedIndex(), 2);
    EXPECT_EQ (panel.getImageList()->folderName, "Warm");
    root.getChildFile ("Warm").deleteRecursively();
    panel.buildPanel();
    EXPECT_EQ (panel.getImageList()->folderName, "Amber");
    EXPECT_EQ (setting ("LastPresetFolder"), "Warm");

    // The main component names a folder: shown and remembered.
    panel.selectPresetFolder ("EffectPresets/Cold");
    EXPECT_EQ (panel.getImageList()->folderName, "Cold");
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
    EXPECT_EQ (panel.getCategoryNames(), juce::StringArray ({ "Cold", "Warm" }));
    EXPECT_EQ (panel.getImageList()->folderName, "Portraits/Warm");

    panel.selectPresetFolder ("Street"); // a group without categories shows itself
    EXPECT_EQ (panel.getImageList()->folderName, "Street");
    EXPECT_EQ (listed(), 1);
    EXPECT_EQ (setting ("LastPresetFolder"), "Street");
}
