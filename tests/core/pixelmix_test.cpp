// The vector forms of the adjustment's per-pixel mixes against their plain
// double arithmetic: every pair of bytes, every fifth colour and random
// pixels, over lengths that leave a remainder for the plain form.
#include "core/SxCpu.h"
#include "core/SxPixelMixAvx2.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
uint8_t plainUnsharp (int s, int b, double amount)
{
    const double v = (double) (s - b) * amount + (double) s;
    return ! (v > 0.0) ? 0 : v >= 255.0 ? 255 : (uint8_t) (int) v;
}

uint8_t plainMix (double c, double luminance, double amount)
{
    double v = luminance + (c - luminance) * amount;
    v = std::min (std::max ((v - 0.5) + 0.5, 0.0), 1.0);
    return (uint8_t) (int) (v * 255.0 + 0.5);
}
} // namespace

TEST (PixelMixes, TheUnsharpCombineEqualsThePlainFormForEveryPairOfBytes)
{
    if (! sx::cpuHasAvx2())
        GTEST_SKIP() << "no AVX2";
    // Every sharp byte against every soft one, 65,536 + 13 bytes so a tail is left.
    std::vector<uint8_t> sharp (65536 + 13), soft (sharp.size());
    for (size_t i = 0; i < sharp.size(); ++i)
    {
        sharp[i] = (uint8_t) (i >> 8);
        soft[i] = (uint8_t) (i * 7 + (i >> 16));
    }
    for (double amount : { 0.0, (double) 0.05f, 0.3, 1.0, 2.7, -0.8, -1.0, 1.0e-9, 40.0, -3.9e6, 3.9e6 })
    {
        SCOPED_TRACE (amount);
        std::vector<uint8_t> out (sharp.size(), 77), inPlace (sharp);
        const size_t done = sx::detail::unsharpBytesAvx2 (sharp.data(), soft.data(), amount, out.data(), out.size());
        EXPECT_EQ (done, out.size() - out.size() % 16);
        EXPECT_EQ (sx::detail::unsharpBytesAvx2 (inPlace.data(), soft.data(), amount, inPlace.data(), out.size()),
                   done);
        for (size_t i = 0; i < out.size(); ++i)
        {
            const uint8_t expected = i < done ? plainUnsharp (sharp[i], soft[i], amount) : (uint8_t) 77;
            ASSERT_EQ (out[i], expected) << i;
            ASSERT_EQ (inPlace[i], i < done ? expected : sharp[i]) << i;
        }
    }
}

TEST (PixelMixes, TheSaturationEqualsThePlainFormOverColoursAndRandomPixels)
{
    if (! sx::cpuHasAvx2())
        GTEST_SKIP() << "no AVX2";
    std::vector<uint8_t> pixels;
    for (int r = 0; r <= 255; r += 5)
        for (int g = 0; g <= 255; g += 5)
            for (int b = 0; b <= 255; b += 5)
                pixels.insert (pixels.end(), { (uint8_t) (r ^ b), (uint8_t) r, (uint8_t) g, (uint8_t) b });
    std::mt19937 random (5);
    for (int i = 0; i < 4 * 4099; ++i)
        pixels.push_back ((uint8_t) random());
    const int count = (int) pixels.size() / 4; // not a multiple of 4
    ASSERT_NE (count % 4, 0);
    double unit[256];
    for (int i = 0; i < 256; ++i)
        unit[i] = i / 255.0;
    const double weights[3] = { 0.2125f, 0.7154f, 0.0721f };
    for (double amount : { 1.0 + 0.99 * -1.0, (double) (1.0f + 0.99f * 0.0017f), 1.0, 1.37, 1.99, 0.0 })
    {
        SCOPED_TRACE (amount);
        std::vector<uint8_t> out (pixels.size(), 0);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = (uint8_t) (i * 31);
        const int done = sx::detail::saturatePixelsAvx2 (pixels.data(), out.data(), count, amount, weights);
        EXPECT_EQ (done, count - count % 4);
        auto inPlace = pixels;
        EXPECT_EQ (sx::detail::saturatePixelsAvx2 (inPlace.data(), inPlace.data(), count, amount, weights), done);
        EXPECT_TRUE (std::equal (inPlace.begin(), inPlace.begin() + done * 4, out.begin()));
        for (int x = 0; x < count; ++x)
        {
            const uint8_t* p = pixels.data() + (size_t) x * 4;
            const double r = unit[p[1]], g = unit[p[2]], b = unit[p[3]];
            const double luminance = r * weights[0] + g * weights[1] + b * weights[2];
            const uint8_t expected[4] = { p[0], plainMix (r, luminance, amount), plainMix (g, luminance, amount),
                                          plainMix (b, luminance, amount) };
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ (out[(size_t) x * 4 + (size_t) c],
                           x < done ? expected[c] : (uint8_t) (((size_t) x * 4 + (size_t) c) * 31))
                    << x << " " << c;
        }
    }
}
