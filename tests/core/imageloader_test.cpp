// Image files written by each codec library here in the test, read back
// through the loader: pixels, alpha convention, orientation, resolution, and
// clean failures for damaged input.
#include <gtest/gtest.h>

#include "core/SxEarlyPhotoDecode.h"
#include "core/SxImageLoader.h"
#include "core/SxOrientation.h"
#include "core/SxResample.h"
#include "platform/AppPaths.h"
#include "tests/support/TestHome.h"

#include <exiv2/exiv2.hpp>
#include <lcms2.h>
#include <libraw/libraw.h>
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <zlib.h>

namespace
{
using Rgba = std::vector<uint8_t>; // R, G, B, A per pixel

/** A small picture with distinct values per pixel and, when wanted, varied alpha. */
Rgba makePicture (int w, int h, bool alpha)
{
    Rgba p ((size_t) w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* q = &p[((size_t) y * w + x) * 4];
            // Red rises from 0 to 255 across the picture and green does so downwards, so swapped
            // axes or a mirror are noticed. The max keeps a picture one pixel wide or high from
            // dividing by zero.
            q[0] = (uint8_t) (x * 255 / std::max (1, w - 1));
            q[1] = (uint8_t) (y * 255 / std::max (1, h - 1));
            q[2] = (uint8_t) ((x * 37 + y * 91) & 0xFF);
            // Alpha climbs by 17 per pixel and wraps at 256: pixel 0 is fully transparent and
            // pixel 15, at 15 x 17 = 255, fully opaque. One picture thus covers both ends and
            // values between.
            q[3] = alpha ? (uint8_t) ((x + y * w) * 17 & 0xFF) : 255;
        }
    return p;
}

// Takes ownership of the decoder's result at once, so no test has to free it. An empty reference
// means that the decode failed. Without explicit limits the loader's defaults apply.
SxRef<SxImageRgbaBytes> load (const juce::File& f, sx::DecodedPhoto* meta = nullptr, juce::String* error = nullptr,
                              const sx::PhotoLimits& limits = {})
{
    return SxRef<SxImageRgbaBytes>::adopt (decodeImageFile (f, meta, error, limits));
}

/** Straight A, R, G, B of the buffer equals the R, G, B, A picture. */
void expectPixels (const SxImageRgbaBytes& img, const Rgba& rgba, int tolerance = 0)
{
    // Alpha must match exactly, while the colours may stray by the tolerance. Colours under alpha
    // 0 are skipped, as they don't show. The worst difference is gathered first and reported once,
    // instead of one message per pixel. An ASSERT failing in here leaves just this helper, and the
    // calling test runs on.
    const size_t n = (size_t) img.getWidth() * img.getHeight();
    ASSERT_EQ (rgba.size(), n * 4);
    int worst = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const uint8_t* b = img.getPixels() + i * 4;
        const uint8_t* s = &rgba[i * 4];
        ASSERT_EQ (b[0], s[3]) << "alpha of pixel " << i;
        if (s[3] == 0)
            continue;
        for (int c = 0; c < 3; ++c)
            worst = std::max (worst, std::abs ((int) b[1 + c] - (int) s[c]));
    }
    EXPECT_LE (worst, tolerance);
}

// Puts a file into the test home's fixtures folder, replacing one of the same name. The folder is
// shared by the tests here, so two files that are needed at the same time must have different
// names.
juce::File writeBytes (const juce::String& name, const void* data, size_t size)
{
    auto f = sx::test::home().getChildFile ("fixtures").getChildFile (name);
    f.getParentDirectory().createDirectory();
    EXPECT_TRUE (f.replaceWithData (data, size));
    return f;
}

// Writes the R, G, B of a picture as JPEG and ignores the alpha byte. Full colour resolution
// (4:4:4) and quality 95 keep the decoded values close to the picture.
juce::File writeJpeg (const juce::String& name, int w, int h, const Rgba& rgba)
{
    tjhandle tj = tjInitCompress();
    // With a null pointer and size 0 the library allocates the output itself, so it has to be
    // released with tjFree, and not before the bytes have been written to the file.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    EXPECT_EQ (tjCompress2 (tj, rgba.data(), w, w * 4, h, TJPF_RGBX, &jpeg, &size, TJSAMP_444, 95, 0), 0);
    auto f = writeBytes (name, jpeg, size);
    tjFree (jpeg);
    tjDestroy (tj);
    return f;
}

// Writes R, G, B, A with straight alpha, as PNG stores it. A pixelsPerMetre of 0 leaves the
// resolution chunk out altogether, which lets a test tell an absent resolution from a stored one.
juce::File writePng (const juce::String& name, int w, int h, const Rgba& rgba, int pixelsPerMetre)
{
    juce::MemoryBlock out;
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct (png);
    // libpng takes plain function pointers, so the lambdas can't capture anything. The output
    // block travels through the io pointer instead. The second function is the flush, which has
    // nothing to do for memory.
    png_set_write_fn (png, &out, [] (png_structp p, png_bytep data, png_size_t n) {
        static_cast<juce::MemoryBlock*> (png_get_io_ptr (p))->append (data, n);
    }, [] (png_structp) {});
    png_set_IHDR (png, info, (png_uint_32) w, (png_uint_32) h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Has to come before png_write_info, which writes the chunks that precede the pixels.
    if (pixelsPerMetre > 0)
        png_set_pHYs (png, info, (png_uint_32) pixelsPerMetre, (png_uint_32) pixelsPerMetre, PNG_RESOLUTION_METER);
    png_write_info (png, info);
    for (int y = 0; y < h; ++y)
        png_write_row (png, rgba.data() + (size_t) y * w * 4);
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return writeBytes (name, out.getData(), out.getSize());
}

// Writes R, G, B, A as an uncompressed TIFF with a resolution in dots per inch. It needs a real
// path, as the library opens the file itself, so it makes the folder on its own instead of going
// through writeBytes.
juce::File writeTiff (const juce::String& name, int w, int h, const Rgba& rgba, float dpi)
{
    auto f = sx::test::home().getChildFile ("fixtures").getChildFile (name);
    f.getParentDirectory().createDirectory();
    TIFF* tif = TIFFOpen (f.getFullPathName().toRawUTF8(), "w");
    TIFFSetField (tif, TIFFTAG_IMAGEWIDTH, (uint32_t) w);
    TIFFSetField (tif, TIFFTAG_IMAGELENGTH, (uint32_t) h);
    TIFFSetField (tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField (tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    // Declares the fourth sample as unassociated alpha, meaning that the colours are not
    // multiplied by it. Marked as associated, the same bytes would stand for other colours and the
    // exact comparison would no longer fit.
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField (tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    TIFFSetField (tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField (tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField (tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField (tif, TIFFTAG_ROWSPERSTRIP, 1);
    TIFFSetField (tif, TIFFTAG_XRESOLUTION, dpi);
    TIFFSetField (tif, TIFFTAG_YRESOLUTION, dpi);
    TIFFSetField (tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    for (int y = 0; y < h; ++y)
        EXPECT_GE (TIFFWriteScanline (tif, (void*) (rgba.data() + (size_t) y * w * 4), (uint32_t) y, 0), 0);
    // Closing writes the directory with the tags set above. Until then the file is incomplete, so
    // it mustn't be handed out earlier.
    TIFFClose (tif);
    return f;
}

// Drops alpha and writes three bytes per pixel, so callers must compare the result with an opaque
// picture.
juce::File writeBmp (const juce::String& name, int w, int h, const Rgba& rgba)
{
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert (rgb.end(), { rgba[i], rgba[i + 1], rgba[i + 2] });
    juce::MemoryBlock out;
    stbi_write_bmp_to_func ([] (void* ctx, void* data, int n) { static_cast<juce::MemoryBlock*> (ctx)->append (data, (size_t) n); },
                            &out, w, h, 3, rgb.data());
    return writeBytes (name, out.getData(), out.getSize());
}

/** A raw (uncompressed) RGB PSD, channel planes one after the other. */
juce::File writePsd (const juce::String& name, int w, int h, const Rgba& rgba)
{
    // The format is big-endian throughout, hence the two small helpers that put the high byte
    // first. The fields carry no names in the file, so their order below is what gives them their
    // meaning.
    juce::MemoryOutputStream out;
    auto be16 = [&] (int v) { out.writeByte ((char) (v >> 8)); out.writeByte ((char) v); };
    auto be32 = [&] (juce::uint32 v) { be16 ((int) (v >> 16)); be16 ((int) (v & 0xFFFF)); };
    out.write ("8BPS", 4);
    be16 (1);
    for (int i = 0; i < 6; ++i) out.writeByte (0);
    be16 (3);
    // Height comes before width here, unlike in the other writers. Swapped, the file would still
    // have a plausible size but would open with its sides exchanged.
    be32 ((juce::uint32) h);
    be32 ((juce::uint32) w);
    be16 (8);
    be16 (3); // RGB
    // Three empty sections, each just a length of 0. With them the file holds no palette, no
    // layers and no resolution, which is why the test expects 0 dpi for it.
    be32 (0); be32 (0); be32 (0);
    be16 (0); // raw
    // The picture is stored as whole planes: all reds, then all greens, then all blues. So the
    // outer loop runs over the channels, not the pixels.
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < (size_t) w * h; ++i)
            out.writeByte ((char) rgba[i * 4 + (size_t) c]);
    return writeBytes (name, out.getData(), out.getDataSize());
}

// Writes a lossless JPEG 2000 file with alpha, so the round trip can be compared without
// tolerance.
juce::File writeJp2 (const juce::String& name, int w, int h, const Rgba& rgba)
{
    auto f = sx::test::home().getChildFile ("fixtures").getChildFile (name);
    f.getParentDirectory().createDirectory();
    opj_image_cmptparm_t comps[4] = {};
    for (auto& c : comps)
    {
        // A step of 1 in both directions means that no component is subsampled; each has the full
        // w x h samples.
        c.dx = c.dy = 1;
        c.w = (OPJ_UINT32) w;
        c.h = (OPJ_UINT32) h;
        c.prec = 8;
    }
    opj_image_t* image = opj_image_create (4, comps, OPJ_CLRSPC_SRGB);
    image->x1 = (OPJ_UINT32) w;
    image->y1 = (OPJ_UINT32) h;
    // Marks the fourth component as alpha. Without the mark it would be just another channel.
    image->comps[3].alpha = 1;
    for (int c = 0; c < 4; ++c)
        for (size_t i = 0; i < (size_t) w * h; ++i)
            image->comps[c].data[i] = rgba[i * 4 + (size_t) c];
    opj_cparameters_t params;
    opj_set_default_encoder_parameters (&params);
    params.tcp_numlayers = 1;
    params.cp_disto_alloc = 1;
    params.tcp_rates[0] = 0; // lossless
    params.numresolution = 2; // tiny pictures have few levels
    opj_codec_t* codec = opj_create_compress (OPJ_CODEC_JP2);
    EXPECT_TRUE (opj_setup_encoder (codec, &params, image));
    opj_stream_t* stream = opj_stream_create_default_file_stream (f.getFullPathName().toRawUTF8(), OPJ_FALSE);
    // Each step needs the one before it, and the chain stops at the first that fails, so one
    // expectation covers all three.
    EXPECT_TRUE (opj_start_compress (codec, image, stream) && opj_encode (codec, stream) && opj_end_compress (codec, stream));
    // Destroying the stream closes the file behind it. It has to happen before the path is
    // returned, or a reader could find the file incomplete.
    opj_stream_destroy (stream);
    opj_destroy_codec (codec);
    opj_image_destroy (image);
    return f;
}

/** A linear (demosaiced) DNG, which the camera-raw decoder reads; 16-bit samples. */
juce::File writeDng (const juce::String& name, int w, int h, int orientation)
{
    // Callers give these files the ending .nef, because the loader picks the raw decoder by
    // extension. What is written is a TIFF with the DNG tags.
    auto f = sx::test::home().getChildFile ("fixtures").getChildFile (name);
    f.getParentDirectory().createDirectory();
    TIFF* t = TIFFOpen (f.getFullPathName().toRawUTF8(), "w");
    TIFFSetField (t, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField (t, TIFFTAG_IMAGEWIDTH, (uint32_t) w);
    TIFFSetField (t, TIFFTAG_IMAGELENGTH, (uint32_t) h);
    TIFFSetField (t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField (t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField (t, TIFFTAG_PHOTOMETRIC, 34892); // linear raw
    TIFFSetField (t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField (t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField (t, TIFFTAG_ROWSPERSTRIP, (uint32_t) h);
    TIFFSetField (t, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField (t, TIFFTAG_MAKE, "TestCam");
    TIFFSetField (t, TIFFTAG_MODEL, "Fixture");
    static const uint8_t version[4] = { 1, 4, 0, 0 };
    TIFFSetField (t, TIFFTAG_DNGVERSION, version);
    TIFFSetField (t, TIFFTAG_DNGBACKWARDVERSION, version);
    TIFFSetField (t, TIFFTAG_UNIQUECAMERAMODEL, "TestCam Fixture");
    // An identity matrix and a neutral of 1, 1, 1 keep the colour information in the file as plain
    // as possible: no channel is favoured over another.
    float matrix[9] = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    TIFFSetField (t, TIFFTAG_COLORMATRIX1, 9, matrix);
    float neutral[3] = { 1, 1, 1 };
    TIFFSetField (t, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    TIFFSetField (t, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    std::vector<uint16_t> px ((size_t) w * h * 3);
    for (int i = 0; i < w * h; ++i)
    {
        // Red rises to the right and blue downwards while green stays flat, so a wrong turn shows
        // in the channels. The largest red at width 32 is 31 x 60000 / 32 = 58125, which still
        // fits 16 bits.
        px[(size_t) i * 3] = (uint16_t) ((i % w) * 60000 / w);
        px[(size_t) i * 3 + 1] = 20000;
        px[(size_t) i * 3 + 2] = (uint16_t) ((i / w) * 60000 / h);
    }
    // The rows per strip were set to the full height, so strip 0 is the whole picture. The length
    // is in bytes, twice the number of samples.
    TIFFWriteEncodedStrip (t, 0, px.data(), (tmsize_t) (px.size() * 2));
    TIFFClose (t);
    return f;
}

// Gives an existing file a new set of Exif data, replacing what it had. The file is rewritten in
// place, so bytes read from it earlier no longer match. A dpiY of 0 means the same resolution in
// both directions.
void addExif (const juce::File& f, int orientation, int dpi, int dpiY = 0)
{
    auto image = Exiv2::ImageFactory::open (f.getFullPathName().toStdString());
    image->readMetadata();
    Exiv2::ExifData exif;
    // The cast chooses the stored type as well as the value: Exiv2 takes the tag's type from the
    // C++ type assigned, and orientation is a 16-bit field.
    exif["Exif.Image.Orientation"] = (uint16_t) orientation;
    exif["Exif.Image.XResolution"] = Exiv2::URational (dpi, 1);
    exif["Exif.Image.YResolution"] = Exiv2::URational (dpiY > 0 ? dpiY : dpi, 1);
    exif["Exif.Image.ResolutionUnit"] = (uint16_t) 2;
    exif["Exif.Image.Make"] = "TestCam";
    image->setExifData (exif);
    image->writeMetadata();
}

/** The R, G, B, A picture of w x h turned a quarter clockwise (h x w). */
Rgba turnedClockwise (const Rgba& p, int w, int h)
{
    Rgba out (p.size());
    // Pixel (x, y) moves to column h - 1 - y of row x, and the new rows are h pixels long. In a 17
    // x 9 picture the top left pixel goes to column 8 of row 0, the top right corner.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy (&out[((size_t) x * h + (size_t) (h - 1 - y)) * 4], &p[((size_t) y * w + x) * 4], 4);
    return out;
}

// Returns an empty block when the file can't be read, so callers that index into the result rely
// on the file having been written just before.
juce::MemoryBlock fileBytes (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}
} // namespace

//==============================================================================
TEST (ImageLoader, JpegIsOpaqueWithTheDecodersValuesAndExif)
{
    const int w = 17, h = 9;
    const auto pic = makePicture (w, h, false);
    // A small picture with odd sides, so neither side is a multiple of the codec's 8-pixel blocks
    // and the partly filled edge blocks are decoded too.
    auto f = writeJpeg ("a.jpg", w, h, pic);
    addExif (f, 6, 300);

    sx::DecodedPhoto meta;
    auto img = load (f, &meta);
    ASSERT_TRUE (img);
    // Orientation 6: stored turned a quarter anticlockwise, opened upright.
    ASSERT_EQ (img->getWidth(), h);
    ASSERT_EQ (img->getHeight(), w);
    EXPECT_EQ (meta.width, h);
    EXPECT_EQ (meta.height, w);

    // The colours are exactly what libjpeg-turbo decodes; alpha is 255 throughout.
    auto bytes = fileBytes (f);
    std::vector<uint8_t> ref ((size_t) w * h * 4);
    tjhandle tj = tjInitDecompress();
    ASSERT_EQ (tjDecompress2 (tj, (const unsigned char*) bytes.getData(), (unsigned long) bytes.getSize(), ref.data(), w, w * 4, h, TJPF_RGBA, 0), 0);
    tjDestroy (tj);
    // Makes the reference opaque regardless of what the decoder put into the fourth byte.
    for (size_t i = 0; i < (size_t) w * h; ++i)
        ref[i * 4 + 3] = 255;
    // The first comparison allows no difference, as loader and reference use the same codec. The
    // second allows 12 levels for what JPEG compression loses, and would catch a reference that
    // was wrong in the same way as the loader.
    expectPixels (*img, turnedClockwise (ref, w, h));
    expectPixels (*img, turnedClockwise (pic, w, h), 12); // and close to what was written

    EXPECT_EQ (meta.format, sx::PhotoFormat::jpeg);
    EXPECT_EQ (meta.orientation, 6) << "as stored";
    EXPECT_DOUBLE_EQ (meta.dpiX, 300.0);
    EXPECT_DOUBLE_EQ (meta.dpiY, 300.0);
    EXPECT_FALSE (meta.hasAlpha);
    EXPECT_GT (meta.exif.getSize(), 8u);
    // The metadata comes without pixels; they are in the returned buffer alone, so nobody has to
    // free them twice.
    EXPECT_EQ (meta.pixels, nullptr);
}

// Holds the loader's turning and mirroring against an independent program for all eight
// orientation values, with the resolution following along.
TEST (ImageLoader, EveryExifOrientationOpensAsImageMagickAutoOrientsIt)
{
    // Flat 8 x 8 blocks of distinct colours, no two alike and no symmetry:
    // at quality 100 without subsampling every decoder gives the same
    // colours, and any wrong turn or mirror moves whole blocks.
    const int w = 48, h = 32;
    Rgba pic ((size_t) w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Numbers the blocks 0 to 23, six across and four down. The factors keep each channel
            // within a byte without clipping: red reaches 230 and green falls to 89.
            const int block = (y / 8) * (w / 8) + x / 8;
            uint8_t* q = &pic[((size_t) y * w + x) * 4];
            q[0] = (uint8_t) (block * 10);
            q[1] = (uint8_t) (250 - block * 7);
            q[2] = (uint8_t) ((block * 67) % 256);
            q[3] = 255;
        }
    const juce::File convert ("/usr/bin/convert");
    // Without the program the test fails rather than passing silently or being skipped.
    ASSERT_TRUE (convert.existsAsFile()) << "ImageMagick's convert is needed for this comparison";

    for (int orientation = 1; orientation <= 8; ++orientation)
    {
        SCOPED_TRACE (orientation);
        tjhandle tj = tjInitCompress();
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        ASSERT_EQ (tjCompress2 (tj, pic.data(), w, w * 4, h, TJPF_RGBX, &jpeg, &size, TJSAMP_444, 100, 0), 0);
        const auto name = "oriented" + juce::String (orientation);
        auto f = writeBytes (name + ".jpg", jpeg, size);
        tjFree (jpeg);
        tjDestroy (tj);
        // Two different resolutions, so a quarter turn that forgets to exchange them is noticed.
        addExif (f, orientation, 300, 150);

        const auto upright = f.getSiblingFile (name + "-im.png");
        juce::ChildProcess im;
        // The other program turns the pixels and strips the tag, so the PNG opens without any
        // further turn in our loader. The PNG32 prefix forces four 8-bit channels, whatever the
        // program would have chosen by itself.
        ASSERT_TRUE (im.start (juce::StringArray { convert.getFullPathName(), f.getFullPathName(), "-auto-orient",
                                                   "-strip", "PNG32:" + upright.getFullPathName() }));
        // Reading the output to its end also waits for the program, so the exit code and the
        // finished PNG are there afterwards.
        const auto output = im.readAllProcessOutput();
        ASSERT_EQ (im.getExitCode(), 0u) << output;

        sx::DecodedPhoto meta;
        auto ours = load (f, &meta);
        auto theirs = load (upright);
        ASSERT_TRUE (ours && theirs);
        // These assertions protect the loop below, which walks both buffers by the byte count of
        // the first.
        ASSERT_EQ (ours->getWidth(), theirs->getWidth());
        ASSERT_EQ (ours->getHeight(), theirs->getHeight());
        EXPECT_EQ (meta.width, ours->getWidth());
        int worst = 0;
        for (size_t i = 0; i < ours->getByteCount(); ++i)
            worst = std::max (worst, std::abs ((int) ours->getPixels()[i] - (int) theirs->getPixels()[i]));
        EXPECT_LE (worst, 2);

        // The resolution follows the turn: across the upright picture for
        // the quarter turns is what was down the stored one.
        const bool turned = orientation >= 5;
        EXPECT_EQ (ours->getWidth(), turned ? h : w);
        EXPECT_DOUBLE_EQ (meta.dpiX, turned ? 150.0 : 300.0);
        EXPECT_DOUBLE_EQ (meta.dpiY, turned ? 300.0 : 150.0);
        EXPECT_EQ (meta.orientation, orientation);
    }
}

TEST (ImageLoader, PngAlphaStaysStraight)
{
    // Red at alpha 128 must come back as (128, 255, 0, 0), not premultiplied.
    Rgba pic = { 255, 0, 0, 128, 10, 200, 30, 0, 1, 2, 3, 255, 250, 100, 7, 1 };
    // 11811 pixels per metre are 11811 x 0.0254 = 299.9994 dpi, hence the small tolerance on the
    // resolution below.
    auto f = writePng ("a.png", 2, 2, pic, 11811);
    sx::DecodedPhoto meta;
    auto img = load (f, &meta);
    ASSERT_TRUE (img);
    // The pixel word has A in its lowest byte, then R, G and B: alpha 0x80 and red 0xFF read as
    // 0x0000FF80.
    EXPECT_EQ (img->getPixel (0, 0), 0x00'00'FF'80u);
    expectPixels (*img, pic);
    EXPECT_TRUE (meta.hasAlpha);
    EXPECT_NEAR (meta.dpiX, 300.0, 0.01);
    EXPECT_EQ (meta.orientation, 1);

    // 16-bit samples without gamma information are taken as they are: 257 x c gives c.
    {
        juce::MemoryBlock out;
        png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct (png);
        png_set_write_fn (png, &out, [] (png_structp p, png_bytep data, png_size_t n) {
            static_cast<juce::MemoryBlock*> (png_get_io_ptr (p))->append (data, n);
        }, [] (png_structp) {});
        png_set_IHDR (png, info, 3, 1, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info (png, info);
        // Both bytes of each sample are equal, so a value 257 x c comes out as c whether the high
        // byte is taken or the sample is scaled. The expected values don't depend on how the
        // loader narrows to 8 bits.
        const uint8_t row[18] = { 0x40, 0x40, 0x80, 0x80, 0xC0, 0xC0, 0x10, 0x10, 0x20, 0x20, 0xFF, 0xFF, 0, 0, 0x7F, 0x7F, 0x01, 0x01 };
        png_write_row (png, row);
        png_write_end (png, nullptr);
        png_destroy_write_struct (&png, &info);
        auto deep = load (writeBytes ("deep.png", out.getData(), out.getSize()));
        ASSERT_TRUE (deep);
        expectPixels (*deep, { 0x40, 0x80, 0xC0, 255, 0x10, 0x20, 0xFF, 255, 0, 0x7F, 0x01, 255 });
    }

    const auto big = makePicture (31, 20, true);
    // The same metadata object is used again. It still held about 300 dpi from the first file, so
    // the 0 below also shows that a decode replaces old values.
    auto img2 = load (writePng ("b.png", 31, 20, big, 0), &meta);
    ASSERT_TRUE (img2);
    expectPixels (*img2, big);
    EXPECT_EQ (meta.dpiX, 0.0) << "no pHYs, no resolution";
}

TEST (ImageLoader, MetadataCarriesTheColourProfile)
{
    // A PNG with a wide-gamut profile: the buffer holds sRGB colours, the
    // metadata the profile as stored.
    const cmsCIExyY white { 0.3127, 0.3290, 1.0 };
    // Red and blue are those of sRGB and just the green lies further out, so a pure green pixel is
    // the one colour that must visibly change in the conversion.
    const cmsCIExyYTRIPLE primaries { { 0.64, 0.33, 1.0 }, { 0.21, 0.71, 1.0 }, { 0.15, 0.06, 1.0 } };
    cmsToneCurve* gamma = cmsBuildGamma (nullptr, 2.2);
    // One curve serves all three channels and is therefore freed once, after the profile has been
    // saved and closed.
    cmsToneCurve* curves[3] = { gamma, gamma, gamma };
    cmsHPROFILE wide = cmsCreateRGBProfile (&white, &primaries, curves);
    cmsUInt32Number size = 0;
    // The first call, with no buffer, asks for the size; the second fills a vector of that size.
    cmsSaveProfileToMem (wide, nullptr, &size);
    std::vector<uint8_t> icc (size);
    cmsSaveProfileToMem (wide, icc.data(), &size);
    cmsCloseProfile (wide);
    cmsFreeToneCurve (gamma);

    juce::MemoryBlock out;
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct (png);
    png_set_write_fn (png, &out, [] (png_structp p, png_bytep data, png_size_t n) {
        static_cast<juce::MemoryBlock*> (png_get_io_ptr (p))->append (data, n);
    }, [] (png_structp) {});
    png_set_IHDR (png, info, 1, 1, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Like the resolution, the profile belongs before the pixels, so it must be set before
    // png_write_info.
    png_set_iCCP (png, info, "wide", 0, icc.data(), (png_uint_32) icc.size());
    png_write_info (png, info);
    const uint8_t green[3] = { 0, 255, 0 };
    png_write_row (png, green);
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);

    sx::DecodedPhoto meta;
    auto img = load (writeBytes ("wide.png", out.getData(), out.getSize()), &meta);
    ASSERT_TRUE (img);
    EXPECT_TRUE (meta.colourConverted);
    // The profile must come back byte for byte even though the pixels have already been converted,
    // so a caller has to go by colourConverted and mustn't apply the profile to this buffer again.
    EXPECT_EQ (meta.iccProfile, juce::MemoryBlock (icc.data(), icc.size()));
    EXPECT_FALSE (meta.hasAlpha);
    // The wide gamut's full green lies outside sRGB: red clips to 0, green stays full.
    EXPECT_EQ (img->getPixels()[1], 0);
    EXPECT_EQ (img->getPixels()[2], 255);
}

// Four formats that store samples without loss, compared without tolerance. Formats written with
// alpha use the varied picture, the other two the opaque one.
TEST (ImageLoader, TiffBmpPsdAndJpeg2000RoundTripExactly)
{
    const int w = 13, h = 7;
    const auto alpha = makePicture (w, h, true);
    const auto opaque = makePicture (w, h, false);
    struct Case
    {
        const char* name;
        juce::File file;
        // Points to one of the two pictures above, which live as long as the table does.
        const Rgba* pic;
        sx::PhotoFormat format;
        double dpi;
    };
    const Case cases[] = {
        { "tiff", writeTiff ("a.tif", w, h, alpha, 150.0f), &alpha, sx::PhotoFormat::tiff, 150.0 },
        { "bmp", writeBmp ("a.bmp", w, h, opaque), &opaque, sx::PhotoFormat::bmp, 0.0 },
        { "psd", writePsd ("a.psd", w, h, opaque), &opaque, sx::PhotoFormat::psd, 0.0 },
        { "jp2", writeJp2 ("a.jp2", w, h, alpha), &alpha, sx::PhotoFormat::jpeg2000, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sx::DecodedPhoto meta;
        juce::String error;
        auto img = load (c.file, &meta, &error);
        ASSERT_TRUE (img) << error;
        ASSERT_EQ (img->getWidth(), w);
        ASSERT_EQ (img->getHeight(), h);
        expectPixels (*img, *c.pic);
        EXPECT_EQ (meta.format, c.format);
        // A resolution of 0 stands for none in the file. Just the TIFF stores one here.
        EXPECT_NEAR (meta.dpiX, c.dpi, 0.01);
    }
}

TEST (ImageLoader, CameraRawMatchesTheRawLibrarysOwnOutput)
{
    const int w = 32, h = 24;
    // Raw decoding is chosen by the .nef ending. Orientation 6 makes the output 24 wide and 32
    // high.
    auto f = writeDng ("raw.nef", w, h, 6);
    sx::DecodedPhoto meta;
    juce::String error;
    auto img = load (f, &meta, &error);
    ASSERT_TRUE (img) << error;
    ASSERT_EQ (img->getWidth(), h) << "turned upright";
    ASSERT_EQ (img->getHeight(), w);
    EXPECT_EQ (meta.format, sx::PhotoFormat::cameraRaw);
    EXPECT_EQ (meta.orientation, 6);

    // The library's own output with its own turn (the file's flip).
    LibRaw raw;
    ASSERT_EQ (raw.open_file (f.getFullPathName().toRawUTF8()), LIBRAW_SUCCESS);
    // A flip of -1 tells the library to go by the file's own orientation, so its output arrives
    // upright and can be compared directly. These settings must be in place before dcraw_process,
    // which applies them.
    raw.imgdata.params.user_flip = -1;
    raw.imgdata.params.output_bps = 8;
    raw.imgdata.params.use_camera_wb = 1;
    ASSERT_EQ (raw.unpack(), LIBRAW_SUCCESS);
    ASSERT_EQ (raw.dcraw_process(), LIBRAW_SUCCESS);
    int rc = 0;
    auto* ref = raw.dcraw_make_mem_image (&rc);
    ASSERT_NE (ref, nullptr);
    ASSERT_EQ (ref->colors, 3);
    ASSERT_EQ ((int) ref->width, h);
    Rgba expected;
    // The library returns packed R, G, B without alpha, so 255 is added to match the helper's
    // layout. The number of pixels is w x h in either orientation.
    for (int i = 0; i < w * h; ++i)
        expected.insert (expected.end(), { ref->data[i * 3], ref->data[i * 3 + 1], ref->data[i * 3 + 2], 255 });
    // The image was allocated by the library and has to be released by its own function, after the
    // pixels have been copied out.
    LibRaw::dcraw_clear_mem (ref);
    expectPixels (*img, expected);
    // Compares red at the start of the first and the last upright row. It would catch the loader
    // and the reference agreeing on a picture that was never turned.
    EXPECT_LT (img->getPixels()[1], img->getLinePointer (w - 1)[1])
        << "red grows to the right as stored, downwards upright";
}

TEST (ImageLoader, CmykJpegAndSixteenBitTiff)
{
    // Adobe-style CMYK (255 = no ink): white, magenta, a dark grey.
    const uint8_t cmyk[3 * 4] = { 255, 255, 255, 255, 255, 0, 255, 255, 255, 255, 255, 64 };
    std::vector<uint8_t> rows;
    // Each colour fills a flat square of 8 x 8, the codec's block size, so compression hardly
    // alters it and the picture has one colour per block.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 24; ++x)
            rows.insert (rows.end(), cmyk + (x / 8) * 4, cmyk + (x / 8) * 4 + 4);
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    ASSERT_EQ (tjCompress2 (tj, rows.data(), 24, 24 * 4, 8, TJPF_CMYK, &jpeg, &size, TJSAMP_444, 100, 0), 0);
    auto f = writeBytes ("cmyk.jpg", jpeg, size);
    tjFree (jpeg);
    tjDestroy (tj);
    auto img = load (f);
    ASSERT_TRUE (img);
    Rgba expected;
    // With inverted inks each colour is ink times black over 255. Magenta 0 removes green and
    // leaves 255, 0, 255, and black 64 darkens white to 64, 64, 64.
    const uint8_t rgb[3][3] = { { 255, 255, 255 }, { 255, 0, 255 }, { 64, 64, 64 } };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 24; ++x)
            expected.insert (expected.end(), { rgb[x / 8][0], rgb[x / 8][1], rgb[x / 8][2], 255 });
    expectPixels (*img, expected, 3);
    // Reduced by 8 (the codec's scaled decode), one pixel per flat block.
    sx::DecodedPhoto meta;
    // Asking for 1 x 1 calls for the strongest reduction, by 8, which makes 24 x 8 into 3 x 1. The
    // metadata still reports the full width of 24.
    auto small = SxRef<SxImageRgbaBytes>::adopt (
        decodeImageFileReduced (f, [] (int, int) { return juce::Point<int> (1, 1); }, &meta));
    ASSERT_TRUE (small);
    ASSERT_EQ (small->getWidth(), 3);
    EXPECT_EQ (meta.fullWidth, 24);
    expectPixels (*small, { 255, 255, 255, 255, 255, 0, 255, 255, 64, 64, 64, 255 }, 3);

    // 16-bit samples go through the generic TIFF reader: 257 x c gives c.
    auto tiff = sx::test::home().getChildFile ("fixtures").getChildFile ("deep.tif");
    TIFF* t = TIFFOpen (tiff.getFullPathName().toRawUTF8(), "w");
    TIFFSetField (t, TIFFTAG_IMAGEWIDTH, 5u);
    TIFFSetField (t, TIFFTAG_IMAGELENGTH, 3u);
    TIFFSetField (t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField (t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField (t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField (t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField (t, TIFFTAG_ROWSPERSTRIP, 3u);
    std::vector<uint16_t> px;
    Rgba deep;
    for (int i = 0; i < 15; ++i)
    {
        // The three channels run at different speeds and directions and stay within a byte: red
        // ends at 14 x 17 = 238, green at 255 - 126 = 129, and blue wraps. Swapped channels would
        // be noticed.
        const int r = i * 17, g = 255 - i * 9, b = (i * 53) & 0xFF;
        px.insert (px.end(), { (uint16_t) (r * 257), (uint16_t) (g * 257), (uint16_t) (b * 257) });
        deep.insert (deep.end(), { (uint8_t) r, (uint8_t) g, (uint8_t) b, 255 });
    }
    TIFFWriteEncodedStrip (t, 0, px.data(), (tmsize_t) (px.size() * 2));
    TIFFClose (t);
    auto img16 = load (tiff);
    ASSERT_TRUE (img16);
    expectPixels (*img16, deep);
}

TEST (ImageLoader, CameraRawGoesByExtension)
{
    struct Case { const char* path; bool raw; };
    // Case doesn't matter, but the whole ending does: .NEFX is not .nef, and a name without a dot
    // has no ending at all.
    const Case cases[] = { { "/a/b.nef", true }, { "/a/b.Cr2", true }, { "/a/b.NEF", true },
                           { "/a/b.NEFX", false }, { "/a/b.jpg", false }, { "/a/nef", false } };
    for (const auto& c : cases)
        EXPECT_EQ (sx::PhotoReader::isCameraRawPath (c.path), c.raw) << c.path;

    // A JPEG named .nef goes to the raw decoder, which refuses it cleanly.
    auto jpeg = writeJpeg ("x.jpg", 4, 4, makePicture (4, 4, false));
    // The content is a good JPEG, so the refusal below shows that the name alone picks the decoder
    // and that there is no second attempt by content.
    auto renamed = jpeg.getSiblingFile ("x.nef");
    ASSERT_TRUE (jpeg.copyFileTo (renamed));
    juce::String error;
    EXPECT_FALSE (load (renamed, nullptr, &error));
    EXPECT_TRUE (error.isNotEmpty());
}

// Feeds each decoder truncated files, plus false sizes, wrong content and paths that hold no file.
// Each case must give no image, an error text and metadata that still has width 0.
TEST (ImageLoader, DamagedInputFailsCleanly)
{
    const int w = 24, h = 16;
    const auto pic = makePicture (w, h, true);
    const juce::File good[] = {
        writeJpeg ("g.jpg", w, h, pic), writePng ("g.png", w, h, pic, 0), writeTiff ("g.tif", w, h, pic, 72.0f),
        writeBmp ("g.bmp", w, h, pic), writePsd ("g.psd", w, h, pic), writeJp2 ("g.jp2", w, h, pic),
        writeDng ("g.nef", 32, 24, 1), // the raw library wants at least 22 rows
    };

    // A JPEG whose frame header claims 60000 x 60000.
    auto jpeg = fileBytes (good[0]);
    auto* j = (uint8_t*) jpeg.getData();
    // Looks for the frame header marker FF C0 and overwrites the height and width that follow it:
    // 0xEA60 is 60000. The limit of i + 9 keeps the writes inside the file, and the search starts
    // after the two bytes that open a JPEG.
    for (size_t i = 2; i + 9 < jpeg.getSize(); ++i)
        if (j[i] == 0xFF && j[i + 1] == 0xC0)
        {
            j[i + 5] = j[i + 7] = 0xEA;
            j[i + 6] = j[i + 8] = 0x60;
            break;
        }

    struct Case { juce::String name; juce::File file; };
    std::vector<Case> cases;
    for (const auto& f : good)
    {
        auto bytes = fileBytes (f);
        // Half a file still has its header, so the size looks fine and the failure comes later, in
        // the pixel data. The case below it keeps 12 bytes, and with those the decoder can't even
        // learn the size.
        cases.push_back ({ "half " + f.getFileName(), writeBytes ("half-" + f.getFileName(), bytes.getData(), bytes.getSize() / 2) });
        cases.push_back ({ "header only " + f.getFileName(), writeBytes ("head-" + f.getFileName(), bytes.getData(), 12) });
    }
    cases.push_back ({ "zero bytes", writeBytes ("empty.jpg", "", 0) });
    cases.push_back ({ "not a picture", writeBytes ("text.png", "hello, world", 12) });
    cases.push_back ({ "huge declared size", writeBytes ("huge.jpg", jpeg.getData(), jpeg.getSize()) });

    // A PNG whose (valid) header claims 200000 x 200000.
    auto png = fileBytes (good[1]);
    // Skips the 8-byte signature. From here the chunk has its length at 0, its type at 4, width at
    // 8, height at 12 and checksum at 21. The bytes 00 03 0D 40 are 200000.
    auto* ihdr = (uint8_t*) png.getData() + 8;
    const uint8_t side[4] = { 0x00, 0x03, 0x0D, 0x40 };
    std::memcpy (ihdr + 8, side, 4);
    std::memcpy (ihdr + 12, side, 4);
    // The checksum covers type and data, 4 + 13 = 17 bytes. It has to be made again after the
    // change, or the file would be refused as damaged and the size check would never be reached.
    const auto crc = (juce::uint32) crc32 (0, ihdr + 4, 17);
    const uint8_t crcBytes[4] = { (uint8_t) (crc >> 24), (uint8_t) (crc >> 16), (uint8_t) (crc >> 8), (uint8_t) crc };
    std::memcpy (ihdr + 21, crcBytes, 4);
    cases.push_back ({ "huge declared png", writeBytes ("huge.png", png.getData(), png.getSize()) });
    cases.push_back ({ "folder", sx::test::freshFolder ("a-folder.jpg") });
    cases.push_back ({ "missing", sx::test::home().getChildFile ("nothing-here.png") });

    for (const auto& c : cases)
    {
        juce::String error;
        sx::DecodedPhoto meta;
        EXPECT_FALSE (load (c.file, &meta, &error)) << c.name.toStdString();
        EXPECT_TRUE (error.isNotEmpty()) << c.name.toStdString();
        EXPECT_EQ (meta.width, 0) << c.name.toStdString();
        // Relies on the case names: those starting with huge must be refused for their size and
        // not for some other damage.
        if (c.name.startsWith ("huge"))
            EXPECT_TRUE (error.contains ("too large")) << error;
    }

    // Limits are checked against the header before pixels are allocated.
    for (const auto& f : good)
    {
        sx::PhotoLimits small;
        // Each good file has a side of 24 or more, so a limit of 20 refuses them all. The load
        // without limits afterwards shows that nothing else was wrong with the file.
        small.maxSide = 20;
        juce::String error;
        EXPECT_FALSE (load (f, nullptr, &error, small)) << f.getFileName();
        EXPECT_TRUE (error.contains ("too large")) << error;
        EXPECT_TRUE (load (f)) << f.getFileName();
    }
    // A relative path is refused outright, without an attempt to resolve it against the working
    // directory.
    EXPECT_EQ (loadImageFileWithCocoa ("relative/path.png"), nullptr);
}

// Decodes five formats on eight threads and compares with results taken beforehand on one thread.
// It would reveal codec state that is shared between decodes.
TEST (ImageLoader, DecodesOnSeveralThreadsAtOnce)
{
    const auto pic = makePicture (40, 30, true);
    auto jpeg = writeJpeg ("mt.jpg", 40, 30, pic);
    addExif (jpeg, 3, 240);
    const juce::File files[] = { jpeg, writeDng ("mt.nef", 32, 24, 6), writePng ("mt.png", 40, 30, pic, 0),
                                 writeTiff ("mt.tif", 40, 30, pic, 96.0f), writeJp2 ("mt.jp2", 40, 30, pic) };
    std::vector<juce::MemoryBlock> expected;
    for (const auto& f : files)
    {
        auto img = load (f);
        ASSERT_TRUE (img) << f.getFileName();
        expected.emplace_back (img->getPixels(), img->getByteCount());
    }
    std::atomic<int> mismatches { 0 };
    std::mutex reportLock;
    juce::StringArray reports;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([&, t] {
            for (int round = 0; round < 4; ++round)
            {
                // Spreads the threads over the files with an offset per round. With eight threads
                // and five files, some start on the same file: threads 0 and 5 both begin with the
                // first.
                const size_t i = (size_t) (t + round) % std::size (files);
                sx::DecodedPhoto meta;
                juce::String error;
                auto img = load (files[i], &meta, &error);
                // The metadata is checked for the JPEG alone, the one file here that was given
                // Exif values to compare with.
                if (! img || juce::MemoryBlock (img->getPixels(), img->getByteCount()) != expected[i]
                    || (i == 0 && (meta.orientation != 3 || meta.dpiX != 240.0)))
                {
                    ++mismatches;
                    // The counter is atomic, but the list of strings isn't, so adding to it needs
                    // the lock.
                    std::lock_guard<std::mutex> lock (reportLock);
                    reports.add (files[i].getFileName() + ": " + (img ? "different pixels or metadata (orientation "
                                 + juce::String (meta.orientation) + ", dpi " + juce::String (meta.dpiX) + ")" : error));
                }
            }
        });
    // The reports are read without the lock afterwards, which is fine once all threads have ended.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ (mismatches, 0) << reports.joinIntoString ("\n");
}

TEST (ImageLoader, OpenPanelRemembersTheChosenFolder)
{
    // Removes remembered settings from earlier tests, so the first call below really behaves like
    // a first run.
    sx::AppPaths::userDefaultsFile().deleteFile();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto folder = sx::test::freshFolder ("pictures");
    const auto photo = writePng ("p.png", 3, 2, makePicture (3, 2, false), 0);
    ASSERT_TRUE (photo.copyFileTo (folder.getChildFile ("p.png")));

    juce::File seenStart;
    juce::String seenPatterns;
    juce::File answer;
    // Stands in for the system's file dialog: it records what it was asked and returns whatever
    // answer holds at that moment. It refers to locals of this test, so it has to be taken out
    // again at the end.
    setImageOpenPanel ([&] (const juce::File& start, const juce::String& patterns) {
        seenStart = start;
        seenPatterns = patterns;
        return answer;
    });

    // First run: home folder; a cancel changes nothing.
    EXPECT_EQ (chooseImageFile(), juce::File());
    EXPECT_EQ (seenStart, home);
    EXPECT_TRUE (seenPatterns.contains ("*.jpg") && seenPatterns.contains ("*.JPG") && seenPatterns.contains ("*.nef"));
    EXPECT_FALSE (sx::AppPaths::userDefaultsFile().existsAsFile());

    answer = folder.getChildFile ("p.png");
    EXPECT_EQ (chooseImageFile(), answer);
    EXPECT_EQ (getImageOpenPanelStartFolder(), folder);

    // Loading goes through the same chooser, so the panel must now open in the folder remembered
    // from the choice before.
    SxRef<SxImageRgbaBytes> img = SxRef<SxImageRgbaBytes>::adopt (chooseAndLoadImage());
    EXPECT_EQ (seenStart, folder);
    ASSERT_TRUE (img);
    EXPECT_EQ (img->getWidth(), 3);

    // A chosen file that cannot be decoded gives a 0 x 0 buffer, a cancel none.
    answer = writeBytes ("bad.png", "xx", 2);
    juce::String error;
    img = SxRef<SxImageRgbaBytes>::adopt (chooseAndLoadImage (&error));
    ASSERT_TRUE (img);
    EXPECT_EQ (img->getWidth(), 0);
    EXPECT_TRUE (error.isNotEmpty());
    answer = juce::File();
    EXPECT_EQ (chooseAndLoadImage(), nullptr);
    EXPECT_EQ (getImageOpenPanelStartFolder(), sx::test::home().getChildFile ("fixtures"));
    setImageOpenPanel ({});
}

//==============================================================================
namespace
{
/** A photo-like picture: smooth gradients, a soft disc, and fine texture
    near the decoder's block size, the hardest case for a reduced decode. */
Rgba makeScene (int w, int h)
{
    Rgba p ((size_t) w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* q = &p[((size_t) y * w + x) * 4];
            const float dx = (float) x / (float) w - 0.6f, dy = (float) y / (float) h - 0.4f;
            // A soft round spot, strongest at 60 % of the width and 40 % of the height. Being off
            // centre, it moves with any wrong turn of the picture.
            const float disc = std::exp (-(dx * dx + dy * dy) * 12.0f);
            // A checkerboard of 3 x 3 pixel squares, 24 levels up or down. Green gets it in the
            // right half alone, so smooth and textured areas stand side by side.
            const int texture = ((x / 3) ^ (y / 3)) & 1 ? 24 : -24;
            q[0] = (uint8_t) juce::jlimit (0, 255, (int) (x * 255 / w * (1.0f - disc) + 230 * disc) + texture);
            q[1] = (uint8_t) juce::jlimit (0, 255, y * 255 / h + (x > w / 2 ? texture : 0));
            q[2] = (uint8_t) juce::jlimit (0, 255, (int) (90 + 120 * disc));
            q[3] = 255;
        }
    return p;
}

// Shrinks the whole source onto the whole target with the box filter. The compared pictures go
// through this same step, so what remains between them comes from the way they were decoded.
SxRef<SxImageRgbaBytes> boxScaled (const SxImageRgbaBytes& source, juce::Point<int> size)
{
    auto out = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (size.x, size.y));
    drawRgbaImageScaled (*out, source, SxKernelRect::ofSize (source.getWidth(), source.getHeight()),
                         SxKernelRect::ofSize (size.x, size.y), sx::resampleBox);
    return out;
}
} // namespace

// The codec can shrink by 2, 4 or 8 while decoding. The least size whose two sides both reach the
// need is taken: upright the photo is 600 x 800, so 75 x 100 is met by an eighth, but 76 x 100
// already needs a quarter, 150 x 200. A need of 1 x 1 still gets an eighth, the strongest
// reduction there is.
TEST (ImageLoader, AReducedJpegDecodeKeepsTheLeastScaleAboveTheNeededSize)
{
    const int w = 800, h = 600;
    auto f = writeJpeg ("reduced.jpg", w, h, makePicture (w, h, false));
    addExif (f, 6, 300); // stored turned: the needed size is of the upright picture
    struct Case { juce::Point<int> need, got; };
    const Case cases[] = { { { 75, 100 }, { 75, 100 } },    { { 76, 100 }, { 150, 200 } },
                           { { 75, 101 }, { 150, 200 } },   { { 300, 400 }, { 300, 400 } },
                           { { 301, 400 }, { 600, 800 } },  { { 600, 800 }, { 600, 800 } },
                           { { 1, 1 }, { 75, 100 } } };
    const auto full = load (f);
    ASSERT_TRUE (full);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.need.toString());
        sx::DecodedPhoto meta;
        juce::Point<int> asked;
        auto img = SxRef<SxImageRgbaBytes>::adopt (decodeImageFileReduced (
            f, [&] (int fw, int fh) { return asked = { fw, fh }, c.need; }, &meta));
        ASSERT_TRUE (img);
        EXPECT_EQ (asked, juce::Point<int> (h, w));
        EXPECT_EQ (juce::Point<int> (img->getWidth(), img->getHeight()), c.got);
        // Width and height describe the decoded pixels, while the full sizes keep the photo's own.
        // The resolution isn't scaled along with the reduction and stays at 300.
        EXPECT_EQ (juce::Point<int> (meta.width, meta.height), c.got);
        EXPECT_EQ (juce::Point<int> (meta.fullWidth, meta.fullHeight), juce::Point<int> (h, w));
        EXPECT_EQ (meta.orientation, 6);
        EXPECT_DOUBLE_EQ (meta.dpiX, 300.0);
        // A result as wide as the upright photo wasn't reduced, so it must equal the plain decode
        // byte for byte.
        if (c.got.x == h)
            EXPECT_EQ (std::memcmp (img->getPixels(), full->getPixels(), full->getByteCount()), 0)
                << "no reduction is the full decode";
    }

    // Formats without a reduced decode come whole.
    auto png = writePng ("reduced.png", 64, 48, makePicture (64, 48, false), 0);
    sx::DecodedPhoto meta;
    auto img = SxRef<SxImageRgbaBytes>::adopt (
        decodeImageFileReduced (png, [] (int, int) { return juce::Point<int> (1, 1); }, &meta));
    ASSERT_TRUE (img);
    EXPECT_EQ (img->getWidth(), 64);
    EXPECT_EQ (meta.fullWidth, 64);
}

TEST (ImageLoader, AWorkingImageFromAReducedDecodeMatchesOneFromTheWholePhoto)
{
    // As the photo is opened: reduced to the working size's box, against
    // reduced from the full decode, for each amount of reduction and turned.
    const int w = 2400, h = 1800;
    const auto scene = makeScene (w, h);
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Uses 4:2:0 subsampling and quality 90, unlike writeJpeg, so the colour planes are stored at
    // half size and are reduced differently from the brightness.
    ASSERT_EQ (tjCompress2 (tj, scene.data(), w, w * 4, h, TJPF_RGBX, &jpeg, &size, TJSAMP_420, 90, 0), 0);
    const auto bytes = juce::MemoryBlock (jpeg, size);
    tjFree (jpeg);
    tjDestroy (tj);

    struct Case { int orientation; juce::Point<int> working; int reducedWidth; };
    // The last number is the width the codec should deliver. A working width of 1001 needs half of
    // 2400, as a quarter is just 600; 290 x 218 is covered by an eighth, 300 x 225. For
    // orientation 6 the upright photo is 1800 wide, so half is 900.
    const Case cases[] = { { 1, { 1200, 900 }, 1200 }, { 1, { 1001, 751 }, 1200 }, { 1, { 600, 450 }, 600 },
                           { 1, { 290, 218 }, 300 }, { 6, { 900, 1200 }, 900 }, { 3, { 500, 375 }, 600 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.orientation) + " " + c.working.toString());
        auto f = writeBytes ("scene" + juce::String (c.orientation) + ".jpg", bytes.getData(), bytes.getSize());
        // Orientation 1 is tested with no Exif data at all, so the loader's default is covered as
        // well.
        if (c.orientation != 1)
            addExif (f, c.orientation, 72);
        auto full = load (f);
        sx::DecodedPhoto meta;
        auto reduced = SxRef<SxImageRgbaBytes>::adopt (
            decodeImageFileReduced (f, [&] (int, int) { return c.working; }, &meta));
        ASSERT_TRUE (full && reduced);
        EXPECT_EQ (reduced->getWidth(), c.reducedWidth);
        EXPECT_EQ (meta.fullWidth, full->getWidth());
        EXPECT_EQ (meta.fullHeight, full->getHeight());

        // The true picture at that size, turned as the photo says.
        auto truth = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (w, h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint8_t* q = &scene[((size_t) y * w + x) * 4];
                truth->setPixel (sx::makePixelWord (255, q[0], q[1], q[2]), x, y);
            }
        sx::applyExifOrientation (*truth, c.orientation);
        const auto before = boxScaled (*full, c.working), after = boxScaled (*reduced, c.working),
                   exact = boxScaled (*truth, c.working);
        // Returns the largest difference and the mean over all bytes, alpha included. Both
        // pictures must have the same size, which holds because both were scaled to the working
        // size.
        auto compare = [] (const SxImageRgbaBytes& a, const SxImageRgbaBytes& b) {
            int worst = 0;
            double sum = 0;
            for (size_t i = 0; i < a.getByteCount(); ++i)
            {
                const int d = std::abs ((int) a.getPixels()[i] - (int) b.getPixels()[i]);
                worst = std::max (worst, d);
                sum += d;
            }
            return std::make_pair (worst, sum / (double) a.getByteCount());
        };
        // Three distances: between the two previews, and from each of them to the true picture.
        // The whole decode's own distance sets the scale for the other two, so the limits adapt to
        // how hard the scene is to compress.
        const auto paths = compare (*before, *after), fullLoss = compare (*before, *exact),
                   reducedLoss = compare (*after, *exact);
        // Each preview is as near the true picture as the other: the reduced
        // one strays from it no further than the compression already makes
        // the whole one stray at that size, and the two differ by no more
        // (plus the two resamples' rounding).
        EXPECT_LE (reducedLoss.first, fullLoss.first + 4);
        EXPECT_LE (reducedLoss.second, fullLoss.second + 1.0);
        EXPECT_LE (paths.first, fullLoss.first + 2);
        EXPECT_LE (paths.second, fullLoss.second + 1.0);
    }
}

TEST (ImageLoader, AnEarlyDecodeIsTakenOnlyWhereTheOpeningWouldDecodeTheSame)
{
    // Stored turned, 800 x 600: the codec offers 75 x 100, 150 x 200 and 300 x 400 upright.
    const int w = 800, h = 600;
    const auto jpeg = writeJpeg ("early.jpg", w, h, makePicture (w, h, false));
    addExif (jpeg, 6, 300);
    const auto png = writePng ("early.png", 64, 48, makePicture (64, 48, false), 0);
    const auto damaged = writeBytes ("early-damaged.jpg", "\xFF\xD8\xFF\xE0 not a picture", 18);
    const auto other = writeJpeg ("early-other.jpg", 64, 48, makePicture (64, 48, false));
    // Makes a size callback that returns a fixed need whatever the photo's size is.
    auto needing = [] (juce::Point<int> need) { return ReducedSize ([need] (int, int) { return need; }); };
    sx::PhotoLimits tight;
    // The photo's long side is 800, so 799 refuses it and 800 just admits it. The two limits pin
    // down that the bound is inclusive.
    tight.maxSide = 799;
    sx::PhotoLimits exact;
    exact.maxSide = 800;

    struct Case
    {
        const char* what;
        juce::File started;
        juce::Point<int> expected;
        juce::File opened;
        std::optional<juce::Point<int>> needed; // none: the whole decode
        sx::PhotoLimits limits;
        bool taken;
    };
    // What counts is the reduction, not the need itself. Started for 150 x 200, a need of 76 x 101
    // leads to the same quarter and is taken, while 151 x 200 would need a half and 75 x 100 an
    // eighth. A start that led to no reduction, 301 x 400, serves an opening that wants the whole
    // photo.
    const Case cases[] = {
        { "the same reduction", jpeg, { 150, 200 }, jpeg, juce::Point<int> (150, 200), {}, true },
        { "another need, the same reduction", jpeg, { 150, 200 }, jpeg, juce::Point<int> (76, 101), {}, true },
        { "a larger reduction needed", jpeg, { 150, 200 }, jpeg, juce::Point<int> (151, 200), {}, false },
        { "a smaller reduction needed", jpeg, { 150, 200 }, jpeg, juce::Point<int> (75, 100), {}, false },
        { "the whole decode needed", jpeg, { 150, 200 }, jpeg, std::nullopt, {}, false },
        { "no reduction either way", jpeg, { 301, 400 }, jpeg, std::nullopt, {}, true },
        { "a format without reduction", png, { 10, 10 }, png, juce::Point<int> (20, 20), {}, true },
        { "within tighter limits", jpeg, { 150, 200 }, jpeg, juce::Point<int> (150, 200), exact, true },
        { "over the opening's limits", jpeg, { 150, 200 }, jpeg, juce::Point<int> (150, 200), tight, false },
        { "another file", jpeg, { 150, 200 }, other, juce::Point<int> (150, 200), {}, false },
        { "a damaged file", damaged, { 150, 200 }, damaged, juce::Point<int> (150, 200), {}, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Always started with the default limits; the opening's own limits come in at take, which
        // must apply them to a decode that was made without them.
        SxEarlyPhotoDecode::start (c.started, needing (c.expected), {});
        sx::DecodedPhoto early;
        const auto need = c.needed.has_value() ? needing (*c.needed) : ReducedSize();
        auto got = SxRef<SxImageRgbaBytes>::adopt (
            SxEarlyPhotoDecode::take (c.opened, c.needed.has_value() ? &need : nullptr, c.limits, early));
        EXPECT_EQ (got.get() != nullptr, c.taken);
        // Clears what a refused take may have left behind, so the next case starts with nothing
        // pending.
        SxEarlyPhotoDecode::discard();
        if (got.get() == nullptr)
            continue;
        sx::DecodedPhoto meta;
        // Decodes the file again in the ordinary way, with the opening's need and limits. The
        // early result must match this in pixels and metadata, or taking it would change what the
        // user sees.
        auto own = SxRef<SxImageRgbaBytes>::adopt (
            c.needed.has_value() ? decodeImageFileReduced (c.opened, need, &meta, nullptr, c.limits)
                                 : decodeImageFile (c.opened, &meta, nullptr, c.limits));
        ASSERT_TRUE (own);
        ASSERT_EQ (juce::Point<int> (got->getWidth(), got->getHeight()), juce::Point<int> (own->getWidth(), own->getHeight()));
        EXPECT_EQ (std::memcmp (got->getPixels(), own->getPixels(), own->getByteCount()), 0);
        EXPECT_EQ (juce::Point<int> (early.fullWidth, early.fullHeight), juce::Point<int> (meta.fullWidth, meta.fullHeight));
        EXPECT_EQ (early.orientation, meta.orientation);
        EXPECT_EQ (early.dpiX, meta.dpiX);
        // As bytes: JUCE's compare hands memcmp the null pointers of two empty blocks.
        ASSERT_EQ (early.exif.getSize(), meta.exif.getSize());
        EXPECT_TRUE (meta.exif.isEmpty() || std::memcmp (early.exif.getData(), meta.exif.getData(), meta.exif.getSize()) == 0);
        EXPECT_EQ (early.format, meta.format);
    }

    // Handed over once; a file changed since the start is decoded again.
    SxEarlyPhotoDecode::start (jpeg, needing ({ 150, 200 }), {});
    sx::DecodedPhoto early;
    const auto need = needing ({ 150, 200 });
    // Asking for another file gets nothing but doesn't use up the pending decode, as the next line
    // still receives it. The third call shows that a result is given out once.
    EXPECT_EQ (SxRef<SxImageRgbaBytes>::adopt (SxEarlyPhotoDecode::take (other, &need, {}, early)).get(), nullptr);
    EXPECT_NE (SxRef<SxImageRgbaBytes>::adopt (SxEarlyPhotoDecode::take (jpeg, &need, {}, early)).get(), nullptr);
    EXPECT_EQ (SxRef<SxImageRgbaBytes>::adopt (SxEarlyPhotoDecode::take (jpeg, &need, {}, early)).get(), nullptr);
    SxEarlyPhotoDecode::start (other, needing ({ 150, 200 }), {});
    // Replaces the file with a wider picture after its decode was started under the same path, so
    // the early pixels no longer belong to what is on the disk.
    writeJpeg ("early-other.jpg", 96, 48, makePicture (96, 48, false));
    // Moves the modification time by 10 seconds, so the change shows even where file times are too
    // coarse to tell two quick writes apart.
    other.setLastModificationTime (other.getLastModificationTime() - juce::RelativeTime::seconds (10));
    EXPECT_EQ (SxRef<SxImageRgbaBytes>::adopt (SxEarlyPhotoDecode::take (other, &need, {}, early)).get(), nullptr);
    // Leaves nothing pending for the tests that run after this one.
    SxEarlyPhotoDecode::discard();
}
