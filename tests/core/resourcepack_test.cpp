// The resource pack reader over packs built here, byte by byte, and the
// resources compiled into the program.
#include <gtest/gtest.h>

#include "core/GenericAppComponent.h"
#include "core/SxPropertySet.h"
#include "core/SxResourcePack.h"
#include "core/SxResourcePackWriter.h"
#include "core/SxScrambling.h"
#include "platform/BundleResources.h"
#include "tests/support/TestHome.h"

#include <atomic>
#include <unistd.h>
#include <thread>

namespace
{
/** Hands the reader the pack of the current test. */
class PackHost : public GenericAppComponent
{
public:
    // Each call makes a new stream, which the caller owns. The stream keeps its own copy of the
    // bytes, so a test may replace pack while one is still open. Calls that answer nullptr are
    // counted as well.
    juce::InputStream* getResourcePackOverride() override
    {
        ++opened;
        return pack.isEmpty() ? nullptr : new juce::MemoryInputStream (pack, true);
    }
    // Empty stands for a missing pack.
    juce::MemoryBlock pack;
    // Atomic because eight threads may ask for the pack at once in the first-load test.
    std::atomic<int> opened { 0 };
};

struct Item
{
    juce::String name;
    // The location counts from the start of the file, not of the payload, so the first payload
    // byte is at 8. Both numbers are signed so that tests can describe impossible ranges.
    juce::int64 location, size;
};

/** Pack layout: int64 directory offset, then payload, then int64 length and the directory. */
juce::MemoryBlock buildPack (int version, const juce::MemoryBlock& payload, const std::vector<std::pair<juce::String, std::vector<Item>>>& groups,
                             const juce::StringPairArray& options, bool compressed = true)
{
    // The payload is written as given whatever the version says; only the directory records it. A
    // test for version 1 therefore has to reckon with bytes that the reader will still change.
    SxPropertySet directory;
    setIntProperty (directory, "binaryFileVersion", version);
    for (const auto& [name, items] : groups)
    {
        SxPropertySet nested;
        // Items are numbered from 0 with the number at the end of the property name, so a group of
        // one has Count 1, Name0, Location0 and Size0.
        setIntProperty (nested, "Count", (int) items.size());
        for (size_t i = 0; i < items.size(); ++i)
        {
            setStringProperty (nested, "Name" + juce::String (i), items[i].name);
            // Locations and sizes are stored as decimal text, which holds the full 64-bit range.
            setStringProperty (nested, "Location" + juce::String (i), juce::String (items[i].location));
            setStringProperty (nested, "Size" + juce::String (i), juce::String (items[i].size));
        }
        setNestedSetProperty (directory, name, nested);
    }
    for (int i = 0; i < options.size(); ++i)
        setStringProperty (directory, options.getAllKeys()[i], options.getAllValues()[i]);

    juce::MemoryOutputStream dir;
    if (compressed)
        directory.writeBinaryStream (dir);
    else
        directory.writeUncompressedStream (dir);

    juce::MemoryOutputStream out;
    // The offset counts its own eight bytes. With 28 payload bytes it is 36; the directory's
    // length stands there and the directory itself starts at 44.
    out.writeInt64 (8 + (juce::int64) payload.getSize());
    out.write (payload.getData(), payload.getSize());
    out.writeInt64 ((juce::int64) dir.getDataSize());
    out.write (dir.getData(), dir.getDataSize());
    return out.getMemoryBlock();
}

juce::MemoryBlock pngOf (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

class ResourcePack : public ::testing::Test
{
protected:
    // The loaded directory outlives a single test, so it is dropped before and after each one.
    // Otherwise a test could be answered from the pack of the test before it.
    void SetUp() override { resetResourcePackDirectory(); }
    void TearDown() override { resetResourcePackDirectory(); }

    /** Payload after the 8-byte header: 8 filler bytes, then 20 known bytes at offset 16. */
    void useSmallPack (int version)
    {
        juce::MemoryBlock payload;
        for (int i = 0; i < 28; ++i)
        {
            // Payload index i sits at file offset i + 8, so index 8, with value 24, is the first
            // byte of the entry at 16 and index 27, with value 81, its last. The 0xEE filler shows
            // up if a reader starts too early.
            const auto v = (uint8_t) (i < 8 ? 0xEE : i * 3);
            payload.append (&v, 1);
        }
        host.pack = buildPack (version, payload, { { "G", { { "a.png", 16, 20 } } } },
                               juce::StringPairArray());
    }

    static juce::MemoryBlock expectedBytes (bool scrambled)
    {
        // Repeats the formula of useSmallPack for indices 8 to 27, so the two must be changed
        // together.
        juce::MemoryBlock b;
        for (int i = 8; i < 28; ++i)
        {
            uint8_t v = (uint8_t) (i * 3);
            if (scrambled)
                v ^= sxScrambleKey;
            b.append (&v, 1);
        }
        return b;
    }

    // The loaders are free functions and are never handed this object. A new fixture is built for
    // every test, so pack starts empty and opened starts at 0.
    PackHost host;
};
} // namespace

TEST_F (ResourcePack, GroupOfOneItemByNameWithAndWithoutExtension)
{
    useSmallPack (0);
    juce::HeapBlock<uint8_t> block;
    // Starts at a value no successful load can give, so the check for 20 proves that the loader
    // wrote it.
    int length = -1;
    ASSERT_TRUE (loadResourceEntryBytes ("G", "a.png", block, length));
    EXPECT_EQ (length, 20);
    EXPECT_EQ (juce::MemoryBlock (block.get(), 20), expectedBytes (false));

    juce::MemoryBlock data;
    ASSERT_TRUE (loadResourceData ("G", "a", data));
    EXPECT_EQ (data, expectedBytes (false));

    // A failed load must leave the caller's block as it was, neither emptied nor resized.
    juce::MemoryBlock untouched ("keep", 4);
    EXPECT_FALSE (loadResourceData ("G", "b", untouched));
    EXPECT_EQ (untouched, juce::MemoryBlock ("keep", 4));
    EXPECT_FALSE (loadResourceData ("g", "a", untouched)) << "group names are case-sensitive";

    EXPECT_EQ (getResourceGroupNames ("G", false), std::vector<juce::String> { "a" });
    EXPECT_EQ (getResourceGroupNames ("G", true), std::vector<juce::String> { "a.png" });
    EXPECT_TRUE (getResourceGroupNames ("H", true).empty());
    EXPECT_EQ (getResourceGroupCount ("G"), 1);
    EXPECT_EQ (getResourceGroupCount ("H"), 0);
    EXPECT_EQ (getResourcePackVersion(), 0);
}

TEST_F (ResourcePack, VersionOneDescramblesEveryByte)
{
    // The stored bytes are plain, but version 1 makes the reader apply the key to each one. The
    // expected result is therefore the pattern XORed with the key: exclusive or is its own
    // inverse, so scrambling and descrambling are the same step.
    useSmallPack (1);
    juce::MemoryBlock data;
    ASSERT_TRUE (loadResourceData ("G", "a.png", data));
    EXPECT_EQ (data, expectedBytes (true));
    EXPECT_EQ (getResourcePackVersion(), 1);
}

TEST_F (ResourcePack, OptionTokens)
{
    // The text splits at spaces, tabs and line ends into five tokens: x, 50, y, the quoted pair
    // and z. A quoted run stays one token and keeps its quotes.
    host.pack = buildPack (0, {}, {}, [] {
        juce::StringPairArray o;
        o.set ("Paper_optionData", "x 50\ty\n\"two words\" z");
        return o;
    }());
    struct Case { const char* key; const char* value; };
    // The answer is the token after the first match, with no division into keys and values: asking
    // for 50 gives y. The last token, z, has no follower and gives an empty string.
    const Case cases[] = { { "x", "50" }, { "y", "\"two words\"" }, { "z", "" }, { "absent", "" }, { "50", "y" } };
    for (const auto& c : cases)
        EXPECT_EQ (getResourceOptionData ("Paper", c.key), juce::String (c.value)) << c.key;
    EXPECT_EQ (getResourceOptionData ("Other", "x"), juce::String());
}

TEST_F (ResourcePack, RangesOutsideThePackAreRefused)
{
    // The 40 zero bytes fill offsets 8 to 47, so the entry at 8 with size 40 is the largest that
    // fits the payload. The others break one bound each: the end, the start, a negative start and
    // a negative size. This pack also stores its directory uncompressed.
    juce::MemoryBlock payload (40, true);
    host.pack = buildPack (0, payload, { { "G", { { "inside", 8, 40 }, { "past-end", 30, 5000 }, { "far", 1 << 30, 4 },
                                                  { "negative", -4, 8 }, { "minus-size", 8, -1 } } } },
                           juce::StringPairArray(), false);
    juce::MemoryBlock data;
    EXPECT_TRUE (loadResourceData ("G", "inside", data));
    EXPECT_EQ (data.getSize(), 40u);
    for (const char* item : { "past-end", "far", "negative", "minus-size" })
    {
        juce::HeapBlock<uint8_t> block;
        // A refused entry must not touch length, so the marker 123 has to survive.
        int length = 123;
        EXPECT_FALSE (loadResourceEntryBytes ("G", item, block, length)) << item;
        EXPECT_EQ (length, 123) << item;
    }

    // A directory offset or length beyond the file gives an empty directory.
    auto broken = host.pack;
    // The first eight bytes hold the directory offset. Setting them to 1048576 points far past
    // this small file.
    static_cast<juce::int64*> (broken.getData())[0] = 1 << 20;
    host.pack = broken;
    // Without the reset the directory loaded above would still answer and the damaged header would
    // not be read.
    resetResourcePackDirectory();
    EXPECT_EQ (getResourceGroupCount ("G"), 0);
    // Five bytes cannot even hold the eight-byte offset.
    host.pack = juce::MemoryBlock ("short", 5);
    resetResourcePackDirectory();
    EXPECT_EQ (getResourceGroupCount ("G"), 0);
}

TEST_F (ResourcePack, MissingPackAnswersEmptyAndIsTriedAgain)
{
    host.pack.reset();
    EXPECT_EQ (getResourceGroupCount ("G"), 0);
    EXPECT_FALSE (loadResourceImage ("G", "a").isValid());
    EXPECT_EQ (loadResourceRgbaBytes ("G", "a"), nullptr);
    EXPECT_EQ (getResourceOptionData ("G", "a"), juce::String());
    // There is no reset here on purpose: the new pack must be noticed although the earlier calls
    // already found none.
    useSmallPack (0);
    EXPECT_EQ (getResourceGroupCount ("G"), 1) << "an empty directory is read again on the next call";

    // The count is taken after a successful load, so any further opening shows as a difference.
    const int opens = host.opened;
    EXPECT_EQ (getResourceGroupCount ("G"), 1);
    EXPECT_EQ (host.opened, opens) << "a loaded directory is not read again";
}

TEST_F (ResourcePack, ImagesAndMasksFromEntries)
{
    juce::Image picture (juce::Image::ARGB, 3, 2, true);
    picture.setPixelAt (0, 0, juce::Colour (30, 60, 91));
    picture.setPixelAt (2, 1, juce::Colour ((uint8_t) 200, 100, 0, (uint8_t) 255));
    const auto png = pngOf (picture);
    juce::MemoryBlock payload (png);
    // The four extra bytes follow the PNG directly, so their entry starts at 8 plus the PNG's
    // size.
    payload.append ("tiny", 4);
    host.pack = buildPack (0, payload, { { "Texture", { { "t.png", 8, (juce::int64) png.getSize() },
                                                        { "tiny.png", 8 + (juce::int64) png.getSize(), 4 } } } },
                           juce::StringPairArray());

    const auto image = loadResourceImage ("Texture", "t");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 3);
    EXPECT_FALSE (loadResourceImage ("Texture", "tiny").isValid()) << "four bytes decode to nothing";

    // The loader returns a raw pointer that carries a reference; adopt takes that reference over
    // and releases it at the end of the test.
    auto rgba = SxRef<SxImageRgbaBytes>::adopt (loadResourceRgbaBytes ("Texture", "t.png"));
    ASSERT_TRUE (rgba);
    // Read from the top byte down the word holds blue 0x5B, green 0x3C, red 0x1E and alpha 0xFF,
    // so alpha is the lowest byte.
    EXPECT_EQ (rgba->getPixel (0, 0), 0x5B'3C'1E'FFu);

    auto mask = SxRef<SxImageAlphaByte>::adopt (loadResourceAlphaByte ("Texture", "t"));
    ASSERT_TRUE (mask);
    ASSERT_EQ (mask->getWidth(), 3);
    // The mask is the mean of red, green and blue, cut to a whole number: 181 / 3 gives 60. Index
    // 5 is pixel (2, 1), since 1 * 3 + 2 = 5.
    EXPECT_EQ (mask->getValues()[0], (30 + 60 + 91) / 3);
    EXPECT_EQ (mask->getValues()[5], (200 + 100 + 0) / 3);
    EXPECT_EQ (mask->getValues()[1], 0) << "transparent black stays 0";
    EXPECT_EQ (loadResourceAlphaByte ("Texture", "nothing"), nullptr);
}

TEST_F (ResourcePack, DecodedBuffersAndMasksEqualTheFrameworkImagesReadBack)
{
    // Every alpha level under random colours: the buffers made straight from
    // the decoder hold what the framework's premultiplied image read back holds.
    juce::Image picture (juce::Image::ARGB, 256, 8, true);
    juce::Random random (7);
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            picture.setPixelAt (x, y,
                                juce::Colour ((uint8_t) random.nextInt (256), (uint8_t) random.nextInt (256),
                                              (uint8_t) random.nextInt (256), (uint8_t) x));
    const auto png = pngOf (picture);
    host.pack =
        buildPack (0, png, { { "Texture", { { "t.png", 8, (juce::int64) png.getSize() } } } }, juce::StringPairArray());

    const SxImageRgbaBytes readBack (loadResourceImage ("Texture", "t"));
    auto rgba = SxRef<SxImageRgbaBytes>::adopt (loadResourceRgbaBytes ("Texture", "t"));
    auto mask = SxRef<SxImageAlphaByte>::adopt (loadResourceAlphaByte ("Texture", "t"));
    ASSERT_TRUE (rgba);
    ASSERT_TRUE (mask);
    ASSERT_EQ (rgba->getWidth(), readBack.getWidth());
    ASSERT_EQ (rgba->getHeight(), readBack.getHeight());
    ASSERT_EQ (mask->getWidth(), readBack.getWidth());
    ASSERT_EQ (mask->getHeight(), readBack.getHeight());
    // Differences are counted and checked once, so a broken decoder gives one total instead of
    // thousands of messages.
    int unequal = 0, unequalMask = 0;
    const uint8_t* expected = readBack.getPixels();
    for (size_t i = 0; i < readBack.getByteCount(); ++i)
        unequal += rgba->getPixels()[i] != expected[i];
    // Byte 0 of each pixel is alpha, so the mean uses bytes 1 to 3 of the read-back image, whose
    // colours are already multiplied by alpha.
    for (size_t i = 0, n = (size_t) readBack.getWidth() * (size_t) readBack.getHeight(); i < n; ++i)
        unequalMask += mask->getValues()[i] != (expected[i * 4 + 1] + expected[i * 4 + 2] + expected[i * 4 + 3]) / 3;
    EXPECT_EQ (unequal, 0);
    EXPECT_EQ (unequalMask, 0);
}

TEST_F (ResourcePack, FirstLoadFromManyThreadsAtOnce)
{
    useSmallPack (0);
    // Nothing has been loaded yet at this point, so the eight threads compete to read the
    // directory first. Each one must see the complete group and the right bytes, whichever thread
    // wins.
    std::vector<std::thread> threads;
    std::atomic<int> good { 0 };
    for (int i = 0; i < 8; ++i)
        threads.emplace_back ([&] {
            juce::MemoryBlock data;
            if (getResourceGroupCount ("G") == 1 && loadResourceData ("G", "a", data) && data == expectedBytes (false))
                ++good;
        });
    // The threads use good and the fixture by reference, so they must end before the count is
    // read; destroying a thread that was not joined would end the program.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (good, 8);
}

TEST_F (ResourcePack, WriterOutputReadsBack)
{
    for (int version : { 0, 1 })
    {
        const auto file = sx::test::freshFolder ("pack").getChildFile ("Prismal_Rimfold.bin");
        std::vector<SxResourcePackGroup> groups (2);
        groups[0].name = "Texture";
        groups[0].entries = { { "one.png", juce::MemoryBlock ("first", 5) }, { "two.jpg", juce::MemoryBlock ("second!", 7) } };
        groups[1].name = "Empty";
        juce::StringPairArray options;
        // The writer takes the bare group name as key, whereas buildPack needs the complete
        // property name.
        options.set ("Texture", "one 40 two 75");
        ASSERT_TRUE (writeResourcePack (file, version, groups, options));

        host.pack.reset(); // loadFileAsData appends
        file.loadFileAsData (host.pack);
        // In the second round the directory of version 0 is still loaded, and without this reset
        // it would answer for version 1.
        resetResourcePackDirectory();
        EXPECT_EQ (getResourcePackVersion(), version);
        EXPECT_EQ (getResourceGroupNames ("Texture", false), (std::vector<juce::String> { "one", "two" }));
        // A group without entries must be written and read without upsetting the one before it.
        EXPECT_EQ (getResourceGroupCount ("Empty"), 0);
        juce::MemoryBlock data;
        ASSERT_TRUE (loadResourceData ("Texture", "two", data));
        EXPECT_EQ (data, juce::MemoryBlock ("second!", 7));
        EXPECT_EQ (getResourceOptionData ("Texture", "two"), "75");
        if (version > 0)
            EXPECT_FALSE (host.pack.toString().contains ("second!")) << "entries are stored scrambled";
    }
}

TEST (EmbeddedResources, LookupByNameAndHash)
{
    EXPECT_EQ (hashEmbeddedResourceName ("icon_png"), 0xD4093963u);
    EXPECT_EQ (hashEmbeddedResourceName ("ApplicationData_bin"), 0xDD679842u);
    // The byte 0xE9 is 233 unsigned and 233 - 256 = -23 signed, so the expected hash is
    // 0xFFFFFFE9.
    EXPECT_EQ (hashEmbeddedResourceName ("\xE9"), (juce::uint32) -23) << "bytes count as signed";

    int length = 0;
    const void* icon = getEmbeddedResource ("icon_png", length);
    ASSERT_NE (icon, nullptr);
    ASSERT_GT (length, 0);
    const auto iconImage = juce::ImageFileFormat::loadFrom (icon, (size_t) length);
    EXPECT_TRUE (iconImage.isValid());
    EXPECT_EQ (iconImage.getWidth(), 1024) << "alerts show the icon large";
    EXPECT_EQ (iconImage.getHeight(), 1024);

    const void* db = getEmbeddedResource ("ApplicationData_bin", length);
    ASSERT_NE (db, nullptr);
    // The text has 15 characters; the sixteenth byte compared is the terminating zero, which is
    // part of the SQLite file header.
    EXPECT_EQ (std::memcmp (db, "SQLite format 3", 16), 0);

    // "icon_poH" has the hash of "icon_png": the name must match too.
    ASSERT_EQ (hashEmbeddedResourceName ("icon_poH"), hashEmbeddedResourceName ("icon_png"));
    for (const char* name : { "icon_poH", "", "nothing", "icon.png" })
    {
        // A failed lookup sets length to 0, unlike loadResourceEntryBytes, which leaves it alone.
        // The 7 makes that visible.
        length = 7;
        EXPECT_EQ (getEmbeddedResource (name, length), nullptr) << name;
        EXPECT_EQ (length, 0) << name;
    }
    length = 7;
    EXPECT_EQ (getEmbeddedResource (nullptr, length), nullptr);
    EXPECT_EQ (length, 0);
}

TEST (BundleResources, PackBesideTheExecutableIsFound)
{
    // A prefix of this process only, so parallel test processes never see it.
    struct Host : GenericAppComponent
    {
        // This host supplies only a prefix and no stream, so the pack has to come from the file
        // written below.
        juce::String getResourcePrefix() const override { return "TestPack_" + juce::String ((int) ::getpid()); }
    } host;
    const auto pack = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (host.getResourcePrefix() + ".bin");
    std::vector<SxResourcePackGroup> groups (1);
    groups[0].name = "Scratches";
    groups[0].entries = { { "s1.png", juce::MemoryBlock ("abc", 3) } };
    ASSERT_TRUE (writeResourcePack (pack, 1, groups));
    // Drops whatever an earlier test left loaded, so that the next call has to look for the new
    // file.
    resetResourcePackDirectory();
    EXPECT_EQ (sx::BundleResources::find (pack.getFileName()), pack);
    EXPECT_EQ (getResourceGroupCount ("Scratches"), 1);
    juce::MemoryBlock data;
    EXPECT_TRUE (loadResourceData ("Scratches", "s1", data));
    EXPECT_EQ (data, juce::MemoryBlock ("abc", 3));
    pack.deleteFile();
    // Deleting the file does not unload its directory, so it is dropped here as well, or later
    // tests in this process could still see the Scratches group.
    resetResourcePackDirectory();
}

TEST (BundleResources, OnlyPlainNames)
{
    // A default juce::File means that nothing was found. Empty names, dot names and names with a
    // slash all get this answer.
    for (const char* name : { "", ".", "..", "../x.bin", "a/b.bin" })
        EXPECT_EQ (sx::BundleResources::find (name), juce::File()) << name;
}
