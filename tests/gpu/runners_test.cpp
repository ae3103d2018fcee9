/*
 * Runs the GPU image runners on small pictures and compares the bytes they leave in the image with
 * an untiled run, a CPU reference or the untouched input. The tile geometry and the light and text
 * helpers are checked first, as plain arithmetic. Small tiles are forced through
 * setGPUTileSideLimitForTesting, which is shared state: it has to go back to 0 before other work
 * runs. The runners change the image in place, so each run starts from a fresh copy of the pixels.
 */
#include "tests/gpu/GpuTestSupport.h"

#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "layers/gpu/GPUBlurReference.h"
#include "layers/gpu/GPURunners.h"
#include "layers/gpu/GPUShaderText.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

using gputest::GpuTest;
using gputest::randomPixels;
using Pixels = std::vector<uint8_t>;

namespace
{
// Copies p whole, so p must hold exactly w * h * 4 bytes; more would run past the image.
SxRef<SxImageRgbaBytes> imageOf (const Pixels& p, int w, int h)
{
    auto image = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (w, h));
    std::memcpy (image->getPixels(), p.data(), p.size());
    return image;
}

Pixels pixelsOf (const SxImageRgbaBytes& image)
{
    return Pixels (image.getPixels(), image.getPixels() + image.getByteCount());
}

// A photo-like picture: gradients with an edge, opaque.
Pixels picture (int w, int h, uint32_t seed)
{
    auto p = randomPixels (w, h, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* px = &p[((size_t) y * w + x) * 4];
            px[0] = 255;
            // The sum may pass 255 and then wraps: in a picture 150 wide, x = 149 gives 253 + 31 =
            // 284, which becomes 28. That adds sharp jumps near the right side.
            px[1] = (uint8_t) ((x * 255 / w + px[1] / 8) & 255);
            px[2] = (uint8_t) (y * 255 / h);
            // The edge is a jump of 160 just right of the middle. The noise adds at most 15, so
            // 215 is the highest value and nothing overflows.
            px[3] = (uint8_t) ((x > w / 2 ? 200 : 40) + px[3] / 16);
        }
    return p;
}

// Smooth waves as a height map. Sine times cosine lies between -1 and 1, so the value stays within
// 0 and 255 and the cast is sound for any size.
SxRef<SxImageAlphaByte> heightField (int w, int h)
{
    auto mask = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask->getValues()[(size_t) y * w + x] = (uint8_t) (127.5 + 127.5 * std::sin (x * 0.11) * std::cos (y * 0.07));
    return mask;
}

/** Runs work on the image once untiled and once in tiles of side 64, and
    answers the largest byte difference. */
int tiledAgainstSingle (const Pixels& pixels, int w, int h, const std::function<bool (SxImageRgbaBytes&)>& work)
{
    auto single = imageOf (pixels, w, h);
    auto tiled = imageOf (pixels, w, h);
    if (! work (*single))
        return 999;

    setGPUTileSideLimitForTesting (64);
    const bool ok = work (*tiled);
    // Lifted before ok is looked at, so that a failed run does not leave small tiles to the tests
    // after it.
    setGPUTileSideLimitForTesting (0);
    if (! ok)
        return 998;

    int worst = 0;
    for (size_t i = 0; i < single->getByteCount(); ++i)
        worst = std::max (worst, std::abs ((int) single->getPixels()[i] - (int) tiled->getPixels()[i]));
    return worst;
}
} // namespace

//==============================================================================
TEST (GpuTiles, GeometryTable)
{
    struct Case { GPURunnerKind kind; int maxTexture, limit, cpus, expected; };
    // The side is the smaller of the caller's limit and what the texture size allows, and a limit
    // of 0 sets none. At 2048 the filter chain, lookup and sharpening runners get 1945, while the
    // mask blend and colour runners keep the full 2000. The blur drops to 768 on a single CPU.
    const Case sides[] = {
        { GPURunnerKind::filterChain, 16384, 2000, 8, 2000 },
        { GPURunnerKind::filterChain, 2048, 2000, 8, 1945 },
        { GPURunnerKind::filterChain, 16384, 500, 8, 500 },
        { GPURunnerKind::lookupTable, 2048, 0, 8, 1945 },
        { GPURunnerKind::maskBlend, 2048, 2000, 8, 2000 },
        { GPURunnerKind::saturateContrastGamma, 2048, 2000, 8, 2000 },
        { GPURunnerKind::bumpMapRelief, 8192, 2000, 8, 2000 },
        { GPURunnerKind::labUnsharpMask, 2048, 2000, 8, 1945 },
        { GPURunnerKind::gaussianBlur, 16384, 2000, 1, 768 },
        { GPURunnerKind::gaussianBlur, 16384, 2000, 2, 2000 },
    };
    for (const auto& c : sides)
        EXPECT_EQ (gpuTileSide (c.kind, c.maxTexture, c.limit, c.cpus), c.expected) << (int) c.kind << " at " << c.maxTexture;

    const GPUTileGrid one (1000, 1000, gpuTileSide (GPURunnerKind::filterChain, 8192), 0);
    EXPECT_TRUE (one.fitsOneTile());

    // 4100 pixels split into columns of 2000, 2000 and 100. The bounds are the first and last
    // pixel, both included, hence the + 1 when a width is worked out.
    const GPUTileGrid wide (4100, 1500, 2000, 0);
    EXPECT_EQ (wide.tilesX, 3);
    EXPECT_EQ (wide.tilesY, 1);
    const auto last = wide.inner (2, 0);
    EXPECT_EQ (last.left, 4000.0f);
    EXPECT_EQ (last.right - last.left + 1.0f, 100.0f) << "the last column is 100 pixels wide";
    EXPECT_EQ (last.bottom, 1499.0f);

    // A blur of radius 10 renders margins of 20 except at the image edges.
    const GPUTileGrid blur (4100, 4100, 2000, 20);
    // The middle tile covers 2000 to 3999 itself and is rendered from 1980 to 4019. At the image's
    // border the margin is cut off, so the first tile starts at 0 and the last one ends at 4099.
    const auto corner = blur.outer (0, 0), middle = blur.outer (1, 1), end = blur.outer (2, 2);
    EXPECT_EQ (corner.left, 0.0f);
    EXPECT_EQ (corner.right, 2019.0f);
    EXPECT_EQ (middle.left, 1980.0f);
    EXPECT_EQ (middle.bottom, 4019.0f);
    EXPECT_EQ (end.left, 3980.0f);
    EXPECT_EQ (end.right, 4099.0f);

    // With no width there are no columns, so a loop over the tiles does nothing.
    const GPUTileGrid empty (0, 50, 2000, 0);
    EXPECT_EQ (empty.tilesX, 0);
}

TEST (GpuTiles, ReliefLightAndUnscramble)
{
    float n[3];
    reliefLightNormal (-45.0f, 55.0f, n);
    // The direction is turned back by 90 degrees, so -45 becomes -135, and the height of 55 is
    // scaled to 55 / 360 of a quarter turn, 13.75 degrees. The three parts together form a vector
    // of length 1.
    const double a = -135.0 / 180.0 * M_PI, e = 55.0 / 360.0 * M_PI / 2.0;
    EXPECT_NEAR (n[0], std::cos (e) * std::cos (a), 1e-6);
    EXPECT_NEAR (n[1], std::cos (e) * std::sin (a), 1e-6);
    EXPECT_NEAR (n[2], std::sin (e), 1e-6);

    EXPECT_EQ (unscrambleShaderSource ("", "0123456789"), "");
    EXPECT_EQ (unscrambleShaderSource ("QUJD", ""), "QUJD") << "no key: the text as it is";
    // "ABC" XOR "A": the first byte meets its own key character and gives 0;
    // the key repeats from its first character.
    const std::string text = unscrambleShaderSource ("QUJD", "A");
    // Checked before the bytes are indexed. It also shows that the zero byte in front does not cut
    // the text short.
    ASSERT_EQ (text.size(), 3u);
    EXPECT_EQ (text[0], '\0');
    EXPECT_EQ (text[1], (char) ('B' ^ 'A'));
    EXPECT_EQ (text[2], (char) ('C' ^ 'A'));
}

//==============================================================================
TEST_F (GpuTest, TiledRunnersShowNoSeams)
{
    // By the grid's rule, tiles of side 64 split this into 3 columns of 64, 64 and 22 and 2 rows
    // of 64 and 46, so there are seams both ways.
    const int w = 150, h = 110;
    const auto pixels = picture (w, h, 8);
    auto source = imageOf (randomPixels (w, h, 9), w, h);
    auto mask = heightField (w, h);
    auto smallMask = heightField (61, 47);

    // One step of rounding is allowed, since a tile samples its own smaller texture. A margin that
    // is too narrow would show as a larger difference along the seams.
    EXPECT_LE (tiledAgainstSingle (pixels, w, h, [] (SxImageRgbaBytes& i) { return runGaussianBlurFilter (i, false, 9.0f); }), 1);
    EXPECT_LE (tiledAgainstSingle (pixels, w, h, [] (SxImageRgbaBytes& i) { return runGaussianBlurFilter (i, true, 30.0f); }), 1);
    EXPECT_LE (tiledAgainstSingle (pixels, w, h, [] (SxImageRgbaBytes& i) { return runLabUnsharpMaskFilter (i, 7.0f, 1.5f, 0.5f, 0.5f); }), 1)
        << "the sharpening overlap covers the whole blur";
    EXPECT_LE (tiledAgainstSingle (pixels, w, h, [&] (SxImageRgbaBytes& i) { return renderBumpMapReliefDefaultLight (i, mask.get(), 2.0f, 20.0f, 1.0f, 1.0f); }), 1);
    EXPECT_LE (tiledAgainstSingle (pixels, w, h, [&] (SxImageRgbaBytes& i) { return renderBumpMapRelief (i, smallMask.get(), 2.0f, 30.0f, 40.0f, 20.0f, 1.0f, 0.5f); }), 1)
        << "a mask of another size is read whole, shifted per tile";
    // No difference is allowed here, nor for the colour step below: the tiles have to give the
    // very bytes of the single run.
    EXPECT_EQ (tiledAgainstSingle (pixels, w, h, [&] (SxImageRgbaBytes& i) { return runMaskBlendFilter (i, source.get(), mask.get(), 0.7f); }), 0);

    const float weights[4] = { 0.0f, 0.2125f, 0.7154f, 0.0721f };
    EXPECT_EQ (tiledAgainstSingle (pixels, w, h, [&] (SxImageRgbaBytes& i) { return runSaturateContrastGammaFilter (i, 1.4f, 0.2f, 0.1f, weights); }), 0);
}

TEST_F (GpuTest, GaussianRunnerMatchesTheCpuCascadeAcrossTiles)
{
    const int w = 130, h = 90;
    const auto pixels = picture (w, h, 3);
    auto image = imageOf (pixels, w, h);

    // Makes 3 by 2 tiles of the 130 x 90 picture, so the comparison with the CPU also crosses
    // seams.
    setGPUTileSideLimitForTesting (50);
    ASSERT_TRUE (runGaussianBlurFilter (*image, false, 6.0f));
    setGPUTileSideLimitForTesting (0);

    // Works from the untouched pixels, not from the image, which the runner has already
    // overwritten.
    const auto cpu = sx::gpu::referenceGaussianBlur (pixels.data(), w, h, 6.0f, 2, false);
    int worst = 0;
    for (size_t i = 0; i < cpu.size(); ++i)
        worst = std::max (worst, std::abs ((int) cpu[i] - (int) image->getPixels()[i]));
    EXPECT_LE (worst, 1);
}

TEST_F (GpuTest, ReliefLeavesAFlatSurfaceUnchanged)
{
    const int w = 71, h = 53;
    const auto pixels = randomPixels (w, h, 12);
    SxImageAlphaByte flat (w, h);
    // One height everywhere means no slope, so no depth may change a single byte, whatever the
    // light.
    std::memset (flat.getValues(), 140, (size_t) w * h);

    for (float depth : { 0.0f, 15.0f, 200.0f })
    {
        auto image = imageOf (pixels, w, h);
        ASSERT_TRUE (renderBumpMapReliefDefaultLight (*image, &flat, 2.0f, depth, 1.0f, 1.0f));
        EXPECT_EQ (pixelsOf (*image), pixels) << "depth " << depth;
    }

    // A real relief changes the picture but keeps alpha.
    auto image = imageOf (pixels, w, h);
    auto bumps = heightField (w, h);
    ASSERT_TRUE (renderBumpMapReliefDefaultLight (*image, bumps.get(), 2.0f, 30.0f, 1.0f, 1.0f));
    EXPECT_NE (pixelsOf (*image), pixels);
    // Steps from alpha to alpha, which is byte 0 of each pixel.
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_EQ (image->getPixels()[i], pixels[i]);

    // Strength 0 on a real relief: at most rounding.
    image = imageOf (pixels, w, h);
    // The slopes are real here and only the depth is 0, so the shading may still round by one
    // step, unlike on the flat surface.
    ASSERT_TRUE (renderBumpMapReliefDefaultLight (*image, bumps.get(), 2.0f, 0.0f, 1.0f, 1.0f));
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        worst = std::max (worst, std::abs ((int) image->getPixels()[i] - (int) pixels[i]));
    EXPECT_LE (worst, 1);
}

TEST_F (GpuTest, CallerChainRunsInTiles)
{
    const int w = 90, h = 70;
    const auto pixels = randomPixels (w, h, 4);
    auto image = imageOf (pixels, w, h);

    GPUImageFilter identity;
    identity.initWithFragmentShader (sx::gpu::passthroughFragmentShader());
    // The chain is a single filter, so the same object is passed for both places. The 90 x 70
    // picture takes 3 by 3 tiles of side 32.
    ASSERT_TRUE (runFilterChainTiled (*image, identity, identity, 32, 0));
    EXPECT_EQ (pixelsOf (*image), pixels) << "32-pixel tiles with a 26-pixel last column and row";
    // With an overlap of 5 the tiles also render pixels of their neighbours, and these must not
    // shift or overwrite what is written back.
    ASSERT_TRUE (runFilterChainTiled (*image, identity, identity, 32, 5));
    EXPECT_EQ (pixelsOf (*image), pixels);
    identity.releaseResources();

    // An image without pixels counts as done: false would send the caller to its fallback for
    // nothing.
    SxImageRgbaBytes nothing;
    EXPECT_TRUE (runGaussianBlurFilter (nothing, false, 5.0f)) << "no pixels, no tiles";
}
