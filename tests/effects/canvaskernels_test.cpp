// The canvas's pixel steps: the film's edge mode blend, the tint laid
// through a mask, the tiled surface texture and the CPU relief, each against
// values worked from the formulas and its fast form against the plain one.
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxMaskResample.h"
#include "core/SxPixelWord.h"
#include "effects/edges/CanvasKernels.h"
#include "tests/core/KernelFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace sx::test;

namespace
{
// Channels are ints in the order of makePixelWord, alpha first, so expected values can be written
// as plain numbers and a difference prints as numbers too.
struct Pixel
{
    int a, r, g, b;
    bool operator== (const Pixel& o) const { return a == o.a && r == o.r && g == o.g && b == o.b; }
};

// gtest finds this operator through Pixel's own namespace and uses it to print both pixels when a
// comparison fails.
std::ostream& operator<< (std::ostream& os, const Pixel& p)
{
    return os << "(" << p.a << ", " << p.r << ", " << p.g << ", " << p.b << ")";
}

Pixel pixelOf (uint32_t w)
{
    return { sx::wordAlpha (w), sx::wordRed (w), sx::wordGreen (w), sx::wordBlue (w) };
}
uint32_t wordOf (Pixel p)
{
    return sx::makePixelWord ((uint8_t) p.a, (uint8_t) p.r, (uint8_t) p.g, (uint8_t) p.b);
}

// Runs the kernel on a 1 x 1 paper and mask, so a table row can be checked without building
// images. The blend works in place, hence the result is read back from the paper.
Pixel blendOne (Pixel p, int m, uint32_t colour, float strength, int mode)
{
    SxImageRgbaBytes paper (1, 1);
    paper.fill (wordOf (p));
    SxImageAlphaByte mask (1, 1);
    mask.values[0] = (uint8_t) m;
    blendEdgeMode (paper, mask, colour, strength, mode);
    return pixelOf (paper.getPixel (0, 0));
}

bool sameBytes (const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    // Sizes are compared first: memcmp reads as many bytes as a holds from both images and would
    // run past a smaller b.
    return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight()
           && std::memcmp (a.getPixels(), b.getPixels(), a.getByteCount()) == 0;
}

std::vector<uint8_t> maskValues (const SxImageAlphaByte& m)
{
    // Reads the mask as one run of width x height bytes, which relies on rows without padding.
    return std::vector<uint8_t> (m.values, m.values + (size_t) m.width * (size_t) m.height);
}

bool sameValues (const SxImageAlphaByte& a, const SxImageAlphaByte& b)
{
    return a.width == b.width && a.height == b.height
           && std::memcmp (a.values, b.values, (size_t) a.width * (size_t) a.height) == 0;
}
} // namespace

TEST (CanvasKernels, EdgeModesOnOnePixel)
{
    // Paper (200, 100, 30, 220), edge colour (90, 200, 41): half colour (45, 100, 20);
    // strength 0.8 (204 / 255); mask alpha R255 (200 x 100) = 78 for m = 100.
    const Pixel paper { 200, 100, 30, 220 };
    const uint32_t edge = sx::makePixelWord (255, 90, 200, 41);
    struct Case
    {
        int mode;
        Pixel m100, m0, m255;
    };
    // Mode 4 traced at mask 100: alpha is 100 + 200 x 155 / 255 = 222, the edge's share is 100 /
    // 222 = 0.45, and red moves from 100 towards the half colour's 45, giving 75. Mode 3 at mask
    // 255 is the product with the half colour: 100 x 45 / 255 = 18. Modes 0 to 3 keep the paper's
    // alpha. Modes 0 and 2 change this paper even at mask 0, and mode 10 leaves it as it is.
    const Case cases[] = {
        { 0, { 200, 27, 0, 201 }, { 200, 101, 31, 221 }, { 200, 0, 0, 0 } },
        { 1, { 200, 49, 0, 207 }, { 200, 100, 30, 220 }, { 200, 0, 0, 187 } },
        { 2, { 200, 51, 22, 183 }, { 200, 97, 27, 220 }, { 200, 23, 17, 76 } },
        { 3, { 200, 67, 23, 140 }, { 200, 100, 30, 220 }, { 200, 18, 12, 17 } },
        { 4, { 222, 75, 61, 129 }, { 200, 100, 30, 220 }, { 255, 45, 100, 20 } },
        { 5, { 217, 119, 100, 153 }, { 200, 100, 30, 220 }, { 243, 145, 190, 67 } },
        { 6, { 217, 110, 67, 183 }, { 200, 100, 30, 220 }, { 243, 123, 116, 136 } },
        { 7, { 217, 64, 44, 140 }, { 200, 100, 30, 220 }, { 243, 17, 62, 38 } },
        { 8, { 217, 155, 110, 232 }, { 200, 100, 30, 220 }, { 243, 227, 215, 248 } },
        { 9, { 217, 135, 110, 160 }, { 200, 100, 30, 220 }, { 243, 182, 215, 84 } },
        { 10, paper, paper, paper },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (blendOne (paper, 100, edge, 0.8f, c.mode), c.m100) << "mode " << c.mode;
        EXPECT_EQ (blendOne (paper, 0, edge, 0.8f, c.mode), c.m0) << "mode " << c.mode;
        EXPECT_EQ (blendOne (paper, 255, edge, 0.8f, c.mode), c.m255) << "mode " << c.mode;
    }
    // The colour burn changes a pixel under a zero mask: 0 becomes 1.
    EXPECT_EQ (blendOne ({ 255, 0, 0, 0 }, 0, edge, 0.8f, 0), (Pixel { 255, 1, 1, 1 }));
    // Mode 2 takes the strength's 8-bit form modulo 256 (1.5 gives 382, so 126);
    // the other modes clamp and a strength that is not a number counts as 0.
    EXPECT_EQ (blendOne (paper, 100, edge, 1.5f, 2), (Pixel { 200, 69, 25, 197 }));
    EXPECT_EQ (blendOne (paper, 100, edge, std::numeric_limits<float>::quiet_NaN(), 2),
               blendOne (paper, 100, edge, 0.0f, 2));
    // The expected pixel is the one for 0.8, so a strength far out of range must not show in mode
    // 5.
    EXPECT_EQ (blendOne (paper, 100, edge, -1.0e30f, 5), blendOne (paper, 100, edge, 0.8f, 5));
}

TEST (CanvasKernels, OverlayTintThroughMaskTable)
{
    const Pixel destination { 200, 10, 128, 250 }, source { 90, 60, 200, 128 };
    struct Case
    {
        int m;
        Pixel colour, expected;
    };
    // Alpha stays the destination's 200 in all rows, and a colour alpha of 0 leaves the
    // destination alone. Otherwise the colour's alpha sets how far the pixel moves to the full
    // result: at mask 0 the full red is 57, and alpha 180 gives 10 + 47 x 180 / 255 = 43. A zero
    // mask therefore still lets the source through.
    const Case cases[] = {
        { 0, { 180, 250, 20, 128 }, { 200, 43, 178, 163 } },
        { 0, { 255, 250, 20, 128 }, { 200, 57, 200, 128 } },
        { 0, { 0, 250, 20, 128 }, destination },
        { 100, { 180, 250, 20, 128 }, { 200, 110, 126, 163 } },
        { 100, { 255, 250, 20, 128 }, { 200, 153, 126, 128 } },
        { 100, { 0, 250, 20, 128 }, destination },
        { 255, { 180, 250, 20, 128 }, { 200, 182, 44, 166 } },
        { 255, { 255, 250, 20, 128 }, { 200, 254, 10, 131 } },
    };
    for (const auto& c : cases)
    {
        SxImageRgbaBytes d (1, 1), s (1, 1);
        d.fill (wordOf (destination));
        s.fill (wordOf (source));
        SxImageAlphaByte k (1, 1);
        k.values[0] = (uint8_t) c.m;
        overlayTintThroughMask (d, s, k, wordOf (c.colour));
        EXPECT_EQ (pixelOf (d.getPixel (0, 0)), c.expected) << "m " << c.m << " colour " << c.colour;
    }
}

TEST (CanvasKernels, FastFormsEqualThePlainOnes)
{
    // The widths are all odd, so a loop that takes pixels in even-sized blocks is left with a
    // remainder; single rows and columns cover the smallest shapes.
    const std::pair<int, int> sizes[] = { { 1, 1 }, { 1, 9 }, { 7, 1 }, { 33, 17 }, { 301, 203 } };
    uint32_t seed = 1;
    for (auto [w, h] : sizes)
    {
        const auto source = randomImage (w, h, seed++);
        const auto mask = randomMask (w, h, seed++);
        // -1 and 10 lie outside the modes 0 to 9. The strength runs with the mode from 0.27 to
        // 1.37 and passes 1 from mode 7 on, so clamping is compared as well.
        for (int mode = -1; mode <= 10; ++mode)
        {
            const auto colour =
                sx::makePixelWord (255, (uint8_t) (seed * 37), (uint8_t) (seed * 91), (uint8_t) (seed * 13));
            // Both images must start out equal, so seed is raised only after the second has used
            // it.
            auto fast = randomImage (w, h, seed);
            auto plain = randomImage (w, h, seed++);
            blendEdgeMode (*fast, *mask, colour, 0.37f + 0.1f * (float) mode, mode);
            sx::reference::blendEdgeMode (*plain, *mask, colour, 0.37f + 0.1f * (float) mode, mode);
            EXPECT_TRUE (sameBytes (*fast, *plain)) << "edge mode " << mode << " " << w << "x" << h;
        }
        for (int alpha : { 0, 1, 128, 200, 255 })
        {
            const auto colour = sx::makePixelWord ((uint8_t) alpha, 250, 20, 128);
            auto fast = randomImage (w, h, seed);
            auto plain = randomImage (w, h, seed++);
            overlayTintThroughMask (*fast, *source, *mask, colour);
            sx::reference::overlayTintThroughMask (*plain, *source, *mask, colour);
            EXPECT_TRUE (sameBytes (*fast, *plain)) << "tint alpha " << alpha << " " << w << "x" << h;
        }
        // The paper tints itself in place.
        auto fast = randomImage (w, h, seed);
        auto plain = randomImage (w, h, seed++);
        overlayTintThroughMask (*fast, *fast, *mask, sx::makePixelWord (90, 1, 2, 3));
        sx::reference::overlayTintThroughMask (*plain, *plain, *mask, sx::makePixelWord (90, 1, 2, 3));
        EXPECT_TRUE (sameBytes (*fast, *plain)) << "in place " << w << "x" << h;
    }
}

TEST (CanvasKernels, TiledTextureAgainstThePlainFormAndByHand)
{
    const auto texture = randomMask (37, 23, 5);
    struct Case
    {
        int w, h;
        double ox, oy, scale;
    };
    // The rows take in the limit of 0.5 and a scale just below it, scales of zero and nan,
    // negative offsets and targets one pixel wide or high.
    const Case cases[] = {
        { 100, 61, 0.0, 0.0, 0.5 }, { 100, 61, 0.0, 0.0, 1.0 },          { 100, 61, 3.0, 7.0, 1.7 },
        { 80, 33, 0.0, 0.0, 0.49 }, { 80, 33, 5.0, 2.0, 0.25 },          { 64, 64, 0.0, 0.0, 1.0e-6 },
        { 64, 64, 0.0, 0.0, 0.0 },  { 17, 9, -4.0, -11.0, 0.8 },         { 1, 1, 0.0, 0.0, 2.0 },
        { 9, 1, 0.0, 0.0, 0.3 },    { 12, 12, 0.0, 0.0, std::nan ("") }, { 400, 700, 9.0, -5.0, 2.93 },
        { 130, 90, 0.0, 0.0, 4.0 },
    };
    for (const auto& c : cases)
    {
        SxImageAlphaByte fast (c.w, c.h), plain (c.w, c.h);
        tileAlphaImageScaled (fast, *texture, c.ox, c.oy, c.scale);
        sx::reference::tileAlphaImageScaled (plain, *texture, c.ox, c.oy, c.scale);
        EXPECT_TRUE (sameValues (fast, plain)) << c.w << "x" << c.h << " scale " << c.scale;
    }

    // Scale 1 repeats the texture exactly.
    SxImageAlphaByte repeated (80, 50);
    tileAlphaImageScaled (repeated, *texture, 0.0, 0.0, 1.0);
    // Rows 22 and 23 and columns 36 and 37 lie on both sides of the seam of the 37 x 23 texture;
    // column 79 is 79 - 74 = 5 in the third copy.
    for (int y : { 0, 22, 23, 49 })
        for (int x : { 0, 36, 37, 79 })
            EXPECT_EQ (repeated.values[y * 80 + x], texture->values[(y % 23) * 37 + x % 37]) << x << "," << y;

    // Scale 2: between two texels the 8-bit weights give the rounded middle.
    SxImageAlphaByte pair (2, 1), wide (4, 1);
    pair.values[0] = 0;
    pair.values[1] = 101;
    tileAlphaImageScaled (wide, pair, 0.0, 0.0, 2.0);
    EXPECT_EQ (wide.values[0], 0);
    // 12928 + 127 is 13055, and the shift gives 50: the exact middle of 50.5 goes down, where
    // adding 128 would give 51.
    EXPECT_EQ (wide.values[1], (0 * 128 + 101 * 128 + 127) >> 8);
    EXPECT_EQ (wide.values[2], 101);
    EXPECT_EQ (wide.values[3], 101); // the last column reads itself as its neighbour

    // Below 0.5 the texture is shrunk once (each side at least 1) and repeated.
    SxImageAlphaByte shrunk (10, 10);
    tileAlphaImageScaled (shrunk, *texture, 0.0, 0.0, 1.0e-9);
    SxImageAlphaByte one (1, 1);
    // At this scale both sides shrink to the minimum of 1, so the expected picture is one bilinear
    // draw of the whole texture into a single pixel, repeated 100 times.
    drawAlphaImageScaled (one, *texture, SxKernelRect::ofSize (37, 23), SxKernelRect::ofSize (1, 1), sx::maskBilinear);
    EXPECT_EQ (maskValues (shrunk), std::vector<uint8_t> (100, one.values[0]));
}
