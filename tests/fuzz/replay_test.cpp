// Every kept fuzz reproducer replayed through its entry, and the faults they
// found checked where the result can be seen. Each test is bounded by the
// ctest time-out, so a parser that hangs fails here.
#include <gtest/gtest.h>

#include "core/SxImageAlphaByte.h"
#include "core/SxImageLoader.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxPropertySet.h"
#include "platform/Utf8Text.h"
#include "core/SxXmlReader.h"
#include "fuzz/FuzzEntries.h"
#include "platform/PhotoReader.h"
#include "platform/SingleInstance.h"

#include <juce_graphics/juce_graphics.h>

namespace
{
// The folder's path is set by the build. Below it lies one folder per fuzz entry, named as the
// entry is, holding that entry's reproducer files.
juce::File regressions() { return juce::File (PRISMAL_FUZZ_REGRESSIONS); }

// The result of the load is dropped, so a file that can't be read comes back as an empty block. A
// test that expects a refusal needs its own size check, or an empty block could pass for a refused
// one.
juce::MemoryBlock bytesOf (const juce::String& entry, const juce::String& name)
{
    juce::MemoryBlock b;
    regressions().getChildFile (entry).getChildFile (name).loadFileAsData (b);
    return b;
}

// The length comes from strlen, so the check covers the text up to its terminating null.
bool validJuceText (const juce::String& s)
{
    const char* p = s.toRawUTF8();
    return sx::isStrictUtf8 (p, std::strlen (p));
}

class FuzzReplay : public ::testing::Test
{
protected:
    // gtest calls this once before the first test of the suite, so the entries share one
    // initialisation instead of repeating it per test.
    static void SetUpTestSuite() { sx::fuzz::initialise(); }
};
} // namespace

TEST_F (FuzzReplay, EveryKeptReproducerRunsThroughItsEntry)
{
    // Counted so that a wrong or empty folder can't pass: with nothing to loop over, no other
    // check in this test would run.
    int replayed = 0;
    for (const auto& folder : regressions().findChildFiles (juce::File::findDirectories, false))
    {
        // The folder name is the lookup key. A folder added without a matching entry ends the test
        // here, before the null pointer could be called.
        const auto run = sx::fuzz::findEntry (folder.getFileName().toRawUTF8());
        ASSERT_NE (run, nullptr) << "no entry for " << folder.getFileName();
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        {
            SCOPED_TRACE (f.getFullPathName().toStdString());
            juce::MemoryBlock b;
            ASSERT_TRUE (f.loadFileAsData (b));
            // An entry returns 0 whether or not it accepts the bytes, so this only shows that the
            // parser came back. What it made of them is checked in the tests below.
            EXPECT_EQ (run ((const uint8_t*) b.getData(), b.getSize()), 0);
            ++replayed;
        }
    }
    EXPECT_GE (replayed, 20);
}

// The repair puts one U+FFFD (EF BF BD) in place of each bad byte, not one per broken sequence:
// the overlong pair C0 AF becomes two of them, and F4 90 80 80 becomes four. Well-formed bytes
// around them stay as they are.
TEST_F (FuzzReplay, InvalidUtf8IsReplacedBeforeItBecomesAString)
{
    struct Case
    {
        const char* bytes;
        const char* repaired;
    };
    const Case cases[] = {
        { "plain", "plain" },
        { "\xc3\xa9\xf0\x9f\x98\x80", "\xc3\xa9\xf0\x9f\x98\x80" },           // two- and four-byte forms kept
        { "a\xff" "b", "a\xef\xbf\xbd" "b" },                                 // never a lead byte
        { "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd" },                           // overlong "/"
        { "\xe0\x80\xaf", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },           // overlong three-byte form
        { "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },           // surrogate
        { "\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" }, // above U+10FFFF
        { "x\xe2\x82", "x\xef\xbf\xbd\xef\xbf\xbd" },                         // cut short at the end
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bytes);
        EXPECT_EQ (sx::repairUtf8 (c.bytes, std::strlen (c.bytes)), std::string (c.repaired));
        // Ties the two functions together: text counts as strict exactly when the repair has
        // nothing to change, which here holds for the first two cases only.
        EXPECT_EQ (sx::isStrictUtf8 (c.bytes, std::strlen (c.bytes)), std::strcmp (c.bytes, c.repaired) == 0);
    }

    // Through the stream reader: every key and value comes out valid.
    const auto stream = bytesOf ("property_stream", "invalid-utf8");
    SxPropertySet set;
    // The false makes the stream read the block in place without a copy, so the block has to
    // outlive it.
    juce::MemoryInputStream in (stream, false);
    ASSERT_TRUE (set.readBinaryStream (in));
    const auto& pairs = set.getAllProperties();
    // Both pairs must survive: bad text is repaired, and its pair is not dropped.
    ASSERT_EQ (pairs.size(), 2);
    for (int i = 0; i < pairs.size(); ++i)
    {
        EXPECT_TRUE (validJuceText (pairs.getAllKeys()[i]));
        EXPECT_TRUE (validJuceText (pairs.getAllValues()[i]));
    }
    EXPECT_EQ (set.getValue ("name"), juce::String (juce::CharPointer_UTF8 ("\xef\xbf\xbd\xef\xbf\xbd")));

    // Arguments a second start hands over.
    const auto message = bytesOf ("instance_message", "invalid-utf8");
    juce::StringArray args;
    // The same repair is expected on this route: the one argument arrives as an "a" followed by
    // three replacement characters.
    ASSERT_TRUE (sx::SingleInstance::decode (message.getData(), message.getSize(), args));
    ASSERT_EQ (args.size(), 1);
    EXPECT_EQ (args[0], juce::String (juce::CharPointer_UTF8 ("a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd")));
}

TEST_F (FuzzReplay, StoredXmlWithAStrayProcessingInstructionReturns)
{
    // JUCE's parser loops forever on each of these.
    const char* hanging[] = {
        "<a><?p?>y</a>",
        "<plist><dict><key>Count</key><?x?>1</dict></plist>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist><dict><key>k</key><?p?>x<string>1</string></dict></plist>",
    };
    // Nothing is expected of either result, since coming back at all is the pass. Each text goes
    // in twice, once as a stored nested set and once straight to the parser.
    for (auto* text : hanging)
    {
        SCOPED_TRACE (text);
        juce::PropertySet parent;
        parent.setValue ("child", text);
        SxPropertySet child;
        getNestedSetProperty (parent, "child", child);
        sx::parseXmlText (text);
    }

    // What the writers store still reads back, declaration and all.
    SxPropertySet original;
    // The key and value hold characters that XML has to escape, and a letter outside ASCII. The
    // empty value below must come back as a present key.
    original.setValue ("key & <tag>", "value \"quoted\" \xc3\xa9");
    original.setValue ("empty", "");
    SxPropertySet inner;
    inner.setValue ("deep", "1");
    // Two levels of nesting: inner becomes a value of original, which is then stored in holder, so
    // inner's content has to survive being written and read twice.
    setNestedSetProperty (original, "nested", inner);
    juce::PropertySet holder;
    setNestedSetProperty (holder, "set", original);
    SxPropertySet restored;
    ASSERT_TRUE (getNestedSetProperty (holder, "set", restored));
    EXPECT_EQ (restored.getAllProperties(), original.getAllProperties());
    SxPropertySet restoredInner;
    ASSERT_TRUE (getNestedSetProperty (restored, "nested", restoredInner));
    EXPECT_EQ (restoredInner.getValue ("deep"), "1");

    // Plain texts stay plain, and a tree deeper than the limit is refused.
    EXPECT_EQ (sx::parseXmlText ("size 12 <b>x</b>"), nullptr);
    EXPECT_EQ (sx::parseXmlText ("<a>unclosed"), nullptr);
    // Builds one level more than the limit, with every tag closed, so that depth is the only
    // reason left to refuse it.
    juce::String deep;
    for (int i = 0; i < sx::maxXmlDepth + 1; ++i)
        deep << "<a>";
    for (int i = 0; i < sx::maxXmlDepth + 1; ++i)
        deep << "</a>";
    EXPECT_EQ (sx::parseXmlText (deep), nullptr);
    // Cuts the first "<a>" (3 characters) and the last "</a>" (4), which leaves exactly
    // maxXmlDepth levels. The limit itself must still be accepted.
    EXPECT_NE (sx::parseXmlText (deep.substring (3, deep.length() - 4)), nullptr);
}

TEST_F (FuzzReplay, ImageRecordSizeIsCheckedAgainstTheText)
{
    // Six pixels of four bytes, so the round trip compares 24 bytes.
    SxImageRgbaBytes image (3, 2);
    image.fill (0x11223344);
    juce::PropertySet set;
    ASSERT_TRUE (image.saveToPropertySet (set, "good"));
    SxRef<SxImageRgbaBytes> back = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::loadFromPropertySet (set, "good"));
    ASSERT_NE (back.get(), nullptr);
    EXPECT_EQ (std::memcmp (back->getPixels(), image.getPixels(), image.getByteCount()), 0);

    const auto good = set.getValue ("good_data");
    // The stored text is a size, a point and the payload. Keeping what follows the first point
    // lets the list below put false sizes in front of real data.
    const auto payload = good.fromFirstOccurrenceOf (".", false, false);
    const juce::String lies[] = {
        "18446744073709551615999." + payload, // overflows to -1 in the framework
        "-1." + payload,
        "2000000000." + payload,              // zero-filled up to 2 GB before
        juce::String (payload.length()) + "." + payload, // more bytes than the characters hold
        "." + payload,
        "12" + payload,                       // no point
    };
    for (const auto& text : lies)
    {
        SCOPED_TRACE (text.toStdString());
        set.setValue ("bad_data", text);
        EXPECT_EQ (SxImageRgbaBytes::loadFromPropertySet (set, "bad"), nullptr);
        // The alpha image reads its record from the same kind of text, so it has to refuse the
        // same sizes.
        EXPECT_EQ (SxImageAlphaByte::loadFromPropertySet (set, "bad"), nullptr);
    }
}

TEST_F (FuzzReplay, PicturesFromPacksAndStoresDecodeThroughThePhotoReader)
{
    const auto damaged = bytesOf ("photo_png", "incorrect-data-check");
    // Shows that the file was found and goes beyond the eight-byte PNG signature, so the refusal
    // is not merely that of an empty block.
    ASSERT_GT (damaged.getSize(), 8u);
    EXPECT_FALSE (decodeImageBytes (damaged.getData(), damaged.getSize()).isValid());

    // A sound PNG with alpha comes out as the framework's own decoder gives it.
    juce::Image source (juce::Image::ARGB, 7, 5, true);
    // The factors keep each channel within a byte: alpha peaks at 6 * 40 + 4 = 244. Alpha starts
    // at 0 in the first pixel, so full transparency is covered too.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            source.setPixelAt (x, y, juce::Colour ((uint8_t) (x * 35), (uint8_t) (y * 50), 200, (uint8_t) (x * 40 + y)));
    juce::PNGImageFormat png;
    juce::MemoryOutputStream out;
    ASSERT_TRUE (png.writeImageToStream (source, out));
    const auto ours = decodeImageBytes (out.getData(), out.getDataSize());
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    // The yardstick is the framework's decode and not source, because an ARGB image holds
    // premultiplied colour, which loses precision at low alpha.
    const auto theirs = png.decodeImage (in);
    ASSERT_TRUE (ours.isValid());
    ASSERT_EQ (ours.getBounds(), theirs.getBounds());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ (ours.getPixelAt (x, y).getARGB(), theirs.getPixelAt (x, y).getARGB()) << x << ", " << y;

    // A bare signature with no picture behind it, then no data at all: both must give an invalid
    // image.
    EXPECT_FALSE (decodeImageBytes ("GIF89a", 6).isValid());
    EXPECT_FALSE (decodeImageBytes (nullptr, 0).isValid());
}

TEST_F (FuzzReplay, BmpAndPsdHeadersAreBoundedBeforeTheirSizesAreMultiplied)
{
    for (const char* name : { "negative-width", "huge-depth" })
    {
        SCOPED_TRACE (name);
        const auto b = bytesOf ("photo_bmp", name);
        // A BMP file header takes 14 bytes and the common info header 40, so a file above 54 has
        // room for both, and the refusal is not for shortness.
        ASSERT_GT (b.getSize(), 54u);
        sx::DecodedPhoto out;
        juce::String error;
        EXPECT_FALSE (sx::PhotoReader::readMemory (b.getData(), b.getSize(), "x.bmp", out, error));
        // A refused file must leave no pixel buffer behind in out.
        EXPECT_EQ (out.pixels, nullptr);
    }
    const auto psd = bytesOf ("photo_psd", "huge-sizes");
    sx::DecodedPhoto out;
    juce::String error;
    EXPECT_FALSE (sx::PhotoReader::readMemory (psd.getData(), psd.getSize(), "x.psd", out, error));
}

TEST_F (FuzzReplay, ReplyEntryReadsEveryCutOfTheGoldenRepliesWithinItsBuffers)
{
    // The entry aborts if a guard byte or a refused reply's buffer changes;
    // every cut of a good reply goes through each refusal in turn.
    const auto run = sx::fuzz::findEntry ("exchange_reply");
    ASSERT_NE (run, nullptr);
    for (const char* name : { "reply_rgb8.dat", "reply_rgb16.dat" })
    {
        juce::MemoryBlock b;
        ASSERT_TRUE (juce::File (PRISMAL_FIXTURES_DIR).getChildFile ("exchange").getChildFile (name).loadFileAsData (b));
        // The bound is inclusive, so the run goes from an empty reply up to the whole one. The
        // entry returns 0 for refused and accepted replies alike.
        for (size_t n = 0; n <= b.getSize(); ++n)
            EXPECT_EQ (run ((const uint8_t*) b.getData(), n), 0) << name << " cut to " << n;
    }
}
