// Soft Focus: the blur laid over at three quarters of the opacity, the focus
// mask of the ellipses, the radius against the render scale, and the CPU
// kernels against their plain forms.
#include "core/SxBlur.h"
#include "core/SxComposite.h"
#include "core/SxEllipse.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxMaskMerge.h"
#include "core/SxParallel.h"
#include "core/SxPropertySet.h"
#include "core/SxSoftenKernels.h"
#include "effects/support/DreamyEffect.h"
#include "layers/gpu/GPUBlurReference.h"
#include "tests/effects/SupportTestKit.h"
#include "tests/support/TestAppComponent.h"
#include "tools/SxEllipseTool.h"
#include "ui/kit/base/SxLabel.h"
#include "ui/kit/controls/SxLabelSlider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

using namespace sx::test;

namespace
{
// Fields not set here keep their defaults. The rotation update comes last, once the centre and
// both radii are in place.
SxDetailEllipse ellipseAt (float x, float y, float rx, float ry)
{
    SxDetailEllipse e;
    e.center = { x, y };
    e.radiusX = rx;
    e.radiusY = ry;
    updateEllipseRotation (e);
    return e;
}

// The context borrows the picture for both current and base, so the picture must outlive it. The
// scale is only recorded: the picture is not resized, which lets a test vary the scale alone.
LayerRenderContext contextOver (SxImageRgbaBytes& below, float scale)
{
    LayerRenderContext context;
    context.current = &below;
    context.base = &below;
    context.scale = scale;
    context.rectangle = SxKernelRect::ofSize (below.getWidth(), below.getHeight());
    return context;
}

// Rows are packed without padding, four bytes to a pixel with alpha first and red second. In a
// picture 120 wide, pixel (40, 40) starts at byte (40 * 120 + 40) * 4 = 19360. Coordinates are not
// checked against the size.
const uint8_t* at (const SxImageRgbaBytes& image, int x, int y)
{
    return image.getPixels() + ((size_t) y * (size_t) image.getWidth() + (size_t) x) * 4;
}

/** Columns across a vertical step edge at row y whose red is strictly between the sides. */
int edgeWidth (const SxImageRgbaBytes& image, int y)
{
    int n = 0;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        const int r = at (image, x, y)[1];
        // Values from 3 to 252 count as part of the edge; the margin at both ends keeps the faint
        // tails of the blur and rounding out of the width.
        n += (r > 2 && r < 253) ? 1 : 0;
    }
    return n;
}

// Only red changes across the picture, from 0 to 255 at w / 2, so with a width of 200 the step
// lies between columns 99 and 100. Alpha is opaque throughout, so weighting by alpha cannot shift
// the edge.
SxImageRgbaBytes stepPhoto (int w, int h)
{
    SxImageRgbaBytes photo (w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            photo.setPixel (sx::makePixelWord (255, x < w / 2 ? 0 : 255, 128, 40), x, y);
    return photo;
}
} // namespace

TEST (SoftFocus, WithoutEllipsesTheWholeBlurIsLaidOverAtThreeQuartersOfTheOpacity)
{
    TestAppComponent app;
    auto photo = makeTestPhoto (61, 37);
    app.sourceImage = &photo;
    DreamyEffect layer;
    layer.blurAmount = 0.2f;
    for (float opacity : { 1.0f, 0.4f })
    {
        layer.layerOpacity = opacity;
        auto context = contextOver (photo, 1.0f);
        // The layer is marked dirty by hand because the loop writes layerOpacity directly, and the
        // second round must not reuse the first round's image.
        layer.setDirty (true);
        auto* result = layer.getRenderedImage (context);
        ASSERT_NE (result, nullptr);
        // The effect image is the blur before it is laid over, while the returned result is the
        // finished mix, so the mix can be recomputed from the two pictures.
        const auto* blurred = layer.getEffectImage();
        ASSERT_NE (blurred, nullptr);
        EXPECT_GT (maxByteDifference (bytesOf (*blurred), bytesOf (photo)), 20); // really blurred everywhere
        // At opacity 0.4 the factor is 0.3, so a photo byte of 100 under a blurred byte of 200 is
        // expected to become 130.
        const float t = 0.75f * opacity;
        int worst = 0;
        for (int y = 0; y < photo.getHeight(); ++y)
            for (int x = 0; x < photo.getWidth(); ++x)
                for (int k = 1; k < 4; ++k)
                {
                    // The channel loop starts at 1, leaving alpha out. The difference is rounded
                    // before it is compared, so a deviation just under 1.5 still passes.
                    const float expected = at (photo, x, y)[k] + t * (at (*blurred, x, y)[k] - at (photo, x, y)[k]);
                    worst = std::max (worst, (int) std::lround (std::fabs (at (*result, x, y)[k] - expected)));
                }
        EXPECT_LE (worst, 1) << opacity;
        EXPECT_FLOAT_EQ (layer.layerOpacity, opacity); // the chosen value is kept
    }
}

// The rendered effect is checked first, sharp at the ellipse's centre and blurred far away, and
// then the mask itself. In the mask, 0 keeps the image below and 255 takes the full blur.
TEST (SoftFocus, EllipseCentresShowTheImageBelowAsFocusStrengthSays)
{
    TestAppComponent app;
    auto photo = makeTestPhoto (120, 80);
    app.sourceImage = &photo;
    DreamyEffect layer;
    layer.blurAmount = 0.3f;
    layer.detailEllipses = { ellipseAt (40.0f, 40.0f, 12.0f, 10.0f) };

    layer.ellipseStrength = 1.0f;
    auto context = contextOver (photo, 1.0f);
    layer.setDirty (true);
    layer.getRenderedImage (context);
    const auto* effect = layer.getEffectImage();
    ASSERT_NE (effect, nullptr);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR (at (*effect, 40, 40)[k], at (photo, 40, 40)[k], 2) << k;
    EXPECT_GT (maxByteDifference (std::vector<uint8_t> (at (*effect, 100, 10), at (*effect, 100, 10) + 4),
                                  std::vector<uint8_t> (at (photo, 100, 10), at (photo, 100, 10) + 4)),
               5); // blurred far from the ellipse

    // Focus strength 0 keeps three quarters of the blur at the centre.
    SxImageAlphaByte mask (120, 80);
    layer.ellipseStrength = 0.0f;
    layer.buildFocusMask (mask);
    // The centre is 0 after inversion and is then raised by three quarters of the remaining 255,
    // which gives 191.25 and is cut down to 191.
    EXPECT_EQ (mask.getLinePointer (40)[40], 191);
    EXPECT_GE (mask.getLinePointer (5)[115], 254);
    layer.ellipseStrength = 1.0f;
    layer.buildFocusMask (mask);
    EXPECT_EQ (mask.getLinePointer (40)[40], 0);
    // The ellipse is enlarged by 1.75: 19 pixels out is still inside it.
    EXPECT_LT (mask.getLinePointer (40)[40 + 19], 255);
    // The horizontal radius of 12 grows to 12 * 1.75 = 21, so 22 pixels out lies just past the
    // rim, where the blur must be practically full again.
    EXPECT_GE (mask.getLinePointer (40)[40 + 22], 254);
}

// The centres are 15 pixels apart while the widened horizontal radius is 14 * 1.75 = 24.5, so the
// ellipses overlap widely. The picture's contents do not matter, as only masks are built.
TEST (SoftFocus, OverlappingEllipsesMergeWithoutWrapping)
{
    TestAppComponent app;
    SxImageRgbaBytes photo (90, 60);
    app.sourceImage = &photo;
    DreamyEffect one, two, both;
    const auto a = ellipseAt (35.0f, 30.0f, 14.0f, 12.0f), b = ellipseAt (50.0f, 30.0f, 14.0f, 12.0f);
    one.detailEllipses = { a };
    two.detailEllipses = { b };
    both.detailEllipses = { a, b };
    for (float focus : { 1.0f, 0.35f })
    {
        one.ellipseStrength = two.ellipseStrength = both.ellipseStrength = focus;
        SxImageAlphaByte m1 (90, 60), m2 (90, 60), m12 (90, 60);
        one.buildFocusMask (m1);
        two.buildFocusMask (m2);
        both.buildFocusMask (m12);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 90; ++x)
            {
                const int v = m12.getLinePointer (y)[x];
                // Lower values mean more focus, so a second ellipse may only lower the mask. If
                // the coverages were added in eight bits and wrapped, the inverted value would
                // jump above one of the single masks and fail here.
                ASSERT_LE (v, std::min (m1.getLinePointer (y)[x], m2.getLinePointer (y)[x])) << x << "," << y;
            }
    }
}

TEST (SoftFocus, FocusMaskInRowStripsEqualsTheWholeMaskForm)
{
    // The plain form: each widened ellipse drawn whole, screened in order, inverted and eased.
    auto reference = [] (const DreamyEffect& layer, SxImageAlphaByte& mask) {
        const int w = mask.getWidth(), h = mask.getHeight();
        std::fill (mask.getValues(), mask.getValues() + (size_t) w * (size_t) h, (uint8_t) 0);
        bool first = true;
        // Each ellipse is taken by value, so widening it leaves the layer's own list unchanged for
        // buildFocusMask to widen itself.
        for (auto e : layer.detailEllipses)
        {
            e.innerFraction = 0.35;
            e.radiusX *= 1.75f;
            e.radiusY *= 1.75f;
            SxImageAlphaByte one (w, h);
            renderEllipseMask (e, one, true, false);
            // The first ellipse is copied and the later ones are screened onto it in list order.
            // With no ellipse the mask stays at 0 and ends up as 255 everywhere after inversion.
            if (first)
                std::copy (one.getValues(), one.getValues() + (size_t) w * (size_t) h, mask.getValues());
            else
                screenMergeMask (mask, one);
            first = false;
        }
        const float k = (1.0f - std::clamp (layer.ellipseStrength, 0.0f, 1.0f)) * 0.75f;
        for (int i = 0; i < w * h; ++i)
        {
            const int inverted = 255 - mask.getValues()[i];
            // At a strength of 0.35, k is 0.65 * 0.75 = 0.4875, so a fully covered pixel goes from
            // 0 to 124.3 and is floored to 124, while 255 stays 255. Rounding instead of flooring
            // would break the byte comparison.
            mask.getValues()[i] = (uint8_t) std::floor ((float) inverted + (float) (255 - inverted) * k);
        }
    };
    TestAppComponent app;
    juce::Random random (5);
    for (int round = 0; round < 8; ++round)
    {
        const int w = 1 + random.nextInt (130), h = 1 + random.nextInt (110);
        DreamyEffect layer;
        layer.ellipseStrength = random.nextFloat();
        // The count runs from 0 to 4, so the empty list is a possible draw too. Centres fall
        // inside the picture, but the ellipses may reach past its edges.
        for (int i = random.nextInt (5); i > 0; --i)
            layer.detailEllipses.push_back (ellipseAt (random.nextFloat() * (float) w, random.nextFloat() * (float) h,
                                                       1.0f + random.nextFloat() * (float) w * 0.3f,
                                                       1.0f + random.nextFloat() * (float) h * 0.3f));
        SxImageAlphaByte want (w, h);
        reference (layer, want);
        for (int threads : { 1, 0 })
        {
            sx::setStripThreadLimit (threads);
            SxImageAlphaByte got (w, h);
            layer.buildFocusMask (got);
            // The masks must agree byte for byte under both thread limits, so the way the rows are
            // split into strips must not show in the result.
            ASSERT_EQ (0, std::memcmp (got.getValues(), want.getValues(), (size_t) w * (size_t) h))
                << w << " x " << h << ", " << layer.detailEllipses.size() << " ellipses, threads " << threads;
        }
        // The limit is not tied to this layer or test, so it is put back to 0 for whatever runs
        // next.
        sx::setStripThreadLimit (0);
    }
}

TEST (SoftFocus, TheBlurRadiusFollowsTheRenderScale)
{
    TestAppComponent app;
    auto photo = stepPhoto (200, 9);
    app.sourceImage = &photo;
    DreamyEffect layer;
    layer.blurAmount = 0.4f;
    int widths[2] {};
    for (int i = 0; i < 2; ++i)
    {
        // Both rounds use the same 200-pixel picture and change only the scale in the context, so
        // a difference in edge width comes from the radius alone.
        auto context = contextOver (photo, i == 0 ? 1.0f : 0.5f);
        layer.setDirty (true);
        layer.getRenderedImage (context);
        ASSERT_NE (layer.getEffectImage(), nullptr);
        widths[i] = edgeWidth (*layer.getEffectImage(), 4);
    }
    EXPECT_GT (widths[1], 4);
    // Halving the scale should halve the radius and with it the blurred edge. Widths are whole
    // pixel counts, so the ratio gets some room around 2.
    EXPECT_NEAR ((double) widths[0] / widths[1], 2.0, 0.35);
}

// The left half is red and the right half opaque blue. The first round has an opaque left side,
// whose red must bleed across as in the reference; the second makes it clear, and its red must
// then stay out.
TEST (SoftFocus, CpuBlurMatchesTheRunnersSpreadAndLendsNoColourFromTransparentPixels)
{
    const int w = 90, h = 5;
    for (bool transparentLeft : { false, true })
    {
        SxImageRgbaBytes image (w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel (x < w / 2 ? sx::makePixelWord (transparentLeft ? 0 : 255, 255, 0, 0)
                                          : sx::makePixelWord (255, 0, 0, 255),
                                x, y);
        const auto expected = sx::gpu::referenceGaussianBlur (image.getPixels(), w, h, 8.0f, 2, true);
        // The sigma is derived from the same 8.0f and 2 given to the reference, so both blurs
        // describe the same spread and can be compared directly.
        alphaWeightedGaussianBlur (image, sx::gpu::gaussianBlurSigma (8.0f, 2));
        int worst = 0;
        // Only the opaque right half of the middle row is compared, with all four channels and a
        // tolerance of 10, since the two blurs are separate implementations and need not agree
        // exactly.
        for (int x = w / 2; x < w; ++x)
            for (int k = 0; k < 4; ++k)
                worst = std::max (worst, std::abs ((int) at (image, x, 2)[k] - (int) expected[(size_t) (2 * w + x) * 4 + (size_t) k]));
        EXPECT_LE (worst, 10) << transparentLeft;
        if (transparentLeft)
        {
            for (int x = w / 2; x < w; ++x)
                EXPECT_LE (at (image, x, 2)[1], 1) << x; // no red from the clear side
        }
    }
}

TEST (SoftFocus, BlurIntoAnotherImageEqualsTheInPlaceBlurAndLeavesItsSourceAlone)
{
    juce::Random random (31);
    for (double sigma : { 0.2, 0.5, 3.0, 14.0 })
    {
        SxImageRgbaBytes source (41, 29);
        // The alpha bytes are random as well, so both forms must agree for partly transparent
        // pixels, and with sigmas below 1 as well as wide ones.
        for (size_t i = 0; i < source.getByteCount(); ++i)
            source.getPixels()[i] = (uint8_t) random.nextInt (256);
        const auto sourceBytes = sx::test::bytesOf (source);
        SxImageRgbaBytes inPlace (source), destination (41, 29);
        alphaWeightedGaussianBlur (inPlace, sigma);
        alphaWeightedGaussianBlur (destination, source, sigma);
        EXPECT_EQ (sx::test::bytesOf (destination), sx::test::bytesOf (inPlace)) << sigma;
        // Compared with bytes saved before either blur ran, so a write into the source by the
        // two-image form would be seen.
        EXPECT_EQ (sx::test::bytesOf (source), sourceBytes) << sigma;
    }
}

namespace
{
/** Weighted by alpha, the plain Gaussian, divided back by the blurred alpha
    in integers; clear stays the source's colour. */
SxImageRgbaBytes plainSoftBlur (const SxImageRgbaBytes& source, double sigma, std::set<int>* weights = nullptr)
{
    const int w = source.getWidth(), h = source.getHeight();
    SxImageRgbaBytes weighted (w, h), plain (w, h);
    for (size_t i = 0; i < source.getByteCount(); i += 4)
    {
        const uint8_t* s = source.getPixels() + i;
        uint8_t* p = weighted.getPixels() + i;
        p[0] = s[0];
        // Colours are multiplied by alpha with integer rounding, so 200 at alpha 128 becomes
        // (25600 + 127) / 255 = 100. Alpha itself is copied unweighted, and blurring it gives the
        // divisor used below.
        for (int k = 1; k < 4; ++k)
            p[k] = (uint8_t) ((s[k] * s[0] + 127) / 255);
    }
    sx::reference::gaussianBlur (plain, weighted, sigma - 1.0, -1.0);
    for (size_t i = 0; i < plain.getByteCount(); i += 4)
    {
        uint8_t* p = plain.getPixels() + i;
        const uint8_t* o = source.getPixels() + i;
        const int weight = p[0];
        if (weights != nullptr)
            weights->insert (weight);
        // Dividing by the blurred alpha undoes the weighting: 100 at weight 128 gives (25500 + 64)
        // / 128 = 199. Rounding can leave a colour above its weight, as 3 at weight 2 gives 383,
        // hence the cap at 255. A weight of 0 takes the source colour, which also avoids dividing
        // by zero.
        for (int k = 1; k < 4; ++k)
            p[k] = weight > 0 ? (uint8_t) std::min (255, (p[k] * 255 + weight / 2) / weight) : o[k];
        // The blurred alpha served only as a divisor. The picture keeps the source's own alpha, so
        // its outline stays sharp.
        p[0] = o[0];
    }
    return plain;
}
} // namespace

TEST (SoftFocus, AlphaWeightedBlurAndItsLaidFormEqualThePlainForms)
{
    // Odd sizes and widths off the vector width, several strips, the taps
    // reaching past every side; random bytes, alpha ramps (every weight), a
    // clear row, wholly opaque pictures, opaque ones with a few clear or
    // half-clear pixels among them, the edge values alone, and a clear band
    // wider than the taps reach beside opaque pixels (as a cut border is).
    struct Case
    {
        int w, h;
        double sigma;
        int alpha; // 0 ramp with a clear row, 1 opaque, 2 bytes 0 and 255 only, 3 opaque but a few, 4 clear band
    };
    const Case cases[] = { { 67, 53, 1.5, 0 }, { 67, 53, 4.0, 0 },  { 1, 1, 3.0, 0 },    { 3, 40, 2.0, 0 },
                           { 40, 3, 2.0, 1 },  { 301, 19, 3.6, 1 }, { 301, 19, 3.6, 0 }, { 83, 31, 10.5, 0 },
                           { 29, 17, 7.0, 2 }, { 530, 9, 1.2, 2 },  { 263, 21, 3.6, 3 }, { 45, 23, 11.0, 3 },
                           { 7, 5, 1.5, 3 },    { 67, 53, 12.0, 0 }, { 517, 37, 3.6, 1 }, { 517, 37, 2.2, 3 },
                           { 301, 29, 3.6, 4 }, { 131, 40, 11.0, 4 } };
    // The generator is shared by both thread rounds, so the second round meets different random
    // bytes. The fixed seed makes a failure repeatable.
    juce::Random random (5);
    for (int threads : { 1, 4 })
    {
        sx::setStripThreadLimit (threads);
        for (const auto& c : cases)
        {
            SxImageRgbaBytes source (c.w, c.h);
            for (size_t i = 0; i < source.getByteCount(); ++i)
                source.getPixels()[i] = (uint8_t) (c.alpha == 2 ? (random.nextBool() ? 255 : 0) : random.nextInt (256));
            // Kind 2 keeps its random 0 and 255 alphas, so the loop is skipped. Kind 3 changes
            // pixels where (x * 7 + y * 3) % 37 is 0, to alpha 0 in even columns and 128 in odd
            // ones. The ramp runs from 0 at the left to 255 at the right, with row h / 5 cleared;
            // the max keeps a picture one pixel wide from dividing by zero.
            for (int y = 0; y < c.h && c.alpha != 2; ++y)
                for (int x = 0; x < c.w; ++x)
                    source.getPixels()[(size_t) (y * c.w + x) * 4] =
                        (uint8_t) (c.alpha == 1   ? 255
                                   : c.alpha == 3 ? ((x * 7 + y * 3) % 37 == 0 ? (x & 1) * 128 : 255)
                                   : c.alpha == 4 ? (x < c.w / 3 || y < c.h / 4 ? 0 : 255)
                                   : y == c.h / 5 ? 0
                                                  : x * 255 / std::max (1, c.w - 1));
            std::set<int> weights;
            const auto plain = plainSoftBlur (source, c.sigma, &weights);
            if (c.w > 60 && c.alpha == 0)
            {
                // Confirms that the wide ramps really produce many different divisors; with only a
                // few, the comparison below would say little about the division.
                EXPECT_GT (weights.size(), 100u) << c.w << " " << c.sigma;
            }
            SxImageRgbaBytes fast (c.w, c.h), laid (c.w, c.h);
            alphaWeightedGaussianBlur (fast, source, c.sigma);
            EXPECT_EQ (sx::test::bytesOf (fast), sx::test::bytesOf (plain)) << c.w << "x" << c.h << " " << c.sigma;
            for (float opacity : { 0.0f, 0.004f, 0.3f, 0.75f, 0.998f, 1.0f })
            {
                SxImageRgbaBytes blurred (c.w, c.h), expected (source);
                sx::compositeOverWithOpacity (expected, plain, nullptr, opacity);
                // One call writes both the blur and the mix. The laid picture is reused from one
                // opacity to the next, so a pixel left unwritten would still show the previous mix
                // and fail.
                alphaWeightedGaussianBlur (blurred, source, c.sigma, laid, opacity);
                EXPECT_EQ (sx::test::bytesOf (blurred), sx::test::bytesOf (plain)) << c.w << " " << opacity;
                EXPECT_EQ (sx::test::bytesOf (laid), sx::test::bytesOf (expected)) << c.w << " " << opacity;
            }
        }
    }
    sx::setStripThreadLimit (0);
}

TEST (SoftFocus, MaskBlendEqualsItsPlainForm)
{
    juce::Random random (77);
    for (auto [w, h] : { std::pair { 1, 1 }, { 1, 9 }, { 13, 1 }, { 37, 23 }, { 64, 65 } })
        for (float strength : { 0.0f, 0.3f, 1.0f, 1.7f })
        {
            SxImageRgbaBytes image (w, h), source (w, h);
            SxImageAlphaByte mask (w, h);
            for (size_t i = 0; i < image.getByteCount(); ++i)
            {
                image.getPixels()[i] = (uint8_t) random.nextInt (256);
                source.getPixels()[i] = (uint8_t) random.nextInt (256);
            }
            // Every third entry is forced to an end of the range, as with 0 at index 0, 255 at
            // index 3 and 0 at index 6, so both extremes turn up among the random values.
            for (int i = 0; i < w * h; ++i)
                mask.getValues()[i] = (uint8_t) (i % 3 == 0 ? (i % 2) * 255 : random.nextInt (256));
            SxImageRgbaBytes plain (w, h);
            // The blend overwrites its first argument, so the plain form needs a copy taken before
            // the call.
            std::copy (image.getPixels(), image.getPixels() + image.getByteCount(), plain.getPixels());
            maskBlend (image, source, mask, strength);
            sx::reference::maskBlend (plain, source, mask, strength);
            ASSERT_EQ (bytesOf (image), bytesOf (plain)) << w << "x" << h << " " << strength;
            if (strength == 0.0f)
            {
                // With strength 0 the source must replace the image completely, whatever the mask
                // holds.
                EXPECT_EQ (bytesOf (image), bytesOf (source));
            }
        }
}

TEST (SoftFocus, RandomRangesStoredKeysAndFocusTexts)
{
    TestAppComponent app;
    DreamyEffect layer;
    // Repeated draws test the limits of the random ranges; the last one also supplies the values
    // for the save and load below.
    for (int i = 0; i < 20; ++i)
    {
        layer.randomize();
        EXPECT_GE (layer.blurAmount, 0.25f);
        EXPECT_LE (layer.blurAmount, 0.70f);
        EXPECT_GE (layer.layerOpacity, 0.4f);
        EXPECT_LE (layer.layerOpacity, 0.75f);
        EXPECT_TRUE (layer.grainStyle == 0 || layer.grainStyle == 1);
    }
    SxPropertySet set;
    layer.saveParameters (set, nullptr, 0);
    DreamyEffect loaded;
    loaded.loadParameters (set, nullptr, 0);
    EXPECT_NEAR (loaded.blurAmount, layer.blurAmount, 1e-5); // six significant digits
    EXPECT_NEAR (loaded.strength, layer.strength, 1e-5);
    EXPECT_EQ (loaded.grainStyle, layer.grainStyle);

    SxPropertySet broken;
    broken.setValue ("blurAmount", "nan"); // as a damaged file carries it
    loaded.loadParameters (broken, nullptr, 0);
    // The layer already held a loaded amount of about 0.25 or more, so reading 0 here shows that
    // the bad text was turned into 0 and not merely skipped.
    EXPECT_EQ (loaded.blurAmount, 0.0f);

    // The ellipse tool and its controls are asked for only after the tool panel has been created,
    // and deleteControls at the end takes them down again.
    layer.createToolPanel();
    ASSERT_NE (layer.getEllipseTool(), nullptr);
    EXPECT_EQ (layer.getLightTool(), nullptr);
    juce::StringArray texts;
    // Only direct children of the tool's component are searched, so the two captions must sit at
    // that level and not inside a nested component.
    for (auto* child : layer.getEllipseTool()->getToolUIComponent()->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            texts.add (label->getText());
    EXPECT_TRUE (texts.contains ("Add Focus:"));
    EXPECT_TRUE (texts.contains ("Delete Focus:"));
    EXPECT_EQ (layer.getEllipseStrengthSlider()->getLabel()->getText(), "Focus:");
    EXPECT_EQ (layer.getRemoveEllipseButton()->getTooltip(), "Use this to delete the focus ellipse(s)");
    layer.deleteControls();
}

TEST (SoftFocus, TinyPicturesAndBadNumbersRenderSafely)
{
    TestAppComponent app;
    for (auto [w, h] : { std::pair { 1, 1 }, { 1, 7 }, { 9, 1 } })
        for (float amount : { 0.0f, 1.0f, std::nanf (""), -3.0f })
        {
            auto photo = makeTestPhoto (w, h);
            app.sourceImage = &photo;
            DreamyEffect layer;
            layer.blurAmount = amount;
            layer.ellipseStrength = std::nanf ("");
            // The ellipse sits on the corner pixel and reaches past the picture's edges; in the 1
            // x 1 case it is larger than the whole picture.
            layer.detailEllipses = { ellipseAt (0.0f, 0.0f, 3.0f, 2.0f) };
            // Even the render scale is not a number here. Only the size of the output is checked,
            // so the point is that rendering finishes and returns a full picture, not which
            // colours it holds.
            const auto result = renderOver (layer, photo, std::nanf (""));
            EXPECT_EQ (result.size(), photo.getByteCount()) << w << "x" << h << " " << amount;
        }
}
