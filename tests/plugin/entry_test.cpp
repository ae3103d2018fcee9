// The filter's entry over the test host, in-process: the selectors, the
// start call's failures, the whole run with a stand-in for the window that
// answers like the application, and action replay and recording.
#include <gtest/gtest.h>

#include "plugin/ChildApplicationProcess.h"
#include "plugin/ExchangePaths.h"
#include "plugin/PluginUI.h"
#include "plugin/PluginsMain.h"
#include "tests/plugin/host/TestHost.h"
#include "tests/support/TestHome.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

using namespace sx::plugin;
using sx::test::HostImage;
using sx::test::TestHost;

namespace
{
constexpr uint32_t aeSA = 0x61655341;
// 0x7777 is 30583 in decimal, the value that shows up as "0:30583" in the call list when a
// selector leaves the result alone.
constexpr int16_t untouched = 0x7777;

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

bool exists (const std::string& path)
{
    struct stat st;
    return ::stat (path.c_str(), &st) == 0;
}

// Reads four bytes with the lowest first: 10 00 00 00 in hex gives 16. The cast to uint8_t stops a
// byte of 0x80 or more from spreading its sign over the higher bits. The caller must make sure
// that four bytes follow at.
int32_t intAt (const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t (uint8_t (s[at + size_t (i)])) << (8 * i);
    return int32_t (v);
}

void putInt (std::string& s, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += char ((uint32_t (v) >> (8 * i)) & 0xff);
}

// The request as the application reads it.
struct Request
{
    std::string action; // with its NUL, empty for a block of 0
    int32_t geometry[14] {};
    std::string profile, pixels, mask;

    // Walks the request in its fixed order: a block that is skipped, the action, 14 bare integers,
    // then profile, pixels and mask. Each block is a four-byte length followed by that many bytes.
    // Lengths are not checked against the text, so it needs a whole request.
    static Request parse (const std::string& s)
    {
        Request r;
        size_t at = 0;
        auto block = [&] {
            const auto n = size_t (intAt (s, at));
            at += 4;
            auto b = s.substr (at, n);
            at += n;
            return b;
        };
        block();
        r.action = block();
        // The geometry has no length in front; reading it as a block would take its first number
        // for a size and shift all that follows.
        for (auto& g : r.geometry)
        {
            g = intAt (s, at);
            at += 4;
        }
        r.profile = block();
        r.pixels = block();
        r.mask = block();
        return r;
    }
};

// Each test gets its own exchange folder and the real steps back afterwards.
struct EntryTest : ::testing::Test
{
    ExchangePaths paths;
    std::string lastRequest;
    std::string replyAction = "<?xml version=\"1.0\"?><plist><dict><key>EffectName</key><string>Glow</string></dict></plist>";
    bool answer = true;

    void SetUp() override
    {
        ::unsetenv ("DISPLAY");
        ::setenv ("PRISMAL_RIMFOLD_HOME", sx::test::freshFolder ("home").getFullPathName().toRawUTF8(), 1);
        paths = ExchangePaths::compute();
        auto& hooks = PluginsMainHooks::get();
        hooks.finishPause = 0;
        // Stands in for the window and the application: reads the request,
        // answers with every pixel byte inverted, then the reply-ready file.
        hooks.runUI = [this] {
            // The request has to be read first, because the reply below is written over the same
            // file.
            lastRequest = readFile (paths.fxImgPath);
            if (! answer)
                return;
            const auto request = Request::parse (lastRequest);
            std::string reply;
            // 16 counts the 15 characters of the name and its NUL; the explicit length in the
            // string's constructor keeps that NUL.
            putInt (reply, 16);
            reply += std::string ("Prismal Rimfold\0", 16);
            // The size includes the NUL appended next. The host later records the action without
            // it.
            putInt (reply, int32_t (replyAction.size() + 1));
            reply += replyAction + '\0';
            putInt (reply, int32_t (request.pixels.size()));
            for (char c : request.pixels)
                reply += char (~c);
            // Each temporary stream is closed at the end of its statement, so the reply is
            // complete on disk before the reply-ready file appears.
            std::ofstream (paths.fxImgPath, std::ios::binary) << reply;
            std::ofstream (paths.fullPathFlagInf, std::ios::binary) << std::string (" \0\0\0", 4);
        };
    }
    // The hooks are shared by the whole process; without the reset a replaced step would carry
    // over into the next test.
    void TearDown() override { PluginsMainHooks::get().reset(); }
};
} // namespace

TEST_F (EntryTest, SelectorsOutsideTheRunTouchOnlyTheResult)
{
    TestHost host (PluginMain);
    host.image = HostImage::pattern (4, 3, 3, 1);
    host.prepareRecord();
    // About keeps the result as it was; parameters, prepare and unknown ones answer 0.
    EXPECT_EQ (host.callSelector (0), untouched);
    for (int16_t selector : { 1, 2, 6, 99, -1 })
        EXPECT_EQ (host.callSelector (selector), 0) << selector;
    EXPECT_NE (host.data, 0); // the globals record lives in the host's handle
    EXPECT_FALSE (exists (paths.fxImgPath));
}

TEST_F (EntryTest, StartFailuresGiveTheirResults)
{
    struct Case
    {
        const char* name;
        // Runs after SetUp() and after the host exists, so it can spoil the host, the folder or a
        // hook that SetUp() has just put in place.
        void (*setUp) (TestHost&, const ExchangePaths&);
        int16_t result;
        bool rectanglesCleared;
        std::vector<int16_t> fetchedHiPlanes;
    };
    // The image has four planes, so the first fetch asks for planes up to 3 and a refused one is
    // retried with 2. Hence { 3, 2 } when both are refused, { 3 } when the first succeeds and the
    // failure comes later, and an empty list when the run ends before any fetch.
    const Case cases[] = {
        { "no memory for the globals", [] (TestHost& h, const ExchangePaths&) { h.failNewHandleAfter = 0; }, -108,
          false, {} },
        { "globals cannot be locked", [] (TestHost& h, const ExchangePaths&) { h.failLock = true; }, -108, false, {} },
        { "no displayPixels", [] (TestHost& h, const ExchangePaths&) { h.withDisplayPixels = false; }, -128, true, {} },
        { "both fetches refused", [] (TestHost& h, const ExchangePaths&) { h.refuseFetches = 2; }, -30, false, { 3, 2 } },
        { "a file where the folder belongs",
          [] (TestHost&, const ExchangePaths& p) {
              // Creating the folder first makes its parents exist; then a plain file takes its
              // name.
              createExchangeFolder (p.documentsPath);
              juce::File (p.documentsPath).deleteRecursively();
              juce::File (p.documentsPath).replaceWithText ("in the way");
          },
          -23, true, { 3 } },
        { "an exchange folder others can change",
          [] (TestHost&, const ExchangePaths& p) {
              // The folder is made the normal way and then opened to everyone, so the mode alone
              // is what the start can object to.
              createExchangeFolder (p.documentsPath);
              ::chmod (p.documentsPath.c_str(), 0777);
          },
          -23, true, { 3 } },
        { "the request write fails",
          [] (TestHost&, const ExchangePaths&) {
              PluginsMainHooks::get().writeRequest = [] (const std::string&, const ExchangeRequest&) {
                  return RequestWriteResult::writeFailed;
              };
          },
          -20, true, { 3 } },
        { "a block beyond int32",
          [] (TestHost&, const ExchangePaths&) {
              PluginsMainHooks::get().writeRequest = [] (const std::string&, const ExchangeRequest&) {
                  return RequestWriteResult::refused;
              };
          },
          -20, true, { 3 } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        TestHost host (PluginMain);
        host.image = HostImage::pattern (5, 4, 4, 1);
        const auto before = host.image.pixels;
        c.setUp (host, paths);
        EXPECT_EQ (host.run(), c.result);
        EXPECT_EQ (host.fetchedHiPlanes, c.fetchedHiPlanes);
        const auto& r = host.record;
        // A false flag leaves the rectangles unchecked; it does not claim that they keep their
        // values.
        if (c.rectanglesCleared)
        {
            for (auto q : { r.inRect, r.outRect, r.maskRect })
                EXPECT_EQ (q.bottom - q.top + q.right - q.left, 0);
        }
        EXPECT_EQ (host.image.pixels, before);
        EXPECT_TRUE (lastRequest.empty());
        EXPECT_FALSE (exists (paths.fullPathFlag));
        EXPECT_FALSE (exists (paths.fxActionDataPath));
        TearDown();
    }
}

TEST_F (EntryTest, AWholeRunTakesTheReplyInsideTheSelectionOnly)
{
    TestHost host (PluginMain);
    // Four planes the host will not hand over at once: the retry asks for three.
    host.image = HostImage::pattern (7, 5, 4, 2);
    host.image.mode = 9;
    host.refuseFetches = 1;
    // Makes a row 48 bytes instead of 7 * 3 * 2 = 42, so code that takes rows to be packed would
    // read and write the wrong pixels.
    host.rowPadding = 6;
    host.image.profile = { 'i', 'c', 'c', '!' };
    // Selects columns 2 to 5 and rows 1 to 3, a block of 4 by 3 that touches no edge of the image.
    host.image.mask.assign (7 * 5, 0);
    for (int y = 1; y < 4; ++y)
        for (int x = 2; x < 6; ++x)
            host.image.mask[size_t (y * 7 + x)] = 255;
    const auto before = host.image;

    EXPECT_EQ (host.run(), 0);
    // The fetch up to plane 3 is refused and the retry up to 2 succeeds; the later fetch asks for
    // 2 straight away.
    EXPECT_EQ (host.fetchedHiPlanes, (std::vector<int16_t> { 3, 2, 2 }));
    EXPECT_EQ (host.calls, (std::vector<std::string> { "0:30583", "2:0", "3:0", "4:0", "5:0" }));

    const auto request = Request::parse (lastRequest);
    const int32_t rowBytes = 7 * 3 * 2 + 6;
    // The run 0, 0, 7, 5 is the whole image, and 2, 1, 6, 4 is the selection as left, top, right
    // and bottom, with the last two one past the selected pixels.
    const int32_t geometry[14] = { 2, 0, 0, 0, 7, 5, 9, rowBytes, 1, 2, 1, 6, 4, 4 };
    EXPECT_TRUE (std::equal (geometry, geometry + 14, request.geometry));
    EXPECT_EQ (request.profile, "icc!");
    EXPECT_EQ (request.pixels.size(), size_t (5 * rowBytes));
    // The mask is cut down to the selection's bounds, 3 rows of 4 bytes, with none of the 35 bytes
    // of the full mask outside them.
    EXPECT_EQ (request.mask, std::string (3 * 4, '\xff'));
    EXPECT_TRUE (request.action.empty());

    // Inverted inside the selection, in the three planes handed over; the rest as it was.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            for (int b = 0; b < 8; ++b)
            {
                // A pixel takes 8 bytes, four planes of two bytes each. Bytes 0 to 5 are the three
                // planes handed over; 6 and 7 belong to the fourth and must stay as they were even
                // inside the selection.
                const auto at = size_t ((y * 7 + x) * 8 + b);
                const bool inside = before.mask[size_t (y * 7 + x)] != 0 && b < 6;
                EXPECT_EQ (host.image.pixels[at], inside ? uint8_t (~before.pixels[at]) : before.pixels[at])
                    << x << "," << y << " byte " << b;
            }

    // Finish removed three files and recorded the application's action.
    EXPECT_FALSE (exists (paths.fxImgPath));
    EXPECT_FALSE (exists (paths.fullPathFlag));
    EXPECT_FALSE (exists (paths.fullPathFlagInf));
    ASSERT_EQ (host.recorded.size(), 1u);
    EXPECT_EQ (host.recorded[0].first, aeSA);
    EXPECT_EQ (host.recorded[0].second, replyAction);
    EXPECT_EQ (host.recordInfo, 0);
    EXPECT_FALSE (host.record.haveMask);
    EXPECT_EQ (host.liveHandles(), 0);
}

TEST_F (EntryTest, NoReplyOrABadOneIsACancelWithTheImageIntact)
{
    struct Case
    {
        const char* name;
        bool answer;
        const char* reply; // written over the request when not null
    };
    const Case cases[] = {
        { "the application quit without applying", false, nullptr },
        { "a reply shorter than its pixel block", true, "short" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        answer = c.answer;
        if (c.reply != nullptr)
        {
            const std::string bytes = c.reply;
            auto& hooks = PluginsMainHooks::get();
            // The copy is taken before the hook is replaced, so the new one can call it without
            // calling itself. It still raises the reply-ready file; then five bytes replace the
            // good reply, too few to hold the pixel block.
            auto inner = hooks.runUI;
            hooks.runUI = [this, inner, bytes] {
                inner();
                std::ofstream (paths.fxImgPath, std::ios::binary) << bytes;
            };
        }
        TestHost host (PluginMain);
        host.image = HostImage::pattern (6, 4, 3, 1);
        const auto before = host.image.pixels;
        EXPECT_EQ (host.run(), -128);
        // One continue is enough to end the run: a missing or broken reply is not waited for
        // again.
        EXPECT_EQ (host.continueCalls, 1);
        EXPECT_EQ (host.image.pixels, before);
        EXPECT_TRUE (host.recorded.empty());
        EXPECT_FALSE (exists (paths.fxImgPath));
        TearDown();
    }
}

TEST_F (EntryTest, ReplayHandsTheRecordedStringToTheApplication)
{
    struct Case
    {
        const char* name;
        int16_t playInfo;
        std::vector<std::pair<uint32_t, std::string>> descriptor;
        std::string actionBlock; // what the request carries
        std::string actionFile;  // ".KorvoActionData.dat" afterwards
    };
    const std::string old = "old action";
    // The request carries the action with its NUL, so "second" is 7 bytes there and 6 in the file.
    // Rows that are no replay, for want of 'aeSA' or because playInfo is 1, send an empty block
    // and leave the old file alone.
    const Case cases[] = {
        { "a replay with a string", 0, { { aeSA, "X" } }, std::string ("X\0", 2), "X" },
        { "the last 'aeSA' wins", 0, { { aeSA, "first" }, { 0x4b455931, "other" }, { aeSA, "second" } },
          std::string ("second\0", 7), "second" },
        { "a replay without 'aeSA'", 0, { { 0x4b455931, "other" } }, "", old },
        { "the dialog is shown: no replay", 1, { { aeSA, "X" } }, "", old },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        createExchangeFolder (paths.documentsPath);
        // Known contents from before the run tell a file left alone apart from one rewritten or
        // removed.
        std::ofstream (paths.fxActionDataPath) << old;
        TestHost host (PluginMain);
        host.image = HostImage::pattern (3, 2, 3, 1);
        host.playInfo = c.playInfo;
        host.descriptor = c.descriptor;
        EXPECT_EQ (host.run(), 0);
        EXPECT_EQ (Request::parse (lastRequest).action, c.actionBlock);
        EXPECT_EQ (readFile (paths.fxActionDataPath), c.actionFile);
        // What the application returned is recorded for the next replay.
        ASSERT_EQ (host.recorded.size(), 1u);
        EXPECT_EQ (host.recorded[0].second, replyAction);
        EXPECT_EQ (host.liveHandles(), 0);
        TearDown();
    }
}

TEST_F (EntryTest, ContinueChangesNothingWhileTheApplicationRunsOrOnceTheReplyIsTaken)
{
    TestHost host (PluginMain);
    host.image = HostImage::pattern (4, 3, 3, 1);
    ASSERT_EQ (host.run(), 0);
    const auto taken = host.image.pixels;

    // The reply was taken: a further continue returns at once.
    const host::Rect pending { 0, 0, 3, 4 };
    // Rectangles that are not empty make a change visible: a continue that cleared them would fail
    // the checks below.
    host.record.inRect = host.record.outRect = pending;
    EXPECT_EQ (host.callSelector (4), 0);
    EXPECT_EQ (host.record.inRect.bottom, 3);
    EXPECT_EQ (host.record.outRect.right, 4);

    // While this run's application still runs, continue waits for it.
    auto& state = PluginRunState::get();
    state.application = std::make_unique<ChildApplicationProcess>();
    std::string error;
    // A child that sleeps for 60 seconds takes the application's place, so it is still running
    // through all the calls below.
    ASSERT_TRUE (state.application->start ("/bin/sleep", { "/bin/sleep", "60" }, error)) << error;
    // The start's wait ends on the reply-ready file while the child still runs.
    PluginsMainHooks::get().runUI = [this] {
        // This replaces the fixture's hook, so no reply is written; the start sees the ready file
        // and returns with the child alive.
        std::ofstream (paths.fullPathFlagInf) << "ready";
    };
    host.prepareRecord();
    // The selectors are called one by one because run() would go on through continue and finish,
    // and the test has to stop in between.
    ASSERT_EQ (host.callSelector (2), 0);
    ASSERT_EQ (host.callSelector (3), 0);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (host.callSelector (4), 0);
        EXPECT_EQ (host.record.inRect.bottom, 3);
        EXPECT_EQ (host.record.outRect.right, 4);
    }
    EXPECT_EQ (host.image.pixels, taken);
    // Finish ends it and leaves no zombie.
    const auto pid = static_cast<ChildApplicationProcess&> (*state.application).pid();
    host.callSelector (5);
    EXPECT_FALSE (ApplicationIsRunning());
    // Linux keeps /proc/<pid> for a dead child until its parent has waited for it, so a missing
    // entry shows that the child was reaped as well as ended.
    EXPECT_FALSE (exists ("/proc/" + std::to_string (pid)));
}
