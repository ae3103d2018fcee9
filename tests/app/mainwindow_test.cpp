// The main window's first size, its open-file routing and which saved
// window states it restores.
#include "app/KorvoMainWindow.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

TEST (MainWindow, FirstSizeFollowsTheDisplayBoxWidth)
{
    struct Case
    {
        int displayWidth, width, height;
    };
    const Case cases[] = {
        { 1920, 1024, 601 },                                            // w0 576, h0 374: both floors
        { 3840, 1152, 748 },  { 3440, 1032, 670 }, { 5120, 1536, 998 }, // two 2560 displays side by side
        { 7680, 1920, 1497 },                                           // width capped, height from the uncapped w0
        { 3416, 1024, 665 },                                            // w0 1024 is below 1025: the floor, h0 from w0
        { 3420, 1026, 666 },  { 0, 1024, 601 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.displayWidth);
        const auto size = KorvoMainWindow::initialContentSize (c.displayWidth);
        EXPECT_EQ (size.x, c.width);
        EXPECT_EQ (size.y, c.height);
    }
}

TEST (MainWindow, OpenedTextIsUnquotedAndRoutedByWhatItNames)
{
    const auto folder = sx::test::freshFolder ("open text");
    const auto photo = folder.getChildFile ("old photo.jpg");
    ASSERT_TRUE (photo.replaceWithText ("not really a JPEG; only the name and kind matter here"));
    const auto plain = folder.getChildFile ("plain.JPG");
    ASSERT_TRUE (plain.replaceWithText ("x"));
    ASSERT_TRUE (folder.getChildFile ("x.jpg").createDirectory()); // a folder named like a photo
    const auto p = photo.getFullPathName(), q = plain.getFullPathName(), dir = folder.getFullPathName();

    using Kind = KorvoMainWindow::OpenKind;
    struct Case
    {
        juce::String text;
        Kind kind;
        juce::String path;
    };
    const Case cases[] = {
        { "\"/Users/a b/old.krp\"", Kind::project, "/Users/a b/old.krp" },
        { "/Users/a b/old.krp\"", Kind::project, "/Users/a b/old.krp" },
        { "/x/Project.KHP", Kind::project, "/x/Project.KHP" }, // any case, need not exist
        { "/x/project.Krp", Kind::project, "/x/project.Krp" },
        { "\"/x/sp\\\\ace.khp\"", Kind::project, "/x/space.khp" }, // quoted: backslashes go too
        { "\"" + p + "\"", Kind::photo, p },
        { q, Kind::photo, q },
        { dir, Kind::folder, dir }, // a folder opens nothing (and says so)
        { folder.getChildFile ("x.jpg").getFullPathName(), Kind::folder, folder.getChildFile ("x.jpg").getFullPathName() },
        { folder.getChildFile ("missing.jpg").getFullPathName(), Kind::ignored,
          folder.getChildFile ("missing.jpg").getFullPathName() },
        { q + " " + p, Kind::ignored, q + " " + p }, // a joined batch names no one file
        { "relative.jpg", Kind::ignored, "relative.jpg" },
        { "", Kind::ignored, "" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::String path;
        EXPECT_EQ (KorvoMainWindow::classifyOpenText (c.text, "khp", path), c.kind);
        EXPECT_EQ (path, c.path);
    }
}

TEST (MainWindow, OnlyWellFormedSavedStatesOnTheDisplaysAreRestored)
{
    const juce::Rectangle<int> displays (0, 0, 1920, 1080);
    struct Case
    {
        const char* state;
        bool usable;
    };
    const Case cases[] = {
        { "100 80 1200 700", true },
        { "fs 100 80 1200 700", true },
        { "-200 -100 1200 700", true }, // partly on screen
        { "", false },
        { "fs", false },
        { "100 80 1200", false },
        { "100 80 1200 700 5", false },
        { "100 80 abc 700", false },
        { "100 80 0 700", false },
        { "100 80 -1200 700", false },
        { "5000 5000 1200 700", false }, // on no display
        { "1e3 80 1200 700", false },
        { "100 80 99999999 700", false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.state);
        EXPECT_EQ (KorvoMainWindow::isUsableWindowState (c.state, displays), c.usable);
    }
}
