// The exchange files: the request as the writer lays it out (against the
// shared fixtures, made from the byte layout alone), the flag and action
// files, the folder rule against the application's own, and the reply
// reader over well-formed and hostile replies.
#include <gtest/gtest.h>

#include "platform/AppPaths.h"
#include "plugin/ExchangePaths.h"
#include "plugin/ExchangeReply.h"
#include "plugin/ExchangeRequest.h"
#include "tests/support/TestHome.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace sx::plugin;

namespace
{
// Stream-buffer iterators copy the bytes unformatted, so zero bytes and whitespace survive. A file
// that cannot be opened gives an empty vector instead of a failure, which is why the tests assert
// separately that a write succeeded.
std::vector<char> readBytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

std::string fixture (const char* name)
{
    return std::string (PRISMAL_FIXTURES_DIR) + "/exchange/" + name;
}

// Only names a file and leaves it to the test to create. The refusal test depends on no file of
// that name being there yet.
std::string freshPath (const char* name)
{
    return sx::test::freshFolder ("ex").getChildFile (name).getFullPathName().toStdString();
}

// Sets or clears environment variables for one scope.
struct ScopedEnv
{
    // Old values in the order of the set calls. An empty optional records a variable that was not
    // set at all, which is different from one set to an empty string.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    // The old value is copied before the change, because setenv or unsetenv may invalidate the
    // pointer that getenv returned. A null value removes the variable.
    void set (const char* name, const char* value)
    {
        const char* old = std::getenv (name);
        saved.emplace_back (name, old != nullptr ? std::optional<std::string> (old) : std::nullopt);
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }
    // Undoes the changes in reverse, so a name set twice ends at its first saved value: going from
    // x to y to z saves x then y, and x is written back last.
    ~ScopedEnv()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            it->second ? ::setenv (it->first.c_str(), it->second->c_str(), 1) : ::unsetenv (it->first.c_str());
    }
};

// Takes left, top, right, bottom and assigns by member name, so the order of the members does not
// matter here. rect (0, 0, 3, 2) is three columns wide and two rows high.
ExchangeRect rect (int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    ExchangeRect r;
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    return r;
}
} // namespace

// Every input is computed here and only the expected bytes come from disk. Changing a sample,
// rectangle or text below therefore breaks the comparison unless the fixture changes with it.
TEST (ExchangeRequest, WriterMatchesTheGoldenRequests)
{
    // Two rows of three pixels with three one-byte planes need 18 bytes. They run 0, 7, 14 up to
    // 119, all different, so a shifted or swapped byte shows.
    std::vector<uint8_t> rgb8;
    for (int i = 0; i < 18; ++i)
        rgb8.push_back (uint8_t (i * 7));
    // Eighteen samples, one for each byte of the 8-bit case. 32767 and 32768 sit on either side of
    // the signed 16-bit limit, so a signed conversion on the way would show.
    const uint16_t samples[] = { 0,     128,   4096,  8192, 16384, 20000, 24000, 28000, 30000,
                                 32000, 32767, 32768, 1,    2,     3,     100,   1000,  32768 };
    std::vector<uint8_t> rgb16;
    for (auto s : samples)
    {
        // Low byte first whatever the machine's own order: 20000 is 0x4E20 and goes in as 0x20,
        // 0x4E.
        rgb16.push_back (uint8_t (s & 0xff));
        rgb16.push_back (uint8_t (s >> 8));
    }
    std::vector<uint8_t> icc;
    for (int i = 0xA0; i < 0xB0; ++i)
        icc.push_back (uint8_t (i));
    const uint8_t mask[] = { 0, 64, 128, 192, 255, 10 };

    // The request holds bare pointers into the arrays above, so these must live until the last
    // write. Planes count from zero: a high plane of 2 means three planes, and three columns of
    // three bytes make the 9 row bytes.
    ExchangeRequest plain;
    plain.inHiPlane = 2;
    plain.inRect = rect (0, 0, 3, 2);
    plain.imageMode = 3;
    plain.inRowBytes = 9;
    plain.inData = rgb8.data();

    // Copied from the plain request, so the plane range and image rectangle stay the same. Two
    // bytes per sample double the row to 18, and two such rows use all 36 bytes of rgb16.
    ExchangeRequest deep = plain;
    deep.actionString = "<actionData/>";
    deep.imageMode = 11;
    deep.inRowBytes = 18;
    deep.inData = rgb16.data();
    deep.haveMask = true;
    // Columns -2 to 1 and rows -1 to 1 make three by two, which with 3 row bytes takes exactly the
    // six mask values. The negative corner shows whether coordinates keep their sign in the file.
    deep.maskRect = rect (-2, -1, 1, 1);
    deep.maskRowBytes = 3;
    deep.maskData = mask;
    deep.iccProfileData = icc.data();
    deep.iccProfileSize = int32_t (icc.size());

    const std::pair<const ExchangeRequest*, const char*> cases[] = { { &plain, "request_rgb8.dat" },
                                                                     { &deep, "request_rgb16_mask_profile.dat" } };
    for (auto& [request, name] : cases)
    {
        SCOPED_TRACE (name);
        const auto path = freshPath (".KorvoImg.dat");
        ASSERT_EQ (writeExchangeRequest (path, *request), RequestWriteResult::written);
        EXPECT_EQ (readBytes (path), readBytes (fixture (name)));
    }

    // The flag and the action text are the other two files the plug-in writes.
    const auto flag = freshPath (".KorvoFlag.dat");
    ASSERT_TRUE (writeFlagFile (flag));
    EXPECT_EQ (readBytes (flag), readBytes (fixture ("flag.dat")));
    const auto action = freshPath (".KorvoActionData.dat");
    // Written twice to the same path: the second text has to replace the first, not follow it. The
    // comparison also shows that no terminating zero is stored.
    ASSERT_TRUE (writeActionDataFile (action, "<older/>"));
    ASSERT_TRUE (writeActionDataFile (action, "<a b=\"1\"/>"));
    const auto text = readBytes (action);
    EXPECT_EQ (std::string (text.begin(), text.end()), "<a b=\"1\"/>");
}

TEST (ExchangeRequest, ImpossibleBlocksAreRefusedBeforeAnyWrite)
{
    // Far smaller than most of the rectangles below claim, so the refusal has to come from the
    // numbers alone, before any pixel is read.
    static uint8_t pixels[16];
    struct Case
    {
        const char* name;
        int16_t top, bottom;
        int32_t rowBytes;
        const void* data;
    };
    // The first row claims 30000 rows of 100000 bytes, 3,000,000,000 in all, above the int32 limit
    // of 2,147,483,647. The other rows each break one rule: row order, sign of the row bytes, or
    // presence of the data.
    const Case cases[] = {
        { "beyond int32", 0, 30000, 100000, pixels },
        { "rows upside down", 5, 2, 9, pixels },
        { "negative row bytes", 0, 2, -9, pixels },
        { "no pixel data", 0, 2, 9, nullptr },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = freshPath (".KorvoImg.dat");
        ExchangeRequest r;
        r.inRect = rect (0, c.top, 3, c.bottom);
        r.inRowBytes = c.rowBytes;
        r.inData = c.data;
        EXPECT_EQ (writeExchangeRequest (path, r), RequestWriteResult::refused);
        struct stat st;
        // stat has to fail: a refused request may not leave even an empty file, since its mere
        // presence could be taken for a request.
        EXPECT_NE (::stat (path.c_str(), &st), 0);
    }

    // A mask block beyond int32 is refused as well, and an old request stays.
    const auto path = freshPath (".KorvoImg.dat");
    // One pixel of three bytes fits in the 16-byte array, so this request can really be written
    // and its file serve as the old one.
    ExchangeRequest ok;
    ok.inRect = rect (0, 0, 1, 1);
    ok.inRowBytes = 3;
    ok.inData = pixels;
    ASSERT_EQ (writeExchangeRequest (path, ok), RequestWriteResult::written);
    const auto before = readBytes (path);
    auto bad = ok;
    bad.maskData = pixels;
    // From -32768 to 32767 is 65535 rows, a height that no longer fits the int16 coordinates.
    // Times 40000 row bytes it comes to 2,621,400,000, again beyond int32.
    bad.maskRect = rect (0, -32768, 1, 32767);
    bad.maskRowBytes = 40000;
    EXPECT_EQ (writeExchangeRequest (path, bad), RequestWriteResult::refused);
    // Unchanged bytes show that the refusal came before the existing file was opened for writing,
    // which would have emptied it.
    EXPECT_EQ (readBytes (path), before);

    // A missing folder is told apart, so the caller can create it and retry.
    EXPECT_EQ (writeExchangeRequest (sx::test::home().getFullPathName().toStdString() + "/no/such/.KorvoImg.dat", ok),
               RequestWriteResult::cannotCreate);
}

TEST (ExchangeFolder, EqualsTheApplicationsFolderUnderEveryRule)
{
    const auto testHome = sx::test::home().getFullPathName().toStdString();
    const auto fakeHome = sx::test::freshFolder ("user").getFullPathName().toStdString();
    // Ends in a slash although the expected root does not, so the case also catches a doubled
    // slash in the joined path.
    const auto absoluteData = fakeHome + "/data/";
    struct Case
    {
        const char* name;
        const char* rimfoldHome;
        const char* xdgDataHome;
        std::string expectedRoot;
    };
    // The first row sets both variables to show that PRISMAL_RIMFOLD_HOME wins. A relative
    // XDG_DATA_HOME has to give the same folder as none at all. The c_str pointers refer to the
    // strings above, which must outlive the loop.
    const Case cases[] = {
        { "test home", testHome.c_str(), "/ignored/here", testHome + "/support" },
        { "absolute XDG_DATA_HOME", nullptr, absoluteData.c_str(), fakeHome + "/data" },
        { "relative XDG_DATA_HOME", nullptr, "relative/data", fakeHome + "/.local/share" },
        { "no XDG_DATA_HOME", nullptr, nullptr, fakeHome + "/.local/share" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Lives inside the loop body, so the variables go back to their old values after each case
        // and do not leak into the next one or into other tests in this process.
        ScopedEnv env;
        env.set ("PRISMAL_RIMFOLD_HOME", c.rimfoldHome);
        env.set ("XDG_DATA_HOME", c.xdgDataHome);
        env.set ("HOME", fakeHome.c_str());
        const auto paths = ExchangePaths::compute();
        // Comparing the two sides alone would pass if both were wrong in the same way, so the next
        // check also pins the result to a path spelled out in the table.
        EXPECT_EQ (paths.documentsPath, sx::AppPaths::exchangeFolder().getFullPathName().toStdString() + "/");
        EXPECT_EQ (paths.documentsPath, c.expectedRoot + "/KorvolabCommon/");
        EXPECT_EQ (paths.fxImgPath, c.expectedRoot + "/KorvolabCommon/.KorvoImg.dat");
        EXPECT_EQ (paths.fullPathFlag, c.expectedRoot + "/KorvolabCommon/.KorvoFlag.dat");
        EXPECT_EQ (paths.fullPathFlagInf, c.expectedRoot + "/KorvolabCommon/.KorvoData.dat");
        EXPECT_EQ (paths.fxActionDataPath, c.expectedRoot + "/KorvolabCommon/.KorvoActionData.dat");
    }
    // The joining slash is added only when the folder lacks one.
    EXPECT_EQ (FrRelativeToAbsolutePath ("/a/b", FxImageFile), "/a/b/.KorvoImg.dat");
    EXPECT_EQ (FrRelativeToAbsolutePath ("/a/b/", "x"), "/a/b/x");
}

TEST (ExchangeFolder, MissingParentsAreCreatedPrivate)
{
    const auto base = sx::test::freshFolder ("mk").getFullPathName().toStdString();
    const auto folder = base + "/one/two/KorvolabCommon/";
    ASSERT_TRUE (createExchangeFolder (folder));
    // Each level created on the way is checked, not just the last, because an open parent would
    // let others rename or replace the folder below it. The 0777 mask strips the file type bits
    // from st_mode.
    for (auto p : { base + "/one", base + "/one/two", base + "/one/two/KorvolabCommon" })
    {
        struct stat st;
        ASSERT_EQ (::stat (p.c_str(), &st), 0) << p;
        EXPECT_EQ (st.st_mode & 0777, 0700u) << p;
    }
    // An existing private folder counts as success, so the call can be repeated. The next line
    // puts a folder below a plain file, which cannot be created.
    EXPECT_TRUE (createExchangeFolder (folder));
    EXPECT_FALSE (createExchangeFolder (fixture ("flag.dat") + "/sub"));
}

// Both implementations judge the same folder and must give the same text, where an empty text
// means no problem. A difference would let one side use a folder that the other refuses.
TEST (ExchangeFolder, BothSidesRefuseAFolderThatIsNotPrivatelyTheUsers)
{
    enum class Make { missing, privateFolder, link, groupWritable, otherWritable, otherOwner, plainFile };
    struct Case { const char* what; Make make; bool trusted; };
    const Case cases[] = { { "missing: made private", Make::missing, true },
                           { "a private folder", Make::privateFolder, true },
                           { "a link to a private folder", Make::link, false },
                           { "group-writable", Make::groupWritable, false },
                           { "writable by others", Make::otherWritable, false },
                           { "another user's", Make::otherOwner, false },
                           { "a plain file", Make::plainFile, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Without root this case is passed over silently, so an ordinary run covers six of the
        // seven.
        if (c.make == Make::otherOwner && ::geteuid() != 0)
            continue; // only root can give a folder away
        const auto base = sx::test::freshFolder ("trust").getFullPathName().toStdString();
        const auto folder = base + "/KorvolabCommon";
        switch (c.make)
        {
            case Make::missing: break;
            case Make::privateFolder: ASSERT_EQ (::mkdir (folder.c_str(), 0700), 0); break;
            case Make::link:
                // The target is itself private and owned by the user, which leaves the link as the
                // sole reason for a refusal.
                ASSERT_EQ (::mkdir ((base + "/elsewhere").c_str(), 0700), 0);
                ASSERT_EQ (::symlink ((base + "/elsewhere").c_str(), folder.c_str()), 0);
                break;
            // The mode is set by a separate chmod because the process umask could clear the write
            // bit from the mode given to mkdir. Here only the group gains rights; 0702 in the next
            // case opens the folder to others but not to the group.
            case Make::groupWritable: ASSERT_EQ (::mkdir (folder.c_str(), 0700), 0); ::chmod (folder.c_str(), 0770); break;
            case Make::otherWritable: ASSERT_EQ (::mkdir (folder.c_str(), 0700), 0); ::chmod (folder.c_str(), 0702); break;
            case Make::otherOwner:
                ASSERT_EQ (::mkdir (folder.c_str(), 0700), 0);
                ASSERT_EQ (::chown (folder.c_str(), 65534, 65534), 0);
                break;
            case Make::plainFile: std::ofstream (folder) << "x"; break;
        }
        // This side gets the path with a trailing slash and the application side without one.
        // Equal texts therefore also show that the slash does not reach the message.
        const auto pluginSide = exchangeFolderProblem (folder + "/");
        const auto appSide = sx::AppPaths::exchangeFolderProblem (juce::File (folder)).toStdString();
        EXPECT_EQ (pluginSide.empty(), c.trusted) << pluginSide;
        EXPECT_EQ (appSide, pluginSide);
        if (! c.trusted)
        {
            // The message has to name the folder, so that a user can tell which one to put right.
            EXPECT_NE (pluginSide.find (folder), std::string::npos) << pluginSide;
        }
        // Comes after both checks because it may create the folder, which would change what they
        // see in the missing case.
        EXPECT_EQ (createExchangeFolder (folder + "/"), c.trusted);
    }
}

TEST (ExchangeFolder, AReplyIsNeverReadThroughALink)
{
    const auto base = sx::test::freshFolder ("replylink").getFullPathName().toStdString();
    // The real file holds a well-formed reply, and the link leads to the same bytes. Reading it
    // directly first proves the content good, so the second result can only be due to the link.
    const auto reply = readBytes (fixture ("reply_rgb8.dat"));
    ASSERT_FALSE (reply.empty());
    std::ofstream (base + "/real.dat", std::ios::binary).write ((const char*) reply.data(), (std::streamsize) reply.size());
    ASSERT_EQ (::symlink ((base + "/real.dat").c_str(), (base + "/.KorvoImg.dat").c_str()), 0);
    std::vector<uint8_t> out (64);
    ReplyTarget target;
    target.outData = out.data();
    // The capacity is an upper limit and may exceed the reply: 64 bytes are offered while exactly
    // 18 are expected.
    target.outCapacity = (int64_t) out.size();
    target.expectedPixelBytes = 18;
    EXPECT_TRUE (readExchangeReply (base + "/real.dat", target).taken);
    EXPECT_FALSE (readExchangeReply (base + "/.KorvoImg.dat", target).taken);
}

TEST (ExchangeReply, GoldenRepliesReachTheOutputBuffer)
{
    struct Case
    {
        const char* name;
        int64_t pixelBytes;
        const char* actionText;
    };
    // The sizes follow from three columns, two rows and three planes: 18 bytes at one byte per
    // sample and 36 at two.
    const Case cases[] = {
        { "reply_rgb8.dat", 18, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actionData EffectName=\"Canvas\"/>" },
        { "reply_rgb16.dat", 36, "<actionData/>" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = readBytes (fixture (c.name));
        std::vector<uint8_t> out (size_t (c.pixelBytes), 0);
        const auto r = readExchangeReply (fixture (c.name), { out.data(), c.pixelBytes, c.pixelBytes });
        ASSERT_TRUE (r.taken) << r.reason;
        EXPECT_EQ (r.actionText(), c.actionText);
        // The stored block includes a terminating zero that actionText leaves out: "<actionData/>"
        // has 13 characters, so 14 bytes are kept.
        EXPECT_EQ (r.actionData.size(), std::strlen (c.actionText) + 1);
        // The pixels are the file's last block.
        EXPECT_EQ (0,
                   std::memcmp (out.data(), file.data() + file.size() - size_t (c.pixelBytes), size_t (c.pixelBytes)));
    }
}

TEST (ExchangeReply, HostileRepliesAreACancelAndLeaveTheBufferUntouched)
{
    constexpr int64_t rows = 2, rowBytes = 9, pixelBytes = rows * rowBytes;
    // Each length goes out as four bytes, low byte first, followed by as many 'x' bytes as sizes
    // gives, or none if it has no entry. The two may disagree, so a case can claim more than it
    // holds. A length of -1 becomes four 0xff bytes.
    auto reply = [] (std::vector<int32_t> lengths, std::vector<size_t> sizes) {
        std::vector<char> b;
        for (size_t i = 0; i < lengths.size(); ++i)
        {
            for (int k = 0; k < 4; ++k)
                b.push_back (char ((uint32_t (lengths[i]) >> (8 * k)) & 0xff));
            b.insert (b.end(), i < sizes.size() ? sizes[i] : 0, 'x');
        }
        return b;
    };
    // 37 bytes: N at 0, the name at 4, A at 8, the action at 12, P at 15 and the pixels at 19. The
    // cuts at 2, 6, 10, 13, 16 and 36 each end inside one of these parts.
    auto good = reply ({ 4, 3, int32_t (pixelBytes) }, { 4, 3, size_t (pixelBytes) });
    auto truncated = [&] (size_t keep) {
        return std::vector<char> (good.begin(), good.begin() + long (keep));
    };

    struct Case
    {
        const char* name;
        std::vector<char> bytes;
        int64_t capacity;
    };
    // The cases with P at 17 and 19 are consistent in themselves and fail only against the
    // expected 18. The huge lengths would overflow a 32-bit offset if they were added to it before
    // the bounds check.
    const Case cases[] = {
        { "empty", {}, pixelBytes },
        { "truncated in N", truncated (2), pixelBytes },
        { "truncated in the name", truncated (6), pixelBytes },
        { "truncated in A", truncated (10), pixelBytes },
        { "truncated in the action", truncated (13), pixelBytes },
        { "truncated in P", truncated (16), pixelBytes },
        { "truncated in the pixels", truncated (good.size() - 1), pixelBytes },
        { "negative N", reply ({ -1, 0, int32_t (pixelBytes) }, { 0, 0, size_t (pixelBytes) }), pixelBytes },
        { "negative A", reply ({ 4, -3, int32_t (pixelBytes) }, { 4, 0, size_t (pixelBytes) }), pixelBytes },
        { "negative P", reply ({ 4, 3, -18 }, { 4, 3, 18 }), pixelBytes },
        { "huge N", reply ({ 0x7fffffff, 3, 18 }, { 4, 3, 18 }), pixelBytes },
        { "huge A", reply ({ 4, 0x7fffffff, 18 }, { 4, 3, 18 }), pixelBytes },
        { "huge P", reply ({ 4, 3, 0x7fffffff }, { 4, 3, 18 }), pixelBytes },
        { "P one byte short", reply ({ 4, 3, 17 }, { 4, 3, 17 }), pixelBytes },
        { "P one byte long", reply ({ 4, 3, 19 }, { 4, 3, 19 }), pixelBytes },
        { "output buffer too small", good, pixelBytes - 1 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The output buffer is followed by guard bytes; nothing may change.
        std::vector<uint8_t> out (size_t (pixelBytes) + 16, 0xAB);
        // The vector has 34 bytes even where the stated capacity is 17, so an overrun would show
        // up as changed bytes instead of damaging other memory.
        const auto r = readExchangeReply (c.bytes.data(), c.bytes.size(), { out.data(), c.capacity, pixelBytes });
        EXPECT_FALSE (r.taken);
        EXPECT_EQ (out, std::vector<uint8_t> (out.size(), 0xAB));

        // The same bytes as a file.
        const auto path = freshPath (".KorvoImg.dat");
        // The temporary stream closes at the end of this statement, so the whole file is on disk
        // before the reader opens it.
        std::ofstream (path, std::ios::binary).write (c.bytes.data(), std::streamsize (c.bytes.size()));
        EXPECT_FALSE (readExchangeReply (path, { out.data(), c.capacity, pixelBytes }).taken);
        EXPECT_EQ (out, std::vector<uint8_t> (out.size(), 0xAB));
    }

    std::vector<uint8_t> out (size_t (pixelBytes) + 16, 0xAB);
    EXPECT_FALSE (readExchangeReply (freshPath ("missing.dat"), { out.data(), pixelBytes, pixelBytes }).taken);
    EXPECT_EQ (out, std::vector<uint8_t> (out.size(), 0xAB));

    // The well-formed reply fills exactly the pixel bytes, with trailing bytes ignored.
    good.push_back ('z');
    // The table holds its own copies of the good reply, so the byte appended above affects only
    // this call. It is not part of any length, and the reply is still taken.
    const auto r = readExchangeReply (good.data(), good.size(), { out.data(), pixelBytes, pixelBytes });
    ASSERT_TRUE (r.taken);
    EXPECT_EQ (std::vector<uint8_t> (out.begin(), out.begin() + pixelBytes),
               std::vector<uint8_t> (size_t (pixelBytes), 'x'));
    // The sixteen bytes after the pixels keep their 0xAB, so the extra 'z' was not copied either.
    EXPECT_EQ (std::vector<uint8_t> (out.begin() + pixelBytes, out.end()), std::vector<uint8_t> (16, 0xAB));
}
