// Buffers shown as framework images and back, against the byte rules written
// out here from the formulas.
#include <gtest/gtest.h>

#include "core/ImageRGBAPixelData.h"
#include "core/SxImageLoader.h"

#include <array>

namespace
{
using Bytes4 = std::array<int, 4>;

// Returns the raw bytes of a pixel as they lie in memory, which for an ARGB image here is B, G, R,
// A, the reverse of the buffers' order. Four bytes are read whatever the format, so with a
// narrower one the caller must choose a pixel that has further bytes after it.
Bytes4 frameworkBytes (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
    const uint8_t* p = d.getPixelPointer (x, y);
    return { p[0], p[1], p[2], p[3] };
}

// Writes A, R, G, B in the buffer's own order, with the colours straight and not multiplied by
// alpha. Values are cut to a byte without clipping.
void setBufferPixel (SxImageRgbaBytes& b, int x, int y, Bytes4 argb)
{
    uint8_t* p = b.getLinePointer (y) + x * 4;
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t) argb[(size_t) i];
}

Bytes4 bufferPixel (const SxImageRgbaBytes& b, int x, int y)
{
    const uint8_t* p = b.getLinePointer (y) + x * 4;
    return { p[0], p[1], p[2], p[3] };
}

// Makes a repeatable test picture: the same seed gives the same bytes. The buffer has to be at
// least two pixels wide, since the fixed edge cases go to (0, 0) and (1, 0).
SxRef<SxImageRgbaBytes> randomBuffer (int w, int h, int seed)
{
    auto b = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (w, h));
    juce::Random r (seed);
    for (size_t i = 0; i < b->getByteCount(); ++i)
        b->getPixels()[i] = (uint8_t) r.nextInt (256);
    // Make sure the edge alphas are there.
    setBufferPixel (*b, 0, 0, { 0, 200, 100, 50 });
    setBufferPixel (*b, 1, 0, { 255, 1, 2, 3 });
    return b;
}

/** The premultiplied copy's rule: trunc(c x (a / 255)) in single precision, B, G, R, A. */
Bytes4 premultipliedCopyOf (Bytes4 argb)
{
    // The division comes first, in single precision, and its rounding is part of the rule, so the
    // steps can't be rearranged into integer arithmetic without risking differences. For alpha 128
    // and colour 255 the result is 128.
    const float f = (float) argb[0] / 255.0f;
    return { (int) ((float) argb[3] * f), (int) ((float) argb[2] * f), (int) ((float) argb[1] * f), argb[0] };
}
} // namespace

// Shows on one pixel that the two ways to a framework image round differently. Red 255 at alpha
// 128 becomes 128 in the copy, while drawing to a screen image gives (255 x 128 + 127) >> 8 = 127.
// Neither may be swapped for the other without changing bytes.
TEST (ImageAdapters, EdgeVectorsOfBothPremultiplications)
{
    SxImageRgbaBytes b (1, 1);
    setBufferPixel (b, 0, 0, { 128, 255, 0, 0 });

    juce::Image copy;
    b.createJuceImage (copy);
    ASSERT_TRUE (copy.isValid());
    EXPECT_EQ (copy.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (frameworkBytes (copy, 0, 0), (Bytes4 { 0, 0, 128, 128 }));

    juce::Image screen (juce::Image::ARGB, 1, 1, true);
    // A rectangle left as constructed counts as unset: the call takes it to mean the whole buffer
    // and fills it in.
    SxKernelRect rect;
    b.copyToJuceImage (screen, rect);
    EXPECT_EQ (frameworkBytes (screen, 0, 0), (Bytes4 { 0, 0, 127, 128 }));

    // And back: 0, 0, 128, 128 in the framework is (128, 255, 0, 0).
    SxImageRgbaBytes back (copy);
    EXPECT_EQ (bufferPixel (back, 0, 0), (Bytes4 { 128, 255, 0, 0 }));
}

// Runs the copy, the screen drawing and the in-place conversion over the same random pixels and
// holds each to its formula.
TEST (ImageAdapters, PremultipliedCopyMatchesTheRuleEverywhere)
{
    auto b = randomBuffer (37, 11, 7);
    juce::Image copy;
    b->createJuceImage (copy);
    ASSERT_EQ (copy.getWidth(), 37);
    ASSERT_EQ (copy.getHeight(), 11);

    juce::Image screen (juce::Image::ARGB, 37, 11, true);
    SxKernelRect rect;
    b->copyToJuceImage (screen, rect);
    EXPECT_EQ (rect, SxKernelRect::ofSize (37, 11)) << "the unset rectangle becomes the whole buffer";

    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x)
        {
            const auto p = bufferPixel (*b, x, y);
            ASSERT_EQ (frameworkBytes (copy, x, y), premultipliedCopyOf (p)) << x << "," << y;
            const int a = p[0];
            // The screen rule divides by 256 instead of 255, so even opaque colours can drop by
            // one: 255 x 255 + 127 = 65152, shifted by 8, gives 254. Alpha itself is copied
            // unchanged, and alpha 0 clears the pixel.
            const Bytes4 screenRule = a == 0 ? Bytes4 { 0, 0, 0, 0 }
                                             : Bytes4 { (p[3] * a + 127) >> 8, (p[2] * a + 127) >> 8, (p[1] * a + 127) >> 8, a };
            ASSERT_EQ (frameworkBytes (screen, x, y), screenRule) << x << "," << y;
        }

    // The in-place conversion writes the same bytes into the buffer itself.
    auto inPlace = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (b.get()));
    juce::Image view;
    inPlace->convertToJuceImageInPlace (view);
    ASSERT_TRUE (view.isValid());
    {
        const juce::Image::BitmapData d (view, juce::Image::BitmapData::readOnly);
        EXPECT_EQ (d.data, inPlace->getPixels()) << "a view, not a copy";
    }
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ (frameworkBytes (view, x, y), premultipliedCopyOf (bufferPixel (*b, x, y)));
}

// Holds the fast row routine to the reference routine, for separate and for shared source and
// target rows.
TEST (ImageAdapters, FastPremultiplyEqualsTheFormulaForEveryByte)
{
    // Every (alpha, colour) pair, in rows of odd lengths so both the wide and
    // the one-pixel paths run, and in place.
    std::vector<uint8_t> src (256 * 256 * 4);
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
        {
            uint8_t* p = &src[((size_t) a * 256 + (size_t) c) * 4];
            p[0] = (uint8_t) a; p[1] = (uint8_t) c; p[2] = (uint8_t) (255 - c); p[3] = (uint8_t) (c * 7);
        }
    std::vector<uint8_t> fast (src.size()), ref (src.size());
    // The order of the lengths matters. The full pass fills both outputs first; rows of 7 then
    // cover 9362 x 7 = 65534 pixels and leave the last two from that first pass, so the whole
    // buffers can still be compared.
    for (int count : { 65536, 7, 1 })
    {
        for (size_t start = 0; start + (size_t) count <= 65536; start += (size_t) count)
        {
            ImageRGBAPixelData::premultiplyRow (&src[start * 4], &fast[start * 4], count);
            ImageRGBAPixelData::premultiplyRowReference (&src[start * 4], &ref[start * 4], count);
            // Rows of one pixel stop after 302 calls, which cover alpha 0 and the first 46 colours
            // of alpha 1.
            if (count == 1 && start > 300)
                break;
        }
        ASSERT_EQ (fast, ref) << "rows of " << count;
    }
    auto inPlace = src;
    ImageRGBAPixelData::premultiplyRow (inPlace.data(), inPlace.data(), 65536);
    // The reference is computed again from the source, which the in-place call hasn't touched
    // because it worked on a copy.
    ImageRGBAPixelData::premultiplyRowReference (src.data(), ref.data(), 65536);
    EXPECT_EQ (inPlace, ref);
}

TEST (ImageAdapters, CopyIntoPartOfAScreenImage)
{
    auto b = randomBuffer (8, 6, 3);
    juce::Image screen (juce::Image::ARGB, 8, 6, true);
    // The edges are inclusive and may be fractions, which are cut down to whole pixels: columns 2
    // to 4 and rows from 1. The bottom of 20 is clipped to 5, the last of six rows, and the caller
    // sees that in its own rectangle.
    SxKernelRect rect { 2.7f, 1.2f, 4.5f, 20.0f };
    b->copyToJuceImage (screen, rect);
    EXPECT_EQ (rect, (SxKernelRect { 2.7f, 1.2f, 4.5f, 5.0f })) << "clipped in place";
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const bool inside = x >= 2 && x <= 4 && y >= 1;
            const auto got = frameworkBytes (screen, x, y);
            if (! inside)
                EXPECT_EQ (got, (Bytes4 { 0, 0, 0, 0 })) << x << "," << y;
            else
                EXPECT_EQ (got[3], bufferPixel (*b, x, y)[0]) << x << "," << y;
        }

    // Another pixel format is left alone.
    juce::Image rgb (juce::Image::RGB, 8, 6, true);
    SxKernelRect all;
    b->copyToJuceImage (rgb, all);
    EXPECT_EQ (frameworkBytes (rgb, 3, 3)[0], 0);
}

TEST (ImageAdapters, FrameworkImagesOfEachFormatIntoBuffers)
{
    juce::Image argb (juce::Image::ARGB, 3, 1, true);
    {
        juce::Image::BitmapData d (argb, juce::Image::BitmapData::writeOnly);
        // These bytes are in the framework's order, B, G, R, A, and already premultiplied.
        const uint8_t px[3][4] = { { 10, 20, 30, 255 }, { 9, 9, 9, 0 }, { 100, 50, 10, 128 } };
        for (int x = 0; x < 3; ++x)
            std::memcpy (d.getPixelPointer (x, 0), px[x], 4);
    }
    SxImageRgbaBytes a (argb);
    EXPECT_EQ (bufferPixel (a, 0, 0), (Bytes4 { 255, 30, 20, 10 }));
    EXPECT_EQ (bufferPixel (a, 1, 0), (Bytes4 { 0, 0, 0, 0 })) << "alpha 0 drops the colour";
    // Colours are divided by alpha with truncation: 10 becomes 19, 50 becomes 99 and 100 becomes
    // 199 at alpha 128. The limit of 255 covers stored colours larger than their alpha, which
    // would come out above a byte.
    EXPECT_EQ (bufferPixel (a, 2, 0), (Bytes4 { 128, std::min (255, 10 * 255 / 128), 50 * 255 / 128, std::min (255, 100 * 255 / 128) }));

    // This image isn't cleared when created, so just the pixel set here has a known value, and
    // just that one is checked.
    juce::Image rgb (juce::Image::RGB, 2, 2, false);
    rgb.setPixelAt (1, 1, juce::Colour (1, 2, 3));
    SxImageRgbaBytes r (rgb);
    EXPECT_EQ (bufferPixel (r, 1, 1), (Bytes4 { 255, 1, 2, 3 }));

    juce::Image grey (juce::Image::SingleChannel, 2, 1, true);
    {
        juce::Image::BitmapData d (grey, juce::Image::BitmapData::writeOnly);
        d.getPixelPointer (1, 0)[0] = 77;
    }
    SxImageRgbaBytes g (grey);
    EXPECT_EQ (bufferPixel (g, 0, 0), (Bytes4 { 255, 0, 0, 0 }));
    EXPECT_EQ (bufferPixel (g, 1, 0), (Bytes4 { 255, 77, 77, 77 }));

    // A null image is accepted and gives an empty buffer, not a failure.
    SxImageRgbaBytes none { juce::Image() };
    EXPECT_EQ (none.getWidth(), 0);
}

TEST (ImageAdapters, GreyMaskImageIsOpaque)
{
    SxImageAlphaByte mask (2, 1);
    mask.getValues()[0] = 0;
    mask.getValues()[1] = 200;
    juce::Image image;
    mask.createGreyJuceImage (image);
    ASSERT_EQ (image.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (frameworkBytes (image, 0, 0), (Bytes4 { 0, 0, 0, 255 })) << "value 0 is opaque black";
    EXPECT_EQ (frameworkBytes (image, 1, 0), (Bytes4 { 200, 200, 200, 255 }));
}

TEST (ImageAdapters, ClonesOutliveOrShareTheirBuffer)
{
    // A copy's clone is made from the copy: the source buffer may be gone.
    auto b = randomBuffer (5, 4, 11);
    juce::Image copy;
    b->createJuceImage (copy);
    const auto expected = frameworkBytes (copy, 2, 2);
    // The source goes away before the clone is made, so a copy that still leaned on the buffer's
    // memory would be caught here.
    b.reset();
    juce::Image cloned = copy.createCopy();
    EXPECT_EQ (frameworkBytes (cloned, 2, 2), expected);

    // Drawing works and touches only that image.
    {
        juce::Graphics g (cloned);
        g.fillAll (juce::Colours::white);
    }
    EXPECT_EQ (frameworkBytes (cloned, 2, 2), (Bytes4 { 255, 255, 255, 255 }));
    EXPECT_EQ (frameworkBytes (copy, 2, 2), expected);

    // A view holds a reference on its buffer, and so does each clone of it.
    auto* raw = new SxImageRgbaBytes (3, 3);
    {
        juce::Image view;
        raw->convertToJuceImageInPlace (view);
        EXPECT_EQ (raw->getReferenceCount(), 2);
        {
            juce::Image::BitmapData d (view, juce::Image::BitmapData::writeOnly);
            d.getPixelPointer (1, 1)[3] = 99;
        }
        auto twin = juce::Image (view.getPixelData()->clone());
        EXPECT_EQ (raw->getReferenceCount(), 3);
        EXPECT_EQ (frameworkBytes (twin, 1, 1)[3], 99) << "clones share the pixels";
        raw->decRef(); // the creator lets go; the images keep the buffer alive
        EXPECT_EQ (frameworkBytes (view, 1, 1)[3], 99);
    }

    SxImageRgbaBytes empty;
    juce::Image e;
    empty.createJuceImage (e);
    EXPECT_FALSE (e.isValid());
}

// A decoded photo has the same byte layout as the buffer, straight A, R, G, B, so plain memcmp
// compares them. Changing the buffer afterwards must not show in the photo, and a photo without
// pixels gives a null pointer instead of an empty buffer.
TEST (ImageAdapters, DecodedPhotoCopiesAreIndependent)
{
    SxImageRgbaBytes b (2, 1);
    const uint8_t bytes[8] = { 255, 1, 2, 3, 128, 4, 5, 6 };
    std::memcpy (b.getPixels(), bytes, 8);
    auto photo = createDecodedPhoto (b);
    ASSERT_EQ (photo.width, 2);
    ASSERT_EQ (photo.height, 1);
    EXPECT_EQ (std::memcmp (photo.pixels, bytes, 8), 0);
    b.getPixels()[1] = 99;
    EXPECT_EQ (photo.pixels[1], 1);

    auto back = SxRef<SxImageRgbaBytes>::adopt (createRgbaBytesFromDecodedPhoto (photo));
    ASSERT_TRUE (back);
    EXPECT_EQ (std::memcmp (back->getPixels(), bytes, 8), 0);
    EXPECT_EQ (createRgbaBytesFromDecodedPhoto (sx::DecodedPhoto()), nullptr);
}
