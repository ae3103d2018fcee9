/*
 * Checks the blend kernels and the tone curve against fixed expected values and, over random and
 * exhaustive inputs, against the plain versions in sx::reference. A kernel writes to its first
 * argument and reads the images after it; passing one image as both output and base blends in
 * place. That overwrites the base, so tests copy it first wherever the reference or a later check
 * still needs it. Comparisons are exact, with no tolerance for rounding. The tests share no
 * changing state, and their seeds are fixed.
 */
#include "core/SxBlend.h"
#include "core/SxToneCurve.h"

#include "KernelFixtures.h"

#include <gtest/gtest.h>

using namespace sx;
using sx::test::filledImage;
using sx::test::firstDifference;
using sx::test::randomImage;

namespace
{
// compositeNormal is left out because it has a test of its own; the loops below run over these
// eleven.
const int modes[] = { compositeDarken, compositeMultiply, compositeColorBurn, compositeLighten, compositeScreen,
                      compositeColorDodge, compositeOverlay, compositeSoftLight, compositeHardLight,
                      compositeVividLight, compositeLinearLight };

// Arguments must lie in 0 to 255, as the casts keep just the low eight bits.
uint32_t px (int a, int r, int g, int b) { return makePixelWord ((uint8_t) a, (uint8_t) r, (uint8_t) g, (uint8_t) b); }

// One pixel of base blended with one pixel of blend in place, as the layer stack calls it.
uint32_t blendOne (int mode, uint32_t base, uint32_t blend)
{
    auto b = filledImage (1, 1, base);
    auto s = filledImage (1, 1, blend);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE (blendWithCompositeMode (*b, *s, mode));
    return b->getPixel (0, 0);
}
} // namespace

TEST (BlendModes, OpaqueOverOpaqueGivesTheBlendTerm)
{
    struct Case { int mode, b, s, expected; };
    // Pairs are picked where near variants part. Multiply of 255 and 255 is 65025, which gives 254
    // over 256 but 255 over 255. Overlay and Hard Light share the pair 100, 200 yet give 156 and
    // 189, so exchanged operands would show.
    const Case cases[] = {
        { compositeMultiply, 255, 255, 254 },  // divides by 256
        { compositeMultiply, 128, 64, 32 },
        { compositeDarken, 90, 30, 30 },
        { compositeColorDodge, 1, 255, 255 },  // min(255, b x 256)
        { compositeColorDodge, 0, 255, 0 },
        { compositeColorDodge, 100, 128, 200 },
        { compositeColorBurn, 255, 0, 0 },     // s = 0 gives 0 even for b = 255
        { compositeColorBurn, 255, 255, 255 },
        { compositeColorBurn, 100, 200, 57 },
        { compositeScreen, 100, 200, 221 },
        { compositeOverlay, 128, 128, 129 },
        { compositeHardLight, 128, 128, 129 },
        { compositeOverlay, 255, 0, 255 },
        { compositeHardLight, 255, 0, 0 },
        { compositeOverlay, 100, 200, 156 },
        { compositeHardLight, 100, 200, 189 },
        { compositeOverlay, 127, 255, 254 },
        { compositeSoftLight, 128, 128, 128 },
        { compositeSoftLight, 0, 255, 0 },
        { compositeSoftLight, 255, 0, 255 },
        { compositeVividLight, 128, 128, 128 }, // the neutral middle
        { compositeVividLight, 200, 0, 0 },
        { compositeVividLight, 255, 1, 255 },
        { compositeVividLight, 100, 255, 255 },
        { compositeVividLight, 100, 64, 0 },    // 255 - 155 x 256 / 128 clamps at 0
        { compositeVividLight, 200, 100, 185 }, // 255 - 55 x 256 / 200
        { compositeLinearLight, 100, 0, 0 },
        { compositeLinearLight, 100, 255, 255 },
        { compositeLinearLight, 100, 128, 111 },
        { compositeLighten, 90, 30, 90 },
        { compositeLighten, 30, 90, 90 },
    };
    for (const auto& c : cases)
    {
        // Red carries the case and is the one colour checked; green and blue hold the extremes 0
        // and 255 in the base.
        const uint32_t out = blendOne (c.mode, px (255, c.b, 0, 255), px (255, c.s, c.s, c.s));
        EXPECT_EQ (wordAlpha (out), 255) << "mode " << c.mode;
        EXPECT_EQ (wordRed (out), c.expected) << "mode " << c.mode << " b " << c.b << " s " << c.s;
        // blendTerm returns the term without any alpha mixing, so the full kernel and the bare
        // term are held to the same number.
        if (c.mode != compositeLighten && c.mode != compositeLinearLight)
        {
            EXPECT_EQ (blendTerm (c.mode, c.b, c.s), c.expected) << "mode " << c.mode;
        }
    }
}

TEST (BlendModes, PartlyCoveredPixelComposites)
{
    // Multiply of (128, 100, 100, 100) over opaque (200, 100, 50):
    // r = 127, alpha 255, red trunc((78 x 128 + 200 x 127) / 255) = 138.
    const uint32_t out = blendOne (compositeMultiply, px (255, 200, 100, 50), px (128, 100, 100, 100));
    // Green has the term 100 x 100 / 256 = 39, then (39 x 128 + 100 x 127) / 255 = 69. Blue has
    // the term 19 and ends at 34. Each division truncates.
    EXPECT_EQ (out, px (255, 138, 69, 34));
}

TEST (BlendModes, TransparentBlendLeavesBaseAndTransparentBaseShowsBlend)
{
    for (int mode : modes)
    {
        const uint32_t base = px (77, 12, 200, 99);
        EXPECT_EQ (blendOne (mode, base, px (0, 255, 1, 128)), base) << "mode " << mode;

        const uint32_t overClear = blendOne (mode, px (0, 0, 0, 0), px (41, 1, 200, 90));
        // Lighten leaves a clear base clear, whereas the other modes let the blend pixel through.
        // Its colour under alpha 0 is not compared.
        if (mode == compositeLighten)
        {
            EXPECT_EQ (wordAlpha (overClear), 0);
            continue;
        }
        // Own alpha and colour; the single-precision reciprocal turns 1 at alpha 41 into 0.
        EXPECT_EQ (overClear, px (41, 0, 200, 90)) << "mode " << mode;
    }
    // Lighten recomputes the base alpha through the mix: 3 under alpha 65 gives 2.
    EXPECT_EQ (wordAlpha (blendOne (compositeLighten, px (3, 10, 10, 10), px (65, 200, 200, 200))), 2);
}

TEST (BlendModes, NormalIsSourceOverAndUnknownModesDrawNothing)
{
    auto b = filledImage (2, 2, px (255, 255, 255, 255));
    auto s = filledImage (2, 2, px (128, 255, 0, 0));
    EXPECT_TRUE (blendWithCompositeMode (*b, *s, compositeNormal));
    // Half-covering red leaves white's green and blue at 255 x 127 / 255 = 127, while red and
    // alpha stay full.
    EXPECT_EQ (b->getPixel (1, 1), px (255, 255, 127, 127));
    EXPECT_FALSE (blendWithCompositeMode (*b, *s, 12));
    EXPECT_FALSE (blendWithCompositeMode (*b, *s, -1));
}

TEST (BlendModes, FastKernelsEqualThePlainFormOverRandomPictures)
{
    // A single pixel, a single column and widths such as 37 and 301 bring in short and uneven
    // rows, where a kernel working in blocks would have to handle leftovers.
    const int sizes[][2] = { { 1, 1 }, { 37, 23 }, { 1, 17 }, { 64, 3 }, { 301, 7 } };
    uint32_t seed = 1;
    for (const auto& sz : sizes)
        for (int mode : modes)
        {
            auto base = randomImage (sz[0], sz[1], seed++);
            auto blend = randomImage (sz[0], sz[1], seed++);
            // Starts as the base, not blank, because Lighten mixes over what the output already
            // holds; the in-place call below starts from the same pixels.
            auto expected = sx::test::copyOf (*base);
            sx::reference::blend (mode, *expected, *base, *blend, 1.0f);
            auto fast = sx::test::copyOf (*base);
            ASSERT_TRUE (blendWithCompositeMode (*fast, *blend, mode));
            ASSERT_EQ (firstDifference (*fast, *expected), "") << "mode " << mode << " size " << sz[0] << "x" << sz[1];

            // A separate output buffer gives the same pixels.
            auto separate = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (sz[0], sz[1]));
            if (mode != compositeLighten) // Lighten mixes over the output's own pixel
            {
                // The kernels are called directly here, since blendWithCompositeMode takes no
                // separate output. A mode added to modes needs a case too, or the comparison below
                // sees an output nobody blended.
                switch (mode)
                {
                    case compositeDarken: blendDarken (*separate, *base, *blend); break;
                    case compositeMultiply: blendMultiply (*separate, *base, *blend); break;
                    case compositeColorBurn: blendColorBurn (*separate, *base, *blend); break;
                    case compositeScreen: blendScreen (*separate, *base, *blend); break;
                    case compositeColorDodge: blendColorDodge (*separate, *base, *blend); break;
                    case compositeOverlay: blendOverlay (*separate, *base, *blend); break;
                    case compositeSoftLight: blendSoftLight (*separate, *base, *blend); break;
                    case compositeHardLight: blendHardLight (*separate, *base, *blend); break;
                    case compositeVividLight: blendVividLight (*separate, *base, *blend); break;
                    case compositeLinearLight: blendLinearLight (*separate, *base, *blend); break;
                    default: break;
                }
                ASSERT_EQ (firstDifference (*separate, *expected), "") << "mode " << mode;
            }
        }
    // Lighten with another amount.
    auto base = randomImage (19, 11, 99), blend = randomImage (19, 11, 100);
    // The reference has to run before the in-place call, which overwrites the base that both of
    // them read.
    auto expected = sx::test::copyOf (*base);
    sx::reference::blend (compositeLighten, *expected, *base, *blend, 0.6f);
    blendLighten (*base, *base, *blend, 0.6f);
    EXPECT_EQ (firstDifference (*base, *expected), "");

    // An amount above 1 is held at 1 rather than wrapping s x amount.
    auto dark = filledImage (1, 1, px (255, 10, 10, 10));
    // At 2.0 the product 200 x 2 is 400, which a byte would hold as 144; the expected 200 shows
    // the limit at work. The temporary blend image lives until the call has finished.
    blendLighten (*dark, *dark, *filledImage (1, 1, px (255, 200, 200, 200)), 2.0f);
    EXPECT_EQ (dark->getPixel (0, 0), px (255, 200, 200, 200));
}

TEST (BlendModes, EveryPairOfBytesMatchesThePlainForm)
{
    // Base value b down the rows, blend value s across the columns, in every
    // colour channel (mirrored in two), so each mode meets all 65,536 pairs;
    // opaque over opaque shows the term itself, the other alphas the mixing.
    const int alphas[][2] = { { 255, 255 }, { 255, 128 }, { 200, 77 }, { 0, 255 }, { 13, 1 }, { 254, 254 } };
    // The first number is the base's alpha and the second the blend's. The pairs include a fully
    // clear base and two values just short of opaque.
    for (const auto& a : alphas)
    {
        SxImageRgbaBytes base (256, 256), blend (256, 256);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
            {
                // Flipping bits with 0x5a only reorders the 256 row values, so blue still meets
                // each pair once, but in a different order from red and green. Row 0, for
                // instance, has blue 90.
                base.setPixel (px (a[0], y, 255 - y, y ^ 0x5a), x, y);
                blend.setPixel (px (a[1], x, x, 255 - x), x, y);
            }
        for (int mode : modes)
        {
            // Both start as copies of base, so base stays intact for the next mode.
            SxImageRgbaBytes fast (base), plain (base);
            ASSERT_TRUE (blendWithCompositeMode (fast, blend, mode));
            sx::reference::blend (mode, plain, base, blend, 1.0f);
            ASSERT_EQ (firstDifference (fast, plain), "") << "mode " << mode << " alphas " << a[0] << ", " << a[1];
        }
    }
}

TEST (BlendModes, RectanglesAndMismatchedSizesStayInside)
{
    auto base = randomImage (9, 7, 5), blend = randomImage (9, 7, 6);
    auto before = sx::test::copyOf (*base);
    // The members are left, top, right and bottom, with the last column and row included: this
    // covers columns 2 to 4 and rows 1 to 3, nine pixels.
    const SxKernelRect rect { 2.0f, 1.0f, 4.0f, 3.0f };
    blendMultiply (*base, *base, *blend, &rect);
    // Made from the untouched copy, since base has already been blended inside the rectangle.
    auto whole = sx::test::copyOf (*before);
    blendMultiply (*whole, *whole, *blend);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
        {
            const bool inside = x >= 2 && x <= 4 && y >= 1 && y <= 3;
            EXPECT_EQ (base->getPixel (x, y), inside ? whole->getPixel (x, y) : before->getPixel (x, y)) << x << "," << y;
        }

    // A rectangle beyond the buffers and smaller blends touch only the shared part.
    const SxKernelRect outside { -20.0f, -20.0f, 500.0f, 500.0f };
    // No pixel is compared after this call; it has to clip the rectangle to the 9 by 7 picture and
    // return.
    blendSoftLight (*base, *base, *blend, &outside);
    auto small = randomImage (3, 2, 8);
    auto big = sx::test::copyOf (*base);
    blendScreen (*big, *big, *small);
    // Pixel (5, 5) lies outside the 3 by 2 blend, so Screen must leave it as it was; the blend is
    // not stretched.
    EXPECT_EQ (big->getPixel (5, 5), base->getPixel (5, 5));
    // An image without pixels is tried as the blend and then as the output. These calls have no
    // expectation beyond returning normally.
    SxImageRgbaBytes empty;
    blendDarken (*big, *big, empty);
    blendOverlay (*big, *big, empty);
    blendLighten (empty, *big, *small, 1.0f);
}

TEST (BlendModes, OverlayScalesAnotherSizeOfBlendByNearestNeighbour)
{
    // Four base columns share two blend columns, so 0 and 1 take the first and 2 and 3 the second.
    // Overlay of 100 with 200 gives 156, and with 0 gives 0.
    auto base = filledImage (4, 1, px (255, 100, 100, 100));
    auto blend = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (2, 1));
    blend->setPixel (px (255, 200, 200, 200), 0, 0);
    blend->setPixel (px (255, 0, 0, 0), 1, 0);
    blendOverlay (*base, *base, *blend);
    EXPECT_EQ (wordRed (base->getPixel (0, 0)), 156);
    EXPECT_EQ (wordRed (base->getPixel (1, 0)), 156);
    EXPECT_EQ (wordRed (base->getPixel (2, 0)), 0);
    EXPECT_EQ (wordRed (base->getPixel (3, 0)), 0);
}

//==============================================================================
TEST (ToneCurve, MapsTheCurveAndBrightnessValues)
{
    struct Case { float brightness, contrast; int in, out; };
    // Contrast is held within 0.99 either way: 1.5 and 0.99 both take 127 to 86, and -7 must match
    // the table for -0.99. Brightness of 0.5 lifts 0 to 127, the truncated half of 255, and zero
    // for both settings changes nothing.
    const Case cases[] = {
        { 0.0f, 0.5f, 64, 32 },   { 0.0f, 0.5f, 128, 128 },  { 0.0f, 0.5f, 200, 231 },
        { 0.0f, -0.5f, 1, 11 },   { 0.0f, -0.5f, 128, 127 }, { 0.0f, -0.5f, 200, 171 },
        { 0.0f, 1.5f, 64, 0 },    { 0.0f, 1.5f, 127, 86 },   { 0.0f, 1.5f, 128, 168 },
        { 0.0f, 0.99f, 127, 86 }, { 0.0f, -7.0f, 200, toneCurveTable (0.0f, -0.99f)[200] },
        { -0.5f, 0.0f, 201, 100 }, { 0.5f, 0.0f, 0, 127 },   { 0.0f, 0.0f, 77, 77 },
    };
    for (const auto& c : cases)
    {
        // The alpha of 33 must come through unchanged, as the curve applies to colour alone.
        auto image = filledImage (2, 1, px (33, c.in, c.in, c.in));
        applyContrastCurve (*image, *image, nullptr, c.brightness, c.contrast);
        EXPECT_EQ (image->getPixel (1, 0), px (33, c.out, c.out, c.out))
            << "brightness " << c.brightness << " contrast " << c.contrast << " in " << c.in;
    }
    // With no brightness the two ends of the table stay fixed whatever the contrast, even one past
    // the limit.
    for (float contrast : { -0.99f, -0.3f, 0.2f, 0.99f, 4.0f })
    {
        EXPECT_EQ (toneCurveTable (0.0f, contrast)[0], 0) << contrast;
        EXPECT_EQ (toneCurveTable (0.0f, contrast)[255], 255) << contrast;
    }
}

TEST (ToneCurve, RectanglesClipAndAllZeroMeansWhole)
{
    auto image = filledImage (5, 4, px (255, 64, 64, 64));
    // Read as inclusive edges this would mean just pixel (0, 0), but all zeros stand for the whole
    // image, so the far corner must change too.
    const SxKernelRect zero { 0.0f, 0.0f, 0.0f, 0.0f };
    applyContrastCurve (*image, *image, &zero, 0.0f, 0.5f);
    EXPECT_EQ (wordRed (image->getPixel (4, 3)), 32);

    auto out = filledImage (5, 4, 0x11223344);
    // Covers columns 1 and 2, with bottom edge 9 cut back to the last row, 3. Zero settings make
    // the call a plain copy, so written pixels equal the input and the others keep the fill
    // pattern.
    const SxKernelRect part { 1.0f, 1.0f, 2.0f, 9.0f };
    applyContrastCurve (*out, *image, &part, 0.0f, 0.0f);
    EXPECT_EQ (out->getPixel (0, 0), 0x11223344u);
    EXPECT_EQ (out->getPixel (1, 3), image->getPixel (1, 3));
    EXPECT_EQ (out->getPixel (3, 1), 0x11223344u);

    // A smaller output is written only where it exists.
    auto tiny = filledImage (2, 2, 0);
    applyContrastCurve (*tiny, *image, nullptr, 0.2f, 0.3f);
    SxImageRgbaBytes empty;
    applyContrastCurve (empty, *image, nullptr, 0.2f, 0.3f);
    applyContrastCurve (*tiny, empty, nullptr, 0.2f, 0.3f);
}

TEST (ToneCurve, FastTableEqualsThePlainForm)
{
    uint32_t seed = 40;
    const float settings[][2] = { { 0.0f, 0.0f }, { 0.3f, 0.0f }, { -0.7f, 0.0f }, { 0.0f, 0.4f },
                                  { 0.0f, -0.6f }, { 0.25f, 0.8f }, { -0.4f, -0.2f }, { 1.0f, 1.0f }, { -1.0f, -1.0f } };
    for (const auto& s : settings)
    {
        auto in = randomImage (33, 17, seed++);
        // Fractional edges and a bottom beyond the 17 rows make both versions round and clip, and
        // they must do so alike.
        const SxKernelRect rect { 3.5f, 2.0f, 20.9f, 30.0f };
        // The cast gives both list entries one type; a bare nullptr beside &rect would leave the
        // loop's list type undeducible.
        for (const SxKernelRect* r : { (const SxKernelRect*) nullptr, &rect })
        {
            // Both outputs begin with the same noise, different from the input, so a stray write
            // outside the rectangle shows up as a difference.
            auto fast = randomImage (33, 17, seed), plain = sx::test::copyOf (*fast);
            applyContrastCurve (*fast, *in, r, s[0], s[1]);
            sx::reference::applyContrastCurve (*plain, *in, r, s[0], s[1]);
            ASSERT_EQ (firstDifference (*fast, *plain), "") << s[0] << " " << s[1];
        }
    }
}
