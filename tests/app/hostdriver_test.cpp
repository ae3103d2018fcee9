// The real program as a host's editor, each case on its own virtual screen:
// the fake plug-in writes the request, starts the program with "Photoshop"
// and the exchange folder, and reads the reply.
#include "tests/support/AppDriver.h"
#include "tests/support/FakePlugin.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <sys/wait.h>

namespace
{
using sx::test::AppDriver;
using sx::test::FakePlugin;
using sx::test::FakeReply;
using sx::test::FakeRequest;

// With 4 padding bytes the stride is 640 * 3 + 4 = 1924, so code that took the rows as tightly
// packed would already be 4 bytes off at the second row.
constexpr int width = 640, height = 480, padding = 4;

// Indexed by band, then column: three bands of 160 rows and four columns of 160 pixels. Columns 2
// and 3 lie in the unselected half, which is why showsRightHalfBlocks looks for those colours.
const juce::Colour blockColours[3][4] = {
    { juce::Colour (230, 30, 30), juce::Colour (30, 200, 40), juce::Colour (40, 60, 230), juce::Colour (240, 220, 20) },
    { juce::Colour (220, 30, 220), juce::Colour (20, 210, 220), juce::Colour (250, 140, 10), juce::Colour (120, 20, 200) },
    { juce::Colour (20, 120, 40), juce::Colour (200, 90, 140), juce::Colour (10, 30, 120), juce::Colour (160, 230, 120) },
};

/** RGB blocks in padded rows, the left half selected. */
FakeRequest blockRequest()
{
    FakeRequest r;
    r.width = width;
    r.height = height;
    r.rowBytes = width * 3 + padding;
    // The loop below overwrites every pixel byte, so 0xEE survives only in the padding. The reply
    // check wants 0 there, so rows copied straight from the request would be noticed.
    r.pixels.assign ((size_t) r.rowBytes * height, 0xEE);
    r.hasMask = true;
    r.mask.assign ((size_t) width * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Integer division picks the block: row 159 gives 159 * 3 / 480 = 0 and row 160 gives
            // 1, while column 320 gives 320 * 4 / 640 = 2, the first unselected block.
            const auto c = blockColours[y * 3 / height][x * 4 / width];
            auto* p = r.pixels.data() + (size_t) y * (size_t) r.rowBytes + (size_t) x * 3;
            p[0] = c.getRed();
            p[1] = c.getGreen();
            p[2] = c.getBlue();
            r.mask[(size_t) y * width + (size_t) x] = x < width / 2 ? 255 : 0;
        }
    return r;
}

/** Every padding byte 0, every pixel outside the selection the original's,
    and the look (the new document's paper and edge) inside it. */
void expectReplyKeepsTheUnselectedPixels (const FakeReply& reply, const FakeRequest& request)
{
    ASSERT_TRUE (reply.present);
    ASSERT_TRUE (reply.readable);
    // The loops index both buffers with the request's stride, so equal sizes must hold first. A
    // failed ASSERT returns from this helper only; the calling test runs on.
    ASSERT_EQ (reply.pixels.size(), request.pixels.size());
    int wrong = 0, paddingWrong = 0, changed = 0;
    for (int y = 0; y < height; ++y)
    {
        const size_t row = (size_t) y * (size_t) request.rowBytes;
        for (int i = width * 3; i < request.rowBytes; ++i)
            paddingWrong += reply.pixels[row + (size_t) i] != 0 ? 1 : 0;
        // Right half, bytes 960 to 1919 of each row, compared exactly: one altered channel fails
        // the test.
        for (int i = width / 2 * 3; i < width * 3; ++i)
            wrong += reply.pixels[row + (size_t) i] != request.pixels[row + (size_t) i] ? 1 : 0;
        for (int i = 0; i < width / 2 * 3; ++i)
            changed += reply.pixels[row + (size_t) i] != request.pixels[row + (size_t) i] ? 1 : 0;
    }
    EXPECT_EQ (wrong, 0);
    EXPECT_EQ (paddingWrong, 0);
    // The left half holds 960 * 480 = 460800 bytes. The low bound asks only that the look is
    // visibly there and does not pin its pixels.
    EXPECT_GT (changed, 1000);
}

// The channels are bytes, but subtraction promotes them to int, so a negative difference reaches
// std::abs intact.
bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** The unselected right half's blocks somewhere on the screen, in order. */
bool showsRightHalfBlocks (const juce::Image& shot)
{
    // Every third pixel is enough, because a match needs more than 20 pixels of the same colour to
    // the right of the sample.
    for (int y = 0; y < shot.getHeight(); y += 3)
        for (int x = 0; x < shot.getWidth(); x += 3)
        {
            if (! near (shot.getPixelAt (x, y), blockColours[0][2], 6))
                continue;
            // Walk right to the next block and down to the rows below.
            int right = x;
            while (right < shot.getWidth() && near (shot.getPixelAt (right, y), blockColours[0][2], 6))
                ++right;
            int below = y;
            while (below < shot.getHeight() && near (shot.getPixelAt (x, below), blockColours[0][2], 6))
                ++below;
            // Reading 2 pixels past each border skips a blended edge pixel: a block ending at
            // column 560 is compared at 562. The neighbour to the right must be column 3 of the
            // same band and the one below column 2 of the next, so a stray patch of the first
            // colour does not count.
            if (right < shot.getWidth() && below + 2 < shot.getHeight() && right - x > 20
                && near (shot.getPixelAt (right + 2, y), blockColours[0][3], 6)
                && near (shot.getPixelAt (x, below + 2), blockColours[1][2], 6))
                return true;
        }
    return false;
}

/** The window of the program's only instance on the screen. */
juce::String mainWindow (AppDriver& app)
{
    juce::String out;
    // The anchors keep out windows whose title merely contains the name. xdotool prints one id per
    // line and the first is taken, so call this while only one instance has a window.
    app.runOnDisplay ({ "xdotool", "search", "--name", "^Prismal Rimfold$" }, &out);
    return juce::StringArray::fromLines (out.trim())[0];
}

/** Ctrl+S to window until the program ends; its status. */
int applyByKey (AppDriver& app, const juce::String& window)
{
    // Focus first: another instance's window may hold it.
    app.waitForExitWhile ([&] {
        app.runOnDisplay ({ "xdotool", "windowfocus", window });
        app.sendKeys (window, { "ctrl+s" });
    });
    return app.waitForExit();
}

juce::File programFile()
{
    return juce::File (PRISMAL_APP_BINARY);
}

juce::File exchangeFolder (AppDriver& app)
{
    // The folder lies inside the driver's own home, so the fake plug-in and the program it starts
    // meet in the same place.
    return app.getHome().getChildFile ("support/KorvolabCommon");
}
} // namespace

TEST (HostDriver, InteractiveSessionShowsThePictureAndAppliesByKeyThenAReplayRepeatsItUnseen)
{
    // Declared outside the inner scope because the recorded action must outlive the first driver
    // and plug-in, which are destroyed before the second pair is made.
    juce::String action;
    {
        AppDriver app (programFile());
        FakePlugin plugin (exchangeFolder (app));
        auto request = blockRequest();
        plugin.writeRequest (request);
        ASSERT_TRUE (app.start ({ plugin.launchArgument() }, false)) << app.readLog();
        ASSERT_TRUE (app.waitForLog ("Render Complete")) << app.readLog();
        EXPECT_FALSE (plugin.imageFile().exists()); // taken in

        bool shown = false;
        // The log line says nothing about what is on the screen, so up to 100 screenshots are
        // taken with 100 ms between them.
        for (int attempt = 0; attempt < 100 && ! shown; ++attempt)
        {
            shown = showsRightHalfBlocks (juce::ImageFileFormat::loadFrom (app.screenshot ("host")));
            if (! shown)
                juce::Thread::sleep (100);
        }
        EXPECT_TRUE (shown);

        // The reply is read only after the program has ended, so a half-written one cannot be
        // picked up.
        EXPECT_EQ (applyByKey (app, mainWindow (app)), 0) << app.readLog();
        const auto reply = plugin.readReply();
        expectReplyKeepsTheUnselectedPixels (reply, request);
        EXPECT_EQ (reply.applicationName, "Prismal Rimfold");
        EXPECT_TRUE (reply.actionData.startsWith ("<?xml")) << reply.actionData;
        EXPECT_TRUE (reply.actionData.contains ("<plist")) << reply.actionData;
        EXPECT_TRUE (reply.actionData.contains ("EffectName")) << reply.actionData;
        action = reply.actionData;
    }

    // The same request replaying the recorded action: applied without a preview.
    AppDriver app (programFile());
    FakePlugin plugin (exchangeFolder (app));
    auto request = blockRequest();
    request.action = action;
    plugin.writeRequest (request);
    // The result of start is not asserted here; the exit status and the reply decide.
    app.start ({ plugin.launchArgument() }, false);
    EXPECT_EQ (app.waitForExit(), 0) << app.readLog();
    expectReplyKeepsTheUnselectedPixels (plugin.readReply(), request);
    // The interactive session waits for this same log line, so its absence shows that the replay
    // ran without the preview render.
    EXPECT_FALSE (app.readLog().contains ("Render Complete")) << app.readLog();
}

TEST (HostDriver, AMissingFlagOrACorruptRequestEndsWithStatus174AndNoReply)
{
    for (const char* what : { "no flag file", "corrupt request", "no action file" })
    {
        SCOPED_TRACE (what);
        AppDriver app (programFile());
        FakePlugin plugin (exchangeFolder (app));
        auto request = blockRequest();
        const juce::String w (what);
        // The request must carry an action for its action file to matter; that file is deleted
        // again further down, once the request is written.
        if (w == "no action file")
            request.action = "<?xml version=\"1.0\"?><actionData/>";
        plugin.writeRequest (request, w != "no flag file");
        if (w == "corrupt request")
        {
            // The pixel count no longer matches rows x row bytes.
            juce::MemoryBlock b;
            plugin.imageFile().loadFileAsData (b);
            // The 7 bytes come off the end, so the start of the file stays as it was written.
            plugin.imageFile().replaceWithData (b.getData(), b.getSize() - 7);
        }
        if (w == "no action file")
            plugin.actionFile().deleteFile();
        app.start ({ plugin.launchArgument() }, false);
        EXPECT_EQ (app.waitForExit(), 174) << app.readLog();
        EXPECT_FALSE (plugin.markerFile().exists());
    }
}

TEST (HostDriver, ASessionBesideAStandaloneInstanceInTheSameHomeStillReplies)
{
    AppDriver app (programFile());
    FakePlugin plugin (exchangeFolder (app));
    auto request = blockRequest();
    plugin.writeRequest (request);
    ASSERT_TRUE (app.start ({ plugin.launchArgument() }, false)) << app.readLog();
    ASSERT_TRUE (app.waitForLog ("Render Complete")) << app.readLog();

    // Taken before the second instance starts: both windows have the same title, and mainWindow
    // returns just the first match.
    const auto window = mainWindow (app);

    // The standalone start finds no instance to hand over to: it keeps running.
    pid_t standalone = -1;
    // The separate log file keeps the second instance's output out of the log that readLog prints
    // for the session.
    ASSERT_EQ (app.runAnother ({}, {}, &standalone, app.getHome().getSiblingFile ("standalone-log.txt")), -2);

    EXPECT_EQ (app.countMainWindows(), 2);
    EXPECT_EQ (applyByKey (app, window), 0) << app.readLog();
    expectReplyKeepsTheUnselectedPixels (plugin.readReply(), request);

    // Signal 0 delivers nothing and only asks whether the process can be signalled. SIGTERM then
    // ends it, and waitpid collects it so that no child is left behind.
    EXPECT_EQ (::kill (standalone, 0), 0);
    ::kill (standalone, SIGTERM);
    int status = 0;
    ::waitpid (standalone, &status, 0);
}
