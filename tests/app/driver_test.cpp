// The real program on its own virtual screen: window, menu bar, OpenGL,
// single instance, opened paths, quit by key and by signal, bad starts.
#include "tests/support/AppDriver.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <sys/wait.h>

namespace
{
using sx::test::AppDriver;

juce::File programFile()
{
    return juce::File (PRISMAL_APP_BINARY);
}

/** A small JPEG at path (its folders made). */
juce::File writePhoto (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    juce::Image image (juce::Image::RGB, 16, 12, true);
    juce::Graphics (image).fillAll (juce::Colours::orange);
    juce::FileOutputStream out (file);
    juce::JPEGImageFormat().writeImageToStream (image, out);
    return file;
}

/** True when some pixel has the menu bar's colour with the body's grey
    further down the same column. */
bool showsMenuBarOverGreyBody (const juce::Image& shot)
{
    const auto bar = juce::Colour (0xFF282828), body = juce::Colour (120, 120, 120);
    for (int y = 0; y + 40 < shot.getHeight(); y += 2)
        for (int x = 0; x < shot.getWidth(); x += 2)
            if (shot.getPixelAt (x, y) == bar && shot.getPixelAt (x, y + 40) == body
                && shot.getPixelAt (x, y + 200 < shot.getHeight() ? y + 200 : y + 40) == body)
                return true;
    return false;
}
} // namespace

TEST (AppDriver, WindowShowsTheMenuBarOverTheGreyBodyPaintedThroughOpenGL)
{
    AppDriver app (programFile());
    ASSERT_TRUE (app.start()) << app.readLog();
    EXPECT_EQ (app.countMainWindows(), 1);

    // The first frames may still be on their way to the screen.
    bool shown = false;
    for (int attempt = 0; attempt < 200 && ! shown; ++attempt)
    {
        const auto shot = juce::ImageFileFormat::loadFrom (app.screenshot ("window"));
        shown = shot.isValid() && showsMenuBarOverGreyBody (shot);
        if (! shown)
            juce::Thread::sleep (100);
    }
    EXPECT_TRUE (shown);

    // The first run wrote its version at once.
    EXPECT_EQ (AppDriver::settingValue (app.getSettingsFile(), "lastVersionNumber"), "65577");
}

TEST (AppDriver, LaterStartsHandTheirPathsToTheRunningWindowAndEndWithoutAWindow)
{
    AppDriver app (programFile());
    const auto own = writePhoto (app.getHome().getChildFile ("my photos/first shot.jpg"));
    ASSERT_TRUE (app.start ({ own.getFullPathName() }, false)) << app.readLog();
    EXPECT_TRUE (app.waitForLog ("Opening photo " + own.getFullPathName())) << app.readLog();

    const auto second = writePhoto (app.getHome().getChildFile ("my photos/second shot.JPG"));
    EXPECT_EQ (app.runAnother ({ second.getFullPathName() }), 0);
    EXPECT_TRUE (app.waitForLog ("Opening photo " + second.getFullPathName())) << app.readLog();
    EXPECT_EQ (app.countMainWindows(), 1);
    EXPECT_TRUE (app.isRunning());

    // A batch arrives as the list, quoted where a path has a space; its
    // joined text names no single file, so no photo opens from it.
    const auto third = writePhoto (app.getHome().getChildFile ("third.jpg"));
    EXPECT_EQ (app.runAnother ({ third.getFullPathName(), second.getFullPathName() }), 0);
    EXPECT_TRUE (
        app.waitForLog ("Opening 2 documents: " + third.getFullPathName() + " \"" + second.getFullPathName() + "\""))
        << app.readLog();
    EXPECT_FALSE (app.readLog().contains ("Opening photo " + third.getFullPathName()));
}

TEST (AppDriver, AnotherHomeOrAHostStartRunsBesideTheFirst)
{
    // Another home stands for another user; a host plug-in's start neither
    // hands over nor takes the lock, since the plug-in waits for its child.
    AppDriver app (programFile());
    ASSERT_TRUE (app.start ({}, false)) << app.readLog();

    const auto otherHome = sx::test::freshFolder ("other-home");
    struct Case
    {
        juce::StringArray args;
        juce::File home;
    };
    const Case cases[] = { { {}, otherHome }, { { "Photoshop" + app.getHome().getFullPathName() + "/exchange" }, {} } };
    int windows = 1;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        pid_t other = -1;
        ASSERT_EQ (app.runAnother (c.args, c.home, &other, app.getHome().getSiblingFile ("beside-log.txt")), -2);
        EXPECT_EQ (app.countMainWindows(), ++windows);

        ::kill (other, SIGTERM);
        int status = 0;
        ASSERT_EQ (::waitpid (other, &status, 0), other);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
        --windows;
    }
}

TEST (AppDriver, QuitByKeyOrSignalSavesTheSettingsAndEndsWithStatusZero)
{
    for (const juce::String way : { "ctrl+q", "SIGTERM", "SIGINT" })
    {
        SCOPED_TRACE (way);
        AppDriver app (programFile());
        ASSERT_TRUE (app.start()) << app.readLog();

        juce::String window;
        app.runOnDisplay ({ "xdotool", "search", "--name", "^Prismal Rimfold$" }, &window);
        EXPECT_TRUE (app.waitForExitWhile ([&] {
            if (way == "ctrl+q")
                app.runOnDisplay ({ "xdotool", "key", "--window", window.trim(), "ctrl+q" });
            else
                ::kill (app.getPid(), way == "SIGTERM" ? SIGTERM : SIGINT);
        }));

        EXPECT_EQ (app.waitForExit(), 0) << app.readLog();
        EXPECT_EQ (AppDriver::settingValue (app.getSettingsFile(), "windowSavedStateFullScreen"), "0");
        EXPECT_EQ (AppDriver::settingValue (app.getSettingsFile(), "freshProject"), "1");
    }
}

TEST (AppDriver, WithoutADisplayTheProgramSaysSoAndEndsWithStatusOne)
{
    const auto home = sx::test::freshFolder ("no-display");
    const auto log = home.getSiblingFile ("no-display-log.txt");
    juce::StringPairArray env;
    env.set ("DISPLAY", "");
    env.set ("PRISMAL_RIMFOLD_HOME", home.getFullPathName());
    EXPECT_EQ (AppDriver::runCommand ({ programFile().getFullPathName() }, env, log), 1);
    EXPECT_TRUE (log.loadFileAsString().contains ("display"));
    EXPECT_FALSE (home.getChildFile ("support").exists());
}

TEST (AppDriver, AnUnusableSocketPathRunsAloneAndSaysSo)
{
    // A home so deep that the socket path cannot be a Unix socket address.
    auto home = sx::test::freshFolder ("deep");
    for (int i = 0; i < 4; ++i)
        home = home.getChildFile ("a-rather-long-folder-name-for-the-socket-path");
    home.createDirectory();

    AppDriver app (programFile(), home);
    ASSERT_TRUE (app.start ({}, false)) << app.readLog();
    EXPECT_TRUE (app.readLog().contains ("running alone"));
}

TEST (AppDriver, ASavedWindowStateIsRestoredAndAMalformedOneKeepsTheComputedBounds)
{
    struct Case
    {
        const char* state;
        bool restored;
    };
    const Case cases[] = {
        { "100 80 1100 700", true }, { "100 80 abc 700", false }, { "fs", false }, { "9000 9000 1100 700", false }
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.state);
        AppDriver app (programFile());
        auto settings = app.getSettingsFile();
        settings.getParentDirectory().createDirectory();
        ASSERT_TRUE (settings.replaceWithText (
            juce::String ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"windowSavedState\" val=\"") + c.state
            + "\"/></PROPERTIES>"));
        ASSERT_TRUE (app.start ({}, false)) << app.readLog();

        juce::String window, geometry;
        app.runOnDisplay ({ "xdotool", "search", "--name", "^Prismal Rimfold$" }, &window);
        app.runOnDisplay ({ "xdotool", "getwindowgeometry", window.trim() }, &geometry);
        const auto position = geometry.fromFirstOccurrenceOf ("Position: ", false, false);
        const int x = position.getIntValue(), y = position.fromFirstOccurrenceOf (",", false, false).getIntValue();
        const int width = geometry.fromFirstOccurrenceOf ("Geometry: ", false, false).getIntValue();
        if (c.restored)
        {
            EXPECT_EQ (x, 100) << geometry;
            EXPECT_EQ (y, 80) << geometry;
            EXPECT_EQ (width, 1100) << geometry;
        }
        else
        {
            // The computed 1024-wide content (with the window's thin frame),
            // centred on the 1280-wide screen.
            EXPECT_GE (width, 1024) << geometry;
            EXPECT_LE (width, 1030) << geometry;
            EXPECT_NEAR (x, (1280 - width) / 2, 2) << geometry;
        }
    }
}
