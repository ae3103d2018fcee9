/*
 * Checks PresetFolderTree against real folders on disk and PresetGroupGeometry against fixed pixel
 * values. Each tree case scans before it asks for groups, categories or folder references, and
 * compares the signature that scan returns as text. The geometry checks need no folders and try
 * widths and heights on both sides of each limit.
 */
#include "panels/presets/PresetFolderTree.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

namespace
{
// An entry may be a path such as "Portraits/Warm": createDirectory makes missing parents too, so
// the group folder needs no entry of its own.
juce::File makeTree (const juce::String& name, const juce::StringArray& folders)
{
    auto root = sx::test::freshFolder (name).getChildFile ("EffectPresets");
    root.createDirectory();
    for (auto& f : folders)
        root.getChildFile (f).createDirectory();
    return root;
}
} // namespace

TEST (PresetFolderTree, ScanGivesCategoriesGroupsAndSignature)
{
    {
        auto root = makeTree ("flat", { "Street", "Portraits", ".hidden" });
        PresetFolderTree tree (root);
        EXPECT_EQ (tree.scan (false), "|Portraits/|Street/|");
        EXPECT_FALSE (tree.hasGroups());
        EXPECT_EQ (tree.getCurrentGroup(), -1);
        EXPECT_EQ (tree.getCategoryNames(), juce::StringArray ({ "Portraits", "Street" }));
    }
    {
        // One sub-folder anywhere turns every top-level folder into a group.
        auto root = makeTree ("groups", { "Street", "Portraits/Warm", "Portraits/Cold" });
        PresetFolderTree tree (root);
        // Passing true creates Projects and puts it first, ahead of the sorted rest. Each
        // sub-folder name in the signature ends with ":".
        EXPECT_EQ (tree.scan (true), "|Projects/|Portraits/Cold:Warm:|Street/|");
        EXPECT_TRUE (root.getChildFile ("Projects").isDirectory());
        ASSERT_EQ (tree.getGroups().size(), 3);
        EXPECT_EQ (tree.getCurrentGroup(), 0);
        EXPECT_TRUE (tree.getCategories().isEmpty()); // Projects: its own presets, no tabs
        EXPECT_TRUE (tree.setCurrentGroup (1));
        EXPECT_EQ (tree.getCategoryNames(), juce::StringArray ({ "Cold", "Warm" }));
        // An index past the end is clamped: 99 becomes 2, the last group.
        EXPECT_TRUE (tree.setCurrentGroup (99));
        EXPECT_EQ (tree.getCurrentGroup(), 2);
        // A rename changes the signature.
        root.getChildFile ("Street").moveFileTo (root.getChildFile ("Roads"));
        EXPECT_EQ (tree.scan (true), "|Projects/|Portraits/Cold:Warm:|Roads/|");
    }
    {
        // The root is not created here, unlike in makeTree; a missing root scans to a bare "|".
        PresetFolderTree tree (sx::test::freshFolder ("none").getChildFile ("EffectPresets"));
        EXPECT_EQ (tree.scan (false), "|");
        EXPECT_TRUE (tree.getCategories().isEmpty());
    }
}

TEST (PresetFolderTree, FolderReferencesResolveInsideTheRoot)
{
    auto root = makeTree ("refs", { "Portraits/Warm", "Portraits/Cold", "Street" });
    // This folder exists, so the "outside" cases must be refused for leaving the root, not because
    // nothing is there.
    root.getParentDirectory().getChildFile ("outside").createDirectory();
    PresetFolderTree tree (root);
    tree.scan (false);
    // The sorted groups are Portraits 0 and Street 1. With Street current, "Warm" has to be found
    // in a group that is not selected.
    tree.setCurrentGroup (1); // Street: no categories

    struct Case
    {
        const char* text;
        juce::String expected; // relative to the root; "-" for no folder
    };
    const Case cases[] = {
        { "  Portraits/Warm \n", "Portraits/Warm" },
        { "EffectPresets/Portraits/Cold", "Portraits/Cold" },
        { "Street", "Street" },
        { "Warm", "Portraits/Warm" },     // a group's sub-folder by name
        { "Portraits", "Portraits" },
        { "", "-" },
        { "Missing", "-" },
        { "../outside", "-" },
        { "Portraits/../../outside", "-" },
        { "/tmp", "-" },
    };
    for (auto& c : cases)
    {
        const auto found = tree.resolveFolderReference (c.text);
        const auto expected = c.expected == "-" ? juce::File() : root.getChildFile (c.expected);
        EXPECT_EQ (found, expected) << c.text;
    }
    EXPECT_EQ (tree.getRelativeFolderPath (root.getChildFile ("Portraits/Warm")), "Portraits/Warm");
    EXPECT_EQ (tree.getRelativeFolderPath (root), "");
    EXPECT_EQ (tree.getRelativeFolderPath (root.getParentDirectory()), "");
    EXPECT_EQ (tree.findGroupOf (root.getChildFile ("Portraits/Warm")), 0);
    EXPECT_EQ (tree.findGroupOf (juce::File()), -1);
}

#include "panels/presets/PresetGroupGeometry.h"

TEST (PresetGroupGeometry, ButtonListAndStripSizes)
{
    struct Width
    {
        int name, button;
    };
    // Name width plus 46, kept within 80 to 200: 33 gives 79 and is raised to 80, 34 gives exactly
    // 80, and 300 is cut to 200.
    for (auto c : { Width { 20, 80 }, Width { 33, 80 }, Width { 34, 80 }, Width { 100, 146 }, Width { 153, 199 },
                    Width { 154, 200 }, Width { 300, 200 } })
        EXPECT_EQ (PresetGroupGeometry::buttonWidth (2, c.name), c.button) << c.name;
    EXPECT_EQ (PresetGroupGeometry::buttonWidth (0, 100), 80);

    // e = (max (above, below) - 48) / rows
    struct Row
    {
        int e, height;
    };
    // With 2 rows the space per row is e, and the height is e - 3 kept within 22 to 26: 24 gives
    // 21, raised to 22, while 28 gives 25.
    for (auto c : { Row { 24, 22 }, Row { 25, 22 }, Row { 28, 25 }, Row { 29, 26 }, Row { 40, 26 } })
        EXPECT_EQ (PresetGroupGeometry::listRowHeight (48 + 2 * c.e, 10, 2), c.height) << c.e;
    EXPECT_EQ (PresetGroupGeometry::listRowHeight (100, 10, 0), 26); // rows at least 1

    // Name width plus 40, at least 110: 69 gives 109 and is raised.
    EXPECT_EQ (PresetGroupGeometry::listWidth (69), 110);
    EXPECT_EQ (PresetGroupGeometry::listWidth (70), 110);
    EXPECT_EQ (PresetGroupGeometry::listWidth (150), 190);
    EXPECT_EQ (PresetGroupGeometry::listWidth (200), 240);
    EXPECT_EQ (PresetGroupGeometry::stripLeft (0, 80, false), 60);
    EXPECT_EQ (PresetGroupGeometry::stripLeft (0, 80, true), 30);
    EXPECT_EQ (PresetGroupGeometry::stripLeft (3, 146, false), 176);
    EXPECT_GT (PresetGroupGeometry::widestBoldName ({ "Portraits", "A" }), PresetGroupGeometry::widestBoldName ({ "A" }));
}
