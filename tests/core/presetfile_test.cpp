// Preset and project files: the VER3 layout with its embedded preview, the
// older forms, and damaged, foreign or hostile input that must change nothing.
#include <gtest/gtest.h>

#include "core/PresetFile.h"
#include "core/ProjectFile.h"
#include "core/SxZlib.h"
#include "panels/presets/ColorHistoryAddon.h"
#include "core/SxResample.h"
#include "tests/core/KernelFixtures.h"
#include "tests/support/TestHome.h"

#include <juce_graphics/juce_graphics.h>

namespace
{
// The five pairs are chosen to strain the formats: numbers stored as text, a value that is itself
// XML with quotes and angle brackets, a key with spaces, and a non-ASCII value whose UTF-8 form
// has more bytes than characters.
SxPropertySet sampleLook()
{
    SxPropertySet set;
    set.setValue ("LayerCount", 2);
    set.setValue ("SelectedLayer", 1);
    set.setValue ("ClassName1", "GrainEffect");
    set.setValue ("Parameters1", "<?xml version=\"1.0\"?><plist amount=\"0.5\"/>");
    set.setValue ("name with spaces", juce::String::fromUTF8 ("gr\xc3\xbcn"));
    return set;
}

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

// Reads a little-endian 32-bit word without checking the block's size, so the caller must make
// sure that four bytes exist from that offset on. In a VER3 file the word at 4 is the preview's
// offset and the word at 8 is its length.
juce::int32 intAt (const juce::MemoryBlock& b, size_t at)
{
    return (juce::int32) juce::ByteOrder::littleEndianInt (static_cast<const char*> (b.getData()) + at);
}

// Gives the set's bytes as its own uncompressed writer makes them. Comparing a file with these
// bytes checks where the set is placed, while the encoding itself is pinned by hand-written bytes
// in the property set tests.
juce::MemoryBlock plainStream (const SxPropertySet& set)
{
    juce::MemoryOutputStream out;
    set.writeUncompressedStream (out);
    return out.getMemoryBlock();
}

juce::File fileWith (const juce::String& name, const void* data, size_t size)
{
    auto f = sx::test::freshFolder ("files").getChildFile (name);
    f.replaceWithData (data, size);
    return f;
}

/** Pixels of a 400 x 400 preview read back from the JPEG at its stored place. */
juce::Image previewOf (const juce::MemoryBlock& file)
{
    // The offset and length are used as they stand in the header, so this helper suits files that
    // a successful write has just produced, not damaged ones.
    const auto offset = (size_t) intAt (file, 4), length = (size_t) intAt (file, 8);
    return juce::ImageFileFormat::loadFrom (static_cast<const char*> (file.getData()) + offset, length);
}
} // namespace

TEST (PresetFile, WritesTagThenTheSetThenAJpegPreviewThatEndsTheFile)
{
    auto look = sampleLook();
    // The picture is twice as wide as it is high, so a square preview can only come from cropping
    // or distorting it. The expected 400 by 400 size therefore doesn't follow from the input's own
    // shape.
    auto picture = sx::test::randomImage (600, 300, 7);
    const auto file = sx::test::freshFolder ("write").getChildFile ("Look.pre");
    ASSERT_TRUE (PresetFile::write (file, look, picture.get()));

    const auto bytes = bytesOf (file);
    // The header alone takes 12 bytes. This stops the test before the reads at offsets 4 and 8
    // could run past a short or missing file.
    ASSERT_GT (bytes.getSize(), 16u);
    EXPECT_EQ (0, std::memcmp (bytes.getData(), "VER3", 4));
    const auto set = plainStream (look);
    const auto offset = (size_t) intAt (bytes, 4), length = (size_t) intAt (bytes, 8);
    // The tag, the offset and the length take 4 bytes each, so the set begins at 12 and the
    // preview directly after it. The next check adds the length and must land on the file's size,
    // which rules out trailing bytes.
    EXPECT_EQ (offset, 12 + set.getSize());
    EXPECT_EQ (offset + length, bytes.getSize());
    EXPECT_EQ (0, std::memcmp (static_cast<const char*> (bytes.getData()) + 12, set.getData(), set.getSize()));
    // A JPEG stream starts with the marker FF D8 and ends with FF D9. Finding both at the stored
    // bounds shows that offset and length enclose the whole picture, neither cutting it nor
    // including a neighbour's bytes.
    const auto* jpeg = static_cast<const uint8_t*> (bytes.getData()) + offset;
    EXPECT_TRUE (jpeg[0] == 0xFF && jpeg[1] == 0xD8 && jpeg[length - 2] == 0xFF && jpeg[length - 1] == 0xD9);
    const auto preview = previewOf (bytes);
    EXPECT_EQ (preview.getWidth(), 400);
    EXPECT_EQ (preview.getHeight(), 400);

    SxPropertySet read;
    ASSERT_TRUE (PresetFile::read (file, read));
    // Comparing two JUCE pair arrays ignores the order of the keys, so this proves equal content
    // but not equal order.
    EXPECT_EQ (read.getAllProperties(), look.getAllProperties());

    // The compressed form reads the same.
    ASSERT_TRUE (PresetFile::write (file, look, picture.get(), true));
    // The compressed set starts with its own tag at offset 12, where the plain form has its pair
    // count. The reader can tell the two forms apart by these four bytes, so the VER3 header needs
    // no flag for it.
    EXPECT_EQ (0, std::memcmp (static_cast<const char*> (bytesOf (file).getData()) + 12, "CPRP", 4));
    SxPropertySet again;
    ASSERT_TRUE (PresetFile::read (file, again));
    EXPECT_EQ (again.getAllProperties(), look.getAllProperties());
}

TEST (PresetFile, PreviewCoversTheSquareCentredAndShowsGreyThroughTransparency)
{
    // 800 x 400 keeps its scale and is drawn from x = -200: its middle half shows.
    auto wide = sx::test::randomImage (800, 400, 3);
    // Sets the first byte of each four-byte pixel, its alpha, to 255. With random alpha the grey
    // behind the picture would blend in and the exact comparison below would fail.
    for (size_t i = 0; i < wide->getByteCount(); i += 4)
        wide->getPixels()[i] = 255;
    // The preview comes back as an owned reference, and adopt takes it over without adding
    // another. Wrapping it this way releases the image when the test ends, even after a failed
    // assertion.
    SxRef<SxImageRgbaBytes> preview = SxRef<SxImageRgbaBytes>::adopt (PresetFile::makePreview (wide.get()));
    ASSERT_EQ (preview->getWidth(), 400);
    ASSERT_EQ (preview->getHeight(), 400);
    // Stepping by 7 samples 58 rows and still includes the first and the last, since 57 * 7 = 399.
    // Across a row, preview column 0 must match source column 200 and column 399 must match 599.
    for (int y = 0; y < 400; y += 7)
        for (int x = 0; x < 400; ++x)
            ASSERT_EQ (preview->getPixel (x, y), wide->getPixel (x + 200, y)) << x << ", " << y;

    // A tall picture is cut at the top and bottom alike.
    auto tall = sx::test::randomImage (100, 400, 5);
    for (size_t i = 0; i < tall->getByteCount(); i += 4)
        tall->getPixels()[i] = 255;
    SxRef<SxImageRgbaBytes> upright = SxRef<SxImageRgbaBytes>::adopt (PresetFile::makePreview (tall.get()));
    SxRef<SxImageRgbaBytes> expected = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (400, 400));
    // To fill the width, 100 x 400 is enlarged four times to 400 x 1600. Centring gives a top of
    // (400 - 1600) / 2 = -600, and the rectangle's edges are inclusive, so the bottom is -600 +
    // 1600 - 1 = 999.
    drawRgbaImageScaled (*expected, *tall, SxKernelRect::ofSize (100, 400), { 0, -600, 399, 999 }, 3);
    EXPECT_EQ (0, std::memcmp (upright->getPixels(), expected->getPixels(), expected->getByteCount()));

    // Transparent parts show the translucent grey; missing pictures are all grey.
    auto clear = sx::test::filledImage (10, 10, 0);
    SxRef<SxImageRgbaBytes> grey = SxRef<SxImageRgbaBytes>::adopt (PresetFile::makePreview (clear.get()));
    // A null picture is accepted and still gives a full-size preview. It differs from a
    // transparent one: the loop expects opaque black here, but the half-covering grey for the
    // clear picture.
    SxRef<SxImageRgbaBytes> none = SxRef<SxImageRgbaBytes>::adopt (PresetFile::makePreview (nullptr));
    // A step of 397 against a width of 400 moves the sample three columns to the left on each
    // following row, for example (397, 0) and then (394, 1), so the checks spread over the whole
    // area instead of following one column.
    for (int i = 0; i < 400 * 400; i += 397)
    {
        EXPECT_EQ (grey->getPixel (i % 400, i / 400), sx::makePixelWord (127, 127, 127, 127));
        // Opaque black over the grey.
        EXPECT_EQ (none->getPixel (i % 400, i / 400), sx::makePixelWord (255, 0, 0, 0));
    }
}

TEST (PresetFile, Ver2AndXmlPresetsLoadLikeVer3)
{
    auto look = sampleLook();
    juce::MemoryOutputStream ver2;
    // A VER2 file is the tag followed directly by the set. It has no offset or length words and no
    // preview, so the reader must start the set at byte 4 here and not at 12.
    ver2.writeInt (PresetFile::ver2Tag);
    look.writeUncompressedStream (ver2);
    const auto xml = look.createXml()->toString();

    // Both byte counts leave out any terminating zero, so the XML reader must accept text that
    // simply stops at the end of the file.
    for (const auto& f : { fileWith ("old.pre", ver2.getData(), ver2.getDataSize()),
                           fileWith ("older.pre", xml.toRawUTF8(), xml.getNumBytesAsUTF8()) })
    {
        SCOPED_TRACE (f.getFileName().toStdString());
        SxPropertySet read;
        ASSERT_TRUE (PresetFile::read (f, read));
        EXPECT_EQ (read.getAllProperties(), look.getAllProperties());
        // The same bytes go through the memory entry point as well, so that the file and memory
        // readers can't drift apart in the forms they recognise.
        const auto bytes = bytesOf (f);
        SxPropertySet fromMemory;
        ASSERT_TRUE (PresetFile::readBytes (bytes.getData(), bytes.getSize(), fromMemory));
        EXPECT_EQ (fromMemory.getAllProperties(), look.getAllProperties());
    }
    EXPECT_EQ (PresetFile::readPropertySetFromXmlFile (fileWith ("x.pre", xml.toRawUTF8(), xml.getNumBytesAsUTF8()))
                   .getAllProperties(),
               look.getAllProperties());
}

TEST (PresetFile, TruncatedCorruptOrForeignFilesChangeNothing)
{
    auto look = sampleLook();
    juce::MemoryOutputStream whole;
    ASSERT_TRUE (PresetFile::writeToStream (whole, look, nullptr));
    const auto full = whole.getMemoryBlock();
    // The preview's offset is also the end of the set, so cutting below it always takes away part
    // of the header or the set. Cuts inside the preview are not covered by this test.
    const auto setEnd = (size_t) intAt (full, 4);

    SxPropertySet before;
    before.setValue ("kept", "yes");
    // Every cut inside the header and the set: nothing or the whole look.
    for (size_t cut = 0; cut < setEnd; ++cut)
    {
        // A successful read merges into the set it is given, so each cut needs its own copy of the
        // starting state.
        SxPropertySet set (before);
        const bool ok = PresetFile::readBytes (full.getData(), cut, set);
        // Two outcomes pass. One pair means that nothing was added, whether the read failed or
        // succeeded on a set too short to hold a count. Otherwise the read must succeed with all
        // five sample pairs plus "kept", which makes six. Sizes from two to five would mean that a
        // partial set leaked out.
        const auto expectedSize = ok && set.getAllProperties().size() > 1 ? look.getAllProperties().size() + 1 : 1;
        ASSERT_EQ (set.getAllProperties().size(), expectedSize) << "cut " << cut;
        ASSERT_EQ (set.getValue ("kept"), "yes");
    }

    juce::Image png (juce::Image::ARGB, 4, 4, true);
    juce::MemoryOutputStream pngBytes;
    juce::PNGImageFormat().writeImageToStream (png, pngBytes);
    juce::MemoryBlock flipped (full);
    // Offset 14 is the third byte of the little-endian pair count at 12, so the count goes from 5
    // to 5 + 0x550000 = 5570565. The reader runs out of input long before that and must drop the
    // pairs it has already parsed.
    static_cast<char*> (flipped.getData())[14] ^= 0x55; // the first key's length word
    const juce::String broken ("<?xml version=\"1.0\"?><plist><key>");
    const std::vector<juce::MemoryBlock> foreign = {
        {}, { "VER", 3 }, pngBytes.getMemoryBlock(), flipped, { broken.toRawUTF8(), broken.getNumBytesAsUTF8() }
    };
    // These inputs fail at different stages: no bytes, fewer bytes than a tag, the signature of
    // another format, a valid tag with a wrong count, and XML that is never closed. The index in
    // the trace tells which one broke.
    for (size_t i = 0; i < foreign.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto f = fileWith ("foreign" + juce::String ((int) i) + ".pre", foreign[i].getData(), foreign[i].getSize());
        SxPropertySet set (before);
        EXPECT_FALSE (PresetFile::read (f, set));
        EXPECT_EQ (set.getAllProperties(), before.getAllProperties());
    }
    SxPropertySet set (before);
    EXPECT_FALSE (PresetFile::read (sx::test::home().getChildFile ("absent.pre"), set));
    EXPECT_EQ (set.getAllProperties(), before.getAllProperties());
}

// Typed text must name a direct child of the folder or give an empty File. Separators are refused
// because JUCE resolves "../x" upwards and takes "/abs" as an absolute path, so both would leave
// the folder. Callers must test for the empty File before using the result.
TEST (PresetFile, TypedNamesBecomeFilesOnlyInsideTheFolder)
{
    const auto folder = sx::test::freshFolder ("names");
    for (const char* bad : { "", ".", "..", "a/b", "../x", "a\\b", "tab\there", "what?", "/abs" })
    {
        EXPECT_EQ (PresetFile::fileForName (folder, bad, ".pre"), juce::File()) << bad;
    }
    EXPECT_EQ (PresetFile::fileForName (folder, "My Look-2_b", ".pre"), folder.getChildFile ("My Look-2_b.pre"));
    // Leading dots are allowed as long as the name is more than "." or "..", since "..hidden" is
    // an ordinary file name. The extension is appended exactly as given.
    EXPECT_EQ (PresetFile::fileForName (folder, "..hidden", ".prel"), folder.getChildFile ("..hidden.prel"));
}

//==============================================================================
namespace
{
SxPropertySet sampleDocument()
{
    auto set = sampleLook();
    ColorHistoryAddon colours;
    // Both records have different values in all four channels, so a swapped channel shows up.
    // Alpha comes first and red second, as the colour history test at the end confirms.
    colours.setColorHistory ({ { 255, 1, 2, 3 }, { 128, 200, 100, 50 } });
    colours.writeToPropertySet (set);
    return set;
}

void expectSamePixels (const SxImageRgbaBytes* a, const SxImageRgbaBytes* b)
{
    // A failed ASSERT leaves only this helper, and the calling test carries on. Callers must
    // therefore not rely on the image being present after this call.
    ASSERT_TRUE (a != nullptr && b != nullptr);
    ASSERT_EQ (a->getWidth(), b->getWidth());
    ASSERT_EQ (a->getHeight(), b->getHeight());
    EXPECT_EQ (0, std::memcmp (a->getPixels(), b->getPixels(), a->getByteCount()));
}

/** "IMAG", the byte count, and the zlib stream of the image record. */
juce::MemoryBlock imagStream (const SxImageRgbaBytes& image)
{
    // The record is one zero byte, the width and height as 16-bit words, then the pixels. A 9 x 5
    // image gives 1 + 2 + 2 + 180 = 185 bytes before compression.
    juce::MemoryOutputStream raw;
    raw.writeByte (0);
    raw.writeShort ((short) image.getWidth());
    raw.writeShort ((short) image.getHeight());
    raw.write (image.getPixels(), image.getByteCount());
    juce::MemoryBlock z;
    sx::zlibCompress (raw.getData(), raw.getDataSize(), 9, z);
    juce::MemoryOutputStream out;
    out.write ("IMAG", 4);
    // The count is the size of the compressed data, not of the record, so a reader knows how much
    // to take from the stream before inflating.
    out.writeInt ((int) z.getSize());
    out << z;
    return out.getMemoryBlock();
}
} // namespace

TEST (ProjectFile, RoundTripKeepsStackColoursResolutionAndTheExactOriginal)
{
    auto document = sampleDocument();
    auto original = sx::test::randomImage (37, 23, 11);
    auto picture = sx::test::randomImage (50, 40, 12);
    const auto file = sx::test::freshFolder ("project").getChildFile ("Project.khp");
    // The two resolutions differ, and one has a fraction, so swapped axes or rounding to whole
    // numbers would be noticed.
    ASSERT_TRUE (ProjectFile::write (file, document, *original, 300.0, 150.5, picture.get()));

    ProjectFile::Contents read;
    ASSERT_TRUE (ProjectFile::read (file, read));
    expectSamePixels (read.original.get(), original.get());
    EXPECT_EQ (read.dpiX, 300.0);
    EXPECT_EQ (read.dpiY, 150.5);
    // This is a copy, so removing the two resolution keys leaves the contents alone. No photo key
    // is removed here, which means that read must already have taken the photo out of the
    // document, and that write left the caller's document without additions.
    auto pairs = read.document.getAllProperties();
    pairs.remove ("doc_WidthDPI");
    pairs.remove ("doc_HeightDPI");
    EXPECT_EQ (pairs, document.getAllProperties());

    ColorHistoryAddon colours;
    colours.readFromPropertySet (read.document);
    const std::vector<ColorHistoryAddon::ColorRecord> expected { { 255, 1, 2, 3 }, { 128, 200, 100, 50 } };
    EXPECT_EQ (colours.getColorHistory(), expected);

    const auto bytes = bytesOf (file);
    EXPECT_EQ (0, std::memcmp (bytes.getData(), "VER3", 4));
    EXPECT_EQ ((size_t) intAt (bytes, 4) + (size_t) intAt (bytes, 8), bytes.getSize());
    EXPECT_EQ (previewOf (bytes).getWidth(), 400);

    // Sides the record's 16-bit sizes cannot hold are refused, as everywhere.
    SxImageRgbaBytes wide (32768, 1);
    SxPropertySet refused;
    // The largest signed 16-bit value is 32767, so a width of 32768 is one too many. The refusal
    // must come before anything is stored, or the set would be left with a photo that can't be
    // read back.
    EXPECT_FALSE (ProjectFile::writeDocumentProperties (refused, wide, 72.0, 72.0));
    EXPECT_FALSE (refused.containsKey ("ORIG_IMAGE_data"));
}

TEST (ProjectFile, Ver2AndLegacyProjectsOpenLikeVer3)
{
    auto document = sampleDocument();
    auto original = sx::test::randomImage (9, 5, 21);

    SxPropertySet withPhoto (document);
    ASSERT_TRUE (ProjectFile::writeDocumentProperties (withPhoto, *original, 240.0, 96.0));
    juce::MemoryOutputStream ver2;
    ver2.writeInt (PresetFile::ver2Tag);
    withPhoto.writeUncompressedStream (ver2);

    // Legacy: an ignored word, the XML document with its zero byte, then "IMAG".
    SxPropertySet legacyDoc (document);
    // The legacy form keeps the resolution in the XML document and the photo outside it, in the
    // block after the zero byte. In the VER2 stream above, all of it lies in one set.
    legacyDoc.setValue ("doc_WidthDPI", 240.0);
    legacyDoc.setValue ("doc_HeightDPI", 96.0);
    juce::MemoryOutputStream legacy;
    legacy.writeInt (7);
    const auto xml = legacyDoc.createXml()->toString();
    legacy.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    // The zero byte marks where the XML text stops. Without it the reader couldn't tell the
    // document from the binary image block behind it.
    legacy.writeByte (0);
    legacy << imagStream (*original);

    for (auto* stream : { &ver2, &legacy })
    {
        const auto f = fileWith ("old.krp", stream->getData(), stream->getDataSize());
        ProjectFile::Contents read;
        ASSERT_TRUE (ProjectFile::read (f, read));
        expectSamePixels (read.original.get(), original.get());
        EXPECT_EQ (read.dpiX, 240.0);
        EXPECT_EQ (read.dpiY, 96.0);
        EXPECT_EQ (read.document.getValue ("ClassName1"), "GrainEffect");
        EXPECT_EQ (read.document.getIntValue ("totalColors"), 2);
    }
}

TEST (ProjectFile, TruncatedCorruptOrForeignProjectsChangeNothing)
{
    auto original = sx::test::randomImage (16, 16, 31);
    juce::MemoryOutputStream ver3;
    SxPropertySet set (sampleDocument());
    ASSERT_TRUE (ProjectFile::writeDocumentProperties (set, *original, 72.0, 72.0));
    ASSERT_TRUE (PresetFile::writeToStream (ver3, set, nullptr));
    const auto full = ver3.getMemoryBlock();
    const auto setEnd = (size_t) intAt (full, 4);

    // The marker values 5.0 and "kept" differ from anything in the files, so a field that was
    // written before the failure was noticed would stand out.
    ProjectFile::Contents kept;
    kept.dpiX = 5.0;
    kept.document.setValue ("kept", "yes");
    auto check = [&kept] (const void* data, size_t size) {
        // The stream borrows the bytes without copying them, so the data passed in must stay alive
        // during the call. The copy of kept gives each input the same starting state.
        juce::MemoryInputStream in (data, size, false);
        ProjectFile::Contents c (kept);
        EXPECT_FALSE (ProjectFile::read (in, c));
        EXPECT_EQ (c.dpiX, 5.0);
        EXPECT_EQ (c.document.getAllProperties(), kept.document.getAllProperties());
        EXPECT_FALSE (c.original);
    };
    // The step grows with the position: cuts 0 to 16 are all tried, then 18, 20 and so on, with
    // wider gaps further in. This is dense over the header and affordable over the long photo
    // text. Unlike a preset, no cut may succeed, since a project needs its photo.
    for (size_t cut = 0; cut < setEnd; cut += 1 + cut / 16)
        check (full.getData(), cut);

    // A set without a photo, a photo that does not decode, and other files.
    juce::MemoryOutputStream noPhoto;
    noPhoto.writeInt (PresetFile::ver2Tag);
    sampleDocument().writeUncompressedStream (noPhoto);
    check (noPhoto.getData(), noPhoto.getDataSize());
    SxPropertySet badPhoto (set);
    // Replacing the first four characters keeps the value's length and leaves the set itself
    // readable. The failure then has to come from decoding the photo, after the pairs have already
    // been parsed.
    badPhoto.setValue ("ORIG_IMAGE_data", "AAAA" + badPhoto.getValue ("ORIG_IMAGE_data").substring (4));
    juce::MemoryOutputStream bad;
    bad.writeInt (PresetFile::ver2Tag);
    badPhoto.writeUncompressedStream (bad);
    check (bad.getData(), bad.getDataSize());
    const char legacyWithoutEnd[] = "\0\0\0\0<?xml version=\"1.0\"?><plist/>";
    // Subtracting one leaves out the literal's own terminating zero. With it the data would
    // contain the end mark that this case is meant to lack.
    check (legacyWithoutEnd, sizeof (legacyWithoutEnd) - 1);
    const char text[] = "just some text file\n";
    check (text, sizeof (text) - 1);

    ProjectFile::Contents c (kept);
    EXPECT_FALSE (ProjectFile::read (sx::test::home().getChildFile ("absent.khp"), c));
    EXPECT_EQ (c.dpiX, 5.0);
}

TEST (ColorHistory, ProjectCountsAreBoundedAndValuesKeepTheirLowBits)
{
    SxPropertySet project;
    ColorHistoryAddon colours;
    colours.readFromPropertySet (project);
    EXPECT_EQ (colours.getColorHistory().size(), 27u); // no count: the capacity
    // A count from a file is limited to maxStoredColors before the list is built, so a billion
    // costs no more memory than the limit.
    project.setValue ("totalColors", 1000000000);
    // Channels keep their low eight bits instead of being clamped: 257 is 0x101 and becomes 1, and
    // -1 becomes 255. Channels without a key read as 0, which gives the { 255, 1, 0, 0 } expected
    // below.
    project.setValue ("ColorRed0", 257);
    project.setValue ("ColorAlpha0", -1);
    colours.readFromPropertySet (project);
    ASSERT_EQ ((int) colours.getColorHistory().size(), ColorHistoryAddon::maxStoredColors);
    EXPECT_EQ (colours.getColorHistory()[0], (ColorHistoryAddon::ColorRecord { 255, 1, 0, 0 }));
    // A negative count means an empty list, unlike a missing count, which gives the 27 entries
    // seen above. The list from the previous read must also be gone.
    project.setValue ("totalColors", -3);
    colours.readFromPropertySet (project);
    EXPECT_TRUE (colours.getColorHistory().empty());
}
