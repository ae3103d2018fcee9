#pragma once
// Shared pieces of the GPU tests: random pixels, a one-filter chain run, and
// a fixture that hands the context back after every test.
#include <gtest/gtest.h>

#include "layers/gpu/GPUImageFilter.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "layers/gpu/GPUImageRawDataInput.h"
#include "platform/OffscreenGL.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace gputest
{
/** Largest per-byte difference; 256 when the sizes differ. */
inline int maxDifference (const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, std::abs ((int) a[i] - (int) b[i]));
    return worst;
}

inline std::vector<uint8_t> randomPixels (int width, int height, uint32_t seed)
{
    std::mt19937 random (seed);
    std::vector<uint8_t> bytes ((size_t) width * (size_t) height * 4);
    for (auto& b : bytes)
        b = (uint8_t) (random() & 0xff);
    return bytes;
}

/** Uploads, runs the chain ending in last (first receives the input) and
    reads last back. Empty when nothing could be read. */
inline std::vector<uint8_t> runChain (GPUImageOutput& first, GPUImageOutput& last,
                                      const std::vector<uint8_t>& pixels, int width, int height)
{
    GPUImageRawDataInput input;
    std::vector<uint8_t> result;

    if (input.uploadBytes (pixels.data(), { (float) width, (float) height }))
    {
        input.attachTarget (&first);
        input.processData();

        int32_t stride = 0;
        if (const uint8_t* bytes = last.readPixels (stride))
        {
            for (int y = 0; y < height; ++y)
                result.insert (result.end(), bytes + (size_t) y * (size_t) stride,
                               bytes + (size_t) y * (size_t) stride + (size_t) width * 4);
            last.releasePixels();
        }
    }

    input.releaseResources();
    return result;
}

inline std::vector<uint8_t> runFilter (GPUImageOutput& filter, const std::vector<uint8_t>& pixels, int width, int height)
{
    return runChain (filter, filter, pixels, width, height);
}

/** Every GPU test starts with the context current and ends by handing it
    back, as an effect render does. */
class GpuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (makeSharedGLContextCurrent()) << "no offscreen GL: " << sx::OffscreenGL::lastError();
    }

    void TearDown() override
    {
        resetSharedGLContextUseCount();
    }
};
} // namespace gputest
