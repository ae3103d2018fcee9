/*
 * Checks the GPU blurs and the unsharp mask built on them against CPU versions of the same
 * formulas. The first test looks only at which filters a radius selects and how they are wired;
 * the others push pixels through and compare bytes. Pixels are four bytes with alpha first, and
 * pictures come from fixed seeds, so a failure repeats. Each filter is configured, run and then
 * has its resources released while the fixture's GL context is still current.
 */
#include "tests/gpu/GpuTestSupport.h"

#include "layers/gpu/GPUBlurReference.h"
#include "layers/gpu/GPUImageBox4BlurFilter.h"
#include "layers/gpu/GPUImageBoxBlur.h"
#include "layers/gpu/GPUImageFractionalBoxBlurFilter.h"
#include "layers/gpu/GPUImageGaussianBlur.h"
#include "layers/gpu/GPUImageTwoInputFilter.h"
#include "layers/gpu/GPUImageUnsharpMaskChannelFilter.h"

#include <cstdlib>

using gputest::GpuTest;
using gputest::maxDifference;
using gputest::randomPixels;
using gputest::runFilter;
using Pixels = std::vector<uint8_t>;

namespace
{
// Counts bytes, not pixels, and only over the shorter of the two. A size mismatch is left to
// maxDifference, which reports it as 256.
size_t countAbove (const Pixels& a, const Pixels& b, int limit)
{
    size_t count = 0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        count += std::abs ((int) a[i] - (int) b[i]) > limit ? 1 : 0;
    return count;
}

// Smooth content with a few hard edges, so every tap has something to average.
Pixels testPicture (int w, int h, uint32_t seed, bool withTransparency)
{
    auto p = randomPixels (w, h, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Alpha is byte 0. With transparency on, cells of 7 by 5 pixels are cleared wherever
            // the cell column plus the cell row divides by 3, such as the top left one. The other
            // pixels keep their random alpha.
            uint8_t* px = &p[((size_t) y * w + x) * 4];
            if (! withTransparency)
                px[0] = 255;
            else if ((x / 7 + y / 5) % 3 == 0)
                px[0] = 0; // transparent, with colour left in it
        }
    return p;
}
} // namespace

//==============================================================================
TEST_F (GpuTest, GaussianBlurChoosesItsBoxBlursByRadius)
{
    // The choice goes by half the radius: 3.0 gives 1.5 and the fractional blur, 3.2 gives 1.6 and
    // the generated one, 24 gives 12 and still the generated one, 24.2 gives 12.1 and a pair of
    // box filters. The radii sit close to both sides of each switch.
    GPUImageGaussianBlur blur;

    blur.configure (2, false, 3.0f);
    ASSERT_EQ (blur.getFilters().size(), 1u);
    auto* fractional = dynamic_cast<GPUImageFractionalBoxBlurFilter*> (blur.getTerminalFilter());
    ASSERT_NE (fractional, nullptr);
    EXPECT_FLOAT_EQ (fractional->getBlurSize(), 1.5f);
    EXPECT_EQ (fractional->getPasses(), 2);

    blur.configure (2, false, 3.2f);
    // Fetched again after configure, which rebuilds the members, so a pointer from the earlier
    // setup must not be used any more.
    auto* box = dynamic_cast<GPUImageBoxBlur*> (blur.getTerminalFilter());
    ASSERT_NE (box, nullptr);
    // The normaliser is the size plus 0.5: 1.6 gives 2.1, and 12 gives 12.5 further down. It also
    // equals 0.5 plus twice the single weight, 0.5 + 2 * 0.8 = 2.1.
    const auto small = sx::gpu::generatedBoxKernel (1.6);
    ASSERT_EQ (small.taps.size(), 1u);
    EXPECT_NEAR (small.taps[0].weight, 0.8, 1e-9);
    EXPECT_NEAR (small.normaliser, 2.1, 1e-9);
    // The kernel is written into the shader text with six decimals, so these searches depend on
    // that number format.
    EXPECT_NE (box->fragmentSourceFor().find ("/ 2.100000"), std::string::npos);
    EXPECT_NE (box->fragmentSourceFor().find ("1.500000"), std::string::npos);

    blur.configure (2, false, 24.0f);
    box = dynamic_cast<GPUImageBoxBlur*> (blur.getTerminalFilter());
    ASSERT_NE (box, nullptr) << "b = 12 still takes the generated blur";
    const auto wide = sx::gpu::generatedBoxKernel (12.0);
    EXPECT_EQ (wide.taps.size(), 6u);
    EXPECT_DOUBLE_EQ (wide.taps.back().weight, 1.0);
    EXPECT_DOUBLE_EQ (wide.normaliser, 12.5);

    blur.configure (2, false, 24.2f);
    ASSERT_EQ (blur.getFilters().size(), 2u);
    auto* a = dynamic_cast<GPUImageBox8BlurFilter*> (blur.getFilters()[0]);
    auto* b = dynamic_cast<GPUImageBox8BlurFilter*> (blur.getFilters()[1]);
    ASSERT_TRUE (a != nullptr && b != nullptr);
    // At 12.1 the first filter's spread is a tenth of the size, 1.21, while the second stays at 1.
    EXPECT_NEAR (a->getBlurSpread(), 1.21f, 1e-5);
    EXPECT_FLOAT_EQ (b->getBlurSpread(), 1.0f);
    // The wiring of a pair: input enters at a, a feeds b, and b alone is the output.
    EXPECT_EQ (blur.getInitialFilters(), std::vector<GPUImageOutput*> { a });
    EXPECT_EQ (blur.getTerminalFilter(), b);
    EXPECT_EQ (blur.getExcludedMember(), b);
    EXPECT_EQ (a->getTargets(), std::vector<GPUImageInput*> { b });

    // Half of 176 is 88. Here the second member is the 12 variant, the pass counts are 4 and 3,
    // and the first spread is 0.07 times the size, 6.16.
    blur.configure (2, false, 176.0f);
    auto* sparse = dynamic_cast<GPUImageBox8BlurFilter*> (blur.getFilters()[0]);
    auto* dense = dynamic_cast<GPUImageBox12BlurFilter*> (blur.getFilters()[1]);
    ASSERT_TRUE (sparse != nullptr && dense != nullptr);
    EXPECT_EQ (sparse->getPasses(), 4);
    EXPECT_NEAR (sparse->getBlurSpread(), 6.16f, 1e-5);
    EXPECT_EQ (dense->getPasses(), 3);

    // Rebuilding for 3 again leaves nothing of the previous pair.
    blur.configure (2, false, 3.0f);
    // A filter left over in either list would still belong to the chain, so the counts must drop
    // back to one and the excluded member to null.
    EXPECT_EQ (blur.getFilters().size(), 1u);
    EXPECT_EQ (blur.getInitialFilters().size(), 1u);
    EXPECT_EQ (blur.getExcludedMember(), nullptr);

    blur.releaseResources();
}

TEST_F (GpuTest, GaussianBlurMatchesTheCpuCascade)
{
    // Odd sizes that are no multiple of a tap count or of four, so rows and edges get no help from
    // alignment.
    const int w = 97, h = 61;

    // One radius for each kind of member, plain and alpha-weighted.
    for (bool alphaMode : { false, true })
        for (float radius : { 0.0f, 2.0f, 3.0f, 7.3f, 24.0f, 40.0f, 200.0f })
        {
            const auto picture = testPicture (w, h, (uint32_t) (radius * 10 + 1), alphaMode);
            GPUImageGaussianBlur blur;
            blur.configure (2, alphaMode, radius);
            const auto gpu = runFilter (blur, picture, w, h);
            const auto cpu = sx::gpu::referenceGaussianBlur (picture.data(), w, h, radius, 2, alphaMode);
            blur.releaseResources();
            if (! alphaMode)
            {
                EXPECT_LE (maxDifference (gpu, cpu), 1) << "radius " << radius << " plain";
                continue;
            }

            // The division by alpha can turn one level of sampler rounding
            // into two in a rare pixel; anything more is a formula fault.
            EXPECT_LE (maxDifference (gpu, cpu), 2) << "radius " << radius << " alpha";
            // The picture has 97 * 61 * 4 = 23668 bytes, so at most 23 of them may be off by two.
            EXPECT_LE (countAbove (gpu, cpu, 1), gpu.size() / 1000) << "radius " << radius << " alpha";
        }
}

TEST_F (GpuTest, PlainBlurKeepsAUniformImage)
{
    // Exact equality is asked for: weights that don't add up to the normaliser, or edges that
    // fade, would shift a flat colour. Half of 190 is 95, more than the image measures, so taps
    // beyond the border matter too.
    const int w = 40, h = 30;
    Pixels flat ((size_t) w * h * 4);
    for (size_t i = 0; i < flat.size(); i += 4)
    {
        flat[i] = 200; flat[i + 1] = 17; flat[i + 2] = 99; flat[i + 3] = 254;
    }

    for (float radius : { 2.0f, 10.0f, 50.0f, 190.0f })
    {
        GPUImageGaussianBlur blur;
        blur.configure (2, false, radius);
        EXPECT_EQ (runFilter (blur, flat, w, h), flat) << "radius " << radius;
        blur.releaseResources();
    }
}

TEST_F (GpuTest, AlphaWeightedBlurKeepsAlphaAndStaysFiniteNextToTransparency)
{
    const int w = 50, h = 20;
    const auto picture = testPicture (w, h, 77, true);

    GPUImageGaussianBlur blur;
    blur.configure (2, true, 9.0f);
    const auto gpu = runFilter (blur, picture, w, h);
    ASSERT_EQ (gpu.size(), picture.size());

    // In alpha mode only colour is blurred. Alpha must come back byte for byte, and a pixel with
    // alpha 0 must have no colour left.
    for (size_t i = 0; i < gpu.size(); i += 4)
    {
        ASSERT_EQ (gpu[i], picture[i]) << "alpha of pixel " << i / 4;
        if (picture[i] == 0)
            EXPECT_EQ (gpu[i + 1] | gpu[i + 2] | gpu[i + 3], 0) << "premultiplied by alpha 0";
    }

    // An opaque pixel beside transparent ones gets its neighbours' colour
    // weighted by alpha, not NaN (which would come back as 0).
    Pixels pair ((size_t) 8 * 4, 0);
    // Four transparent pixels with red 255 beside four opaque ones with red 100. Weighted by
    // alpha, the red ones count for nothing.
    for (int x = 0; x < 8; ++x)
    {
        uint8_t* p = &pair[(size_t) x * 4];
        p[0] = (uint8_t) (x < 4 ? 0 : 255);
        p[1] = x < 4 ? 255 : 100;
        p[2] = 100;
        p[3] = 100;
    }
    const auto edge = runFilter (blur, pair, 8, 1);
    // Byte 17 is the red of pixel 4, the first opaque one. Its average covers only values of 100,
    // so it must be exactly 100.
    EXPECT_EQ (edge[4 * 4 + 1], 100) << "transparent red must not leak in";
    EXPECT_LE (maxDifference (edge, sx::gpu::referenceGaussianBlur (pair.data(), 8, 1, 9.0f, 2, true)), 1);

    blur.releaseResources();
}

TEST_F (GpuTest, UnsharpMaskMatchesTheCpuReference)
{
    const int w = 64, h = 40;
    const auto picture = testPicture (w, h, 5, false);

    GPUImageUnsharpMaskChannelFilter still;
    still.configure (6.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ (runFilter (still, picture, w, h), picture) << "amounts 0 return the input";
    EXPECT_EQ (still.getCombiningMember()->getName(), "UnsharpMaskChannelFilter");
    still.releaseResources();

    for (float radius : { 2.5f, 12.0f, 60.0f })
    {
        GPUImageUnsharpMaskChannelFilter sharpen;
        // Three different amounts, one of them negative, so that swapped channels or a lost sign
        // would show.
        sharpen.configure (radius, 1.5f, 0.5f, -0.25f);
        const auto gpu = runFilter (sharpen, picture, w, h);
        const auto cpu = sx::gpu::referenceUnsharpMask (picture.data(), w, h, radius, 1.5f, 0.5f, -0.25f);
        EXPECT_LE (maxDifference (gpu, cpu), 1) << "radius " << radius;
        sharpen.releaseResources();
    }
}
