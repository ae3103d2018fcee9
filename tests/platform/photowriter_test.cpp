// Saved photos in the four formats read back by their libraries and exiv2:
// pixels, resolution, EXIF tags without the old thumbnail, and a failed
// write that leaves the old file alone. The framework images' JPEG density
// and PNG pHYs.
#include "platform/AtomicFile.h"
#include "platform/ImmediateExit.h"
#include "platform/PhotoReader.h"
#include "platform/PhotoWriter.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <exiv2/exiv2.hpp>
#include <jpeglib.h>
#include <png.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

namespace
{
// What libjpeg reports of an encoded picture's density and size. The -1 defaults match no density
// a test expects, so a header that was not read cannot pass for a right one.
struct JpegHeader
{
    int unit = -1, x = -1, y = -1, width = 0, height = 0;
};

// Stops after the header: decompression is never started, so only the density and the size are
// checked here, not the pixels.
JpegHeader readJpegHeader (const juce::MemoryBlock& bytes)
{
    JpegHeader h;
    jpeg_decompress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error (&errors);
    jpeg_create_decompress (&info);
    // libjpeg reads straight from the caller's block without copying it, so the block has to
    // outlive info.
    jpeg_mem_src (&info, static_cast<const unsigned char*> (bytes.getData()), (unsigned long) bytes.getSize());
    if (jpeg_read_header (&info, TRUE) == JPEG_HEADER_OK)
        h = { info.density_unit, info.X_density, info.Y_density, (int) info.image_width, (int) info.image_height };
    jpeg_destroy_decompress (&info);
    return h;
}

// The unit stays -1 when the file has no pHYs chunk, which keeps "no resolution" apart from a
// chunk whose unit is unknown (0).
struct PngHeader
{
    int unit = -1;
    png_uint_32 x = 0, y = 0;
    int width = 0, height = 0, colourType = -1;
};

// Reads the chunks ahead of the pixel data, which is where pHYs has to stand, and leaves the
// pixels undecoded.
PngHeader readPngHeader (const juce::MemoryBlock& bytes)
{
    PngHeader h;
    // libpng's standard input wants a FILE, so the block is opened as one. The cast only satisfies
    // the signature: the stream is opened for reading.
    auto* file = fmemopen (const_cast<void*> (bytes.getData()), bytes.getSize(), "rb");
    png_structp png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct (png);
    // No error handlers were given, so libpng reports a failure by jumping back here with a
    // nonzero value. The block is then skipped and the clean-up below still runs.
    if (setjmp (png_jmpbuf (png)) == 0)
    {
        png_init_io (png, file);
        png_read_info (png, info);
        int unit = 0;
        // The call returns 0 when the chunk is absent. Going through a local keeps h.unit at -1 in
        // that case.
        if (png_get_pHYs (png, info, &h.x, &h.y, &unit) != 0)
            h.unit = unit;
        h.width = (int) png_get_image_width (png, info);
        h.height = (int) png_get_image_height (png, info);
        h.colourType = png_get_color_type (png, info);
    }
    png_destroy_read_struct (&png, &info, nullptr);
    std::fclose (file);
    return h;
}

// A void value leaves the property unset, which is a different case from setting it to 0. The
// table in the first test needs both.
juce::Image pictureWith (const juce::var& resX, const juce::var& resY,
                         juce::Image::PixelFormat format = juce::Image::ARGB)
{
    juce::Image image (format, 7, 5, true);
    juce::Graphics (image).fillAll (juce::Colours::teal);
    if (! resX.isVoid())
        image.getProperties()->set ("resX", resX);
    if (! resY.isVoid())
        image.getProperties()->set ("resY", resY);
    return image;
}
} // namespace

// Each row goes through both encoders, because their ranges differ. JPEG holds whole dots per inch
// in 16 bits and PNG holds pixels per metre in 32, so one resolution can be kept by PNG and
// replaced by the default in JPEG.
TEST (PhotoWriter, DensitiesFollowTheResolutionPropertiesWithTheirDefaults)
{
    struct Case
    {
        juce::var resX, resY;
        int jpegX, jpegY;
        unsigned pngX, pngY;
    };
    // For PNG, 300 dpi gives floor (300 * 39.3701 + 0.5) = floor (11811.53) = 11811, and the
    // default of 72 gives 2835. The axes stand or fall together: 600 with -5 becomes 72 x 72, not
    // 600 x 72.
    const Case cases[] = {
        { 300, 300, 300, 300, 11811, 11811 },   { 0, 0, 72, 72, 2835, 2835 },
        { {}, {}, 72, 72, 2835, 2835 },         // no properties
        { 72.4, 150.6, 72, 151, 2850, 5929 },   // rounded; floor (r * 39.3701 + 0.5)
        { 600, -5, 72, 72, 2835, 2835 },        // either out of range: both defaults
        { 70000, 300, 72, 72, 2755907, 11811 }, // beyond JFIF's 16 bits: JPEG defaults only
        { 0.4, 300, 72, 72, 16, 11811 },        // rounds to 0 for JPEG
        { "240", "240", 240, 240, 9449, 9449 }, // numbers as text
        { "abc", 300, 72, 72, 2835, 2835 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.resX.toString() + " x " + c.resY.toString());
        const auto image = pictureWith (c.resX, c.resY);

        juce::MemoryOutputStream jpeg;
        ASSERT_TRUE (sx::PhotoWriter::writeJpeg (image, jpeg));
        const auto j = readJpegHeader (jpeg.getMemoryBlock());
        // Unit 1 is dots per inch in JFIF. With 0 the two densities would only be an aspect ratio.
        EXPECT_EQ (j.unit, 1);
        EXPECT_EQ (j.x, c.jpegX);
        EXPECT_EQ (j.y, c.jpegY);
        EXPECT_EQ (j.width, 7);
        EXPECT_EQ (j.height, 5);

        juce::MemoryOutputStream png;
        ASSERT_TRUE (sx::PhotoWriter::writePng (image, png));
        const auto p = readPngHeader (png.getMemoryBlock());
        EXPECT_EQ (p.unit, PNG_RESOLUTION_METER);
        EXPECT_EQ (p.x, c.pngX);
        EXPECT_EQ (p.y, c.pngY);
        EXPECT_EQ (p.width, 7);
    }
}

TEST (PhotoWriter, PixelsSurviveAndOpaquePicturesHaveNoAlphaChannel)
{
    juce::Image argb (juce::Image::ARGB, 4, 3, true);
    // An ARGB image stores colour multiplied by alpha: red 200 at alpha 128 is kept as about 100,
    // and dividing it back can miss by a unit or two. Hence the margin of 4 for the colours below,
    // while alpha has to be exact.
    argb.setPixelAt (1, 1, juce::Colour::fromRGBA (200, 100, 50, 128));
    juce::MemoryOutputStream png;
    ASSERT_TRUE (sx::PhotoWriter::writePng (argb, png));
    EXPECT_EQ (readPngHeader (png.getMemoryBlock()).colourType, PNG_COLOR_TYPE_RGB_ALPHA);
    const auto block = png.getMemoryBlock();
    // The false makes the stream refer to the block instead of copying it, so the block needs a
    // name and has to live until decoding is done.
    juce::MemoryInputStream in (block, false);
    const auto back = juce::PNGImageFormat().decodeImage (in);
    ASSERT_TRUE (back.isValid());
    const auto c = back.getPixelAt (1, 1);
    EXPECT_EQ (c.getAlpha(), 128);
    EXPECT_NEAR (c.getRed(), 200, 4); // premultiplied on both sides
    EXPECT_NEAR (c.getGreen(), 100, 4);
    // The image was created cleared and only one pixel was set, so every other pixel has to come
    // back fully transparent.
    EXPECT_EQ (back.getPixelAt (0, 0).getAlpha(), 0);

    juce::MemoryOutputStream opaque;
    ASSERT_TRUE (sx::PhotoWriter::writePng (pictureWith ({}, {}, juce::Image::RGB), opaque));
    EXPECT_EQ (readPngHeader (opaque.getMemoryBlock()).colourType, PNG_COLOR_TYPE_RGB);

    // A null image has nothing to encode, and both writers have to say so by returning false.
    juce::MemoryOutputStream none;
    EXPECT_FALSE (sx::PhotoWriter::writeJpeg (juce::Image(), none));
    EXPECT_FALSE (sx::PhotoWriter::writePng (juce::Image(), none));
}

namespace
{
/** A 13 x 9 picture (A, R, G, B) with every channel varying and a few
    translucent pixels, one of them fully transparent. */
std::vector<uint8_t> fixturePixels (bool translucent)
{
    const int w = 13, h = 9;
    std::vector<uint8_t> px ((size_t) w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Rows are packed without padding, four bytes to a pixel. Pixel (3, 2) starts at (2 *
            // 13 + 3) * 4 = 116.
            auto* p = px.data() + ((size_t) y * w + (size_t) x) * 4;
            p[0] = 255;
            // The factors keep the channels from wrapping: at most 12 * 19 = 228 for red, 8 * 28 =
            // 224 for green and 84 + 88 = 172 for blue. The picture stays a smooth gradient, which
            // the lossy formats need to keep within their tolerances.
            p[1] = (uint8_t) (x * 19);
            p[2] = (uint8_t) (y * 28);
            p[3] = (uint8_t) ((x * 7 + y * 11) & 255);
        }
    if (translucent)
    {
        // Only the alpha bytes change. Pixel (7, 5) keeps its colour of 133, 140, 104 under an
        // alpha of 0, so the exact comparison also catches a writer that drops the colour of
        // invisible pixels.
        px[(size_t) (2 * w + 3) * 4] = 128;
        px[(size_t) (5 * w + 7) * 4] = 0;
    }
    return px;
}

// A plain black picture is enough, since the tests only ask whether a thumbnail is still there
// after writing.
juce::MemoryBlock jpegThumbnail()
{
    juce::Image thumb (juce::Image::RGB, 8, 8, true);
    juce::MemoryOutputStream out;
    sx::PhotoWriter::writeJpeg (thumb, out);
    return out.getMemoryBlock();
}

/** A camera's block: a few tags, a 72 dpi resolution, the old size and a thumbnail. */
juce::MemoryBlock cameraExif()
{
    // The values fall into two groups. Make, model and date have to survive a write. Orientation
    // 6, 72 dpi, 4000 x 3000 and the thumbnail describe the old picture and differ from what the
    // tests write, so a tag copied over unchanged shows up.
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Korvolab";
    exif["Exif.Image.Model"] = "Test Camera";
    exif["Exif.Image.Orientation"] = uint16_t (6);
    exif["Exif.Image.XResolution"] = Exiv2::URational (72, 1);
    exif["Exif.Image.YResolution"] = Exiv2::URational (72, 1);
    exif["Exif.Image.ResolutionUnit"] = uint16_t (2);
    exif["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
    exif["Exif.Photo.PixelXDimension"] = uint32_t (4000);
    exif["Exif.Photo.PixelYDimension"] = uint32_t (3000);
    const auto thumb = jpegThumbnail();
    Exiv2::ExifThumb (exif).setJpegThumbnail (static_cast<const Exiv2::byte*> (thumb.getData()), (long) thumb.getSize());
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode (blob, Exiv2::littleEndian, exif);
    // The block returned takes a copy of the bytes, so it does not depend on blob, which ends
    // here.
    return { blob.data(), blob.size() };
}

struct ReadBack
{
    Exiv2::ExifData exif;
    bool hasThumbnail = false;
};

// Goes to exiv2 directly rather than through PhotoReader, so that a mistake shared by the writer
// and the reader cannot hide. exiv2 recognises the format from the bytes themselves.
ReadBack readExif (const juce::MemoryBlock& file)
{
    ReadBack r;
    auto image = Exiv2::ImageFactory::open (static_cast<const Exiv2::byte*> (file.getData()), (long) file.getSize());
    // Nothing is parsed when the image is opened. Without this call exifData() would be empty and
    // each tag would look absent.
    image->readMetadata();
    r.exif = image->exifData();
    // Without a thumbnail the copy is an empty buffer, so its size answers the question.
    r.hasThumbnail = Exiv2::ExifThumbC (r.exif).copy().size_ > 0;
    return r;
}

juce::String tag (const Exiv2::ExifData& exif, const char* key)
{
    auto it = exif.findKey (Exiv2::ExifKey (key));
    // A visible word instead of an empty string lets a failed expectation tell a missing tag from
    // an empty one.
    return it != exif.end() ? juce::String (it->toString()) : juce::String ("(absent)");
}

double exifDpi (const Exiv2::ExifData& exif, const char* key)
{
    auto it = exif.findKey (Exiv2::ExifKey (key));
    // The tag is a fraction, so 300/1 reads as 300.0. A missing tag gives -1, which no resolution
    // can equal.
    return it != exif.end() ? (double) it->toFloat() : -1.0;
}

// libtiff writes through untyped variable arguments, so these types have to match the tags: 16
// bits for the short ones, float for the resolutions. The compiler would not notice a field of
// another width.
struct TiffTags
{
    uint16_t compression = 0, unit = 0, extraCount = 0, extra = 0, samples = 0;
    float resX = 0, resY = 0;
};

TiffTags readTiffTags (const juce::File& file)
{
    TiffTags t;
    // If the file cannot be opened the fields stay 0, and the expectations on compression, unit
    // and samples fail.
    if (auto* tif = TIFFOpen (file.getFullPathName().toRawUTF8(), "r"))
    {
        uint16_t* extra = nullptr;
        TIFFGetField (tif, TIFFTAG_COMPRESSION, &t.compression);
        TIFFGetField (tif, TIFFTAG_RESOLUTIONUNIT, &t.unit);
        TIFFGetField (tif, TIFFTAG_XRESOLUTION, &t.resX);
        TIFFGetField (tif, TIFFTAG_YRESOLUTION, &t.resY);
        TIFFGetField (tif, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
        // libtiff hands out a pointer to its own array here, valid only while the file is open.
        // The first entry is therefore copied before TIFFClose.
        if (TIFFGetField (tif, TIFFTAG_EXTRASAMPLES, &t.extraCount, &extra) && t.extraCount > 0)
            t.extra = extra[0];
        TIFFClose (tif);
    }
    return t;
}

// Inside the test's own home, which goes with the process.
juce::File freshFolder (const juce::String& name)
{
    return sx::test::freshFolder (name);
}

// Alpha is the first byte of each pixel, so skipAlpha passes over the indices divisible by 4. The
// result is the largest single difference, not an average: one bad pixel is enough to break a
// tolerance.
int maxDifference (const uint8_t* a, const uint8_t* b, size_t n, bool skipAlpha)
{
    int worst = 0;
    for (size_t i = 0; i < n; ++i)
        if (! (skipAlpha && i % 4 == 0))
            worst = std::max (worst, std::abs ((int) a[i] - (int) b[i]));
    return worst;
}
} // namespace

TEST (PhotoWriter, EachFormatKeepsPixelsResolutionAndTagsWithoutTheOldThumbnail)
{
    struct Case
    {
        const char* name;
        sx::PhotoFileType type;
        float quality;
        int tolerance; // largest channel difference read back
    };
    // A tolerance of 0 does more than tighten the comparison: it also selects the translucent
    // fixture and the byte-for-byte check. PNG and TIFF have to stay exact although their quality
    // is set to 0.8.
    const Case cases[] = {
        { "photo.jpg", sx::PhotoFileType::jpeg, 0.95f, 24 },
        { "photo.jp2", sx::PhotoFileType::jpeg2000, 1.0f, 0 },
        { "lossy.jp2", sx::PhotoFileType::jpeg2000, 0.5f, 80 },
        { "photo.png", sx::PhotoFileType::png, 0.8f, 0 },
        { "photo.tiff", sx::PhotoFileType::tiff, 0.8f, 0 },
    };
    const int w = 13, h = 9;
    const auto folder = freshFolder ("formats");
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Translucent pixels where the format is exact; lossy forms are
        // compared on opaque colours only.
        const bool exact = c.tolerance == 0;
        const auto pixels = fixturePixels (exact);
        sx::PhotoWriteSettings settings;
        settings.type = c.type;
        settings.quality = c.quality;
        settings.dpiX = settings.dpiY = 300.0;
        settings.exif = cameraExif();

        const auto file = folder.getChildFile (c.name);
        juce::String error;
        ASSERT_TRUE (sx::PhotoWriter::writeFile (file, pixels.data(), w, h, settings, error)) << error;

        sx::DecodedPhoto back;
        ASSERT_TRUE (sx::PhotoReader::readFile (file, back, error)) << error;
        // The size is asserted rather than expected because the comparisons below read 13 * 9 * 4
        // = 468 bytes from back.pixels, whatever its real size is.
        ASSERT_EQ (back.width, w);
        ASSERT_EQ (back.height, h);
        EXPECT_LE (maxDifference (back.pixels, pixels.data(), pixels.size(), ! exact), c.tolerance);
        if (exact)
        {
            EXPECT_EQ (0, std::memcmp (back.pixels, pixels.data(), pixels.size())); // straight alpha, byte for byte
        }
        // The margin leaves room for formats that round. PNG's 11811 pixels per metre, for
        // example, is 299.9994 dpi.
        EXPECT_NEAR (back.dpiX, 300.0, 0.01);
        EXPECT_NEAR (back.dpiY, 300.0, 0.01);
        EXPECT_EQ (back.orientation, 1);

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const auto meta = readExif (bytes);
        EXPECT_EQ (tag (meta.exif, "Exif.Image.Make"), "Korvolab");
        EXPECT_EQ (tag (meta.exif, "Exif.Image.Model"), "Test Camera");
        // The pixels written are upright: the camera's 6 would turn them again.
        EXPECT_EQ (tag (meta.exif, "Exif.Image.Orientation"), "1");
        EXPECT_EQ (tag (meta.exif, "Exif.Photo.DateTimeOriginal"), "2024:05:06 07:08:09");
        // The size tags have to follow the pixels written, not the 4000 x 3000 the camera's block
        // came with.
        EXPECT_EQ (tag (meta.exif, "Exif.Photo.PixelXDimension"), "13");
        EXPECT_EQ (tag (meta.exif, "Exif.Photo.PixelYDimension"), "9");
        EXPECT_NEAR (exifDpi (meta.exif, "Exif.Image.XResolution"), 300.0, 0.01);
        EXPECT_FALSE (meta.hasThumbnail);

        if (c.type == sx::PhotoFileType::tiff)
        {
            const auto t = readTiffTags (file);
            EXPECT_EQ (t.compression, COMPRESSION_LZW);
            EXPECT_EQ (t.unit, RESUNIT_INCH);
            EXPECT_FLOAT_EQ (t.resX, 300.0f);
            EXPECT_EQ (t.samples, 4);
            // Unassociated alpha means the colours are stored unmultiplied, as they are in the
            // caller's pixels. The fourth sample is there because the exact formats use the
            // translucent fixture.
            EXPECT_EQ (t.extra, EXTRASAMPLE_UNASSALPHA);
        }
        if (c.type == sx::PhotoFileType::png)
        {
            const auto p = readPngHeader (bytes);
            EXPECT_EQ (p.x, 11811u);
            EXPECT_EQ (p.colourType, PNG_COLOR_TYPE_RGB_ALPHA);
        }
        if (c.type == sx::PhotoFileType::jpeg)
        {
            const auto j = readJpegHeader (bytes);
            EXPECT_EQ (j.unit, 1);
            EXPECT_EQ (j.x, 300);
        }
    }
}

TEST (PhotoWriter, WithoutResolutionOrTagsEveryFormatSays72)
{
    const auto pixels = fixturePixels (false);
    const auto folder = freshFolder ("plain");
    for (auto type : { sx::PhotoFileType::jpeg, sx::PhotoFileType::jpeg2000, sx::PhotoFileType::png,
                       sx::PhotoFileType::tiff })
    {
        SCOPED_TRACE ((int) type);
        sx::PhotoWriteSettings settings;
        settings.type = type;
        // Zero and not-a-number are two ways of having no usable resolution. There is one on each
        // axis, and both have to end up as 72.
        settings.dpiX = 0.0;
        settings.dpiY = std::nan ("");
        // The name has no extension, so the writer has only settings.type to go by and the reader
        // only the contents.
        const auto file = folder.getChildFile ("plain" + juce::String ((int) type));
        juce::String error;
        ASSERT_TRUE (sx::PhotoWriter::writeFile (file, pixels.data(), 13, 9, settings, error)) << error;
        sx::DecodedPhoto back;
        ASSERT_TRUE (sx::PhotoReader::readFile (file, back, error)) << error;
        EXPECT_NEAR (back.dpiX, 72.0, 0.01);
        EXPECT_NEAR (back.dpiY, 72.0, 0.01);
        EXPECT_FALSE (back.hasAlpha); // opaque pictures get no alpha channel
        // JPEG 2000 gets a block of its own (its resolution lives there);
        // JPEG and PNG carry none without the photo's.
        if (type != sx::PhotoFileType::tiff)
        {
            EXPECT_EQ (back.exif.getSize() > 0, type == sx::PhotoFileType::jpeg2000);
        }
    }
}

// The target starts with known text, so any write that touches it before the new file is complete
// shows up as changed contents.
TEST (PhotoWriter, AFailedWriteLeavesTheOldFileAndNoTemporaryAndSaysWhy)
{
    const auto pixels = fixturePixels (false);
    const auto folder = freshFolder ("failures");
    const auto target = folder.getChildFile ("kept.png");
    ASSERT_TRUE (target.replaceWithText ("old contents"));
    sx::PhotoWriteSettings settings;
    settings.type = sx::PhotoFileType::png;
    juce::String error;

    // The disk fills up half-way through the new file.
    const sx::PhotoFileSink fullDisk = [] (const juce::File& file, const sx::AtomicWriter& writer) {
        // The real atomic write is used and only its writer is replaced. The picture is encoded
        // into memory first, so that exactly half of it can be passed on before the failure is
        // reported.
        return sx::writeFileAtomically (file, [&writer] (juce::OutputStream& out) {
            juce::MemoryOutputStream whole;
            writer (whole);
            out.write (whole.getData(), whole.getDataSize() / 2);
            // Set after the last write, as the writing itself could change errno. Its text is what
            // the error message is expected to contain below.
            errno = ENOSPC;
            return false;
        });
    };
    EXPECT_FALSE (sx::PhotoWriter::writeFile (target, pixels.data(), 13, 9, settings, error, fullDisk));
    EXPECT_TRUE (error.contains ("No space left on device")) << error;
    EXPECT_EQ (target.loadFileAsString(), "old contents");
    // Counted first without hidden files and then with them. The old file is the only entry in
    // both, so a leftover of either kind would make 2.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1); // no hidden temporary

    // Impossible targets: a missing folder, a name that is a folder.
    EXPECT_FALSE (sx::PhotoWriter::writeFile (folder.getChildFile ("missing/x.png"), pixels.data(), 13, 9, settings, error));
    EXPECT_TRUE (error.contains ("does not exist")) << error;
    // A folder already holding the wanted name cannot be replaced by a file, and the message has
    // to say that this is the reason.
    folder.getChildFile ("taken.png").createDirectory();
    EXPECT_FALSE (sx::PhotoWriter::writeFile (folder.getChildFile ("taken.png"), pixels.data(), 13, 9, settings, error));
    EXPECT_TRUE (error.contains ("folder")) << error;
    // No pixels and no size: the call has to fail without replacing the old file.
    EXPECT_FALSE (sx::PhotoWriter::writeFile (target, nullptr, 0, 0, settings, error));
    EXPECT_EQ (target.loadFileAsString(), "old contents");

    // And the real write replaces the old file whole.
    ASSERT_TRUE (sx::PhotoWriter::writeFile (target, pixels.data(), 13, 9, settings, error)) << error;
    sx::DecodedPhoto back;
    EXPECT_TRUE (sx::PhotoReader::readFile (target, back, error)) << error;
}

// The write runs in a child process, because quitting is part of what is tested. The parent judges
// by the exit status and the file alone.
TEST (PhotoWriter, AQuitRightAfterTheBackgroundWriteStartsStillLeavesTheWholeFile)
{
    const auto target = freshFolder ("quit").getChildFile ("large.tiff");
    const int w = 2400, h = 1600;
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // Shared ownership lets the background write keep the buffer after this scope. At 2400 *
        // 1600 * 4 = 15,360,000 bytes, the write is likely to be still going when the exit is
        // called.
        auto pixels = std::make_shared<std::vector<uint8_t>> ((size_t) w * h * 4, (uint8_t) 200);
        sx::PhotoWriteSettings settings;
        settings.type = sx::PhotoFileType::tiff;
        sx::PhotoWriter::writeFileInBackground (target, pixels, pixels->data(), w, h, settings, {});
        // The exit has to wait for the write already started, otherwise the parent would find no
        // file or only part of one.
        sx::immediateExit (0);
    }
    int status = -1;
    // Returns once the child has ended, so the file read below is in its final state.
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
    sx::DecodedPhoto back;
    juce::String error;
    ASSERT_TRUE (sx::PhotoReader::readFile (target, back, error)) << error;
    EXPECT_EQ (back.width, w);
    EXPECT_EQ (back.height, h);
    // The last byte of the last pixel, at index 15,359,999. It is 200 only if the picture is
    // complete down to its end.
    EXPECT_EQ (back.pixels[(size_t) (w * h - 1) * 4 + 3], 200);
}

namespace
{
/** Passes writes on and remembers the largest single one. */
class WatchedStream final : public juce::OutputStream
{
public:
    // Holds a reference and owns nothing, so the target stream has to outlive this one.
    explicit WatchedStream (juce::OutputStream& targetStream) : target (targetStream) {}
    void flush() override { target.flush(); }
    bool setPosition (juce::int64 p) override { return target.setPosition (p); }
    juce::int64 getPosition() override { return target.getPosition(); }
    bool write (const void* data, size_t n) override
    {
        largest = std::max (largest, n);
        return target.write (data, n);
    }
    size_t largest = 0;

private:
    juce::OutputStream& target;
};

/** w x h of noise over gradients, with translucent and transparent pixels:
    many TIFF strips and PNG bands, little to compress. */
std::vector<uint8_t> noisyPixels (int w, int h)
{
    std::vector<uint8_t> px ((size_t) w * h * 4);
    // A fixed seed gives the same picture on each run, so a failure can be repeated.
    juce::Random r (7);
    for (size_t i = 0; i < px.size(); i += 4)
    {
        // i counts bytes, so i / 4 is the pixel number. At a width of 500, i = 2008 is pixel 502,
        // which is x = 2, y = 1.
        const int x = (int) (i / 4) % w, y = (int) (i / 4) / w;
        px[i] = (uint8_t) (x % 97 == 0 ? r.nextInt (256) : 255);
        // Close to the right edge the sum can pass 255 and wraps in the cast: 254 + 7 = 261
        // becomes 5. The exact comparison does not mind, as the expected pixels are these same
        // bytes.
        px[i + 1] = (uint8_t) (x * 255 / w + r.nextInt (8));
        px[i + 2] = (uint8_t) (y * 255 / h + r.nextInt (8));
        px[i + 3] = (uint8_t) r.nextInt (256);
    }
    return px;
}
} // namespace

TEST (PhotoWriter, LosslessFilesOfManyStripsGoToTheDiskInPiecesAndReadBackExactly)
{
    const int w = 500, h = 1300;
    const auto pixels = noisyPixels (w, h);
    const auto folder = freshFolder ("streamed");
    for (auto type : { sx::PhotoFileType::png, sx::PhotoFileType::tiff })
    {
        SCOPED_TRACE ((int) type);
        sx::PhotoWriteSettings settings;
        settings.type = type;
        settings.dpiX = 240.0;
        settings.dpiY = 120.5;
        settings.exif = cameraExif();
        size_t largestWrite = 0;
        // Puts the watching stream between the encoder and the real file. The largest write is
        // copied out before the stream ends with the inner lambda.
        const sx::PhotoFileSink watched = [&largestWrite] (const juce::File& file, const sx::AtomicWriter& writer) {
            return sx::writeFileAtomically (file, [&] (juce::OutputStream& out) {
                WatchedStream stream (out);
                const bool ok = writer (stream);
                largestWrite = stream.largest;
                return ok;
            });
        };
        const auto file = folder.getChildFile (type == sx::PhotoFileType::png ? "noise.png" : "noise.tif");
        juce::String error;
        ASSERT_TRUE (sx::PhotoWriter::writeFile (file, pixels.data(), w, h, settings, error, watched)) << error;
        // The largest single write has to stay below half the file: for a file of 2,000,000 bytes,
        // below 1,000,000.
        EXPECT_LT (largestWrite * 2, (size_t) file.getSize()); // never the whole file at once

        sx::DecodedPhoto back;
        ASSERT_TRUE (sx::PhotoReader::readFile (file, back, error)) << error;
        ASSERT_EQ (back.width, w);
        ASSERT_EQ (back.height, h);
        EXPECT_EQ (0, std::memcmp (back.pixels, pixels.data(), pixels.size()));
        EXPECT_NEAR (back.dpiX, 240.0, 0.01);
        // By the rounding in the first test's table, 120.5 dpi is 4744 pixels per metre in PNG, or
        // 120.4976 dpi, which is still within the margin.
        EXPECT_NEAR (back.dpiY, 120.5, 0.01);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const auto meta = readExif (bytes);
        EXPECT_EQ (tag (meta.exif, "Exif.Image.Make"), "Korvolab");
        EXPECT_EQ (tag (meta.exif, "Exif.Photo.DateTimeOriginal"), "2024:05:06 07:08:09");
        EXPECT_EQ (tag (meta.exif, "Exif.Image.Orientation"), "1");
        EXPECT_FALSE (meta.hasThumbnail);

        // In memory the bytes are the same file.
        juce::MemoryBlock encoded;
        // Equal bytes also mean that nothing in the output depends on the moment of writing or on
        // the size of the pieces.
        ASSERT_TRUE (sx::PhotoWriter::encode (pixels.data(), w, h, settings, encoded, error)) << error;
        EXPECT_EQ (encoded, bytes);
    }
}
