// The real program on its own virtual screen: window, menu bar, renderer,
// single instance, opened paths (a folder, a photo too large, a project
// fitted into the view), quit by key and by signal and the question about
// unsaved work, bad starts, and saving the result through the save panel.
#include "core/ProjectFile.h"
#include "core/SxImageLoader.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxPropertySet.h"
#include "layers/gpu/GPURunners.h"
#include "platform/PhotoWriter.h"
#include "tests/support/AppDriver.h"
#include "tests/support/Patience.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <sys/wait.h>
#include <vector>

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

/** True when some pixel has the menu bar's colour with the interface's top
    bar right below it and the view's grey body further down the same column. */
bool showsMenuBarOverGreyBody (const juce::Image& shot)
{
    const auto bar = juce::Colour (0xFF282828), topBar = juce::Colour (0xFF414141), body = juce::Colour (120, 120, 120);
    for (int y = 0; y + 200 < shot.getHeight(); y += 2)
        for (int x = 0; x < shot.getWidth(); x += 2)
            if (shot.getPixelAt (x, y) == bar && shot.getPixelAt (x, y + 4) == topBar
                && shot.getPixelAt (x, y + 120) == body && shot.getPixelAt (x, y + 200) == body)
                return true;
    return false;
}
} // namespace

TEST (AppDriver, WindowShowsTheMenuBarOverTheGreyBodyPaintedAsTheRendererSuits)
{
    AppDriver app (programFile());
    ASSERT_TRUE (app.start()) << app.readLog();
    EXPECT_EQ (app.countMainWindows(), 1);
    // A software rasteriser paints slower than the framework's own renderer.
    EXPECT_TRUE (app.readLog().contains (shouldPaintInterfaceThroughGL() ? "Interface painted through OpenGL"
                                                                         : "Interface painted in software"))
        << app.readLog();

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

TEST (AppDriver, AnotherHomeRunsBesideTheFirstAndAHostStartNeverHandsOver)
{
    // Another home stands for another user.
    AppDriver app (programFile());
    ASSERT_TRUE (app.start ({}, false)) << app.readLog();

    const auto otherHome = sx::test::freshFolder ("other-home");
    pid_t other = -1;
    ASSERT_EQ (app.runAnother ({}, otherHome, &other, app.getHome().getSiblingFile ("beside-log.txt")), -2);
    EXPECT_EQ (app.countMainWindows(), 2);
    ::kill (other, SIGTERM);
    int status = 0;
    ASSERT_EQ (::waitpid (other, &status, 0), other);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

    // A host plug-in's start neither hands over nor takes the lock, since the
    // plug-in waits for its child: without its exchange files it ends itself.
    EXPECT_EQ (app.runAnother ({ "Photoshop" + app.getHome().getFullPathName() + "/exchange/" }), 174);
    EXPECT_TRUE (app.isRunning());
}

TEST (AppDriver, QuitByKeyOrSignalSavesTheSettingsAndEndsWithStatusZero)
{
    for (const juce::String way : { "ctrl+q", "SIGTERM", "SIGINT" })
    {
        SCOPED_TRACE (way);
        AppDriver app (programFile());
        ASSERT_TRUE (app.start()) << app.readLog();

        const auto window = app.waitForWindow ("Prismal Rimfold");
        EXPECT_TRUE (app.waitForExitWhile ([&] {
            if (way == "ctrl+q")
                app.sendKeys (window, { "ctrl+q" });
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

        // The window is on the server before the program has placed it: look
        // again until it shows the bounds expected (or the limit ends the wait).
        juce::String geometry;
        int x = 0, y = 0, width = 0;
        auto expected = [&] {
            return c.restored ? x == 100 && y == 80 && width == 1100
                              : width >= 1024 && width <= 1030 && std::abs (x - (1280 - width) / 2) <= 2;
        };
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            juce::String window;
            geometry = {};
            app.runOnDisplay ({ "xdotool", "search", "--name", "^Prismal Rimfold$" }, &window);
            app.runOnDisplay ({ "xdotool", "getwindowgeometry", window.trim() }, &geometry);
            const auto position = geometry.fromFirstOccurrenceOf ("Position: ", false, false);
            x = position.getIntValue();
            y = position.fromFirstOccurrenceOf (",", false, false).getIntValue();
            width = geometry.fromFirstOccurrenceOf ("Geometry: ", false, false).getIntValue();
            if (expected())
                break;
            juce::Thread::sleep (100);
        }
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

namespace
{
// Four by three blocks of clearly different colours, none near grey.
const juce::Colour blockColours[3][4] = {
    { juce::Colour (230, 30, 30), juce::Colour (30, 200, 40), juce::Colour (40, 60, 230), juce::Colour (240, 220, 20) },
    { juce::Colour (220, 30, 220), juce::Colour (20, 210, 220), juce::Colour (250, 140, 10), juce::Colour (120, 20, 200) },
    { juce::Colour (20, 120, 40), juce::Colour (200, 90, 140), juce::Colour (10, 30, 120), juce::Colour (160, 230, 120) },
};

/** The blocks as a JPEG; with dpi, carrying that resolution. */
juce::File writeBlockPhoto (const juce::File& file, int dpi = 0)
{
    juce::Image image (juce::Image::RGB, 1600, 1200, true);
    {
        juce::Graphics g (image);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
            {
                g.setColour (blockColours[r][c]);
                g.fillRect (c * 400, r * 400, 400, 400);
            }
    }
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    if (dpi > 0)
    {
        image.getProperties()->set ("resX", dpi);
        image.getProperties()->set ("resY", dpi);
        sx::PhotoWriter::writeJpeg (image, out, 0.9f);
        return file;
    }
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.9f);
    jpeg.writeImageToStream (image, out);
    return file;
}

bool isSaturated (juce::Colour c)
{
    const int hi = juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
    const int lo = juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
    return hi - lo > 60;
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** The bounds of the document view's grey background on the screen: the
    rows and columns with many grey pixels (antialiased icons have a few). */
juce::Rectangle<int> viewArea (const juce::Image& shot)
{
    const juce::Colour grey (120, 120, 120);
    std::vector<int> rows ((size_t) shot.getHeight()), columns ((size_t) shot.getWidth());
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            if (shot.getPixelAt (x, y) == grey)
            {
                ++rows[(size_t) y];
                ++columns[(size_t) x];
            }
    auto span = [] (const std::vector<int>& counts) {
        int first = -1, last = -1;
        for (int i = 0; i < (int) counts.size(); ++i)
            if (counts[(size_t) i] >= 40)
            {
                first = first < 0 ? i : first;
                last = i;
            }
        return juce::Range<int> (first, last + 1);
    };
    const auto h = span (rows), v = span (columns);
    if (h.getStart() < 0 || v.getStart() < 0)
        return {};
    return { v.getStart(), h.getStart(), v.getLength(), h.getLength() };
}

/** The bounds of the saturated pixels inside region. */
juce::Rectangle<int> pictureBoundsIn (const juce::Image& shot, juce::Rectangle<int> region)
{
    int left = shot.getWidth(), top = shot.getHeight(), right = -1, bottom = -1;
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (isSaturated (shot.getPixelAt (x, y)))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

/** The bounds of the saturated pixels inside the view (the interface around
    it has coloured controls of its own): the picture. */
juce::Rectangle<int> pictureBounds (const juce::Image& shot)
{
    return pictureBoundsIn (shot, viewArea (shot));
}

/** Every block's centre shows its colour inside the picture's bounds. */
bool showsBlocks (const juce::Image& shot, juce::Rectangle<int> r)
{
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
        {
            const int x = r.getX() + (int) ((col + 0.5) * r.getWidth() / 4.0);
            const int y = r.getY() + (int) ((row + 0.5) * r.getHeight() / 3.0);
            if (! near (shot.getPixelAt (x, y), blockColours[row][col], 40))
                return false;
        }
    return true;
}
} // namespace

TEST (AppDriver, APhotoGivenAtLaunchIsRenderedAndFittedIntoTheView)
{
    AppDriver app (programFile());
    const auto photo = writeBlockPhoto (app.getHome().getChildFile ("blocks.jpg"));
    ASSERT_TRUE (app.start ({ photo.getFullPathName() }, true)) << app.readLog();
    ASSERT_TRUE (app.waitForLog ("Render Complete")) << app.readLog();
    EXPECT_TRUE (app.readLog().contains ("Total: ")) << app.readLog();

    // The swap copy of the original is written into the data folder once the
    // first preview has rendered.
    const auto swap = app.getDataFolder().getChildFile ("origBeforeEdit.tmp");
    for (int attempt = 0; attempt < 200 && ! swap.existsAsFile(); ++attempt)
        juce::Thread::sleep (100);
    EXPECT_TRUE (swap.existsAsFile());

    bool shown = false;
    juce::Rectangle<int> bounds;
    for (int attempt = 0; attempt < 200 && ! shown; ++attempt)
    {
        const auto shot = juce::ImageFileFormat::loadFrom (app.screenshot ("photo"));
        if (shot.isValid())
        {
            bounds = pictureBounds (shot);
            // Fitted: a large 4:3 picture, every block where the photo has it.
            // The new document's Photo Edge tears a random 2-12 % off each
            // side, so the visible 4:3 picture lies between
            // 4/3 * 0.76/0.96 and 4/3 * 0.96/0.76; the block centres stay
            // inside their blocks even then.
            const double aspect = bounds.getWidth() / (double) juce::jmax (1, bounds.getHeight());
            shown = bounds.getWidth() > 300 && aspect > 1.0 && aspect < 1.75
                    && showsBlocks (shot, bounds);
        }
        if (! shown)
            juce::Thread::sleep (100);
    }
    EXPECT_TRUE (shown) << bounds.toString() << "\n" << app.readLog();
    EXPECT_TRUE (app.waitForLog ("First Preview On Screen")) << app.readLog();
    // One log line per preview: the launch render only.
    int lines = 0;
    for (auto& l : juce::StringArray::fromLines (app.readLog()))
        lines += l.contains ("Render Complete") ? 1 : 0;
    EXPECT_EQ (lines, 1);
}

TEST (AppDriver, ARelativeArgumentThatBeginsWithTheHostsNameOpensAsAPhoto)
{
    // Given from its folder, "Photoshop edits.jpg" is a photo, not a host
    // session without its exchange files.
    AppDriver app (programFile());
    const auto photo = writeBlockPhoto (app.getHome().getChildFile ("shots/Photoshop edits.jpg"));
    app.setWorkingDirectory (photo.getParentDirectory());
    ASSERT_TRUE (app.start ({ photo.getFileName() }, false)) << app.readLog();
    ASSERT_TRUE (app.waitForLog ("Render Complete")) << app.readLog();
    EXPECT_TRUE (app.readLog().contains ("Opening photo " + photo.getFullPathName())) << app.readLog();
    EXPECT_EQ (app.countMainWindows(), 1);
}

namespace
{
/** The top bar on the screen: the first row with a long run of its colour
    (the run spans the main component's width). */
juce::Rectangle<int> topBarArea (const juce::Image& shot)
{
    const juce::Colour bar (0xFF414141);
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
        {
            int end = x;
            while (end < shot.getWidth() && shot.getPixelAt (end, y) == bar)
                ++end;
            if (end - x > 600)
                return { x, y, end - x, 33 };
            x = end;
        }
    return {};
}

/** Every point just inside r's sides shows the block the photo has there
    (points near the blocks' borders left out): the photo itself, where a
    look over it tears, borders or colours some of each side. */
bool showsBlocksToItsSides (const juce::Image& shot, juce::Rectangle<int> r)
{
    if (r.getWidth() < 40 || r.getHeight() < 40)
        return false;
    auto blockAt = [&] (float fx, float fy) {
        const int x = juce::jlimit (r.getX() + 3, r.getRight() - 4, r.getX() + (int) (fx * (float) r.getWidth()));
        const int y = juce::jlimit (r.getY() + 3, r.getBottom() - 4, r.getY() + (int) (fy * (float) r.getHeight()));
        return near (shot.getPixelAt (x, y), blockColours[juce::jmin (2, (int) (fy * 3))][juce::jmin (3, (int) (fx * 4))], 40);
    };
    for (const float f : { 0.1f, 0.18f, 0.32f, 0.4f, 0.6f, 0.68f, 0.82f, 0.9f })
        if (! blockAt (f, 0.0f) || ! blockAt (f, 0.999f))
            return false;
    for (const float f : { 0.1f, 0.25f, 0.42f, 0.58f, 0.75f, 0.9f })
        if (! blockAt (0.0f, f) || ! blockAt (0.999f, f))
            return false;
    return true;
}

/** Waits for a screenshot in which test holds for the picture inside view
    (the whole view found on each screenshot when view is empty). */
bool waitForPicture (AppDriver& app, juce::Rectangle<int> view,
                     const std::function<bool (const juce::Image&, juce::Rectangle<int>)>& test,
                     juce::Rectangle<int>& bounds, juce::Image* shotOut = nullptr)
{
    for (int attempt = 0; attempt < 150; ++attempt)
    {
        const auto shot = juce::ImageFileFormat::loadFrom (app.screenshot ("step"));
        if (shot.isValid())
        {
            bounds = pictureBoundsIn (shot, view.isEmpty() ? viewArea (shot) : view);
            if (test (shot, bounds))
            {
                if (shotOut != nullptr)
                    *shotOut = shot;
                return true;
            }
        }
        juce::Thread::sleep (100);
    }
    return false;
}

/** Waits for a picture that test accepts and that two screenshots in a row
    agree on: the first look may still be mid-fit or before the last render. */
bool waitForSettledPicture (AppDriver& app, const std::function<bool (const juce::Image&, juce::Rectangle<int>)>& test,
                            juce::Rectangle<int>& bounds, juce::Image* shotOut = nullptr)
{
    juce::Image shot;
    if (! waitForPicture (app, {}, test, bounds, &shot))
        return false;
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        juce::Rectangle<int> again;
        juce::Image next;
        if (! waitForPicture (app, {}, test, again, &next))
            return false;
        shot = next;
        if (again == bounds)
            break;
        bounds = again;
        juce::Thread::sleep (100);
    }
    if (shotOut != nullptr)
        *shotOut = shot;
    return true;
}
} // namespace

TEST (AppDriver, HoldingTheOriginalButtonShowsThePhotoAndZoomInTakesTheNextStep)
{
    AppDriver app (programFile());
    const auto photo = writeBlockPhoto (app.getHome().getChildFile ("blocks.jpg"));
    ASSERT_TRUE (app.start ({ photo.getFullPathName() }, true)) << app.readLog();
    ASSERT_TRUE (app.waitForLog ("Render Complete")) << app.readLog();

    // The new document's look is drawn at random: its Photo Edge may leave a
    // white border or put saturated colour right out to the picture's sides,
    // so neither the coloured bounds nor the corners alone tell the look from
    // the photo. The photo is the one that is larger than the look or shows
    // its blocks right to its sides where the look did not.
    auto fittedLook = [&] (const juce::Image& s, juce::Rectangle<int> r) {
        return r.getWidth() > 300 && showsBlocks (s, r) && r.getHeight() < viewArea (s).getHeight() - 4;
    };
    juce::Rectangle<int> rendered, original;
    juce::Image shot;
    // Fitted: inside the view with grey above and below.
    ASSERT_TRUE (waitForSettledPicture (app, fittedLook, rendered, &shot));
    const auto view = viewArea (shot);
    const auto bar = topBarArea (shot);
    ASSERT_FALSE (bar.isEmpty());
    const int centreX = bar.getX() + bar.getWidth() / 2;
    const int y = bar.getY() + 16;

    // "originalButton" at (width / 2 - 25) - 20 + 140: held, the photo itself shows.
    const auto originalX = juce::String (centreX - 25 - 20 + 140 + 25);
    // The whole photo: never smaller than the torn look, blocks right into the
    // corners. The move and the press go in one command: input sent by two
    // clients of the server may be handled in either order.
    // A press that a busy server loses is tried again.
    bool held = false;
    for (int attempt = 0; attempt < 3 && ! held; ++attempt)
    {
        app.runOnDisplay ({ "xdotool", "mousemove", originalX, juce::String (y), "mousedown", "1" });
        held = waitForPicture (
            app, view,
            [&] (const juce::Image& s, juce::Rectangle<int> r) {
                return showsBlocksToItsSides (s, r) && r.expanded (2).contains (rendered)
                       && (r.getWidth() > rendered.getWidth() + 4 || ! showsBlocksToItsSides (shot, rendered));
            },
            original);
        if (! held)
            app.runOnDisplay ({ "xdotool", "mouseup", "1" });
    }
    EXPECT_TRUE (held) << original.toString() << " rendered " << rendered.toString() << " view " << view.toString()
                       << " bar " << bar.toString() << "\n" << app.readLog();
    app.runOnDisplay ({ "xdotool", "mouseup", "1" });
    juce::Rectangle<int> back;
    EXPECT_TRUE (waitForPicture (
        app, view,
        [&] (const juce::Image& s, juce::Rectangle<int> r) {
            return showsBlocks (s, r) && showsBlocksToItsSides (s, r) == showsBlocksToItsSides (shot, rendered)
                   && std::abs (r.getWidth() - rendered.getWidth()) <= 2
                   && std::abs (r.getHeight() - rendered.getHeight()) <= 2;
        },
        back))
        << rendered.toString() << " " << back.toString();

    // "zoomInButton" at (width / 2 - 25) - 260 + 140: the next zoom step, larger about the centre.
    const auto zoomX = juce::String (centreX - 25 - 260 + 140 + 25);
    // A click that a busy server loses is tried again; a second step only zooms further.
    juce::Rectangle<int> zoomed;
    bool larger = false;
    for (int attempt = 0; attempt < 3 && ! larger; ++attempt)
    {
        app.runOnDisplay ({ "xdotool", "mousemove", zoomX, juce::String (y), "click", "1" });
        larger = waitForPicture (app, view, [&] (const juce::Image&, juce::Rectangle<int> r) {
            return r.getWidth() > rendered.getWidth() * 11 / 10 || r.getHeight() > rendered.getHeight() * 11 / 10;
        }, zoomed);
    }
    EXPECT_TRUE (larger) << rendered.toString() << " " << zoomed.toString();
}

TEST (AppDriver, CtrlSSavesThePhotoAsTypedWithItsSizeAndResolution)
{
    AppDriver app (programFile());
    const auto photo = writeBlockPhoto (app.getHome().getChildFile ("shots/blocks.jpg"), 300);
    ASSERT_TRUE (app.start ({ photo.getFullPathName() }, true)) << app.readLog();
    ASSERT_TRUE (app.waitForLog ("Render Complete")) << app.readLog();

    const auto window = app.waitForWindow ("Prismal Rimfold");
    ASSERT_TRUE (window.isNotEmpty());
    // The fitted look before the save, drawn at random: the view shows it again after.
    juce::Rectangle<int> before;
    ASSERT_TRUE (waitForSettledPicture (
        app,
        [] (const juce::Image& s, juce::Rectangle<int> r) {
            return r.getWidth() > 300 && showsBlocks (s, r) && r.getHeight() < viewArea (s).getHeight() - 4;
        },
        before));
    // A busy server can lose the key, or it comes before the commands are
    // enabled: send it again until the panel shows. While the panel runs
    // modally a repeated key finds the window blocked, so only one opens.
    juce::String panel;
    for (int attempt = 0; attempt < 60 && panel.isEmpty(); ++attempt)
    {
        ASSERT_TRUE (app.sendKeys (window, { "ctrl+s" }));
        for (int wait = 0; wait < 10 && panel.isEmpty(); ++wait)
        {
            panel = app.findWindows ("Save Image")[0];
            if (panel.isEmpty())
                juce::Thread::sleep (100);
        }
    }
    ASSERT_TRUE (panel.isNotEmpty()) << app.readLog();

    // Without a window manager the panel only gets the keys by a click: on
    // the name field, at the foot of the file list above the format strip.
    // The panel's window exists (1 x 1) before the panel has sized it, and
    // the window found first need not be the one that stays: every window of
    // that name is looked at again, the sized one taken.
    juce::String geometry;
    int w = 0, h = 0;
    for (int attempt = 0; attempt < 100 && h <= 200; ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep (100);
        geometry = {};
        juce::String found;
        app.runOnDisplay ({ "xdotool", "search", "--name", "^Save Image$" }, &found);
        for (auto& id : juce::StringArray::fromLines (found.trim()))
        {
            if (id.isEmpty())
                continue;
            juce::String shell;
            app.runOnDisplay ({ "xdotool", "getwindowgeometry", "--shell", id }, &shell);
            int iw = 0, ih = 0;
            for (auto& line : juce::StringArray::fromLines (shell))
            {
                if (line.startsWith ("WIDTH="))
                    iw = line.fromFirstOccurrenceOf ("=", false, false).getIntValue();
                if (line.startsWith ("HEIGHT="))
                    ih = line.fromFirstOccurrenceOf ("=", false, false).getIntValue();
            }
            geometry << id << ": " << shell.trim() << "\n";
            if (ih > h)
            {
                panel = id;
                w = iw;
                h = ih;
            }
        }
    }
    ASSERT_GT (h, 200) << geometry;
    // A click that lands before the window takes input is lost: try again
    // while the panel is still there.
    bool written = false;
    for (int attempt = 0; attempt < 4 && ! written; ++attempt)
    {
        juce::String open;
        app.runOnDisplay ({ "xdotool", "search", "--name", "^Save Image$" }, &open);
        if (open.trim().isEmpty())
        {
            written = app.waitForLog ("Photo saved: ");
            break;
        }
        app.runOnDisplay ({ "xdotool", "mousemove", "--window", panel, juce::String (w / 2), juce::String (h - 146),
                            "click", "1" });
        // The keys go where the server's focus is: wait until the click has
        // given it to the panel, or the first letters go to the blocked window.
        bool focused = false;
        for (int i = 0; i < 50 && ! focused; ++i)
        {
            juce::String focus;
            app.runOnDisplay ({ "xdotool", "getwindowfocus" }, &focus);
            focused = focus.trim() == panel;
            if (! focused)
                juce::Thread::sleep (100);
        }
        if (! focused)
            continue;
        juce::Thread::sleep (300);
        // The name typed over the suggested one, without a Ctrl chord: the
        // letter typed right after Ctrl+A was seen with Ctrl still down and
        // taken as a shortcut ("aved.png"). One command keeps the keys in order.
        juce::StringArray keys { "xdotool", "key", "--delay", "20", "End" };
        for (int i = 0; i < 64; ++i)
            keys.add ("BackSpace");
        keys.addArray ({ "s", "a", "v", "e", "d", "period", "p", "n", "g", "Return" });
        app.runOnDisplay (keys);
        for (int i = 0; i < 100 && ! written; ++i)
        {
            written = app.readLog().contains ("Photo saved: ");
            if (! written)
                juce::Thread::sleep (100);
        }
    }
    ASSERT_TRUE (written) << app.readLog();

    const auto saved = photo.getSiblingFile ("saved.png");
    ASSERT_TRUE (saved.existsAsFile()) << app.readLog();
    juce::String info;
    ASSERT_EQ (AppDriver::runCommand ({ "identify", "-units", "PixelsPerInch", "-format", "%m %w %h %x %y",
                                        saved.getFullPathName() },
                                      {}, app.getHome().getChildFile ("identify.log"), &info),
               0);
    const auto fields = juce::StringArray::fromTokens (info.trim(), " ", "");
    ASSERT_EQ (fields.size(), 5) << info;
    EXPECT_EQ (fields[0], "PNG");
    EXPECT_EQ (fields[1], "1600");
    EXPECT_EQ (fields[2], "1200");
    EXPECT_NEAR (fields[3].getDoubleValue(), 300.0, 0.1) << info;
    EXPECT_NEAR (fields[4].getDoubleValue(), 300.0, 0.1) << info;

    // The panel is gone and the view shows the preview again.
    EXPECT_TRUE (app.waitForWindow ("Prismal Rimfold").isNotEmpty());
    juce::Rectangle<int> after;
    EXPECT_TRUE (waitForPicture (
        app, {},
        [&] (const juce::Image& s, juce::Rectangle<int> r) {
            return showsBlocks (s, r) && std::abs (r.getX() - before.getX()) <= 2 && std::abs (r.getY() - before.getY()) <= 2
                   && std::abs (r.getWidth() - before.getWidth()) <= 2 && std::abs (r.getHeight() - before.getHeight()) <= 2;
        },
        after))
        << before.toString() << " " << after.toString() << "\n" << app.readLog();
}

TEST (AppDriver, CtrlPWithoutAPrintSchedulerSaysSoAndLeavesNoPrintFile)
{
    AppDriver app (programFile());
    // A socket path where no scheduler listens: the program inherits it.
    const auto socket = app.getHome().getChildFile ("no-scheduler.sock");
    ::setenv ("CUPS_SERVER", socket.getFullPathName().toRawUTF8(), 1);
    const auto photo = writeBlockPhoto (app.getHome().getChildFile ("shots/blocks.jpg"), 72);
    const bool started = app.start ({ photo.getFullPathName() }, true);
    ::unsetenv ("CUPS_SERVER");
    ASSERT_TRUE (started) << app.readLog();
    ASSERT_TRUE (app.waitForLog ("Render Complete")) << app.readLog();

    const auto window = app.waitForWindow ("Prismal Rimfold");
    ASSERT_TRUE (window.isNotEmpty());
    // The key may come before the commands are enabled after the first render.
    // A key repeated while the alert is up finds the window blocked.
    juce::String alert;
    for (int attempt = 0; attempt < 60 && alert.isEmpty(); ++attempt)
    {
        ASSERT_TRUE (app.sendKeys (window, { "ctrl+p" }));
        for (int wait = 0; wait < 10 && alert.isEmpty(); ++wait)
        {
            alert = app.findWindows ("Print")[0];
            if (alert.isEmpty())
                juce::Thread::sleep (100);
        }
    }
    ASSERT_TRUE (alert.isNotEmpty()) << app.readLog();

    // On the screen: the alert's own pixels differ from the window behind it.
    // The alert's window exists (1 x 1) before the alert has sized it.
    juce::String geometry;
    int x = 0, y = 0, w = 0, h = 0;
    for (int attempt = 0; attempt < 100 && w <= 100; ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep (100);
        geometry = {};
        app.runOnDisplay ({ "xdotool", "getwindowgeometry", "--shell", alert }, &geometry);
        for (auto& line : juce::StringArray::fromLines (geometry))
        {
            const auto value = line.fromFirstOccurrenceOf ("=", false, false).getIntValue();
            if (line.startsWith ("X=")) x = value;
            if (line.startsWith ("Y=")) y = value;
            if (line.startsWith ("WIDTH=")) w = value;
            if (line.startsWith ("HEIGHT=")) h = value;
        }
    }
    ASSERT_GT (w, 100) << geometry;
    bool painted = false;
    for (int attempt = 0; attempt < 300 && ! painted; ++attempt)
    {
        const auto shot = juce::ImageFileFormat::loadFrom (app.screenshot ("print-alert"));
        if (shot.isValid())
        {
            const auto inside = shot.getPixelAt (x + w / 2, y + 8);
            for (int i = 8; i < w - 8 && ! painted; ++i)
                painted = shot.getPixelAt (x + i, y + h / 3) != inside;
        }
        if (! painted)
            juce::Thread::sleep (100);
    }
    EXPECT_TRUE (painted);

    // Return is the alert's own event, queued behind its showing: one is
    // enough, and it leaves no key held to repeat Ctrl+P into a second alert.
    EXPECT_TRUE (app.sendKeys (alert, { "Return" }));
    EXPECT_TRUE (app.waitForWindowToClose (alert));
    EXPECT_TRUE (app.findWindows ("Print").isEmpty());
    EXPECT_TRUE (app.heldKeys().isEmpty()) << app.heldKeys().joinIntoString (" ");
    EXPECT_TRUE (app.isRunning());
    EXPECT_EQ (app.getHome().getChildFile ("run").findChildFiles (juce::File::findFiles, false, "print-*").size(), 0);
}

TEST (AppDriver, CtrlQAfterAnEditAsksFirstEscapeKeepsTheWindowAndDontSaveQuits)
{
    AppDriver app (programFile());
    const auto photo = writeBlockPhoto (app.getHome().getChildFile ("blocks.jpg"));
    ASSERT_TRUE (app.start ({ photo.getFullPathName() }, true)) << app.readLog();
    ASSERT_TRUE (app.waitForLog ("Render Complete")) << app.readLog();
    auto renders = [&] {
        const auto log = app.readLog();
        return (log.length() - log.replace ("Render Complete", "").length()) / 15;
    };
    const auto window = app.waitForWindow ("Prismal Rimfold");
    // The key may come before the commands are enabled; one repeated while
    // the question is up is the same request.
    auto ask = [&] {
        juce::String question;
        for (int attempt = 0; attempt < 50 && question.isEmpty(); ++attempt)
        {
            app.sendKeys (window, { "ctrl+q" });
            for (int wait = 0; wait < 10 && question.isEmpty(); ++wait)
            {
                question = app.findWindows ("Save the photo before quitting\\?")[0];
                if (question.isEmpty())
                    juce::Thread::sleep (100);
            }
        }
        return question;
    };

    // An edit: the randomize button at "parent.width - 68" of the top bar applies a random look.
    // A loaded machine may show the bar before the window takes clicks, or only
    // half painted: the bar is found again and clicked until a render starts.
    const int before = renders();
    for (int attempt = 0; attempt < 20 && renders() == before; ++attempt)
    {
        const auto shot = juce::ImageFileFormat::loadFrom (app.screenshot ("bar"));
        const auto bar = shot.isValid() ? topBarArea (shot) : juce::Rectangle<int>();
        if (! bar.isEmpty())
            app.runOnDisplay ({ "xdotool", "mousemove", juce::String (bar.getRight() - 68 + 25),
                                juce::String (bar.getY() + 16), "click", "1" });
        for (int i = 0; i < 60 && renders() == before; ++i)
            juce::Thread::sleep (50);
    }
    ASSERT_GT (renders(), before) << app.readLog();

    auto question = ask();
    ASSERT_TRUE (question.isNotEmpty()) << app.readLog();
    EXPECT_TRUE (app.isRunning());

    // Escape is Cancel: the window stays.
    EXPECT_TRUE (app.sendKeys (question, { "Escape" }));
    EXPECT_TRUE (app.waitForWindowToClose (question));
    juce::Thread::sleep (300);
    EXPECT_TRUE (app.isRunning());
    EXPECT_TRUE (app.heldKeys().isEmpty()) << app.heldKeys().joinIntoString (" ");

    // "Don't Save" ("d") quits.
    question = ask();
    ASSERT_TRUE (question.isNotEmpty()) << app.readLog();
    EXPECT_TRUE (app.sendKeys (question, { "d" }));
    EXPECT_EQ (app.waitForExit(), 0) << app.readLog();
}

namespace
{
juce::uint32 crc32Of (const juce::MemoryBlock& bytes)
{
    juce::uint32 crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        crc ^= (juce::uint8) bytes[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

/** A PNG whose header says width x height (its pixels never decode). */
juce::File writePngHeader (const juce::File& file, juce::uint32 width, juce::uint32 height)
{
    juce::MemoryOutputStream out;
    out.write ("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&out] (const char* type, const juce::MemoryBlock& data) {
        out.writeIntBigEndian ((int) data.getSize());
        juce::MemoryBlock typed (type, 4);
        typed.append (data.getData(), data.getSize());
        out.write (typed.getData(), typed.getSize());
        out.writeIntBigEndian ((int) crc32Of (typed));
    };
    juce::MemoryOutputStream header;
    header.writeIntBigEndian ((int) width);
    header.writeIntBigEndian ((int) height);
    header.writeByte (8); // 8 bits, grey, deflate, no filter, no interlace
    header.writeByte (0);
    header.writeByte (0);
    header.writeByte (0);
    header.writeByte (0);
    chunk ("IHDR", header.getMemoryBlock());
    chunk ("IDAT", juce::MemoryBlock ("\x78\x9c\x03\x00", 4)); // the reader stops at the size
    chunk ("IEND", {});
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}
} // namespace

TEST (AppDriver, AHandedOverFolderAndATooLargePhotoAreEachSaidInAnAlertEveryTime)
{
    AppDriver app (programFile());
    const auto photo = writeBlockPhoto (app.getHome().getChildFile ("blocks.jpg"));
    ASSERT_TRUE (app.start ({ photo.getFullPathName() }, true)) << app.readLog();
    ASSERT_TRUE (app.waitForLog ("Render Complete")) << app.readLog();
    // Each alert is answered by one Return of its own, so none is left held to
    // close the next alert as soon as it shows.
    auto answerAlert = [&] {
        const auto alert = app.waitForWindow ("Get Photo");
        return alert.isNotEmpty() && app.sendKeys (alert, { "Return" }) && app.waitForWindowToClose (alert);
    };

    const auto folder = app.getHome().getChildFile ("x.jpg");
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_EQ (app.runAnother ({ folder.getFullPathName() }), 0);
    EXPECT_TRUE (app.waitForLog ("Not opened (a folder): " + folder.getFullPathName())) << app.readLog();
    EXPECT_TRUE (answerAlert());

    const auto huge = writePngHeader (app.getHome().getChildFile ("huge.png"), 20000, 20000);
    for (int attempt = 1; attempt <= 6; ++attempt)
    {
        SCOPED_TRACE (attempt);
        EXPECT_EQ (app.runAnother ({ huge.getFullPathName() }), 0);
        EXPECT_TRUE (answerAlert()) << app.readLog();
    }
    EXPECT_TRUE (app.heldKeys().isEmpty()) << app.heldKeys().joinIntoString (" ");
    const auto log = app.readLog();
    const juce::String said ("is too large (20000 x 20000)");
    EXPECT_EQ ((log.length() - log.replace (said, "").length()) / said.length(), 6) << log;
    EXPECT_TRUE (app.isRunning());
}

TEST (AppDriver, AProjectGivenAtLaunchIsFittedIntoTheViewOnceTheWindowIsLaidOut)
{
    AppDriver app (programFile());
    // A project of the block photo alone, without a stack of its own.
    const auto photo = writeBlockPhoto (app.getHome().getChildFile ("blocks.jpg"));
    auto original = SxRef<SxImageRgbaBytes>::adopt (decodeImageFile (photo));
    ASSERT_NE (original.get(), nullptr);
    const auto project = app.getHome().getChildFile ("blocks.khp");
    ASSERT_TRUE (ProjectFile::write (project, SxPropertySet(), *original, 72.0, 72.0, original.get()));

    ASSERT_TRUE (app.start ({ project.getFullPathName() }, true)) << app.readLog();
    ASSERT_TRUE (app.waitForLog ("Render Complete")) << app.readLog();
    // Fitted: 95 % of the view's width or height, centred, and it stays so.
    auto fitted = [] (const juce::Image& shot, juce::Rectangle<int> r) {
        const auto view = viewArea (shot);
        if (r.isEmpty() || view.isEmpty() || ! view.contains (r))
            return false;
        const int left = r.getX() - view.getX(), right = view.getRight() - r.getRight();
        const int top = r.getY() - view.getY(), bottom = view.getBottom() - r.getBottom();
        const bool filled = std::abs (r.getWidth() - (int) (0.95 * view.getWidth())) <= 4
                            || std::abs (r.getHeight() - (int) (0.95 * view.getHeight())) <= 4;
        return filled && std::abs (left - right) <= 3 && std::abs (top - bottom) <= 3;
    };
    juce::Rectangle<int> bounds;
    juce::Image shot;
    bool steady = false;
    for (int attempt = 0; attempt < 4 && ! steady; ++attempt)
    {
        juce::Rectangle<int> first, second;
        if (waitForPicture (app, {}, fitted, first, &shot))
        {
            juce::Thread::sleep (300); // the column slides in after start-up
            steady = waitForPicture (app, {}, fitted, second) && second == first;
        }
        bounds = first;
    }
    EXPECT_TRUE (steady) << bounds.toString() << " in " << viewArea (shot).toString() << "\n" << app.readLog();
}

TEST (AppDriver, ChoosingAFormatLeavesNoGhostOfItsMenuInTheSaveDialog)
{
    AppDriver app (programFile());
    const auto photo = writeBlockPhoto (app.getHome().getChildFile ("blocks.jpg"));
    ASSERT_TRUE (app.start ({ photo.getFullPathName() }, true)) << app.readLog();
    ASSERT_TRUE (app.waitForLog ("Render Complete")) << app.readLog();
    const auto window = app.waitForWindow ("Prismal Rimfold");
    juce::String dialog;
    // The dialog is looked for until the test's patience runs out; ctrl+s is
    // typed again every few seconds, in case a key came before the window took it.
    for (int attempt = 0; attempt * 200 < sx::test::patienceMs && dialog.isEmpty(); ++attempt)
    {
        if (attempt % 20 == 0)
        {
            ASSERT_TRUE (app.sendKeys (window, { "ctrl+s" }));
        }
        juce::Thread::sleep (200);
        dialog = app.findWindows ("Save Image")[0];
    }
    ASSERT_TRUE (dialog.isNotEmpty()) << app.readLog();
    // Short, so the format menu opens over the quality row and the window's lower edge.
    // The dialog may still be laying itself out: it is sized again until the size holds.
    juce::String shell;
    juce::StringPairArray geometry;
    for (int attempt = 0; attempt < 50 && geometry["HEIGHT"].getIntValue() != 250; ++attempt)
    {
        app.runOnDisplay ({ "xdotool", "windowsize", "--sync", dialog, "680", "250" });
        juce::Thread::sleep (200);
        shell = {};
        app.runOnDisplay ({ "xdotool", "getwindowgeometry", "--shell", dialog }, &shell);
        geometry.clear();
        for (auto& line : juce::StringArray::fromLines (shell))
            geometry.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
    }
    const int x = geometry["X"].getIntValue(), y = geometry["Y"].getIntValue();
    const int w = geometry["WIDTH"].getIntValue(), h = geometry["HEIGHT"].getIntValue();
    ASSERT_EQ (h, 250) << shell;
    // The format box: 72, 8 in the 253 x 90 strip above the buttons (ImageSaveDialog's layout).
    const juce::Rectangle<int> box (x + 8 + (w - 16 - 253) / 2 + 72, y + h - 132 + 8, 160, 26);
    // Below the box, down to the dialog's lower edge: the dialog's own grey only.
    const auto below = juce::Rectangle<int> (box.getX(), box.getBottom() + 3, box.getWidth(), 30);
    const auto closed = juce::ImageFileFormat::loadFrom (app.screenshot ("closed"));
    ASSERT_TRUE (closed.isValid());
    auto menuOpen = [&] {
        const auto now = juce::ImageFileFormat::loadFrom (app.screenshot ("open"));
        for (int py = below.getY(); now.isValid() && py < below.getBottom(); ++py)
            for (int px = below.getX(); px < below.getRight(); ++px)
                if (now.getPixelAt (px, py) != closed.getPixelAt (px, py))
                    return true;
        return false;
    };
    // A click the loaded dialog was not yet taking is made again.
    bool opened = false;
    for (int click = 0; click < 5 && ! opened; ++click)
    {
        app.runOnDisplay (
            { "xdotool", "mousemove", juce::String (box.getCentreX()), juce::String (box.getCentreY()), "click", "1" });
        for (int attempt = 0; attempt < 50 && ! (opened = menuOpen()); ++attempt)
            juce::Thread::sleep (100);
    }
    ASSERT_TRUE (opened) << "the format menu did not open";
    // "PNG", the third of four items below the box; PNG hides the quality row.
    app.runOnDisplay ({ "xdotool", "key", "Down", "Down", "Return" });
    auto clean = [&] (const juce::Image& shot) {
        const auto background = shot.getPixelAt (below.getX() - 40, below.getY() + 4);
        for (int py = below.getY(); py < below.getBottom(); ++py)
            for (int px = below.getX(); px < below.getRight(); ++px)
                if (shot.getPixelAt (px, py) != background)
                    return false;
        return true;
    };
    bool seenClean = false;
    juce::Image shot;
    for (int attempt = 0; attempt < 30 && ! seenClean; ++attempt)
    {
        juce::Thread::sleep (200);
        shot = juce::ImageFileFormat::loadFrom (app.screenshot ("format"));
        seenClean = shot.isValid() && clean (shot);
    }
    EXPECT_TRUE (seenClean) << "box " << box.toString() << " shot " << app.screenshot ("format").getFullPathName();
    app.runOnDisplay ({ "xdotool", "key", "Escape" });
}
