// The emulsion lift's render steps: the resampling driven by hand-made
// fields (inset, border fade, transparent samples, stretch alpha, shading),
// the feature size, the smoothing of thin masks, the eight-pixel field and
// the eight- and sixteen-pixel resampling against their scalar forms, the
// banded threaded render against the plain one, also for wild stored
// parameters, and the output laid row by row as the render goes.
#include "core/SxComposite.h"
#include "core/SxCpu.h"
#include "core/SxParallel.h"
#include "core/SxPixelWord.h"
#include "effects/edges/EmulsionLiftAvx512.h"
#include "effects/edges/EmulsionLiftKernels.h"
#include "tests/core/KernelFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace sx::test;
using namespace sx::edges;

namespace
{
// Holds a displacement field as the kernels read it: two floats per pixel, the x offset and then
// the y offset, row after row. An offset of 0 leaves a pixel at its own place, so a new Field is
// the identity. Hand-made fields drive the resampling alone, so inset, fade, stretch and shading
// can be checked against worked numbers. Other tests run the vector and threaded forms beside
// those in sx::reference on the same input and ask for equal bytes, also through a kept
// EmulsionFieldCache and with a laid output image.
struct Field
{
    int w, h;
    std::vector<float> values;
    Field (int width, int height) : w (width), h (height), values ((size_t) (width * height * 2), 0.0f) {}
    float* at (int x, int y) { return values.data() + ((size_t) y * (size_t) w + (size_t) x) * 2; }
};

/** Offsets small and large (normal about 0 by spread), with folds, points
    far outside and non-finite values. */
Field roughField (int w, int h, float spread, std::mt19937& rng)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    Field f (w, h);
    std::normal_distribution<float> offset (0.0f, spread);
    // Both ends count, so this draws from 61 numbers, of which 8 pick a special value: about 13 in
    // 100 floats.
    std::uniform_int_distribution<int> rare (0, 60);
    const float odd[] = { nan, inf, -inf, 1.0e30f, -1.0e7f, 0.0f, -1.0f, 1.0f };
    for (auto& v : f.values)
    {
        const int k = rare (rng);
        v = k < 8 ? odd[k] : offset (rng);
    }
    return f;
}

/** The emulsion image of source through field (whole image, one call). */
SxRef<SxImageRgbaBytes> resample (const SxImageRgbaBytes& source, Field& field, float inset, SxImageAlphaByte* mask,
                                  float smoothness = 0.5f)
{
    // The output takes the field's size, not the source's, because the field decides which pixels
    // are made.
    auto out = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (field.w, field.h));
    EmulsionLiftSettings s;
    s.imageInset = inset;
    s.smoothness = smoothness;
    // With a mask the shading goes into it and the colours stay undarkened; with null the shading
    // is multiplied into the colours.
    resampleEmulsionRows (*out, mask, source, field.values.data(), 0, 0, field.h,
                          makeResampleConstants (field.w, field.h, s));
    return out;
}

// In the word the alpha is the low byte, which is why the fade test compares colour alone through
// the mask 0xffffff00.
uint32_t argb (int a, int r, int g, int b)
{
    return sx::makePixelWord ((uint8_t) a, (uint8_t) r, (uint8_t) g, (uint8_t) b);
}

/** A picture with alpha 1..255 everywhere, so no sample is transparent. */
SxRef<SxImageRgbaBytes> visibleImage (int w, int h, uint32_t seed)
{
    auto image = randomImage (w, h, seed);
    // Alpha is the first of a pixel's four bytes. A sample with alpha 0 would come out as
    // transparent white and lose its colour, so 0 is raised to 1.
    for (size_t i = 0; i < image->getByteCount(); i += 4)
        image->getPixels()[i] = (uint8_t) std::max<int> (1, image->getPixels()[i]);
    return image;
}
EmulsionLiftSettings typicalSettings()
{
    EmulsionLiftSettings typical;
    typical.influence = 0.6f;
    typical.smoothness = 0.4f;
    typical.crumpleSize = 0.5f;
    typical.edgePush = 0.7f;
    typical.seed = 0.3141f;
    typical.imageInset = 0.6f;
    typical.scale = 0.25f;
    return typical;
}
} // namespace

TEST (EmulsionLiftResample, ZeroFieldKeepsThePictureAndInsetDrawsItAtNinetyPerCent)
{
    const int w = 20, h = 14;
    auto source = visibleImage (w, h, 5);
    Field zero (w, h);

    // Inset 0: every pixel is its own source point, alpha and colour kept.
    auto same = resample (*source, zero, 0.0f, nullptr);
    EXPECT_EQ (firstDifference (*same, *source), "");

    // Inset 1: source points spread by 1 / 0.9 about the centre.
    auto inset = resample (*source, zero, 1.0f, nullptr);
    // Pixel 12 reads from (12 - 10) x 1.111 + 10 = 12.22. The centre is half the size, here (10,
    // 7).
    const float s = (float) (1.0 / 0.9);
    // Two pixels in from the edge the source points are inside the frame, x = 2 giving 1.11,
    // whereas x = 0 would give -1.11 and fade.
    for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x)
        {
            const float sx = ((float) x - 10.0f) * s + 10.0f, sy = ((float) y - 7.0f) * s + 7.0f;
            // The alpha is compared too, so the spread caused by the inset must not count as a
            // stretch; that is measured on the field alone.
            ASSERT_EQ (inset->getPixel (x, y), source->sampleInterpolated (1, sx, sy)) << x << "," << y;
        }
    // The centre stays where it is; a pixel inside it now shows a point further out.
    EXPECT_EQ (inset->getPixel (10, 7), source->getPixel (10, 7));
    EXPECT_NE (inset->getPixel (12, 7), source->getPixel (12, 7));
}

TEST (EmulsionLiftResample, SourcePointsOutsideTheFrameFade)
{
    const int w = 6, h = 5;
    auto source = filledImage (w, h, argb (255, 40, 80, 120));
    struct Case
    {
        float shiftX, shiftY;
        int x, y;
        int alpha; // expected, or -1 for "about two thirds"
    };
    // A point just past the frame drops at once to two thirds, 255 x 2 / 3 = 170, and one a whole
    // pixel out gives nothing. Past two sides the factors multiply: 255 x 4 / 9 = 113.
    const Case cases[] = {
        { -0.001f, 0.0f, 0, 2, -1 }, // just left of the frame
        { 0.0f, -0.001f, 3, 0, -1 }, // just above
        { 1.001f, 0.0f, 5, 2, -1 },  // just beyond the right edge (w)
        { 0.0f, 1.001f, 3, 4, -1 },  // just below (h)
        { -1.0f, 0.0f, 0, 2, 0 },    // one pixel out: transparent
        { -3.0f, 0.0f, 1, 2, 0 },        { 0.0f, 2.0f, 3, 4, 0 }, { -1.0f, 0.0f, 1, 2, 255 }, // lands on column 0
        { 1.0f, 0.0f, 5, 2, 255 },       // lands on w itself: not faded
        { -0.001f, -0.001f, 0, 0, 113 }, // both sides: the fades multiply
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.shiftX << "," << c.shiftY << " at " << c.x << "," << c.y);
        // One shift for the whole field keeps neighbouring source points 1 apart, so neither
        // stretch nor compression changes the alpha and the fade shows alone.
        Field field (w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                field.at (x, y)[0] = c.shiftX, field.at (x, y)[1] = c.shiftY;
        auto out = resample (*source, field, 0.0f, nullptr);
        const uint32_t p = out->getPixel (c.x, c.y);
        if (c.alpha < 0)
            EXPECT_NEAR (sx::wordAlpha (p), 170, 1);
        else
            EXPECT_EQ (sx::wordAlpha (p), c.alpha);
        // Fading acts on alpha alone, so the colour stays; at alpha 0 it is replaced by white.
        if (c.alpha == 0)
            EXPECT_EQ (p, argb (0, 255, 255, 255)); // transparent white
        else
            EXPECT_EQ (p & 0xffffff00u, argb (0, 40, 80, 120));
    }
}

TEST (EmulsionLiftResample, TransparentSampleGivesTransparentWhite)
{
    auto source = filledImage (4, 3, argb (200, 10, 20, 30));
    source->setPixel (argb (0, 10, 20, 30), 1, 1);
    Field zero (4, 3);
    auto out = resample (*source, zero, 0.0f, nullptr);
    EXPECT_EQ (out->getPixel (1, 1), argb (0, 255, 255, 255));
    EXPECT_EQ (out->getPixel (2, 1), argb (200, 10, 20, 30));
}

TEST (EmulsionLiftResample, CompressionLowersAlphaAndStretchRaisesIt)
{
    const int w = 12, h = 12;
    auto source = filledImage (w, h, argb (100, 200, 150, 100));
    // Pixel x gets the offset (k - 1) x, which puts its source point at k x; with k = 2, pixel 3
    // reads from 6. The spacing is then k along both axes and, scaled back, along the diagonal.
    auto scaled = [&] (float k) {
        Field field (w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                field.at (x, y)[0] = (k - 1.0f) * (float) x, field.at (x, y)[1] = (k - 1.0f) * (float) y;
        return field;
    };
    // Neighbours' source points k apart: E = k; below 1, E = max (1 - ((1 - k) 1.3)^8, 0).
    struct Case
    {
        float k;
        int alpha;
    };
    // For k = 0.1 the fold term is (0.9 x 1.3)^8 = 3.5, so 1 - 3.5 is held at 0; for k = 3, 100 x
    // 3 is held at 255.
    const Case cases[] = {
        { 0.5f, (int) (100.0f * (1.0f - std::pow (0.65f, 8.0f)) + 0.3f) }, // 96
        { 0.1f, 0 },                                                       // deep fold: gone
        { 1.0f, 100 },                                                     // untouched
        { 2.0f, 200 },                                                     // stretched: more opaque
        { 3.0f, 255 },                                                     // capped
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.k);
        auto field = scaled (c.k);
        auto out = resample (*source, field, 0.0f, nullptr);
        EXPECT_EQ (sx::wordAlpha (out->getPixel (1, 1)), c.alpha);
    }
    EXPECT_LT (cases[0].alpha, 100);
}

TEST (EmulsionLiftResample, ShadingDarkensPreviewsAndGoesToTheMaskInFullSize)
{
    const int w = 8, h = 8;
    auto source = visibleImage (w, h, 9);
    // Source points 1.75 apart along both axes: F = gain (1 / (sqrt (2 x 1.75^2) x 0.71) - 0.5) + 0.5.
    Field field (w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            field.at (x, y)[0] = 0.75f * (float) x, field.at (x, y)[1] = 0.75f * (float) y;
    for (float smoothness : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (smoothness);
        const float e = 1.75f;
        const float gain = (1.0f - smoothness) * 3.5f + 1.5f;
        // The bracket is 0.569 - 0.5 = 0.069, and gains of 5, 3.25 and 1.5 turn it into about
        // 0.85, 0.72 and 0.60. None reaches a bound, which the two assertions make sure of, so the
        // gain itself is tested.
        const float f = std::clamp (gain * (1.0f / (std::sqrt (e * e + e * e) * 0.71f) - 0.5f) + 0.5f, 0.0f, 1.0f);
        ASSERT_GT (f, 0.0f);
        ASSERT_LT (f, 1.0f);

        auto preview = resample (*source, field, 0.0f, nullptr, smoothness);
        SxImageAlphaByte mask (w, h);
        auto full = resample (*source, field, 0.0f, &mask, smoothness);
        // Limited to the corner because the points run off the picture further on: column 5 would
        // read at 8.75, past the width of 8.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
            {
                const uint32_t p = full->getPixel (x, y), q = preview->getPixel (x, y);
                // Truncated, not rounded: at smoothness 0.5, 0.7246 x 255 = 184.8 is stored as
                // 184.
                EXPECT_EQ (mask.values[y * w + x], (int) (f * 255.0f));
                EXPECT_EQ (sx::wordAlpha (p), sx::wordAlpha (q));
                EXPECT_EQ (sx::wordRed (q), (int) ((float) sx::wordRed (p) * f));
                EXPECT_EQ (sx::wordBlue (q), (int) ((float) sx::wordBlue (p) * f));
            }
    }
}

TEST (EmulsionLiftKernels, FeatureSizeAndNoiseSeed)
{
    // The result is held within 0.01 to 0.99, and a NaN takes the lower bound, so later steps get
    // a finite size from wild stored values.
    EXPECT_FLOAT_EQ (emulsionFeatureSize (1.0f), 0.315f);
    EXPECT_FLOAT_EQ (emulsionFeatureSize (0.0f), 0.1575f);
    EXPECT_EQ (emulsionFeatureSize (-5.0f), 0.01f);
    EXPECT_EQ (emulsionFeatureSize (10.0f), 0.99f);
    EXPECT_EQ (emulsionFeatureSize (std::numeric_limits<float>::quiet_NaN()), 0.01f);

    // Floor of seed x 10000: 1234.5 gives 1234, and -0.1 gives -1, where a plain cast would give
    // 0. The limit of 1000000000 keeps huge and infinite seeds within an int, and a NaN becomes 0.
    EXPECT_EQ (emulsionNoiseSeed (0.12345f), 1234);
    EXPECT_EQ (emulsionNoiseSeed (-0.00001f), -1);
    EXPECT_EQ (emulsionNoiseSeed (1.0e30f), 1000000000);
    EXPECT_EQ (emulsionNoiseSeed (std::numeric_limits<float>::infinity()), 1000000000);
    EXPECT_EQ (emulsionNoiseSeed (std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST (EmulsionLiftKernels, SmoothingKeepsSizeForThinAndTinyMasksAndStripsEqualThePlainForm)
{
    // The smoothing resizes twice, and a side of 1 must not come to 0 on the way, however long the
    // other side is.
    for (auto [w, h] : { std::pair { 1, 1 }, { 4000, 1 }, { 1, 3500 }, { 37, 5 }, { 3000, 7 }, { 3001, 1999 } })
    {
        SCOPED_TRACE (testing::Message() << w << "x" << h);
        auto mask = randomMask (w, h, 3);
        SxImageAlphaByte plain (*mask);
        smoothShadingMask (*mask);
        sx::reference::smoothShadingMask (plain);
        EXPECT_EQ (mask->width, w);
        EXPECT_EQ (mask->height, h);
        ASSERT_EQ (firstDifference (*mask, plain), "");
    }
    // A flat mask stays flat through both resizes.
    SxImageAlphaByte flat (50, 20);
    std::fill (flat.values, flat.values + 1000, (uint8_t) 77);
    smoothShadingMask (flat);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (flat.values[i], 77);
}

TEST (EmulsionLiftKernels, ThreadedRenderEqualsThePlainOne)
{
    const auto typical = typicalSettings();

    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    EmulsionLiftSettings wild = typical; // stored values far outside 0..1
    wild.influence = 1.0e30f;
    wild.smoothness = -1.0e9f;
    wild.crumpleSize = inf;
    wild.edgePush = -40.0f;
    wild.seed = 1.0e20f;
    wild.imageInset = 10.0f; // 1 / (1 - 1): an infinite spread
    wild.scale = 3.0f;
    EmulsionLiftSettings broken = typical;
    broken.influence = nan;
    broken.edgePush = inf;
    // Brings the shading gain to about 0: (1 - 1.4286) x 3.5 + 1.5 = 0. Times the infinite term of
    // coinciding source points this can be NaN, which the threaded form must treat as the plain
    // one does.
    broken.smoothness = 1.0f + 1.5f / 3.5f;

    // Single rows and columns have no neighbour on one axis, 33 and 257 leave one pixel over after
    // blocks of eight or sixteen, and 0 x 5 must pass with nothing to draw.
    const std::pair<int, int> sizes[] = { { 1, 7 }, { 7, 1 }, { 1, 1 }, { 33, 17 }, { 257, 129 }, { 0, 5 } };
    for (const auto& base : { typical, wild, broken })
        for (bool fullSize : { false, true })
            for (auto [w, h] : sizes)
            {
                SCOPED_TRACE (testing::Message()
                              << w << "x" << h << " full " << fullSize << " influence " << base.influence);
                auto settings = base;
                settings.fullSize = fullSize;
                auto source = randomImage (w, h, (uint32_t) (w * 31 + h));
                SxImageRgbaBytes plain (w, h), threaded (w, h), again (w, h);
                sx::reference::renderEmulsionLift (plain, *source, settings);
                renderEmulsionLift (threaded, *source, settings);
                ASSERT_EQ (firstDifference (threaded, plain), "");
                sx::setStripThreadLimit (3);
                renderEmulsionLift (again, *source, settings);
                // Put back before the assertion, which leaves the test on failure and would
                // otherwise hand the limit of 3 to later tests.
                sx::setStripThreadLimit (0);
                ASSERT_EQ (firstDifference (again, plain), "");

                // Through a kept field: built on the first render, reused for
                // another picture of the same size.
                EmulsionFieldCache field;
                SxImageRgbaBytes kept (w, h);
                renderEmulsionLift (kept, *source, settings, field);
                ASSERT_EQ (firstDifference (kept, plain), "");
                // Different pixels with the same size and settings: a match shows that the field
                // built for the first picture holds nothing taken from it.
                auto other = randomImage (w, h, (uint32_t) (w * 7 + h + 5));
                SxImageRgbaBytes otherPlain (w, h), otherKept (w, h);
                sx::reference::renderEmulsionLift (otherPlain, *other, settings);
                renderEmulsionLift (otherKept, *other, settings, field);
                ASSERT_EQ (firstDifference (otherKept, otherPlain), "");
            }
}

TEST (EmulsionLiftKernels, LayingEachRowEqualsTheOverStepOntoTransparency)
{
    const auto settings = typicalSettings();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<int, int> sizes[] = { { 1, 1 }, { 7, 3 }, { 13, 40 }, { 37, 19 }, { 70, 9 } };
    // The opacity is the over step's alone: full-size renders (slow to smooth) take two.
    const std::vector<float> previewOpacities { 0.0f, 0.004f, 0.3f, 0.75f, 1.0f, 2.0f, nan },
        fullOpacities { 0.3f, 1.0f };
    for (bool fullSize : { false, true })
        for (auto [w, h] : sizes)
        {
            auto s = settings;
            s.fullSize = fullSize;
            auto source = randomImage (w, h, (uint32_t) (w * 13 + h));
            SxImageRgbaBytes plain (w, h);
            sx::reference::renderEmulsionLift (plain, *source, s);
            // 0.004 is about one step of 255, while 2 and NaN lie outside the range and must be
            // treated alike by both ways.
            for (float opacity : fullSize ? fullOpacities : previewOpacities)
            {
                SCOPED_TRACE (testing::Message() << w << "x" << h << " full " << fullSize << " opacity " << opacity);
                SxImageRgbaBytes expected (w, h);
                expected.compositeOverWithOpacity (plain, nullptr, opacity);

                // What the laid image held before is cleared, on every path:
                // the field built, the field kept, no field kept.
                EmulsionFieldCache field;
                // The cache is declared outside this loop: pass 0 builds the field, pass 1 finds
                // it built, and pass 2 uses the overload without one.
                for (int pass = 0; pass < 3; ++pass)
                {
                    SCOPED_TRACE (pass);
                    // Random old contents, with another seed in each pass, show up a pixel that
                    // was blended with them instead of replaced.
                    auto laid = randomImage (w, h, (uint32_t) (pass + 3));
                    SxImageRgbaBytes emulsion (w, h);
                    if (pass < 2)
                        renderEmulsionLift (emulsion, *source, s, field, { laid.get(), opacity });
                    else
                        renderEmulsionLift (emulsion, *source, s, { laid.get(), opacity });
                    ASSERT_EQ (firstDifference (emulsion, plain), "");
                    ASSERT_EQ (firstDifference (*laid, expected), "");
                }
            }
        }

    // A laid image of another size, or the emulsion image itself, is left alone.
    auto source = randomImage (9, 5, 4);
    SxImageRgbaBytes plain (9, 5), emulsion (9, 5);
    sx::reference::renderEmulsionLift (plain, *source, settings);
    auto other = randomImage (9, 6, 5);
    const auto untouched = copyOf (*other);
    renderEmulsionLift (emulsion, *source, settings, { other.get(), 0.5f });
    EXPECT_EQ (firstDifference (*other, *untouched), "");
    // Laying onto its own source would change the emulsion while it is being made, so the call
    // must act as if no laid image was given.
    renderEmulsionLift (emulsion, *source, settings, { &emulsion, 0.5f });
    EXPECT_EQ (firstDifference (emulsion, plain), "");
}

TEST (EmulsionLiftKernels, AKeptFieldFollowsTheSizeAndEverySettingItReads)
{
    EmulsionLiftSettings base;
    base.influence = 0.4f;
    base.smoothness = 0.3f;
    base.crumpleSize = 0.6f;
    base.edgePush = 0.2f;
    base.seed = 0.777f;
    base.imageInset = 0.5f;
    base.scale = 0.5f;
    auto changed = [&] (int which) {
        auto s = base;
        switch (which)
        {
            case 0:
                s.influence = 0.9f;
                break;
            case 1:
                s.crumpleSize = 0.1f;
                break;
            case 2:
                s.edgePush = 0.8f;
                break;
            case 3:
                s.seed = 0.1f;
                break;
            case 4:
                s.scale = 1.5f;
                break;
            case 5:
                s.smoothness = 0.9f;
                break; // read by the resampling only
            default:
                s.imageInset = 0.1f;
                break;
        }
        return s;
    };
    // One cache serves the whole loop and meets a new set of settings each time, so a field kept
    // too long shows as a difference from the plain render.
    EmulsionFieldCache field;
    auto source = randomImage (41, 23, 9);
    SxImageRgbaBytes first (41, 23);
    renderEmulsionLift (first, *source, base, field);
    for (int which = 0; which < 7; ++which)
    {
        SCOPED_TRACE (which);
        const auto s = changed (which);
        SxImageRgbaBytes plain (41, 23), kept (41, 23);
        sx::reference::renderEmulsionLift (plain, *source, s);
        renderEmulsionLift (kept, *source, s, field);
        ASSERT_EQ (firstDifference (kept, plain), "");
        // Makes sure that the setting matters to the picture; otherwise a stale field could pass
        // the check above.
        ASSERT_NE (firstDifference (kept, first), "");
    }
    // Another size with the same settings.
    auto wide = randomImage (23, 41, 10);
    // 23 x 41 needs as many floats as 41 x 23, so the cache cannot tell the two by the buffer's
    // length and has to compare the sides.
    SxImageRgbaBytes plain (23, 41), kept (23, 41);
    sx::reference::renderEmulsionLift (plain, *wide, base);
    renderEmulsionLift (kept, *wide, base, field);
    EXPECT_EQ (firstDifference (kept, plain), "");
    EXPECT_EQ (field.width, 23);
}

TEST (EmulsionLiftKernels, RenderMovesThePictureAndDependsOnTheSeedTimesTenThousand)
{
    auto source = randomImage (64, 48, 2);
    EmulsionLiftSettings s;
    s.influence = 0.5f;
    s.crumpleSize = 0.5f;
    s.edgePush = 0.5f;
    s.imageInset = 0.5f;
    auto render = [&] (float seed) {
        s.seed = seed;
        auto out = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (64, 48));
        renderEmulsionLift (*out, *source, s);
        return out;
    };
    auto a = render (0.25f);
    EXPECT_NE (firstDifference (*a, *source), "");
    // Seeds with the same floor (seed x 10000) give the same noises.
    EXPECT_EQ (firstDifference (*render (0.12341f), *render (0.12348f)), "");
    // 0.12351 x 10000 floors to 1235, the next seed, where 1234.1 and 1234.8 above both gave 1234.
    EXPECT_NE (firstDifference (*render (0.12341f), *render (0.12351f)), "");
    EXPECT_NE (firstDifference (*a, *render (0.75f)), "");
}

TEST (EmulsionLiftKernels, FieldEqualsTheScalarFormBitForBit)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float seed, influence, crumpleSize, edgePush, scale;
    };
    // The last three entries hold extreme settings: huge, infinite, negative and NaN values, and a
    // scale near 0. Their fields may contain non-finite numbers, and the two forms must agree on
    // those as well.
    const Case cases[] = {
        { 0.37f, 0.4f, 0.45f, 0.6f, 1.27f },     { 0.0f, 0.1f, 0.25f, 0.25f, 1.0f },
        { 0.9999f, 0.63f, 0.6f, 1.0f, 0.25f },   { 0.5123f, 0.0f, 0.0f, 0.0f, 5.86f },
        { 0.0001f, 1.0f, 1.0f, 1.0f, 0.1f },     { -0.25f, 0.3f, -2.0f, 3.0f, 1.0f },
        { 1.0e20f, 1.0e30f, inf, -40.0f, 3.0f }, { nan, nan, 0.5f, inf, 1.0f },
        { 0.77f, 0.5f, 0.5f, 0.5f, 1.0e-30f },
    };
    // Widths about the eight-pixel blocks, and bands of the working size.
    struct Rows
    {
        int w, h, y0, y1;
    };
    // y1 is not included, so 865 to 867 are the last two rows of 867. The bands reach large
    // coordinates without the cost of a whole field, which for 6000 x 4000 would hold 48 million
    // floats.
    const Rows rows[] = { { 1, 3, 0, 3 },          { 7, 2, 0, 2 },
                          { 8, 2, 0, 2 },          { 9, 3, 0, 3 },
                          { 17, 4, 0, 4 },         { 64, 9, 0, 9 },
                          { 1301, 867, 0, 2 },     { 1301, 867, 432, 434 },
                          { 1301, 867, 865, 867 }, { 6000, 4000, 1999, 2000 } };
    for (const auto& c : cases)
        for (const auto& r : rows)
        {
            SCOPED_TRACE (testing::Message() << r.w << "x" << r.h << " rows " << r.y0 << ".." << r.y1 << " seed "
                                             << c.seed << " influence " << c.influence);
            EmulsionLiftSettings s;
            s.seed = c.seed;
            s.influence = c.influence;
            s.crumpleSize = c.crumpleSize;
            s.edgePush = c.edgePush;
            s.scale = c.scale;
            const auto noises = makeEmulsionNoises (s);
            const auto fc = makeFieldConstants (r.w, r.h, s);
            // Room for the band alone: row y0 lies at the start of the buffer. A band of 4 rows at
            // width 17 takes 17 x 4 x 2 = 136 floats.
            const size_t n = (size_t) r.w * (size_t) (r.y1 - r.y0) * 2;
            std::vector<float> fast (n), plain (n);
            buildDisplacementRows (fast.data(), r.y0, r.y1, noises, fc);
            sx::reference::buildDisplacementRows (plain.data(), r.y0, r.y1, noises, fc);
            // Bytes are compared because == would take two identical NaNs as different and let 0
            // and -0 pass as equal.
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ (0, std::memcmp (&fast[i], &plain[i], sizeof (float)))
                    << "at " << (i / 2) % (size_t) r.w << "," << r.y0 + (int) (i / 2 / (size_t) r.w) << ": " << fast[i]
                    << " vs " << plain[i];
        }
}

TEST (EmulsionLiftResample, EqualsTheScalarFormForAnyField)
{
    std::mt19937 rng (21);
    auto randomField = [&] (int w, int h, float spread) {
        return roughField (w, h, spread, rng);
    };
    auto edgeImage = [] (int w, int h) {
        auto image = randomImage (w, h, 4);
        // Every third diagonal becomes opaque white or transparent black by the column's parity,
        // which puts the extremes of alpha and colour next to random pixels.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((x + y) % 3 == 0)
                    image->setPixel ((x & 1) != 0 ? argb (255, 255, 255, 255) : argb (0, 0, 0, 0), x, y);
        return image;
    };
    struct Sizes
    {
        int w, h, sourceW, sourceH;
    };
    // Field and source sizes may differ, so an index worked out with the wrong width shows: 40 x 7
    // pixels come from a single column, and 16 x 4 from 64 x 3.
    const Sizes sizes[] = { { 1, 4, 1, 4 },   { 7, 3, 7, 3 },  { 8, 2, 8, 2 },  { 9, 5, 9, 5 },   { 17, 6, 17, 6 },
                            { 33, 9, 33, 9 }, { 40, 7, 1, 7 }, { 24, 5, 2, 2 }, { 16, 4, 64, 3 }, { 64, 48, 64, 48 },
                            { 61, 5, 61, 5 }, { 50, 6, 90, 40 }, { 45, 3, 20, 1 } };
    for (const auto& z : sizes)
        for (float spread : { 0.3f, 4.0f, 40.0f })
            for (float inset : { 0.0f, 0.5f, 1.0f, 10.0f })
                for (bool withMask : { false, true })
                {
                    SCOPED_TRACE (testing::Message()
                                  << z.w << "x" << z.h << " from " << z.sourceW << "x" << z.sourceH << " spread "
                                  << spread << " inset " << inset << " mask " << withMask);
                    auto source = edgeImage (z.sourceW, z.sourceH);
                    auto field = randomField (z.w, z.h, spread);
                    EmulsionLiftSettings s;
                    s.imageInset = inset;
                    s.smoothness = spread > 1.0f ? 0.9f : 0.2f;
                    const auto c = makeResampleConstants (z.w, z.h, s);
                    SxImageRgbaBytes fast (z.w, z.h), plain (z.w, z.h);
                    SxImageAlphaByte fastMask (z.w, z.h), plainMask (z.w, z.h);
                    resampleEmulsionRows (fast, withMask ? &fastMask : nullptr, *source, field.values.data(), 0, 0, z.h,
                                          c);
                    sx::reference::resampleEmulsionRows (plain, withMask ? &plainMask : nullptr, *source,
                                                         field.values.data(), 0, 0, z.h, c);
                    ASSERT_EQ (firstDifference (fast, plain), "");
                    ASSERT_EQ (firstDifference (fastMask, plainMask), "");
                }
}

namespace
{
/** A field row's terms as four planes (px, py, stretch, shading), each step
    as the resampling forms it, neighbours clamped at the far edges. */
std::vector<float> plainTermsRow (const Field& f, int y, float cx, float cy)
{
    const size_t w = (size_t) f.w;
    // Term t of pixel x is at t x w + x, so a kernel can load one term of neighbouring pixels with
    // a single read.
    std::vector<float> terms (w * 4);
    auto at = [&] (int x, int yy) {
        return f.values.data() + ((size_t) yy * w + (size_t) x) * 2;
    };
    const int yd = std::min (y + 1, f.h - 1);
    for (int x = 0; x < f.w; ++x)
    {
        // In the last column the right neighbour is the pixel itself, so the step to it is exactly
        // 1 long, as in an undisturbed field; the last row does the same downwards.
        const int xr = std::min (x + 1, f.w - 1);
        const float *u = at (x, y), *ur = at (xr, y), *ud = at (x, yd), *urd = at (xr, yd);
        // The added 1 is the step between the pixels themselves, so e1, e2 and e3 lead from this
        // pixel's source point to those of its right, lower and diagonal neighbours.
        const float e1x = ur[0] + 1.0f - u[0], e1y = ur[1] - u[1];
        const float e2x = ud[0] - u[0], e2y = ud[1] + 1.0f - u[1];
        const float e3x = urd[0] + 1.0f - u[0], e3y = urd[1] + 1.0f - u[1];
        // The diagonal is divided by the square root of 2 to compare with the sides. Taking the
        // longest means that compression counts just where all three steps are shorter than 1.
        float e = std::max ({ std::sqrt (e1x * e1x + e1y * e1y), std::sqrt (e2x * e2x + e2y * e2y),
                              std::sqrt (e3x * e3x + e3y * e3y) / 1.414213f });
        // At e = 0.5, j is 0.65 and its eighth power 0.032, leaving 0.968; below about 0.23, j
        // passes 1 and the result is held at 0. A NaN fails the test and goes through as it is.
        if (e < 1.0f)
        {
            const float j = (1.0f - e) * 1.3f, j2 = j * j, j4 = j2 * j2;
            e = std::max (1.0f - j4 * j4, 0.0f);
        }
        // Relative to the centre and not yet spread: the kernel gets the inset scale in its
        // constants.
        terms[(size_t) x] = (float) x + u[0] - cx;
        terms[w + (size_t) x] = (float) y + u[1] - cy;
        terms[2 * w + (size_t) x] = e;
        // An undisturbed field gives 1 / (1.414 x 0.71) - 0.5 = 0.496. The gain is left out here,
        // as the kernel receives it in its constants.
        terms[3 * w + (size_t) x] = 1.0f / (std::sqrt (e1x * e1x + e2y * e2y) * 0.71f) - 0.5f;
    }
    return terms;
}
} // namespace

TEST (EmulsionLiftResample, PixelKernelsEqualTheScalarForm)
{
    // The sixteen-pixel form also lays its pixels over transparency at an opacity byte.
    using Kernel = std::function<int (uint8_t*, uint8_t*, const float*, int, const detail::EmulsionPixelConstants&,
                                      uint8_t*, int)>;
    // step is the number of pixels a form takes at once, and lays tells whether it writes the laid
    // row, which the loop checks for such a form alone.
    struct Form
    {
        const char* name;
        int step;
        bool lays;
        Kernel kernel;
    };
    std::vector<Form> kernels;
    // The eight-pixel form has no laid row or opacity, so the wrapper takes those two arguments
    // and drops them to fit the common signature.
    if (sx::cpuHasAvx2())
        kernels.push_back ({ "eight", 8, false,
                             [] (uint8_t* out, uint8_t* mask, const float* terms, int w,
                                 const detail::EmulsionPixelConstants& c, uint8_t*, int) {
                                 return detail::emulsionPixelsAvx2 (out, mask, terms, w, c);
                             } });
    // Calling either form on a processor without its instructions would stop the program, so each
    // is listed only after its own check.
    if (sx::cpuHasAvx512Vbmi())
        kernels.push_back ({ "sixteen", 16, true, detail::emulsionPixelsAvx512 });
    if (kernels.empty())
        GTEST_SKIP() << "no vector kernels";

    std::mt19937 rng (33);
    // Smooth fields keep a step's source pixels in one row (lift 0.45) or
    // two (lift 0) and a short run of columns (spread over about 32 where
    // they stretch); a slope across the row spreads them over three to
    // nine rows, and a push moves them onto the last columns and rows.
    // Rough ones scatter them.
    auto smoothField = [] (int w, int h, float lift, float wave, float stretch = 0.0f, float slope = 0.0f,
                           float push = 0.0f) {
        Field f (w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // At stretch 0.98 neighbouring source points are 1.98 apart, so 16 pixels run over
                // 15 x 1.98 = 29.7 columns, just under 32; 1.03 gives 30.5, before wave and inset
                // are counted.
                f.at (x, y)[0] =
                    0.4f + push + stretch * (float) x + wave * std::sin (0.2f * (float) x + 0.1f * (float) y);
                // The slope starts again after 48 pixels, three steps of sixteen, which limits how
                // far a long row slides down. At slope 0.5 one step falls by 15 x 0.5 = 7.5 rows.
                f.at (x, y)[1] = lift + push + slope * (float) (x % 48) + 0.2f * wave * std::cos (0.13f * (float) x);
            }
        return f;
    };
    struct Sizes
    {
        int w, h, sourceW, sourceH;
    };
    // Widths about the vector steps; sources about the 32-column run, and of one to three rows.
    const Sizes sizes[] = { { 15, 3, 15, 3 },  { 16, 2, 16, 2 },   { 17, 4, 17, 4 },   { 31, 5, 31, 5 },
                            { 32, 3, 32, 3 },  { 33, 6, 33, 6 },   { 47, 4, 33, 1 },   { 48, 3, 2, 2 },
                            { 64, 5, 64, 3 },  { 100, 7, 120, 9 }, { 129, 9, 129, 9 }, { 40, 4, 31, 40 },
                            { 48, 4, 100, 4 }, { 64, 12, 40, 12 }, { 96, 10, 32, 6 },  { 80, 16, 70, 16 } };
    for (const auto& z : sizes)
        for (int fieldKind = 0; fieldKind < 11; ++fieldKind)
            for (float inset : { 0.0f, 0.5f, 10.0f })
                for (bool withMask : { false, true })
                {
                    SCOPED_TRACE (testing::Message()
                                  << z.w << "x" << z.h << " from " << z.sourceW << "x" << z.sourceH << " field "
                                  << fieldKind << " inset " << inset << " mask " << withMask);
                    const Field field = fieldKind == 0   ? smoothField (z.w, z.h, 0.45f, 0.3f)
                                        : fieldKind == 1 ? smoothField (z.w, z.h, 0.0f, 0.3f)
                                        : fieldKind == 2 ? smoothField (z.w, z.h, 0.45f, 6.0f)
                                        : fieldKind == 3 ? smoothField (z.w, z.h, 0.45f, 0.05f, 0.98f)
                                        : fieldKind == 4 ? smoothField (z.w, z.h, 0.0f, 0.05f, 1.03f)
                                        : fieldKind == 5 ? roughField (z.w, z.h, 0.3f, rng)
                                        : fieldKind == 6 ? roughField (z.w, z.h, 40.0f, rng)
                                        : fieldKind == 7 ? smoothField (z.w, z.h, 0.3f, 0.05f, 0.0f, 0.14f)
                                        : fieldKind == 8 ? smoothField (z.w, z.h, 0.1f, 0.3f, 0.2f, 0.2f)
                                        : fieldKind == 9 ? smoothField (z.w, z.h, 0.6f, 0.05f, 0.0f, 0.5f)
                                                         : smoothField (z.w, z.h, 0.2f, 0.05f, 0.0f, 0.2f, 8.0f);
                    auto source = randomImage (z.sourceW, z.sourceH, (uint32_t) (z.w + fieldKind));
                    // Some transparent and some opaque white pixels, as at a picture's edges.
                    for (int y = 0; y < z.sourceH; ++y)
                        for (int x = 0; x < z.sourceW; ++x)
                            if ((x + 2 * y) % 5 == 0)
                                source->setPixel ((x & 1) != 0 ? argb (255, 255, 255, 255) : argb (0, 0, 0, 0), x, y);
                    EmulsionLiftSettings s;
                    s.imageInset = inset;
                    s.smoothness = fieldKind == 6 ? 0.9f : 0.2f;
                    const auto c = makeResampleConstants (z.w, z.h, s);
                    SxImageRgbaBytes plain (z.w, z.h);
                    SxImageAlphaByte plainMask (z.w, z.h);
                    sx::reference::resampleEmulsionRows (plain, withMask ? &plainMask : nullptr, *source,
                                                         field.values.data(), 0, 0, z.h, c);
                    // Filled by position, so the order must follow the struct. The source goes in
                    // as a bare pointer and must stay alive during the kernel calls; the last
                    // value is the shading gain that plainTermsRow leaves out.
                    const detail::EmulsionPixelConstants pc { source->getPixels(),
                                                              z.sourceW,
                                                              z.sourceH,
                                                              c.cx,
                                                              c.cy,
                                                              (float) z.w,
                                                              (float) z.h,
                                                              c.insetScale,
                                                              (1.0f - s.smoothness) * 3.5f + 1.5f };
                    // Kinds 0, 3, 6 and 9 are laid at full opacity, 1, 4, 7 and 10 at 0.75, and
                    // the rest at 0, so the three cases are spread over the fields without another
                    // loop.
                    const float opacity = fieldKind % 3 == 0 ? 1.0f : fieldKind % 3 == 1 ? 0.75f : 0.0f;
                    for (const auto& [name, step, lays, kernel] : kernels)
                        for (int y = 0; y < z.h; ++y)
                        {
                            const auto terms = plainTermsRow (field, y, c.cx, c.cy);
                            // The filler 0xab shows bytes that a kernel left unwritten, while the
                            // expected row starts at 0, the transparency that laying composes
                            // over.
                            std::vector<uint8_t> pixels ((size_t) z.w * 4, 0xab), mask ((size_t) z.w, 0xab),
                                laid ((size_t) z.w * 4, 0xab), expectedLaid ((size_t) z.w * 4, 0);
                            const int done = kernel (pixels.data(), withMask ? mask.data() : nullptr, terms.data(), z.w,
                                                     pc, laid.data(), sx::opacityByte (opacity));
                            // The kernels take whole steps and report where they stopped; the rest
                            // of the row is the caller's. At width 47 the eight-pixel form returns
                            // 40 and the sixteen-pixel form 32, and at width 15 the latter returns
                            // 0.
                            ASSERT_EQ (done, z.w / step * step) << name;
                            sx::compositeRowOverWithOpacity (expectedLaid.data(), plain.getLinePointer (y), done,
                                                             opacity);
                            if (lays)
                            {
                                ASSERT_EQ (0, std::memcmp (laid.data(), expectedLaid.data(), (size_t) done * 4))
                                    << name << " laid, row " << y;
                            }
                            for (int x = 0; x < done; ++x)
                            {
                                ASSERT_EQ (0, std::memcmp (pixels.data() + x * 4, plain.getLinePointer (y) + x * 4, 4))
                                    << name << " at " << x << "," << y;
                                if (withMask)
                                {
                                    ASSERT_EQ (mask[(size_t) x], plainMask.getLinePointer (y)[x])
                                        << name << " mask at " << x << "," << y;
                                }
                            }
                        }
                }
}
