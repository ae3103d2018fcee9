/*
 * Runs the colour and mask resampling kernels on small buffers and checks the results against
 * values worked out by hand, against one another, or against the plain forms in sx::reference. A
 * test builds a source and a target, gives the target a marker word where untouched pixels matter,
 * calls the kernel and reads the target back. In the colour tests rectangles hold inclusive
 * corners, so { 0, 0, 3, 3 } spans four columns. Modes are bare numbers: 1 interpolates between
 * neighbours, 3 averages a box, and 4 settles on one of these two.
 */
#include "core/SxMaskResample.h"
#include "core/SxResample.h"

#include "KernelFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

using sx::test::filledImage;
using sx::test::firstDifference;
using sx::test::randomImage;
using sx::test::randomMask;

namespace
{
// Takes ints so that a test can pass sums and products without casting each one. The casts keep
// eight bits, so every argument must lie in 0 to 255; 256 would turn into 0.
uint32_t px (int a, int r, int g, int b) { return sx::makePixelWord ((uint8_t) a, (uint8_t) r, (uint8_t) g, (uint8_t) b); }

// The default word leaves all four channels at zero. A test that must tell an untouched pixel from
// a cleared one passes another word, such as 0x55555555.
SxRef<SxImageRgbaBytes> blank (int w, int h, uint32_t word = 0)
{
    return filledImage (w, h, word);
}

// A 4 x 4 picture whose bytes differ everywhere.
SxRef<SxImageRgbaBytes> ramp4()
{
    auto image = blank (4, 4);
    // x + 4 * y numbers the pixels 0 to 15, so alpha runs from 255 down to 240 and no two pixels
    // are equal. The largest red is 39 and the smallest blue 173, so nothing wraps in the casts of
    // px.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image->setPixel (px (255 - x - 4 * y, 10 * x + 3 * y, 7 * x * y, 200 - 9 * y), x, y);
    return image;
}

SxImageAlphaByte maskOf (int w, int h, std::initializer_list<int> values)
{
    SxImageAlphaByte m (w, h);
    // Values fill the mask row by row with no gap between rows. The loop does not compare the list
    // with the buffer, so a caller must pass no more than w * h values.
    int i = 0;
    for (int v : values)
        m.values[i++] = (uint8_t) v;
    return m;
}
} // namespace

//==============================================================================
TEST (ImageResampling, EqualSpansCopyExactlyInEveryMode)
{
    auto source = randomImage (13, 9, 1);
    for (int mode : { 1, 3 })
    {
        auto out = blank (13, 9);
        drawRgbaImageScaled (*out, *source, SxKernelRect::ofSize (13, 9), SxKernelRect::ofSize (13, 9), mode);
        EXPECT_EQ (firstDifference (*out, *source), "") << mode;
    }
    // Resizing to the present size must give back the same pixels, in mode 4 too. Each round works
    // on a copy because resize changes the object it is called on.
    for (int mode : { 1, 3, 4 })
    {
        auto same = sx::test::copyOf (*source);
        same->resize (13, 9, mode);
        EXPECT_EQ (firstDifference (*same, *source), "") << mode;
    }
    // An offset region of the same span lands shifted.
    auto out = blank (13, 9, 0x01020304u);
    // Columns 2 to 6 and rows 3 to 5 make a 5 x 3 span, the same as 0 to 4 by 0 to 2. Source (6,
    // 5) therefore lands on (4, 2), and destination column 5 lies outside and keeps its marker.
    drawRgbaImageScaled (*out, *source, { 2.0f, 3.0f, 6.0f, 5.0f }, { 0.0f, 0.0f, 4.0f, 2.0f }, 1);
    EXPECT_EQ (out->getPixel (0, 0), source->getPixel (2, 3));
    EXPECT_EQ (out->getPixel (4, 2), source->getPixel (6, 5));
    EXPECT_EQ (out->getPixel (5, 0), 0x01020304u);
}

TEST (ImageResampling, HalvingAveragesBlocksAndDoublingSamplesBilinearly)
{
    auto source = ramp4();
    auto out = blank (2, 2);
    drawRgbaImageScaled (*out, *source, SxKernelRect::ofSize (4, 4), SxKernelRect::ofSize (2, 2), 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c)
            {
                // Each byte of the word is averaged by itself and the quotient is cut. For
                // destination (0, 0) the reds are 0, 10, 3 and 13, which sum to 26 and give 6; the
                // alphas sum to 1010 and give 252.
                int sum = 0;
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i)
                        sum += (int) (source->getPixel (2 * x + i, 2 * y + j) >> (8 * c)) & 0xff;
                EXPECT_EQ ((int) (out->getPixel (x, y) >> (8 * c)) & 0xff, sum / 4) << x << "," << y << " byte " << c;
            }
    auto resized = sx::test::copyOf (*source);
    // When shrinking, mode 4 must match the box average that mode 3 has just drawn.
    resized->resize (2, 2, 4);
    EXPECT_EQ (firstDifference (*resized, *out), "");

    // 2 x 2 to 4 x 4 by mode 4 is bilinear: step 0.5, the last two columns repeat the last source column.
    auto small = blank (2, 2);
    small->setPixel (px (255, 0, 100, 10), 0, 0);
    small->setPixel (px (255, 200, 0, 20), 1, 0);
    small->setPixel (px (255, 50, 50, 30), 0, 1);
    small->setPixel (px (255, 250, 150, 40), 1, 1);
    small->resize (4, 4, 4);
    ASSERT_EQ (small->getWidth(), 4);
    EXPECT_EQ (small->getPixel (0, 0), px (255, 0, 100, 10));
    // Column 1 sits at source position 0.5, so red is (0 + 200) / 2 = 100, green 50 and blue 15.
    EXPECT_EQ (small->getPixel (1, 0), px (255, 100, 50, 15));
    EXPECT_EQ (small->getPixel (2, 0), px (255, 200, 0, 20));
    EXPECT_EQ (small->getPixel (3, 0), small->getPixel (2, 0));
    // Halfway on both axes all four pixels count equally: red is (0 + 200 + 50 + 250) / 4 = 125,
    // green 300 / 4 = 75 and blue 100 / 4 = 25.
    EXPECT_EQ (small->getPixel (1, 1), px (255, 125, 75, 25));
    EXPECT_EQ (small->getPixel (3, 3), px (255, 250, 150, 40));
}

TEST (ImageResampling, BoxModeLeavesRowsBelowAndClearsColumnsBeyondTheSource)
{
    auto source = ramp4();
    auto out = blank (2, 2, 0xaabbccddu);
    // The source rectangle reaches past the 4 x 4 source on both axes.
    drawRgbaImageScaled (*out, *source, { 0.0f, 0.0f, 7.0f, 7.0f }, SxKernelRect::ofSize (2, 2), 3);
    // Eight source positions go to two destination pixels on each axis, so pixel 0 covers
    // positions 0 to 3 and pixel 1 covers 4 to 7, which the 4 x 4 source does not have. A missing
    // column is written as 0, while a missing row is not written at all, hence the different
    // expectations for (1, 0) and (0, 1).
    EXPECT_NE (out->getPixel (0, 0), 0xaabbccddu);
    EXPECT_EQ (out->getPixel (1, 0), 0u);
    EXPECT_EQ (out->getPixel (0, 1), 0xaabbccddu);
    EXPECT_EQ (out->getPixel (1, 1), 0xaabbccddu);

    // Positions left of the source count but add nothing.
    auto single = blank (1, 1);
    auto white = blank (2, 1, 0xffffffffu);
    // The box covers columns -2 to 1, four positions of which two hold white. The divisor stays 4,
    // so each byte is 2 * 255 / 4 = 127, or 0x7f.
    drawRgbaImageScaled (*single, *white, { -2.0f, 0.0f, 1.0f, 0.0f }, { 0.0f, 0.0f, 0.0f, 0.0f }, 3);
    EXPECT_EQ (single->getPixel (0, 0), 0x7f7f7f7fu);
}

TEST (ImageResampling, SamplerClampsIntoThePicture)
{
    auto source = ramp4();
    EXPECT_EQ (source->sampleInterpolated (1, -5.0f, -5.0f), source->getPixel (0, 0));
    // The last pixel has no right or lower neighbour, so the sampler must answer without reading
    // column or row 4.
    EXPECT_EQ (source->sampleInterpolated (1, 3.0f, 3.0f), source->getPixel (3, 3));
    EXPECT_EQ (source->sampleInterpolated (1, 99.0f, 1.0f), source->getPixel (3, 1));
    // NaN fails every ordered comparison, so a clamp has to handle it on purpose; the rule here is
    // that a NaN x counts as column 0.
    EXPECT_EQ (source->sampleInterpolated (1, std::nanf (""), 2.0f), source->getPixel (0, 2));
    SxImageRgbaBytes empty;
    EXPECT_EQ (empty.sampleInterpolated (1, 0.0f, 0.0f), 0u);

    auto pair = blank (2, 1);
    pair->setPixel (px (0, 0, 0, 0), 0, 0);
    pair->setPixel (px (255, 255, 255, 255), 1, 0);
    EXPECT_EQ (pair->sampleInterpolated (1, 0.5f, 0.0f), px (127, 127, 127, 127)); // truncated, not rounded
}

TEST (ImageResampling, ResizeToFillCoversAndCentres)
{
    auto wide = blank (200, 100);
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 100; ++y)
            wide->setPixel (px (255, x, y, 0), x, y);
    SxImageRgbaBytes* identity = wide.get();
    // Covering 100 x 100 with a 200 x 100 picture needs scale 1, the larger of 0.5 and 1. The 100
    // surplus columns are cut evenly, 50 on each side, so columns 50 to 149 remain, and red, which
    // stores x, shows which ones were kept.
    wide->resizeToFill ({ 0.0f, 0.0f, 99.0f, 99.0f }, 1);
    EXPECT_EQ (wide.get(), identity);
    EXPECT_EQ (wide->getReferenceCount(), 1);
    ASSERT_EQ (wide->getWidth(), 100);
    ASSERT_EQ (wide->getHeight(), 100);
    EXPECT_EQ (wide->getPixel (0, 0), px (255, 50, 0, 0));
    EXPECT_EQ (wide->getPixel (99, 99), px (255, 149, 99, 0));

    SxImageRgbaBytes empty;
    // Without source pixels the image still takes the requested size, 10 x 5, and is filled with
    // zero.
    empty.resizeToFill ({ 0.0f, 0.0f, 9.0f, 4.0f }, 3);
    EXPECT_EQ (empty.getWidth(), 10);
    EXPECT_EQ (empty.getPixel (9, 4), 0u);
}

TEST (ImageResampling, RegionCopiesClipToBothBuffers)
{
    auto source = randomImage (6, 5, 3);
    auto out = blank (4, 4, 0x55555555u);
    // The region's corner (1, 1) goes to (-1, 2), so every pixel moves by (-2, +1). Source column
    // 1 falls off the left edge and source row 3 off the bottom; destination column 3 would need
    // source column 5, which the region leaves out.
    copyRgbaImageRegion (*out, *source, { 1.0f, 1.0f, 4.0f, 3.0f }, { -1.0f, 2.0f });
    EXPECT_EQ (out->getPixel (0, 2), source->getPixel (2, 1));
    EXPECT_EQ (out->getPixel (2, 3), source->getPixel (4, 2));
    EXPECT_EQ (out->getPixel (3, 2), 0x55555555u);
    EXPECT_EQ (out->getPixel (0, 1), 0x55555555u);

    auto untouched = blank (4, 4, 0x55555555u);
    // The first position puts the region wholly off the target, the second is not a number. Both
    // must leave every marker in place.
    copyRgbaImageRegion (*untouched, *source, { 0.0f, 0.0f, 5.0f, 4.0f }, { 10.0f, -20.0f });
    copyRgbaImageRegion (*untouched, *source, { 0.0f, 0.0f, 5.0f, 4.0f }, { std::nanf (""), 0.0f });
    EXPECT_EQ (firstDifference (*untouched, *blank (4, 4, 0x55555555u)), "");

    // Whole equal-size copies, and the unclipped copy inside the buffers.
    auto whole = blank (6, 5);
    copyRgbaImageRegion (*whole, *source, SxKernelRect::ofSize (6, 5), { 0.0f, 0.0f });
    EXPECT_EQ (firstDifference (*whole, *source), "");
    auto unclipped = blank (4, 4, 0x55555555u), clipped = blank (4, 4, 0x55555555u);
    // This region lands on columns 0 to 2 and rows 1 to 3, inside both buffers, where the two
    // copies must agree.
    copyRgbaImageRegionUnclipped (*unclipped, *source, { 1.0f, 1.0f, 3.0f, 3.0f }, { 0.0f, 1.0f });
    copyRgbaImageRegion (*clipped, *source, { 1.0f, 1.0f, 3.0f, 3.0f }, { 0.0f, 1.0f });
    EXPECT_EQ (firstDifference (*unclipped, *clipped), "");

    // Regions reaching outside are cut rather than copied out of bounds.
    auto cut = blank (4, 4, 0x55555555u);
    // The shift is +1 on both axes, so source (0, 0) lands on (1, 1), and destination row 0 and
    // column 0 have no source and keep the marker.
    copyRgbaImageRegionUnclipped (*cut, *source, { -1.0f, -1.0f, 40.0f, 40.0f }, { 0.0f, 0.0f });
    EXPECT_EQ (cut->getPixel (0, 0), 0x55555555u);
    EXPECT_EQ (cut->getPixel (1, 1), source->getPixel (0, 0));
    EXPECT_EQ (cut->getPixel (3, 3), source->getPixel (2, 2));
    // Source column 0 would land on column 5 and row 0 on row 4, both past a 4 x 4 target, so no
    // pixel is left to copy. This call and the next have no expectation and merely have to return.
    copyRgbaImageRegionUnclipped (*cut, *source, { -3.0f, -2.0f, 40.0f, 40.0f }, { 2.0f, 2.0f });
    copyRgbaImageRegionUnclipped (*unclipped, *source, { 3.0f, 0.0f, 1.0f, 2.0f }, { 0.0f, 0.0f }); // negative width
}

TEST (ImageResampling, FastScalerEqualsThePlainForm)
{
    struct Case { int sw, sh, dw, dh; SxKernelRect s, d; };
    // The cases shrink, enlarge, stretch a single pixel, use one row, and take fractional or
    // oversized rectangles that reach past the source or the target.
    const Case cases[] = {
        { 37, 23, 11, 7, SxKernelRect::ofSize (37, 23), SxKernelRect::ofSize (11, 7) },
        { 11, 7, 37, 23, SxKernelRect::ofSize (11, 7), SxKernelRect::ofSize (37, 23) },
        { 1, 1, 5, 3, SxKernelRect::ofSize (1, 1), SxKernelRect::ofSize (5, 3) },
        { 9, 1, 2, 1, SxKernelRect::ofSize (9, 1), SxKernelRect::ofSize (2, 1) },
        { 64, 48, 29, 31, { 3.5f, -2.0f, 50.2f, 40.0f }, { -4.0f, 2.5f, 30.0f, 28.7f } },
        { 20, 20, 20, 20, { -6.0f, 0.0f, 30.0f, 19.0f }, { 0.0f, 0.0f, 12.0f, 25.0f } },
        { 101, 67, 33, 21, SxKernelRect::ofSize (101, 67), { 0.0f, 0.0f, 70.0f, 15.0f } },
    };
    uint32_t seed = 10;
    for (const auto& c : cases)
        for (int mode : { 1, 3 })
        {
            auto source = randomImage (c.sw, c.sh, seed++);
            // Both targets start from the same random content rather than a flat colour, so a
            // pixel that one form writes and the other leaves alone shows up as a difference.
            auto fast = randomImage (c.dw, c.dh, seed), plain = sx::test::copyOf (*fast);
            drawRgbaImageScaled (*fast, *source, c.s, c.d, mode);
            sx::reference::drawRgbaImageScaled (*plain, *source, c.s, c.d, mode);
            ASSERT_EQ (firstDifference (*fast, *plain), "") << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " mode " << mode;
        }

    // A box whose sums pass 2^24 keeps the single-precision sums of the plain form.
    auto big = randomImage (300, 280, 5);
    auto fast = blank (1, 1), plain = blank (1, 1);
    drawRgbaImageScaled (*fast, *big, SxKernelRect::ofSize (300, 280), SxKernelRect::ofSize (1, 1), 3);
    sx::reference::drawRgbaImageScaled (*plain, *big, SxKernelRect::ofSize (300, 280), SxKernelRect::ofSize (1, 1), 3);
    EXPECT_EQ (firstDifference (*fast, *plain), "");
}

TEST (ImageResampling, SamplerEqualsThePlainFormEverywhere)
{
    std::mt19937 rng (61);
    // Scaling by w and adding w turns the range -3 to 1 into -2w to 2w. For w = 37 that is -74 to
    // 74, so roughly a quarter of the positions fall inside on each axis and the rest exercise the
    // clamping on both sides.
    std::uniform_real_distribution<float> spread (-3.0f, 1.0f);
    for (auto [w, h] : { std::pair { 1, 1 }, { 1, 5 }, { 6, 1 }, { 37, 23 } })
    {
        auto source = randomImage (w, h, (uint32_t) (w * 31 + h));
        // Saturated channels find any sum that rounds past 255.
        source->setPixel (0xffffffffu, 0, 0);
        // These points are ones the random draws can hardly hit: negative zero, positions far
        // outside, NaN, the infinities, and the largest float below 1, whose fraction is almost a
        // whole step.
        std::vector<std::pair<float, float>> points = { { -0.0f, 0.0f },
                                                        { 1.0e9f, -1.0e9f },
                                                        { std::nanf (""), 0.5f },
                                                        { INFINITY, -INFINITY },
                                                        { 0.99999994f, 0.5f } };
        for (int i = 0; i < 4000; ++i)
            points.push_back ({ spread (rng) * (float) w + (float) w, spread (rng) * (float) h + (float) h });
        for (auto [x, y] : points)
            ASSERT_EQ (source->sampleInterpolated (1, x, y), sx::reference::sampleBilinear (*source, x, y))
                << w << "x" << h << " at " << x << "," << y;
    }
}

TEST (ImageResampling, DegenerateRectanglesAndBuffersDrawNothing)
{
    auto source = randomImage (8, 8, 4);
    auto out = blank (4, 4, 0x33333333u);
    // Entry 0 is a valid rectangle, the whole 8 x 8 source. Calls that use it draw nothing because
    // of another argument: a reversed destination, an unknown mode or an empty buffer.
    const SxKernelRect bad[] = { { 0.0f, 0.0f, 7.0f, 7.0f }, { 0.0f, 0.0f, std::nanf (""), 7.0f },
                                 { 0.0f, 0.0f, INFINITY, 7.0f } };
    drawRgbaImageScaled (*out, *source, bad[0], { 3.0f, 3.0f, 1.0f, 1.0f }, 3); // reversed destination
    drawRgbaImageScaled (*out, *source, bad[1], SxKernelRect::ofSize (4, 4), 1);
    drawRgbaImageScaled (*out, *source, bad[2], SxKernelRect::ofSize (4, 4), 3);
    drawRgbaImageScaled (*out, *source, bad[0], SxKernelRect::ofSize (4, 4), 2); // unknown mode
    EXPECT_EQ (firstDifference (*out, *blank (4, 4, 0x33333333u)), "");
    SxImageRgbaBytes empty;
    drawRgbaImageScaled (*out, empty, bad[0], SxKernelRect::ofSize (4, 4), 1);
    drawRgbaImageScaled (empty, *source, bad[0], SxKernelRect::ofSize (4, 4), 3);
    auto one = blank (1, 1, 0x80808080u);
    // Enlarging a single pixel has no neighbours to blend, so its word is repeated.
    one->resize (3, 2, 4);
    EXPECT_EQ (one->getPixel (2, 1), 0x80808080u);
    // A negative size is refused and the image stays 3 x 2, whereas zero by zero is accepted and
    // empties it.
    one->resize (-1, 5, 1);
    EXPECT_EQ (one->getWidth(), 3);
    one->resize (0, 0, 1);
    EXPECT_EQ (one->getWidth(), 0);
}

//==============================================================================
TEST (MaskResampling, RegionCopyTruncatesAndClips)
{
    auto source = randomMask (6, 5, 9);
    SxImageAlphaByte out (4, 4);
    SxKernelRect region { -2.0f, 1.7f, 2.9f, 3.2f };
    // The region is cut to whole numbers in the caller's variable, so 1.7 becomes 1 and 2.9
    // becomes 2. The shift is then 1 - (-2) = 3 columns and 0 - 1 = -1 row, which sends source row
    // 1 to destination row 0.
    copyAlphaImageRegion (out, *source, region, { 1.0f, 0.0f });
    EXPECT_EQ (region, (SxKernelRect { -2.0f, 1.0f, 2.0f, 3.0f }));
    // dx = 3: source column 0 lands on destination column 3.
    EXPECT_EQ (out.values[0 * 4 + 3], source->values[1 * 6 + 0]);
    EXPECT_EQ (out.values[2 * 4 + 3], source->values[3 * 6 + 0]);
    EXPECT_EQ (out.values[0 * 4 + 2], 0);

    SxImageAlphaByte partly (3, 3);
    // The shift is (-2, -1), so the 3 x 3 target shows source columns 2 to 4 and rows 1 to 3.
    copyAlphaImageRegion (partly, *source, SxKernelRect { 0.0f, 0.0f, 5.0f, 4.0f }, { -2.0f, -1.0f });
    EXPECT_EQ (partly.values[0], source->values[1 * 6 + 2]);
    EXPECT_EQ (partly.values[8], source->values[3 * 6 + 4]);

    // Shifting a mask within itself, down and to the right, moves every row intact.
    SxImageAlphaByte shifted (*source);
    // Source and target rows overlap. A plain copy from the top row down would overwrite row 1
    // before reading it, so the order of the rows matters; the separate source keeps the original
    // values for comparison.
    copyAlphaImageRegion (shifted, shifted, SxKernelRect { 0.0f, 0.0f, 4.0f, 3.0f }, { 1.0f, 1.0f });
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ (shifted.values[(y + 1) * 6 + x + 1], source->values[y * 6 + x]) << x << "," << y;
    SxImageAlphaByte scaled (*source), expected (6, 5);
    drawAlphaImageScaled (expected, *source, SxKernelRect { 0, 0, 5, 4 }, SxKernelRect { 0, 0, 2, 2 }, 1);
    drawAlphaImageScaled (scaled, scaled, SxKernelRect { 0, 0, 5, 4 }, SxKernelRect { 0, 0, 2, 2 }, 1);
    EXPECT_EQ (scaled.values[2 * 6 + 2], expected.values[2 * 6 + 2]);
}

TEST (MaskResampling, ScaledDrawingModes)
{
    auto source = randomMask (8, 6, 2);
    for (unsigned mode : { 0u, 1u, 2u, 3u, 4u })
    {
        SxImageAlphaByte out (8, 6);
        drawAlphaImageScaled (out, *source, SxKernelRect { 0, 0, 7, 5 }, SxKernelRect { 0, 0, 7, 5 }, mode);
        EXPECT_EQ (firstDifference (out, *source), "") << mode;
    }

    // Mode 4: bilinear when widening, area average when narrowing or equal in width.
    for (auto d : { SxKernelRect { 0, 0, 15, 11 }, SxKernelRect { 0, 0, 3, 11 }, SxKernelRect { 0, 0, 7, 11 } })
    {
        SxImageAlphaByte autoOut (16, 12), explicitOut (16, 12);
        drawAlphaImageScaled (autoOut, *source, SxKernelRect { 0, 0, 7, 5 }, d, 4);
        // The width alone decides. Source columns 0 to 7 make 7 the limit: the second rectangle
        // doubles the height but narrows the width, and it still has to match mode 3.
        drawAlphaImageScaled (explicitOut, *source, SxKernelRect { 0, 0, 7, 5 }, d, d.right > 7 ? 1 : 3);
        EXPECT_EQ (firstDifference (autoOut, explicitOut), "") << d.right;
    }

    // Area enlarging by two: each destination pixel averages the one or two pixels it touches.
    auto pair = maskOf (2, 1, { 10, 31 });
    SxImageAlphaByte wide (4, 1);
    drawAlphaImageScaled (wide, pair, SxKernelRect { 0, 0, 2, 1 }, SxKernelRect { 0, 0, 4, 1 }, 3);
    // A blend of the two values would be 20, which must not appear in these three pixels.
    EXPECT_EQ (wide.values[0], 10);
    EXPECT_EQ (wide.values[1], 10);
    EXPECT_EQ (wide.values[2], 31);

    // Bilinear with 8-bit weights: halfway between 0 and 255 is 127.
    auto ramp = maskOf (2, 1, { 0, 255 });
    EXPECT_EQ (sampleAlphaImage (ramp, 1, 0.5f, 0.0f), 127);
    EXPECT_EQ (sampleAlphaImage (ramp, 1, -3.0f, 0.0f), 0);  // pinned, not extrapolated
    EXPECT_EQ (sampleAlphaImage (ramp, 1, 9.0f, 0.0f), 255);

    // Modes above 4 draw nothing; rectangles are truncated in place.
    SxImageAlphaByte untouched (4, 4);
    std::fill (untouched.values, untouched.values + 16, (uint8_t) 9);
    SxKernelRect s { 0.5f, 0.0f, 7.9f, 5.0f }, d { 0.0f, 0.0f, 3.3f, 3.0f };
    // The rectangles are cut to whole numbers even though the mode is refused, so a caller that
    // uses s again afterwards finds 7 where it had put 7.9.
    drawAlphaImageScaled (untouched, *source, s, d, 5u);
    EXPECT_EQ (untouched.values[5], 9);
    EXPECT_EQ (s, (SxKernelRect { 0.0f, 0.0f, 7.0f, 5.0f }));
    EXPECT_EQ (d, (SxKernelRect { 0.0f, 0.0f, 3.0f, 3.0f }));

    // Source rectangles beyond the mask stay inside it in every mode.
    for (unsigned mode : { 0u, 1u, 2u, 3u, 4u })
    {
        SxImageAlphaByte out (5, 5);
        drawAlphaImageScaled (out, *source, SxKernelRect { -50, -9, 300, 70 }, SxKernelRect { -1, -1, 5, 9 }, mode);
        // Left equals right here, so their difference is zero, and the rectangle also runs past
        // the bottom row. The calls in this loop have no expectation and only have to return.
        drawAlphaImageScaled (out, *source, SxKernelRect { 0, 0, 7, 5 }, SxKernelRect { 2, 2, 2, 9 }, mode);
    }
}

TEST (MaskResampling, ResizeKeepsTheObjectAndSamplersRepeatTheBorder)
{
    auto mask = randomMask (10, 6, 4);
    SxImageAlphaByte* identity = mask.get();
    // An unknown mode still changes the size but draws nothing, so all 7 * 3 = 21 values are 0.
    resizeAlphaImage (*mask, 7, 3, 50);
    EXPECT_EQ (mask.get(), identity);
    EXPECT_EQ (mask->getReferenceCount(), 1);
    ASSERT_EQ (mask->width, 7);
    ASSERT_EQ (mask->height, 3);
    for (int i = 0; i < 21; ++i)
        ASSERT_EQ (mask->values[i], 0);

    auto source = randomMask (10, 6, 5);
    SxImageAlphaByte drawn (20, 12);
    // Resizing has to match a draw whose rectangles end at width and height, 10 and 6, not at the
    // last indices 9 and 5.
    drawAlphaImageScaled (drawn, *source, SxKernelRect { 0, 0, 10, 6 }, SxKernelRect { 0, 0, 20, 12 }, 1);
    resizeAlphaImage (*source, 20, 12, 1);
    EXPECT_EQ (firstDifference (*source, drawn), "");
    resizeAlphaImage (*source, -1, 4, 1);
    EXPECT_EQ (source->width, 20);

    SxImageAlphaByte flat (5, 4);
    std::fill (flat.values, flat.values + 20, (uint8_t) 140);
    for (float x : { 0.0f, 0.3f, 2.5f, 4.0f })
        for (float y : { 0.0f, 1.7f, 3.0f })
        {
            // On a constant mask any weighting must return the constant, at the borders as well.
            // Weights that added up to slightly less than one would give 139.
            EXPECT_EQ (sampleAlphaImage (flat, 2, x, y), 140);
            EXPECT_EQ (sampleAlphaImage (flat, 3, x, y), 140);
        }
    auto edge = maskOf (3, 1, { 200, 0, 0 });
    EXPECT_EQ (sampleAlphaImage (edge, 2, 0.0f, 0.0f), 200);
    EXPECT_EQ (sampleAlphaImage (edge, 2, 0.5f, 0.0f), 100); // the missing left neighbour repeats 200
    EXPECT_EQ (sampleAlphaImage (edge, 0, 1.0f, 0.0f), 0);
    EXPECT_EQ (sampleAlphaImage (edge, 0, 50.0f, 9.0f), 0);  // index pinned into the mask
    // The pixel asked for holds 200, so the 0 comes from refusing mode 7 and not from the mask.
    EXPECT_EQ (sampleAlphaImage (edge, 7, 0.0f, 0.0f), 0);
    SxImageAlphaByte empty;
    EXPECT_EQ (sampleAlphaImage (empty, 1, 0.0f, 0.0f), 0);
}
