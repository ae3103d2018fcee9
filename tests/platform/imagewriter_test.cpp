// JPEG density and PNG pHYs as written, read back by libjpeg and libpng.
#include "platform/ImageWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <png.h>

namespace
{
// No JPEG header can hold -1 in these fields, so a header that failed to parse fails the density
// checks instead of passing as a plausible value.
struct JpegHeader
{
    int unit = -1, x = -1, y = -1, width = 0, height = 0;
};

JpegHeader readJpegHeader (const juce::MemoryBlock& bytes)
{
    JpegHeader h;
    jpeg_decompress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error (&errors);
    jpeg_create_decompress (&info);
    // libjpeg reads straight from the block without copying it, so the bytes must stay in place
    // until the decompressor is destroyed.
    jpeg_mem_src (&info, static_cast<const unsigned char*> (bytes.getData()), (unsigned long) bytes.getSize());
    // The density and the dimensions are known once the header is read, so no decompression is
    // started and no pixels are decoded.
    if (jpeg_read_header (&info, TRUE) == JPEG_HEADER_OK)
        h = { info.density_unit, info.X_density, info.Y_density, (int) info.image_width, (int) info.image_height };
    jpeg_destroy_decompress (&info);
    return h;
}

struct PngHeader
{
    int unit = -1;
    png_uint_32 x = 0, y = 0;
    int width = 0, height = 0, colourType = -1;
};

PngHeader readPngHeader (const juce::MemoryBlock& bytes)
{
    PngHeader h;
    // libpng's stdio reader wants a FILE, so the block is presented as one. The cast only
    // satisfies fmemopen's signature, as mode "rb" writes nothing.
    auto* file = fmemopen (const_cast<void*> (bytes.getData()), bytes.getSize(), "rb");
    png_structp png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct (png);
    // libpng reports an error by jumping back here with a non-zero value. That skips the block,
    // and the clean-up below runs on both paths.
    if (setjmp (png_jmpbuf (png)) == 0)
    {
        png_init_io (png, file);
        png_read_info (png, info);
        int unit = 0;
        // The call returns 0 when there is no pHYs chunk. The unit then stays -1, which no
        // expected value matches.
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

// A void argument leaves the property unset, which is a different case from a property holding 0.
// At 7 x 5 a swap of width and height would show.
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

TEST (ImageWriter, DensitiesFollowTheResolutionPropertiesWithTheirDefaults)
{
    struct Case
    {
        juce::var resX, resY;
        int jpegX, jpegY;
        unsigned pngX, pngY;
    };
    // At 300 per inch, 300 * 39.3701 + 0.5 = 11811.53 gives 11811 per metre, and the default 72
    // gives 2835. PNG works from the unrounded number: 0.4 becomes 16 per metre, while JPEG's
    // whole number would be 0 and so falls back to 72.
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
        ASSERT_TRUE (sx::ImageWriter::writeJpeg (image, jpeg));
        const auto j = readJpegHeader (jpeg.getMemoryBlock());
        // Unit 1 is dots per inch in JFIF; with unit 0 the two densities would only state an
        // aspect ratio.
        EXPECT_EQ (j.unit, 1);
        EXPECT_EQ (j.x, c.jpegX);
        EXPECT_EQ (j.y, c.jpegY);
        EXPECT_EQ (j.width, 7);
        EXPECT_EQ (j.height, 5);

        juce::MemoryOutputStream png;
        ASSERT_TRUE (sx::ImageWriter::writePng (image, png));
        const auto p = readPngHeader (png.getMemoryBlock());
        EXPECT_EQ (p.unit, PNG_RESOLUTION_METER);
        EXPECT_EQ (p.x, c.pngX);
        EXPECT_EQ (p.y, c.pngY);
        EXPECT_EQ (p.width, 7);
    }
}

TEST (ImageWriter, PixelsSurviveAndOpaquePicturesHaveNoAlphaChannel)
{
    juce::Image argb (juce::Image::ARGB, 4, 3, true);
    // Premultiplied at alpha 128, red 200 is held as about 100, and 100 * 255 / 128 comes back as
    // 199. That loss is why the colours below are compared with a tolerance while alpha must match
    // exactly.
    argb.setPixelAt (1, 1, juce::Colour::fromRGBA (200, 100, 50, 128));
    juce::MemoryOutputStream png;
    ASSERT_TRUE (sx::ImageWriter::writePng (argb, png));
    EXPECT_EQ (readPngHeader (png.getMemoryBlock()).colourType, PNG_COLOR_TYPE_RGB_ALPHA);
    const auto block = png.getMemoryBlock();
    // With false the stream reads from block without a copy of its own, so block has to outlive
    // it.
    juce::MemoryInputStream in (block, false);
    const auto back = juce::PNGImageFormat().decodeImage (in);
    ASSERT_TRUE (back.isValid());
    const auto c = back.getPixelAt (1, 1);
    EXPECT_EQ (c.getAlpha(), 128);
    EXPECT_NEAR (c.getRed(), 200, 4); // premultiplied on both sides
    EXPECT_NEAR (c.getGreen(), 100, 4);
    // This pixel was not painted and keeps the transparent black the image was cleared to.
    EXPECT_EQ (back.getPixelAt (0, 0).getAlpha(), 0);

    juce::MemoryOutputStream opaque;
    ASSERT_TRUE (sx::ImageWriter::writePng (pictureWith ({}, {}, juce::Image::RGB), opaque));
    EXPECT_EQ (readPngHeader (opaque.getMemoryBlock()).colourType, PNG_COLOR_TYPE_RGB);

    juce::MemoryOutputStream none;
    // A null image has no pixels to encode, and both writers must report that by returning false.
    EXPECT_FALSE (sx::ImageWriter::writeJpeg (juce::Image(), none));
    EXPECT_FALSE (sx::ImageWriter::writePng (juce::Image(), none));
}
