// The vector forms of the adjustment's per-pixel mixes against their plain
// double arithmetic: every pair of bytes, every colour and random pixels,
// over lengths that leave a remainder for the plain form.
#include "core/SxBlur.h"
#include "core/SxCpu.h"
#include "core/SxPixelMixAvx2.h"
#include "core/SxPixelMixAvx512.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
// Truncates toward zero and clamps before the cast, so a byte can't wrap. With s 100, b 95 and
// amount -0.1 the sum is 99.5 and the result 99. The negated test also sends a NaN to 0.
uint8_t plainUnsharp (int s, int b, double amount)
{
    const double v = (double) (s - b) * amount + (double) s;
    return ! (v > 0.0) ? 0 : v >= 255.0 ? 255 : (uint8_t) (int) v;
}

// Takes c and luminance in 0 to 1 and moves c away from the luminance by amount: 0 gives grey, 1
// gives c back. For c 0, luminance 0.4 and amount 0.5, v is 0.2 and the byte 51.
uint8_t plainMix (double c, double luminance, double amount)
{
    double v = luminance + (c - luminance) * amount;
    // Subtracting and adding 0.5 is not a no-op in doubles: it can round away the low bits of a
    // small v. Simplifying it could move a value that lies on a rounding boundary.
    v = std::min (std::max ((v - 0.5) + 0.5, 0.0), 1.0);
    return (uint8_t) (int) (v * 255.0 + 0.5);
}
} // namespace

TEST (PixelMixes, TheUnsharpCombineEqualsThePlainFormForEveryPairOfBytes)
{
    // The form is called directly, so on a CPU without AVX2 it would stop on an illegal
    // instruction.
    if (! sx::cpuHasAvx2())
        GTEST_SKIP() << "no AVX2";
    // Every sharp byte against every soft one, 65,536 + 13 bytes so a tail is left.
    std::vector<uint8_t> sharp (65536 + 13), soft (sharp.size());
    for (size_t i = 0; i < sharp.size(); ++i)
    {
        // The sharp byte stays the same for 256 steps while the soft one advances by 7. As 7 is
        // odd, it meets all 256 values in that run, so each pair comes up once: i = 770 gives
        // sharp 3 and soft 14.
        sharp[i] = (uint8_t) (i >> 8);
        soft[i] = (uint8_t) (i * 7 + (i >> 16));
    }
    // Amount 0 gives back the sharp byte and -1 the soft one. At 3.9e6 the largest product is
    // 994,500,000, which still fits an int.
    for (double amount : { 0.0, (double) 0.05f, 0.3, 1.0, 2.7, -0.8, -1.0, 1.0e-9, 40.0, -3.9e6, 3.9e6 })
    {
        SCOPED_TRACE (amount);
        // The 77 marks bytes that were not written. In place, the tail must still hold its sharp
        // bytes instead.
        std::vector<uint8_t> out (sharp.size(), 77), inPlace (sharp);
        const size_t done = sx::detail::unsharpBytesAvx2 (sharp.data(), soft.data(), amount, out.data(), out.size());
        // Only whole groups of 16 are done: 65,536 of the 65,549 bytes, leaving 13 to the caller.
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

TEST (PixelMixes, TheBlursCombineEqualsThePlainFormForEveryPairOfBytes)
{
    // Amounts whose products land on or next to whole numbers (a third, a
    // tenth, a float's 0.05), the sliders' float amounts, both ends of the
    // single-precision form's range, and lengths with a tail and in place.
    const double amounts[] = { (double) 0.05f,
                               (double) 0.132164f,
                               1.0 / 3.0,
                               0.1,
                               -0.1,
                               -0.5,
                               0.75,
                               2.5,
                               (double) -0.999999f,
                               1.0e-9,
                               -1.0e-9,
                               64.0,
                               64.5,
                               -80.0,
                               0.0 };
    std::vector<uint8_t> sharp (65536 + 7), soft (sharp.size());
    // The same pairing as in the test above, with 13 as the odd step.
    for (size_t i = 0; i < sharp.size(); ++i)
    {
        sharp[i] = (uint8_t) (i >> 8);
        soft[i] = (uint8_t) (i * 13 + (i >> 16));
    }
    for (const double amount : amounts)
    {
        SCOPED_TRACE (amount);
        // Unlike the AVX2 form, combineBytes has to finish the tail itself, so all count bytes are
        // compared. 15 is less than one group of 16, and 33 is two groups and one byte.
        for (const size_t count : { sharp.size(), (size_t) 15, (size_t) 33 })
        {
            std::vector<uint8_t> out (count), inPlace (sharp.begin(), sharp.begin() + (long) count);
            sx::combineBytes (sharp.data(), soft.data(), amount, out.data(), count);
            sx::combineBytes (inPlace.data(), soft.data(), amount, inPlace.data(), count);
            for (size_t i = 0; i < count; ++i)
            {
                // Truncation makes the smallest rounding difference visible: with amount 1/3 and a
                // difference of 3 the product is 1.0, and anything just below it would give a byte
                // one lower.
                ASSERT_EQ (out[i], plainUnsharp (sharp[i], soft[i], amount)) << i;
                ASSERT_EQ (inPlace[i], out[i]) << i;
            }
        }
    }
}

TEST (PixelMixes, TheSaturationEqualsThePlainFormWhereItDoesNotAskForIt)
{
    if (! sx::cpuHasAvx2())
        GTEST_SKIP() << "no AVX2";
    // Every colour, 2^20 at a time with random alphas, then random pixels
    // over a length that leaves a remainder for the plain form; amounts over
    // the settings' range and its ends, and 0; both vector widths.
    std::vector<uint8_t> colours ((size_t) 4 << 20), noise;
    // A fixed seed gives the same pixels on every run. 4,099 pixels leave 3 over for either width.
    std::mt19937 random (5);
    for (int i = 0; i < 4 * 4099; ++i)
        noise.push_back ((uint8_t) random());
    double unit[256];
    for (int i = 0; i < 256; ++i)
        unit[i] = i / 255.0;
    // The weights add up to 1, so a grey pixel's luminance is its own value and the amount hardly
    // matters to it.
    const float weights[3] = { 0.2125f, 0.7154f, 0.0721f };
    // Room for the pixel indices of the largest batch, which is one chunk of 2^20.
    std::vector<int> redo ((size_t) 1 << 20);
    using Form = int (*) (const uint8_t*, uint8_t*, int, float, const float*, float, int*, int&) noexcept;
    // step is how many pixels the form takes at a time. The count it reports must be the input's,
    // rounded down to that step.
    struct Width
    {
        Form form;
        int step;
    };
    std::vector<Width> widths { { sx::detail::saturatePixelsFloatAvx2, 8 } };
    if (sx::cpuHasAvx512Vbmi())
        widths.push_back ({ sx::detail::saturatePixelsFloatAvx512, 16 });
    for (const auto& width : widths)
        for (float amount : { 1.0f + 0.99f * -1.0f, 1.0f + 0.99f * 0.0017f, 1.0f, 1.37f, 1.99f, 0.0f })
        {
            SCOPED_TRACE (std::to_string (amount) + " by " + std::to_string (width.step));
            size_t asked = 0, checked = 0;
            // An ASSERT or FAIL in here returns from the lambda only, so the later batches are
            // still checked.
            auto check = [&] (const std::vector<uint8_t>& pixels) {
                const int count = (int) pixels.size() / 4;
                std::vector<uint8_t> out (pixels.size(), 0);
                int redoCount = 0;
                const int done =
                    width.form (pixels.data(), out.data(), count, amount, weights, 0.0005f, redo.data(), redoCount);
                ASSERT_EQ (done, count - count % width.step);
                auto inPlace = pixels;
                int inPlaceRedo = 0;
                // The second list goes behind the first, whose indices are still needed below.
                width.form (inPlace.data(), inPlace.data(), count, amount, weights, 0.0005f, redo.data() + redoCount,
                            inPlaceRedo);
                ASSERT_EQ (inPlaceRedo, redoCount);
                ASSERT_TRUE (std::equal (inPlace.begin(), inPlace.begin() + done * 4, out.begin()));
                // Turns the list of indices into one flag per pixel, so that the loop below can
                // look each one up.
                std::vector<bool> redone ((size_t) count, false);
                for (int i = 0; i < redoCount; ++i)
                    redone[(size_t) redo[(size_t) i]] = true;
                asked += (size_t) redoCount;
                checked += (size_t) done;
                for (int x = 0; x < done; ++x)
                {
                    const uint8_t* p = pixels.data() + (size_t) x * 4;
                    // Byte 0 is the alpha, which must come through unchanged. The colours follow
                    // in bytes 1 to 3.
                    const double r = unit[p[1]], g = unit[p[2]], b = unit[p[3]];
                    const double luminance = r * weights[0] + g * weights[1] + b * weights[2];
                    const uint8_t plain[4] = { p[0], plainMix (r, luminance, amount), plainMix (g, luminance, amount),
                                               plainMix (b, luminance, amount) };
                    // A pixel it asks to redo keeps its input.
                    const uint8_t* expected = redone[(size_t) x] ? p : plain;
                    if (! std::equal (expected, expected + 4, out.data() + (size_t) x * 4))
                        FAIL() << "pixel " << (int) p[1] << ' ' << (int) p[2] << ' ' << (int) p[3]
                               << (redone[(size_t) x] ? " asked for" : "");
                }
            };
            // 16 chunks of 2^20 make up all 2^24 colours. The chunk number fills the top four bits
            // of red, so chunk 1 starts at red 16, green 0, blue 0.
            for (uint32_t chunk = 0; chunk < 16; ++chunk)
            {
                for (uint32_t i = 0; i < (1u << 20); ++i)
                {
                    const uint32_t colour = (chunk << 20) | i;
                    auto* p = colours.data() + (size_t) i * 4;
                    p[0] = (uint8_t) (colour * 7u);
                    p[1] = (uint8_t) (colour >> 16);
                    p[2] = (uint8_t) (colour >> 8);
                    p[3] = (uint8_t) colour;
                }
                check (colours);
            }
            // With the noise, checked reaches 16,781,312, so fewer than 335,626 pixels may be
            // asked for at each amount and width.
            check (noise);
            // The margin asks for few pixels.
            EXPECT_LT (asked, checked / 50);
        }
}
