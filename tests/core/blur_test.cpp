/*
 * Checks the blurs of colour pictures and byte masks against kernel arithmetic worked out in the
 * tests, against plain reference forms and against one another. Pictures are compared byte for
 * byte with firstDifference, where an empty string means equal, so a result off by a single
 * rounding step fails. The early tests pin down shape, reach, flat areas and borders; later ones
 * hold the fast paths to the plain forms over sizes, radii and thread counts; the last call the
 * vector kernels directly and skip where the CPU lacks the instructions. The strip thread limit
 * outlives a call, so tests that change it put back 0 before an ASSERT can leave the test.
 */
#include "core/SxBlur.h"
#include "core/SxBlurAvx2.h"
#include "core/SxBlurAvx512.h"
#include "core/SxCpu.h"
#include "core/SxParallel.h"
#include "core/SxSoftenAvx512.h"

#include "KernelFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using sx::test::filledImage;
using sx::test::firstDifference;
using sx::test::randomImage;
using sx::test::randomMask;

namespace
{
// Takes the channels in the order alpha, red, green, blue. The casts keep the low eight bits, so
// arguments must already lie in 0 to 255.
uint32_t px (int a, int r, int g, int b) { return sx::makePixelWord ((uint8_t) a, (uint8_t) r, (uint8_t) g, (uint8_t) b); }

// Blurs into a new picture of the same size, because gaussianBlur leaves a destination of another
// size alone. The source stays unchanged, so callers can go on comparing against it.
SxRef<SxImageRgbaBytes> blurred (const SxImageRgbaBytes& in, double radius, double amount)
{
    auto out = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (in.getWidth(), in.getHeight()));
    gaussianBlur (*out, in, radius, amount);
    return out;
}

} // namespace

TEST (Blurs, GaussianKernelTapsAreSymmetricAndNormalised)
{
    struct Case { double radius; size_t taps; };
    // The tap count is odd in each case, so there is one centre tap, and the sign of the radius
    // does not matter: 3.0 and -3.0 both give 17 taps, 8 on either side of the centre.
    for (const Case c : { Case { 0.0, 5 }, Case { 0.65, 7 }, Case { 3.0, 17 }, Case { 9.9, 45 }, Case { -3.0, 17 } })
    {
        const auto k = sx::gaussianKernel (c.radius);
        ASSERT_EQ (k.size(), c.taps) << c.radius;
        EXPECT_NEAR (std::accumulate (k.begin(), k.end(), 0.0), 1.0, 1e-12);
        for (size_t i = 0; i < k.size() / 2; ++i)
        {
            // Mirrored taps must be the same double, not merely close, since the span sums take
            // mirrored taps in pairs. The loop ends just before the centre, so for 17 taps the
            // last comparison is k[7] < k[8].
            EXPECT_EQ (k[i], k[k.size() - 1 - i]);
            EXPECT_LT (k[i], k[i + 1]);
        }
    }
    // The box size can be odd or even: 19 and 45 have a centre pixel, 188 has none. The impulse
    // test below asks for mirror symmetry from box blurs of odd size alone.
    EXPECT_EQ (sx::gaussianBoxSize (10.0), 19);
    EXPECT_EQ (sx::gaussianBoxSize (24.0), 45);
    EXPECT_EQ (sx::gaussianBoxSize (100.0), 188);
}

TEST (Blurs, LineShowsTheKernelTaps)
{
    // A vertical line passes the column pass untouched, so each row shows
    // 255 x tap / tap sum, rounded, and nothing beyond the outermost tap.
    for (double radius : { 0.0, 0.65, 3.0, 9.0 })
    {
        const auto k = sx::gaussianKernel (radius);
        // g is the number of taps on one side, 8 for the 17 taps of radius 3. The line stands in
        // the middle of 81 columns, with 40 free columns on each side.
        const int g = (int) k.size() / 2, c = 40;
        double ws = 0.0;
        for (double v : k)
            ws += v;
        auto line = filledImage (81, 9, px (255, 0, 0, 0));
        for (int y = 0; y < 9; ++y)
            line->setPixel (px (255, 255, 255, 255), c, y);
        // An amount of -1 asks for the plain blur, without any mixing with the source.
        auto out = blurred (*line, radius, -1.0);
        for (int x = 0; x < 81; ++x)
        {
            const int d = x - c;
            // A pixel d columns right of the line sees it through tap g - d. At radius 3 and x =
            // 42, d is 2 and the tap is k[6]. Adding 0.5 before the cast rounds to the nearest
            // byte, since the value is never negative.
            const int expected = std::abs (d) > g ? 0 : (int) (255.0 * k[(size_t) (g - d)] / ws + 0.5);
            ASSERT_EQ (sx::wordGreen (out->getPixel (x, 4)), expected) << "radius " << radius << " x " << x;
            // The first and last rows lose half of their vertical taps to the border. They still
            // agree with each other because the taps that remain are divided by their own sum.
            ASSERT_EQ (out->getPixel (x, 0), out->getPixel (x, 8));
        }
    }
}

TEST (Blurs, ImpulseSpreadsSymmetricallyWithinItsReach)
{
    for (double radius : { 0.0, 3.0, 9.0, 12.0, 24.0 })
    {
        const int size = 171, c = size / 2;
        // From radius 10 on the reach is that of three box passes instead of one kernel, so the
        // limits and the symmetry checks below have to know which form ran.
        const bool box = radius >= 10.0;
        // Wide kernels round a lone pixel away; a small square keeps some energy.
        const int half = radius >= 5.0 ? 4 : 0;
        auto image = filledImage (size, size, px (255, 0, 0, 0));
        for (int y = c - half; y <= c + half; ++y)
            for (int x = c - half; x <= c + half; ++x)
                image->setPixel (px (255, 255, 255, 255), x, y);
        auto out = blurred (*image, radius, -1.0);
        // Each box pass spreads by half its size. At radius 24 the box is 45 wide, so the reach is
        // 4 + 3 x 22 = 70, less than the 85 pixels from the centre to the border, and border
        // handling plays no part.
        const int reach = half + (box ? 3 * (sx::gaussianBoxSize (radius) / 2) : (int) sx::gaussianKernel (radius).size() / 2);
        long total = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                // The input is grey and opaque, so alpha must stay 255 and red must equal blue in
                // each pixel. That lets the remaining checks look at red alone or at the whole
                // word.
                const uint32_t p = out->getPixel (x, y);
                ASSERT_EQ (sx::wordAlpha (p), 255);
                ASSERT_EQ (sx::wordRed (p), sx::wordBlue (p));
                total += sx::wordRed (p);
                if (std::abs (x - c) > reach || std::abs (y - c) > reach)
                {
                    ASSERT_EQ (sx::wordRed (p), 0) << "radius " << radius << " at " << x << "," << y;
                }
                // A box of even size cannot be centred on a pixel, so its result may lean to one
                // side and the mirror checks are left out for it.
                if (! box || sx::gaussianBoxSize (radius) % 2 == 1)
                {
                    ASSERT_EQ (p, out->getPixel (2 * c - x, y)) << radius;
                    ASSERT_EQ (p, out->getPixel (x, 2 * c - y)) << radius;
                    if (half == 0) // rounding per pass makes rows-then-columns differ from the transpose
                    {
                        // Swapping x and y compares the row pass with the column pass. It holds
                        // for a single white pixel, while the 9 x 9 square picks up different
                        // roundings in the two directions.
                        ASSERT_EQ (p, out->getPixel (y, x)) << radius;
                    }
                }
            }
        EXPECT_GT (sx::wordRed (out->getPixel (c, c)), 0) << radius;
        if (! box)
        {
            // A normalised kernel keeps the sum of the picture apart from rounding to bytes, so
            // the tolerance grows with the side of the square: 255 give or take 60 for one pixel,
            // 20655 give or take 540 for the 9 x 9 square.
            EXPECT_NEAR ((double) total, 255.0 * (2 * half + 1) * (2 * half + 1), 60.0 * (2 * half + 1)) << radius;
        }
    }
}

TEST (Blurs, StepEdgeStaysMonotoneAndUniformAreasStayUniform)
{
    // 9.99 and 10.0 sit on both sides of the change from kernel to box passes, so either form has
    // to keep the step free of ripples.
    for (double radius : { 0.0, 2.5, 9.99, 10.0, 33.0 })
    {
        auto step = filledImage (90, 6, px (255, 0, 0, 0));
        for (int y = 0; y < 6; ++y)
            for (int x = 45; x < 90; ++x)
                step->setPixel (px (255, 255, 255, 255), x, y);
        auto out = blurred (*step, radius, -1.0);
        // Columns 0 to 44 are black and 45 to 89 white. Blurring with weights that are not
        // negative can only give values that rise from left to right, so a dip means a wrong
        // weight or a window that slipped.
        for (int x = 1; x < 90; ++x)
            ASSERT_LE (sx::wordRed (out->getPixel (x - 1, 3)), sx::wordRed (out->getPixel (x, 3))) << radius;
        EXPECT_LT (sx::wordRed (out->getPixel (0, 0)), sx::wordRed (out->getPixel (89, 5))) << radius;
        EXPECT_LT (sx::wordRed (out->getPixel (44, 3)), 255) << radius;
        EXPECT_GT (sx::wordRed (out->getPixel (45, 3)), 0) << radius;
    }

    // Means and renormalised kernels over the pixels inside keep a flat picture flat, borders too.
    const uint32_t flat = px (200, 17, 130, 255);
    // At 23 x 11 the picture is smaller than the window of the largest radii, so the windows are
    // cut off on opposite sides at once. The four channels differ, so swapped channels would show,
    // and alpha 200 covers partly transparent pixels.
    auto uniform = filledImage (23, 11, flat);
    for (double radius : { 0.0, 3.0, 9.5, 12.0, 40.0 })
        EXPECT_EQ (firstDifference (*blurred (*uniform, radius, -1.0), *uniform), "") << radius;
    auto box = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (23, 11));
    for (float radius : { 1.0f, 4.0f, 30.0f })
    {
        boxBlurRgba (*uniform, *box, radius);
        EXPECT_EQ (firstDifference (*box, *uniform), "") << radius;
    }
    // Mixing a flat picture with its own blur must give the same bytes for an amount between 0 and
    // 1 as well.
    fastBlur (*box, *uniform, 5.0, 0.8);
    EXPECT_EQ (firstDifference (*box, *uniform), "");
    SxImageAlphaByte mask (13, 9), maskOut (13, 9);
    std::fill (mask.values, mask.values + 13 * 9, (uint8_t) 77);
    // The radii cover less than one pixel, fractions that mix two boxes, whole numbers, and 100,
    // which is far larger than the 13 x 9 mask.
    for (float radius : { 0.5f, 1.0f, 1.5f, 2.0f, 2.7f, 3.0f, 8.0f, 100.0f })
    {
        blurAlphaImage (mask, maskOut, nullptr, radius);
        EXPECT_EQ (firstDifference (maskOut, mask), "") << radius;
    }
}

TEST (Blurs, AmountZeroKeepsPlainBlurAtMinusOneAndSharpeningClamps)
{
    auto picture = randomImage (31, 19, 3);
    // Amount 0 must hand back the source bytes exactly, in the kernel form at radius 2 as well as
    // in the box form at radius 15.
    EXPECT_EQ (firstDifference (*blurred (*picture, 2.0, 0.0), *picture), "");
    EXPECT_EQ (firstDifference (*blurred (*picture, 15.0, 0.0), *picture), "");

    // The application's sharpening: contours gain contrast, flat areas stay.
    auto edge = filledImage (20, 20, px (255, 60, 60, 60));
    for (int y = 0; y < 20; ++y)
        for (int x = 10; x < 20; ++x)
            edge->setPixel (px (255, 180, 180, 180), x, y);
    // Radius 0.65 has 7 taps and so reaches 3 pixels. Columns 2 and 17 see one flat side and keep
    // their value, while columns 9 and 10 see both sides of the edge and are pushed apart, below
    // 60 and above 180.
    auto sharp = blurred (*edge, 0.65, 0.65);
    EXPECT_EQ (sharp->getPixel (2, 10), edge->getPixel (2, 10));
    EXPECT_EQ (sharp->getPixel (17, 10), edge->getPixel (17, 10));
    EXPECT_LT (sx::wordRed (sharp->getPixel (9, 10)), 60);
    EXPECT_GT (sx::wordRed (sharp->getPixel (10, 10)), 180);

    // A strong amount clamps to 0 and 255, never wraps.
    auto strong = blurred (*edge, 2.0, 50.0);
    EXPECT_EQ (sx::wordRed (strong->getPixel (9, 10)), 0);
    EXPECT_EQ (sx::wordRed (strong->getPixel (10, 10)), 255);
    EXPECT_EQ (sx::wordAlpha (strong->getPixel (10, 10)), 255);
}

TEST (Blurs, TransparentAreasStayFiniteAndTransparent)
{
    auto picture = randomImage (40, 30, 8);
    // The low byte of the word is alpha. Clearing it leaves random colours under an alpha of 0, so
    // a blur that weights or divides by alpha meets a weight sum of zero here.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            picture->setPixel (picture->getPixel (x, y) & 0xffffff00u, x, y);
    // One radius for the kernel form and one for the box form; both have to cope with a zero alpha
    // sum across the whole window.
    for (double radius : { 1.0, 12.0 })
    {
        auto out = blurred (*picture, radius, -1.0);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ (sx::wordAlpha (out->getPixel (x, y)), 0);
    }
    auto box = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (40, 30));
    // With radius 60 the window is larger than the 40 x 30 picture, so the sampled middle pixel
    // averages transparent pixels throughout.
    fastBlur (*box, *picture, 60.0, 1.0);
    EXPECT_EQ (sx::wordAlpha (box->getPixel (20, 15)), 0);
}

TEST (Blurs, BoxBlursCopySmallRadiiAndAverageTheWindowInside)
{
    auto picture = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (3, 3));
    // Red counts up in steps of 10 along the rows, 0, 10, 20, then 30, 40, 50, then 60, 70, 80, so
    // each window has a sum that is easy to check by hand.
    for (int i = 0; i < 9; ++i)
        picture->setPixel (px (255, i * 10, 0, 0), i % 3, i / 3);
    auto out = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (3, 3));
    // A radius of 0.4 is too small to bring in a neighbour, and the pixels are copied. Such a call
    // must still fill the destination.
    boxBlurRgba (*picture, *out, 0.4f);
    EXPECT_EQ (firstDifference (*out, *picture), "");
    boxBlurRgba (*picture, *out, 1.0f);
    // The sum is divided by the number of pixels inside the picture, not by the full nine: 80 / 4
    // = 20 in the corner, 150 / 6 = 25 on the edge and 360 / 9 = 40 in the middle. Dividing by
    // nine would darken the borders.
    EXPECT_EQ (sx::wordRed (out->getPixel (0, 0)), (0 + 10 + 30 + 40) / 4);         // corner: 2 x 2
    EXPECT_EQ (sx::wordRed (out->getPixel (1, 0)), (0 + 10 + 20 + 30 + 40 + 50) / 6); // edge: 3 x 2
    EXPECT_EQ (sx::wordRed (out->getPixel (1, 1)), 40);                               // all nine

    // An even size with offset 0 writes nothing; odd sizes give rounded means.
    uint8_t row[12] = { 0, 10, 20, 30, 0, 11, 0, 0, 0, 0, 0, 0 };
    // The row holds three positions of four bytes. Byte 1 of the positions carries 10, 11 and 0,
    // which is why the checks read dest[1] and dest[5]. The filling of 99 tells untouched bytes
    // from written ones.
    uint8_t dest[12];
    std::fill (dest, dest + 12, (uint8_t) 99);
    boxFilterRow (4, 0, row, dest, 3);
    EXPECT_EQ (dest[0], 99);
    boxFilterRow (3, 0, row, dest, 3);
    EXPECT_EQ (dest[0], 0);
    EXPECT_EQ (dest[1], 11); // (10 + 11 + 1) / 2
    EXPECT_EQ (dest[5], 7);  // (10 + 11 + 0 + 1) / 3
    // The offset moves the window along the row: -1 makes output i average positions i and i + 1,
    // and +1 makes it average i - 1 and i. Positions outside the row leave both the sum and the
    // count.
    boxFilterRow (2, -1, row, dest, 3);
    EXPECT_EQ (dest[5], 6);  // output 1 averages positions 1 and 2
    boxFilterRow (2, 1, row, dest, 3);
    EXPECT_EQ (dest[1], 10); // output 0 averages position 0 alone
    EXPECT_EQ (dest[5], 11); // output 1 averages positions 0 and 1
}

TEST (Blurs, MaskBlurMixesTwoBoxesForFractionalRadii)
{
    auto mask = randomMask (29, 17, 12);
    SxImageAlphaByte out (29, 17), one (29, 17), two (29, 17), four (29, 17), half (29, 17);
    blurAlphaImage (*mask, out, nullptr, 1.5f);
    boxBlurMask (*mask, one, 1.0f);
    boxBlurMask (*mask, two, 2.0f);
    // Radius 1.5 weighs the boxes of radius 1 and 2 equally, 128 of 256 each. Adding 127 rather
    // than 128 rounds an exact half down: 10 and 11 give (2688 + 127) >> 8 = 10.
    for (int i = 0; i < 29 * 17; ++i)
        ASSERT_EQ (out.values[i], (128 * two.values[i] + 128 * one.values[i] + 127) >> 8) << i;

    blurAlphaImage (*mask, out, nullptr, 4.0f);
    // From a larger radius on, the blur is two boxes in a row, the second with half the radius of
    // the first. The second pass must read the rounded bytes of the first to match.
    boxBlurMask (*mask, four, 4.0f);
    boxBlurMask (four, half, 2.0f);
    EXPECT_EQ (firstDifference (out, half), "");

    // In place, and sizes that differ leave the destination alone.
    SxImageAlphaByte inPlace (*mask);
    // Source and destination are the same buffer here, so the mixing of the two boxes must not
    // read bytes it has already replaced.
    blurAlphaImage (inPlace, inPlace, nullptr, 1.5f);
    blurAlphaImage (*mask, out, nullptr, 1.5f);
    EXPECT_EQ (firstDifference (inPlace, out), "");
    SxImageAlphaByte other (5, 5);
    blurAlphaImage (*mask, other, nullptr, 2.0f);
    // Value 12 is the middle of the 5 x 5 mask, which still holds the 0 it was created with.
    EXPECT_EQ (other.values[12], 0);
}

TEST (Blurs, MaskBlurWhereWantedEqualsTheWholeBlurInTheWantedBlocks)
{
    // Random values, and a picture of clear and opaque parts with soft
    // borders (the sums of whole blocks of 0 and 255); radii below 3 and
    // windows too big for exact sums take the whole blur.
    const int sizes[][2] = { { 1, 1 }, { 15, 9 }, { 16, 40 }, { 17, 33 }, { 130, 41 }, { 301, 203 } };
    // The seed grows with each random mask and each wanted pattern, so no two share a sequence and
    // a failing case comes back the same on the next run.
    uint32_t seed = 900;
    for (const auto& sz : sizes)
    {
        const int w = sz[0], h = sz[1];
        auto random = randomMask (w, h, seed++);
        SxImageAlphaByte shaped (w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                shaped.values[y * w + x] = (uint8_t) std::clamp (
                    (std::min ({ x, y, w - 1 - x, h - 1 - y }) - w / 9) * 40 + (x * y) % 7, 0, 255);
        for (const SxImageAlphaByte* mask : { random.get(), &shaped })
            for (float radius : { 2.5f, 3.0f, 3.6f, 8.13f, 20.0f, 150.0f, 400.0f })
                for (int pattern = 0; pattern < 3; ++pattern)
                {
                    SxMaskBlocks wanted;
                    wanted.reset (w, h);
                    std::mt19937 rng (seed++);
                    // Pattern 0 wants each block, pattern 1 about one in five and pattern 2 about
                    // half, so that gaps between wanted blocks of many lengths occur both along
                    // and down the mask.
                    for (auto& f : wanted.wanted)
                        f = pattern == 0 ? 1 : pattern == 1 ? (uint8_t) (rng() % 5 == 0) : (uint8_t) (rng() % 2);
                    SxImageAlphaByte whole (w, h), some (w, h), scratch (w, h);
                    // The output and the scratch mask start with different bytes that are not
                    // zero. A wanted block that was never written, or a result that depends on old
                    // scratch contents, is then likely to differ from the whole blur.
                    std::fill (some.values, some.values + w * h, (uint8_t) 0x5A);
                    std::fill (scratch.values, scratch.values + w * h, (uint8_t) 0xA5);
                    blurAlphaImage (*mask, whole, nullptr, radius);
                    blurAlphaImageWhere (*mask, some, radius, wanted, scratch);
                    // The comparison covers the wanted blocks alone. The bytes of the others are
                    // left open, so callers must not read them. Dividing x by the block width
                    // finds the flag that covers the pixel.
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            if (wanted.row (y)[x / SxMaskBlocks::columns] != 0)
                            {
                                ASSERT_EQ (some.values[y * w + x], whole.values[y * w + x])
                                    << w << "x" << h << " radius " << radius << " pattern " << pattern << " at " << x
                                    << "," << y;
                            }
                }
    }
}

TEST (Blurs, MaskBlurWhereWantedGivesTheSameBlocksWhereverTheWorkLiesAndOnAnyThreadCount)
{
    // Work gathered in a few rows (a shape's border, a last row, one row,
    // one column): the passes' bands follow the work, the bytes must not.
    const int w = 301, h = 203, n = (w + SxMaskBlocks::columns - 1) / SxMaskBlocks::columns;
    auto mask = randomMask (w, h, 4242);
    // Builds a test for rows from up to but not including to, whatever the block. The bounds are
    // captured by value because the inner lambda lives on after this one has returned.
    auto rows = [] (int from, int to) {
        return [from, to] (int y, int) {
            return y >= from && y < to;
        };
    };
    const std::vector<std::pair<const char*, std::function<bool (int, int)>>> patterns {
        { "border",
          [] (int y, int b) {
              // h and n are read without a capture, which works because they are compile-time
              // constants. Turning them into run-time values would require capturing them here and
              // in the last pattern.
              return y < 25 || y >= h - 20 || b < 2 || b >= n - 1;
          } },
        { "top rows", rows (0, 9) },
        { "last row", rows (h - 1, h) },
        { "one middle row", rows (101, 102) },
        { "last rows and one column",
          [] (int y, int b) {
              return y >= h - 3 || b == 7;
          } },
    };
    for (const auto& [name, wants] : patterns)
        for (float radius : { 8.13f, 20.0f })
        {
            SxMaskBlocks wanted;
            wanted.reset (w, h);
            for (int y = 0; y < h; ++y)
                for (int b = 0; b < n; ++b)
                    wanted.row (y)[b] = wants (y, b) ? 1 : 0;
            SxImageAlphaByte whole (w, h);
            // The whole blur is made once per radius, before a thread limit is set, and serves as
            // the yardstick for each thread count.
            blurAlphaImage (*mask, whole, nullptr, radius);
            for (int threads : { 1, 2, 3, 4, 0 })
            {
                SxImageAlphaByte some (w, h), scratch (w, h);
                // The limit goes back to 0 before the comparison, because a failing ASSERT returns
                // from the test at once and would otherwise leave later tests running with this
                // limit.
                sx::setStripThreadLimit (threads);
                blurAlphaImageWhere (*mask, some, radius, wanted, scratch);
                sx::setStripThreadLimit (0);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                    {
                        if (wanted.row (y)[x / SxMaskBlocks::columns] != 0)
                        {
                            ASSERT_EQ (some.values[y * w + x], whole.values[y * w + x])
                                << name << " radius " << radius << " threads " << threads << " at " << x << "," << y;
                        }
                    }
            }
        }
}

TEST (Blurs, MaskBlurWhereWantedCountsAWindowOfMoreThan32767WantedRows)
{
    // One column 32,800 rows tall still has exact window sums at any radius;
    // every row wanted puts all of them in one window.
    const int w = 1, h = 32800;
    auto mask = randomMask (w, h, 77);
    SxMaskBlocks wanted;
    wanted.reset (w, h);
    for (int y = 0; y < h; ++y)
        wanted.row (y)[0] = 1;
    // The radius exceeds the height, so the window covers the whole column at each row and counts
    // 32,800 wanted rows, more than a signed 16-bit counter can hold. The sum is at most 255 x
    // 32,800 = 8,364,000, still below 2^24.
    const float radius = 40000.0f;
    SxImageAlphaByte whole (w, h), some (w, h), scratch (w, h);
    blurAlphaImage (*mask, whole, nullptr, radius);
    blurAlphaImageWhere (*mask, some, radius, wanted, scratch);
    // With a width of one, h bytes are the entire mask.
    EXPECT_EQ (0, std::memcmp (some.values, whole.values, (size_t) h));
}

TEST (Blurs, FastPathsEqualThePlainFormsOverRandomPictures)
{
    // Pictures of one row, one column or one pixel leave nothing for whole vectors and put borders
    // on both sides of a pixel at once; the larger ones have room for vector steps as well as
    // remainders.
    const int sizes[][2] = { { 1, 1 }, { 37, 23 }, { 1, 19 }, { 19, 1 }, { 64, 5 }, { 7, 70 }, { 130, 41 } };
    uint32_t seed = 100;
    for (const auto& sz : sizes)
    {
        auto picture = randomImage (sz[0], sz[1], seed++);
        // The list crosses the change of form at radius 10, and 60 is larger than several of these
        // pictures. Each radius runs as plain blur and with two amounts that sharpen.
        for (double radius : { 0.0, 0.65, 3.0, 9.99, 10.0, 17.0, 60.0 })
            for (double amount : { -1.0, 0.65, 2.5 })
            {
                auto fast = blurred (*picture, radius, amount);
                auto plain = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (sz[0], sz[1]));
                sx::reference::gaussianBlur (*plain, *picture, radius, amount);
                ASSERT_EQ (firstDifference (*fast, *plain), "")
                    << sz[0] << "x" << sz[1] << " radius " << radius << " amount " << amount;
            }
        for (float radius : { 1.0f, 2.5f, 7.0f, 500.0f })
        {
            // The fast and the plain result get separate pictures, and 500 makes the window cover
            // the largest of the sizes completely.
            auto fast = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (sz[0], sz[1]));
            auto plain = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (sz[0], sz[1]));
            boxBlurRgba (*picture, *fast, radius);
            sx::reference::boxBlurRgba (*picture, *plain, radius);
            ASSERT_EQ (firstDifference (*fast, *plain), "") << sz[0] << "x" << sz[1] << " radius " << radius;

            auto mask = randomMask (sz[0], sz[1], seed++);
            SxImageAlphaByte fastMask (sz[0], sz[1]), plainMask (sz[0], sz[1]);
            boxBlurMask (*mask, fastMask, radius);
            sx::reference::boxBlurMask (*mask, plainMask, radius);
            ASSERT_EQ (firstDifference (fastMask, plainMask), "") << sz[0] << "x" << sz[1] << " radius " << radius;
        }
    }

    // In place equals out of place.
    auto picture = randomImage (45, 33, 7);
    auto copy = sx::test::copyOf (*picture);
    // Source and destination are the same picture, so a pass must keep whatever rows it still
    // needs before it writes over them. The kernel form is tried here and the box form below.
    gaussianBlur (*copy, *copy, 4.0, 1.2);
    EXPECT_EQ (firstDifference (*copy, *blurred (*picture, 4.0, 1.2)), "");
    copy = sx::test::copyOf (*picture);
    gaussianBlur (*copy, *copy, 30.0, -1.0);
    EXPECT_EQ (firstDifference (*copy, *blurred (*picture, 30.0, -1.0)), "");
    for (double radius : { 0.3, 2.0, 40.0 })
        for (double amount : { -1.0, 0.4 })
        {
            // The blur overwrites its own source, so each round starts again from a fresh copy of
            // the picture.
            copy = sx::test::copyOf (*picture);
            fastBlur (*copy, *copy, radius, amount);
            auto apart = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (45, 33));
            fastBlur (*apart, *picture, radius, amount);
            EXPECT_EQ (firstDifference (*copy, *apart), "") << radius << " " << amount;
        }
}

TEST (Blurs, LargeWindowsKeepTheSinglePrecisionSumsOfThePlainForm)
{
    // Window sums beyond 2^24 round in single precision; the fast kernels must
    // round them at the same steps.
    auto picture = filledImage (300, 290, 0xffffffffu);
    auto noisy = randomImage (300, 290, 77);
    // Odd rows stay at 255 and even rows get noise with the upper four bits set, so each byte is
    // at least 240. A full window of radius 140 has 281 x 281 = 78,961 pixels, and its sum of at
    // least 18,950,640 is well past 2^24 = 16,777,216.
    for (int y = 0; y < 290; y += 2)
        for (int x = 0; x < 300; ++x)
            picture->setPixel (noisy->getPixel (x, y) | 0xf0f0f0f0u, x, y);
    auto fast = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (300, 290));
    auto plain = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (300, 290));
    boxBlurRgba (*picture, *fast, 140.0f);
    sx::reference::boxBlurRgba (*picture, *plain, 140.0f);
    EXPECT_EQ (firstDifference (*fast, *plain), "");
}

TEST (Blurs, BoxMeansByReciprocalEqualThePlainDivisionUpToTheLargestExactWindow)
{
    // Flat areas give sums that are whole multiples of the count, where a
    // product with the reciprocal lands just below the mean; bright noise
    // gives the largest sums. Radius 127 is the largest window done with
    // whole-number sums here, 128 the first done in single precision.
    auto flat = filledImage (301, 283, px (255, 255, 1, 128));
    auto noisy = randomImage (301, 283, 91);
    auto mixed = sx::test::copyOf (*flat);
    // Each third column gets bytes of at least 192 next to flat ones, so the window sums are large
    // without being multiples of the count.
    for (int y = 0; y < 283; ++y)
        for (int x = 0; x < 301; x += 3)
            mixed->setPixel (noisy->getPixel (x, y) | 0xc0c0c0c0u, x, y);
    // Radius 127 gives at most 255 x 255 pixels x 255 = 16,581,375, which stays below 2^24 =
    // 16,777,216. Radius 128 gives 257 x 257 x 255 = 16,842,495, which does not, so single
    // precision can no longer hold each sum exactly.
    for (const auto* picture : { flat.get(), noisy.get(), mixed.get() })
        for (float radius : { 2.0f, 33.0f, 126.0f, 127.0f, 128.0f })
        {
            SxImageRgbaBytes fast (301, 283), plain (301, 283);
            boxBlurRgba (*picture, fast, radius);
            sx::reference::boxBlurRgba (*picture, plain, radius);
            ASSERT_EQ (firstDifference (fast, plain), "") << "radius " << radius;

            // The same on a mask of the picture's red bytes.
            SxImageAlphaByte mask (301, 283), fastMask (301, 283), plainMask (301, 283);
            // Byte 1 of each four-byte pixel is red. Reading by a running index relies on the rows
            // following one another without padding.
            for (int i = 0; i < 301 * 283; ++i)
                mask.values[i] = picture->getPixels()[i * 4 + 1];
            boxBlurMask (mask, fastMask, radius);
            sx::reference::boxBlurMask (mask, plainMask, radius);
            ASSERT_EQ (firstDifference (fastMask, plainMask), "") << "mask radius " << radius;
        }
}

TEST (Blurs, BoxBlurOfTheOverlapReadsTheWiderSourcesOwnRows)
{
    // A destination narrower than the source: the blur of the part both
    // cover steps down the source by its own rows, not the overlap's width.
    auto picture = randomImage (301, 203, 17);
    for (float radius : { 3.0f, 40.0f })
    {
        // The overlap is 170 x 120. Stepping down the 301-pixel source by 170 pixels would start
        // the second row in the middle of the first, and the colours would shear.
        SxImageRgbaBytes fast (170, 120), plain (170, 120);
        boxBlurRgba (*picture, fast, radius);
        sx::reference::boxBlurRgba (*picture, plain, radius);
        ASSERT_EQ (firstDifference (fast, plain), "") << "radius " << radius;
    }
}

TEST (Blurs, MismatchedAndEmptyBuffersAreLeftAlone)
{
    auto picture = randomImage (20, 10, 1);
    auto small = filledImage (5, 5, 0x12345678u);
    // Neither of these two blurs may write when the sizes differ. The pixel is checked before
    // boxBlurRgba runs on the same small picture further down, because that call does write to it.
    gaussianBlur (*small, *picture, 3.0, -1.0);
    fastBlur (*small, *picture, 3.0, -1.0);
    EXPECT_EQ (small->getPixel (4, 4), 0x12345678u);
    SxImageRgbaBytes empty;
    // An empty picture has no pixel to read or to divide by. These calls have no result to
    // compare; they need only return.
    gaussianBlur (empty, empty, 3.0, -1.0);
    fastBlur (empty, empty, 30.0, 1.0);
    boxBlurRgba (*picture, empty, 4.0f);
    boxBlurRgba (*picture, *small, 2.0f); // works on the part both cover
    SxImageAlphaByte emptyMask;
    boxBlurMask (emptyMask, emptyMask, 3.0f);
    blurAlphaImage (emptyMask, emptyMask, nullptr, 3.0f);
    // Radii beyond the picture and NaN do not misbehave.
    auto big = blurred (*picture, 1.0e12, -1.0);
    // With such a radius each window covers the whole picture, so opposite corners must get the
    // same mean. The radius also has to be limited before it becomes a whole-number size, as it
    // does not fit in 32 bits.
    EXPECT_EQ (big->getPixel (0, 0), big->getPixel (19, 9));
    // A NaN fails ordinary comparisons, so it can pass range checks written the usual way. The
    // picture is dropped, as its contents are left open.
    blurred (*picture, std::nan (""), -1.0);
}

TEST (Blurs, SinglePrecisionGaussianMatchesTheDoubleFormEverywhere)
{
    // Enough bytes that many land next to a rounding boundary, where the fast
    // form has to fall back to the double sums.
    auto picture = randomImage (400, 300, 2024);
    // All of these radii lie below 10 and use the kernel form, over 480,000 bytes per picture.
    for (double radius : { 0.0, 0.65, 3.0, 6.5, 9.99 })
    {
        auto fast = blurred (*picture, radius, -1.0);
        auto plain = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (400, 300));
        sx::reference::gaussianBlur (*plain, *picture, radius, -1.0);
        ASSERT_EQ (firstDifference (*fast, *plain), "") << radius;
    }
}

TEST (Blurs, SpanSumsEqualTheDoubleSumsForMirroredAndEdgeTaps)
{
    // The span sums take the vector forms in steps of 64, 16 and 8 elements
    // and mirrored taps pairwise: counts on both sides of each step, mirrored
    // kernels of odd size and the one-sided spans of a picture's edge rows,
    // over random bytes with runs of 0 and 255 and over rows built so many
    // sums land next to a rounding edge.
    std::mt19937 random (613);
    for (double radius : { 0.3, 1.7, 3.175, 9.5 })
    {
        const auto kernel = sx::gaussianKernel (radius);
        const int n = (int) kernel.size();
        // With 17 taps this starts at tap 0, 5 or 8 and leaves 17, 12 or 9 taps. The first is
        // mirrored; the last begins at the centre tap and has nothing to pair with.
        for (int first : { 0, n / 3, n / 2 }) // the taps a top edge row keeps
        {
            const int taps = n - first;
            const double* k = kernel.data() + first;
            // The sum covers just the taps that are kept, so a cut kernel is divided by its own
            // weight. sw is given raw pointers, which is why kernel and weights stay alive beside
            // it.
            const double sum = sx::detail::tapSum (k, taps);
            const auto weights = sx::detail::spanWeights (k, taps, sum);
            const sx::detail::BlurSpanWeights sw { k, weights.data(), taps, sum };
            for (int count : { 1, 7, 8, 15, 16, 17, 63, 64, 65, 129, 1301 })
            {
                std::vector<std::vector<float>> rows ((size_t) taps, std::vector<float> ((size_t) count));
                for (int t = 0; t < taps; ++t)
                    for (int e = 0; e < count; ++e)
                    {
                        // Elements cycle through 0, 255, a mix of 127 and 128, and two random
                        // bytes. In the mix neighbouring taps alternate: element 7 has 128 at tap
                        // 0 and 127 at tap 1, which draws the sum towards 127.5, right at a
                        // rounding edge.
                        const int kind = e % 5;
                        rows[(size_t) t][(size_t) e] = kind == 0   ? 0.0f
                                                       : kind == 1 ? 255.0f
                                                       : kind == 2 ? (float) ((e / 5 + t) % 2 == 0 ? 127 : 128)
                                                                   : (float) (random() % 256);
                    }
                // The pointers are taken once the rows are filled, and the rows are not resized
                // afterwards, so they stay valid for both the span and the element form.
                std::vector<const float*> pointers;
                for (const auto& row : rows)
                    pointers.push_back (row.data());
                std::vector<uint8_t> got ((size_t) count);
                sx::detail::convolveSpan (pointers.data(), sw, count, got.data());
                for (int e = 0; e < count; ++e)
                    ASSERT_EQ (got[(size_t) e], sx::detail::convolveElement (pointers.data(), k, taps, sum, e))
                        << "radius " << radius << " first tap " << first << " count " << count << " at " << e;
            }
        }
    }
}

TEST (Blurs, GaussianBandsForAnyThreadCountEqualThePlainForm)
{
    // The bands follow the threads a run has; the bytes may not.
    auto picture = randomImage (700, 400, 77);
    auto plain = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (700, 400));
    sx::reference::gaussianBlur (*plain, *picture, 6.5, -1.0);
    for (int threads : { 1, 2, 4, 0 })
    {
        // The limit is in force for the one blur and is lifted before the ASSERT, which may leave
        // the test.
        sx::setStripThreadLimit (threads);
        const auto fast = blurred (*picture, 6.5, -1.0);
        sx::setStripThreadLimit (0);
        ASSERT_EQ (firstDifference (*fast, *plain), "") << threads;
    }
}

TEST (Blurs, SinglePrecisionBoxBandsForAnyThreadCountEqualThePlainForm)
{
    // Windows past the whole-number sums, walked four rows at a time in bands
    // that follow the threads: heights that leave one, two and three rows
    // over, strips of columns with a remainder, bright bytes for large sums.
    const int sizes[][2] = { { 333, 251 }, { 301, 262 }, { 420, 203 } };
    uint32_t seed = 500;
    for (const auto& sz : sizes)
    {
        auto picture = randomImage (sz[0], sz[1], seed++);
        // Each third row is raised to bytes of 224 and more. At radius 140 the 281 columns of a
        // window cut to 251 rows hold 70,531 pixels, whose sum can reach 17,985,405, past 2^24.
        for (int y = 0; y < sz[1]; y += 3)
            for (int x = 0; x < sz[0]; ++x)
                picture->setPixel (picture->getPixel (x, y) | 0xe0e0e0e0u, x, y);
        for (float radius : { 140.0f, 300.0f })
        {
            // The plain form does not depend on the thread count, so one result per radius is
            // enough.
            SxImageRgbaBytes plain (sz[0], sz[1]);
            sx::reference::boxBlurRgba (*picture, plain, radius);
            for (int threads : { 1, 2, 3, 5, 0 })
            {
                SxImageRgbaBytes fast (sz[0], sz[1]);
                sx::setStripThreadLimit (threads);
                boxBlurRgba (*picture, fast, radius);
                sx::setStripThreadLimit (0);
                ASSERT_EQ (firstDifference (fast, plain), "")
                    << sz[0] << "x" << sz[1] << " radius " << radius << " threads " << threads;
            }
        }
    }
}

TEST (Blurs, FastBlurHandsOnEveryRowOnceWithThePlainBytesForAnyThreadCount)
{
    // The bands' seeds are the sums above and past each window, and the bands
    // shrink down the picture with the thread count: a tall picture where
    // rows both enter and leave each band's window, a wide one shorter than
    // the window, one narrower than a column strip, and a small box done
    // with whole-number sums.
    const int sizes[][2] = { { 70, 901 }, { 333, 251 }, { 23, 130 } };
    uint32_t seed = 900;
    for (const auto& sz : sizes)
    {
        const int w = sz[0], h = sz[1];
        auto picture = randomImage (w, h, seed++);
        for (double radius : { 4.0, 80.0 })
        {
            SxImageRgbaBytes plain (w, h);
            // This spells out what fastBlur stands for: one box blur with 1.75 times the radius,
            // then a mix with the source at the given amount. Radius 4 becomes a box of radius 7,
            // and radius 80 one of 140, a window of 281 rows that fits in the 901-row picture but
            // not in the 251-row one.
            sx::reference::boxBlurRgba (*picture, plain, (float) (1.75 * radius));
            // The mix goes row by row over w x 4 bytes and writes back into plain, which is both
            // an input and the output.
            for (int y = 0; y < h; ++y)
                sx::combineBytes (picture->getLinePointer (y), plain.getLinePointer (y), 0.5, plain.getLinePointer (y),
                                  (size_t) w * 4);
            for (int threads : { 1, 2, 3, 4, 0 })
            {
                // The callback may run on several threads at once, hence atomic counters. They are
                // created anew for each thread count, so they start from zero.
                std::vector<std::atomic<int>> handed ((size_t) h);
                // The rows arrive as a range from y0 up to but not including y1. The callback
                // refers to handed, so both must live until fastBlur has returned.
                const std::function<void (int, int)> then = [&] (int y0, int y1) {
                    for (int y = y0; y < y1; ++y)
                        handed[(size_t) y]++;
                };
                SxImageRgbaBytes fast (w, h);
                sx::setStripThreadLimit (threads);
                EXPECT_TRUE (fastBlur (fast, *picture, radius, 0.5, nullptr, &then));
                sx::setStripThreadLimit (0);
                const auto context = std::to_string (w) + "x" + std::to_string (h) + " radius "
                                     + std::to_string (radius) + " threads " + std::to_string (threads);
                ASSERT_EQ (firstDifference (fast, plain), "") << context;
                // A count of 0 means a row was never handed on, and 2 that two bands both claimed
                // it. Either would go unnoticed in the picture comparison above.
                for (int y = 0; y < h; ++y)
                    ASSERT_EQ (handed[(size_t) y].load(), 1) << context << " row " << y;
            }
        }
    }
}

TEST (Blurs, GaussianOverManyTilesEqualsThePlainForm)
{
    // Wide and tall enough for several column strips and row bands, odd sizes.
    const int sizes[][2] = { { 1100, 90 }, { 1031, 131 }, { 517, 200 } };
    uint32_t seed = 300;
    for (const auto& sz : sizes)
    {
        auto picture = randomImage (sz[0], sz[1], seed++);
        // Each radius uses the kernel form, once as a plain blur and once sharpening, since the
        // mix with the source also has to meet cleanly where strips and bands join.
        for (double radius : { 0.65, 3.0, 9.99 })
            for (double amount : { -1.0, 0.65 })
            {
                auto fast = blurred (*picture, radius, amount);
                auto plain = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (sz[0], sz[1]));
                sx::reference::gaussianBlur (*plain, *picture, radius, amount);
                ASSERT_EQ (firstDifference (*fast, *plain), "")
                    << sz[0] << "x" << sz[1] << " radius " << radius << " amount " << amount;
            }
    }
}

TEST (Blurs, SixteenLaneWindowMeansEqualThePlainDivisionForEveryCount)
{
    if (! sx::cpuHasAvx512Vbmi())
        GTEST_SKIP() << "no AVX-512 here";
    // Window sizes from one pixel to the largest whose sums stay exact (41
    // and 51602 among those whose quotient needs each correction); sums
    // that are whole multiples of the size and those just below (where the
    // reciprocal's product lands next to the mean), random ones, the largest;
    // counts below, at and off the vector width.
    std::mt19937 random (77);
    const int counts[] = { 1, 15, 16, 17, 33, 256 };
    for (int n : { 1, 3, 9, 25, 41, 289, 1681, 4225, 51602, 65025, 65536 })
        for (int count : counts)
            for (int kind = 0; kind < 4; ++kind)
            {
                std::vector<int32_t> lower ((size_t) count), upper ((size_t) count);
                // One byte more than the count is set to 0xEE. It must survive, as a full vector
                // store at the end of the span would overwrite it.
                std::vector<uint8_t> fast ((size_t) count + 1, 0xEE);
                for (int i = 0; i < count; ++i)
                {
                    const int32_t mean = kind < 2 ? (int32_t) i % 256 : (int32_t) (random() % 256);
                    // Kind 0 is an exact multiple and kind 1 is one less, so its mean must drop by
                    // one: with n = 9 and mean 5 the sums 45 and 44 give 5 and 4. Kind 2 takes any
                    // reachable sum, kind 3 the largest, at most 255 x 65536 = 16,711,680.
                    const int32_t sum = kind == 0   ? mean * n
                                        : kind == 1 ? std::max (0, mean * n - 1)
                                        : kind == 2 ? (int32_t) (random() % (uint32_t) (255 * n + 1))
                                                    : 255 * n;
                    // The kernel works on the difference of two running sums, so the lower one
                    // starts at a random value to show that both are read.
                    lower[(size_t) i] = (int32_t) (random() % 1000);
                    upper[(size_t) i] = lower[(size_t) i] + sum;
                }
                ASSERT_EQ (sx::detail::windowMeansAvx512 (upper.data(), lower.data(), n, fast.data(), count), count);
                // The mean is cut off, not rounded, as in whole-number division.
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ (fast[(size_t) i], (upper[(size_t) i] - lower[(size_t) i]) / n)
                        << "size " << n << " count " << count << " kind " << kind << " at " << i;
                EXPECT_EQ (fast[(size_t) count], 0xEE) << "size " << n << " count " << count;
            }
}

TEST (Blurs, SixteenLaneSoftSumsEqualTheDoubleSumsForEveryCount)
{
    if (! sx::cpuHasAvx512Vbmi())
        GTEST_SKIP() << "no AVX-512 here";
    // Whole-number rows: random bytes (thousands of elements, so some sums
    // land next to a rounding boundary), runs of 0 and 255, a ramp; counts
    // below, at and off the vector width and its four-vector step.
    std::mt19937 random (41);
    const int counts[] = { 1, 3, 15, 16, 17, 48, 63, 64, 65, 127, 130, 60013 };
    for (double radius : { 0.65, 2.64, 6.5, 9.99 })
    {
        const auto kernel = sx::gaussianKernel (radius);
        const int n = (int) kernel.size();
        const double sum = sx::detail::tapSum (kernel.data(), n);
        const auto weights = sx::detail::spanWeights (kernel.data(), n, sum);
        const sx::detail::BlurSpanWeights sw { kernel.data(), weights.data(), n, sum };
        // The allowance for single-precision error grows with the number of taps. For the 7 taps
        // of radius 0.65 it is 255 x 8 / 2^23 + 2^-15, about 0.00027.
        const float margin = (float) (255.0 * (n + 1) * std::ldexp (1.0, -23) + std::ldexp (1.0, -15));
        for (int count : counts)
            for (int fill = 0; fill < 3; ++fill)
            {
                // Fill 1 gives runs of seven 0s and seven 255s, fill 2 a ramp that starts over
                // after 255, and fill 0 a new random byte at each call, whatever i is.
                auto value = [&] (int i) {
                    if (fill == 1)
                        return (float) ((i / 7) % 2 == 0 ? 0 : 255);
                    if (fill == 2)
                        return (float) (i % 256);
                    return (float) (random() % 256);
                };
                // The row pass: element e's taps at line[e + 4 t].
                std::vector<float> line ((size_t) (count + 4 * (n - 1)));
                // The row is exactly long enough for the last tap of the last element: 16 elements
                // and 7 taps need 16 + 24 = 40 floats, and the highest index read is 15 + 24 = 39.
                for (size_t i = 0; i < line.size(); ++i)
                    line[i] = value ((int) i);
                std::vector<const float*> taps ((size_t) n);
                // Taps lie four floats apart because the neighbour in the same channel is one
                // whole pixel away.
                for (int t = 0; t < n; ++t)
                    taps[(size_t) t] = line.data() + 4 * t;
                std::vector<float> across ((size_t) count + 1, -1.0f);
                sx::detail::softenRowAvx512 (taps.data(), sw, margin, count, across.data());
                // The row pass gives whole numbers stored as floats, ready as input for a column
                // pass, so the expected byte is converted before comparing.
                for (int e = 0; e < count; ++e)
                    ASSERT_EQ (across[(size_t) e], (float) sx::detail::convolveElement (taps.data(), kernel.data(), n, sum, e))
                        << "row pass, radius " << radius << " count " << count << " element " << e;
                EXPECT_EQ (across[(size_t) count], -1.0f) << "written past the span";

                // The column pass: two rows of sums over n + 1 rows.
                std::vector<std::vector<float>> rows ((size_t) n + 1, std::vector<float> ((size_t) count));
                std::vector<const float*> pointers;
                for (auto& row : rows)
                {
                    // pointers.size() is the index of the row being filled, since its pointer is
                    // added afterwards. It shifts the runs and the ramp from row to row, so a tap
                    // read from the wrong row shows up.
                    for (int e = 0; e < count; ++e)
                        row[(size_t) e] = value (e * 3 + (int) pointers.size());
                    pointers.push_back (row.data());
                }
                std::vector<uint8_t> first ((size_t) count + 1, 7), second ((size_t) count + 1, 7);
                // The first result uses rows 0 to n - 1 and the second rows 1 to n, which is why
                // one row more than the taps is needed.
                sx::detail::softenSpanPairAvx512 (pointers.data(), sw, margin, count, first.data(), second.data());
                for (int e = 0; e < count; ++e)
                {
                    ASSERT_EQ (first[(size_t) e], sx::detail::convolveElement (pointers.data(), kernel.data(), n, sum, e))
                        << "first row, radius " << radius << " count " << count << " element " << e;
                    ASSERT_EQ (second[(size_t) e],
                               sx::detail::convolveElement (pointers.data() + 1, kernel.data(), n, sum, e))
                        << "second row, radius " << radius << " count " << count << " element " << e;
                }
                EXPECT_EQ (first[(size_t) count], 7);
                EXPECT_EQ (second[(size_t) count], 7);
            }
    }
}

TEST (Blurs, ColumnSumStepsEqualThePlainSumsForEveryCountAndRowKind)
{
    if (! sx::cpuHasAvx2())
        GTEST_SKIP() << "no AVX2 here";
    // The AVX2 checks run in any case; the sixteen-lane ones are passed over where the CPU lacks
    // them.
    const bool wide = sx::cpuHasAvx512Vbmi();
    // Random bytes, and rows of 0 and 255 against sums far from zero either
    // way; counts below, at and off both vector widths; every start offset
    // of a vector so loads and stores split cache lines.
    std::mt19937 random (43);
    const int counts[] = { 0, 1, 15, 16, 17, 31, 33, 100, 1301, 5204 };
    for (int count : counts)
        for (int fill = 0; fill < 3; ++fill)
            for (int offset : { 0, 1, 3 })
            {
                auto byte = [&] (int i) {
                    return (uint8_t) (fill == 0 ? random() % 256 : fill == 1 ? 255 : (i % 3 == 0) * 255);
                };
                // Four spare elements leave room for a start offset of up to 3 and for one element
                // past the end, which serves as a guard further down.
                std::vector<uint8_t> enterRow ((size_t) count + 4), leaveRow ((size_t) count + 4);
                std::vector<int32_t> from ((size_t) count + 4);
                for (int i = 0; i < count + 4; ++i)
                {
                    enterRow[(size_t) i] = byte (i);
                    leaveRow[(size_t) i] = byte (i + 1);
                    // The large values alternate between 2^30 and -2^30. Adding or taking away 255
                    // stays within 32 bits, while a kernel that handled sums in fewer bits would
                    // lose their upper part.
                    from[(size_t) i] =
                        fill == 0 ? (int32_t) (random() % 2000001) - 1000000 : (i % 2 ? 1 << 30 : -(1 << 30));
                }
                const uint8_t* enter = enterRow.data() + offset;
                // The leaving row starts at 3 minus the offset, so the two rows are mostly
                // misaligned in different ways: 0 with 3, 1 with 2, 3 with 0.
                const uint8_t* leave = leaveRow.data() + (3 - offset);
                const int32_t* in = from.data() + offset;
                for (int kind = 0; kind < 4; ++kind)
                {
                    // The two bits of kind choose the rows: 0 has neither, 1 an entering row, 2 a
                    // leaving row, 3 both. A null pointer means there is no such row, as happens
                    // near the top and bottom of a picture.
                    const uint8_t* e = (kind & 1) != 0 ? enter : nullptr;
                    const uint8_t* l = (kind & 2) != 0 ? leave : nullptr;
                    std::vector<int32_t> plain ((size_t) count);
                    for (int i = 0; i < count; ++i)
                        plain[(size_t) i] = in[i] + (e != nullptr ? e[i] : 0) - (l != nullptr ? l[i] : 0);
                    // The text is built only when a check fails, because the ASSERT macros
                    // evaluate what is streamed into them on failure alone.
                    const auto where = [&] {
                        return "count " + std::to_string (count) + " fill " + std::to_string (fill) + " offset "
                               + std::to_string (offset) + " kind " + std::to_string (kind);
                    };

                    // Out of place, with a guard element past the end.
                    std::vector<int32_t> eight ((size_t) count + 1, -7);
                    const int done = sx::detail::advanceSumsAvx2 (in, eight.data(), e, l, count);
                    // The AVX2 form handles whole groups of 32 and returns how far it got: 1280 of
                    // 1301, 32 of 33, 0 of 31. The elements after that are not its work, so they
                    // are not compared.
                    ASSERT_EQ (done, count / 32 * 32) << where();
                    ASSERT_TRUE (std::equal (eight.begin(), eight.begin() + done, plain.begin())) << where();
                    if (! wide)
                        continue;
                    // The output is shifted by the same offset as the input, so the stores are
                    // misaligned too. Unlike the AVX2 form, this one must finish the whole count.
                    std::vector<int32_t> sixteen ((size_t) count + 1 + offset, -7);
                    ASSERT_EQ (sx::detail::advanceSumsAvx512 (in, sixteen.data() + offset, e, l, count), count)
                        << where();
                    ASSERT_TRUE (std::equal (plain.begin(), plain.end(), sixteen.begin() + offset)) << where();
                    EXPECT_EQ (sixteen[(size_t) (count + offset)], -7) << "written past the end, " << where();

                    // In place, as the blur's strips step.
                    std::vector<int32_t> same (from);
                    sx::detail::advanceSumsAvx512 (same.data() + offset, same.data() + offset, e, l, count);
                    ASSERT_TRUE (std::equal (plain.begin(), plain.end(), same.begin() + offset)) << where();
                    // same starts as a full copy of from, so the element after the span must still
                    // hold its starting value.
                    EXPECT_EQ (same[(size_t) (count + offset)], from[(size_t) (count + offset)]) << where();
                }
            }
}

TEST (Blurs, RowsAddedDownAStripEqualThePlainSumsAndStayInsideIt)
{
    if (! sx::cpuHasAvx512Vbmi())
        GTEST_SKIP() << "no AVX-512 here";
    // Counts below, at and off the runs of 16, 64 and 256 elements kept in
    // registers; no rows, one, and several of bright bytes; rows further
    // apart than the count, with a guard element past the sums.
    std::mt19937 random (44);
    for (int count : { 1, 15, 16, 17, 63, 64, 65, 255, 256, 257, 300, 513 })
        for (int n : { 0, 1, 7 })
        {
            // The five bytes between rows are random too. Stepping by the count instead of the
            // stride, or adding past the end of a row, would change the sums: with 17 elements row
            // 2 starts at byte 44, not 34.
            const size_t stride = (size_t) count + 5;
            // At least one row is allocated, so the pointer handed over is valid even when no rows
            // are to be added.
            std::vector<uint8_t> rows (stride * (size_t) std::max (n, 1));
            for (auto& b : rows)
                b = (uint8_t) (random() % 2 == 0 ? 255 : random() % 256);
            std::vector<int32_t> sums ((size_t) count + 1, -7), plain ((size_t) count);
            for (int i = 0; i < count; ++i)
            {
                // The sums start from random values because the rows are added to what is already
                // there. With no rows they must come back unchanged.
                sums[(size_t) i] = (int32_t) (random() % 100000);
                plain[(size_t) i] = sums[(size_t) i];
                for (int row = 0; row < n; ++row)
                    plain[(size_t) i] += rows[(size_t) row * stride + (size_t) i];
            }
            // The kernel reports the full count even for zero rows, so a caller can tell that no
            // elements are left to do.
            ASSERT_EQ (sx::detail::addRowsAvx512 (sums.data(), rows.data(), stride, n, count), count);
            ASSERT_TRUE (std::equal (plain.begin(), plain.end(), sums.begin())) << "count " << count << " rows " << n;
            EXPECT_EQ (sums[(size_t) count], -7) << "written past the end, count " << count << " rows " << n;
        }
}
