// The texture colour styles against a plain form of their formulas, over
// masks and alphas at both ends and the middle.
#include "core/SxPixelWord.h"
#include "core/SxTextureStyles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
using Px = std::array<int, 4>; // A, R, G, B

int cl (int v) { return std::clamp (v, 0, 255); }

Px expectedPixel (Px p, int style, int m, float k, Px colour, float colourStrength)
{
    const int A = p[0], R = p[1], G = p[2], B = p[3];
    if (style == 0)
        return { (int) std::floor (A * ((float) m / 255.0f * k + (1.0f - k))), R, G, B };
    if (style == 1)
    {
        const float d = ((255 - m) / 255.0f) * k * (A / 255.0f);
        const Px target { (int) std::floor (colourStrength * 255.0f), colour[1], colour[2], colour[3] };
        Px out;
        for (int i = 0; i < 4; ++i)
            out[(size_t) i] = cl ((int) std::floor ((1.0f - d) * p[(size_t) i] + d * target[(size_t) i]));
        return out;
    }
    if (style > 6)
        return p;
    const int t = (int) std::floor ((255 - m) * (A / 255.0f * k));
    if (t == 0)
        return p;
    auto flip = [] (int x, float l) { return cl ((int) std::floor ((255 - x) * (1.0f - l) + x * l)); };
    Px n { 0, 0, 0, 0 };
    const float l3 = 1.0f - ((255 - R) + (255 - G) + (255 - B)) / 765.0f;
    const float l4 = 1.0f - (R + G + B) / 765.0f;
    for (int i = 1; i < 4; ++i)
    {
        const int x = p[(size_t) i], c = colour[(size_t) i];
        n[(size_t) i] = style == 2 ? 255 - x : style == 3 ? flip (x, l3) : style == 4 ? flip (x, l4)
                      : style == 5 ? cl (x - c) : cl (255 - x + c);
    }
    if (t == 255)
        return { 255, n[1], n[2], n[3] };
    const int x = A * (255 - t);
    const int a = (x + 128 + ((x + 128) >> 8)) >> 8;
    const float W = (float) (1.0 / (t + a));
    Px out { t + a, 0, 0, 0 };
    for (int i = 1; i < 4; ++i)
        out[(size_t) i] = (int) std::floor ((n[(size_t) i] * t + p[(size_t) i] * a) * W);
    return out;
}
} // namespace

TEST (TextureStyles, EveryStyleMaskAndAlphaFollowsTheFormulas)
{
    const int masks[] = { 0, 128, 255 }, alphas[] = { 0, 128, 255 };
    const Px colours[] = { { 0, 200, 30, 90 }, { 0, 255, 255, 255 } };
    const Px photo[] = { { 0, 10, 128, 250 }, { 0, 255, 0, 77 }, { 0, 140, 141, 139 } };
    for (int style = 0; style <= 7; ++style)
        for (float k : { 1.0f, 0.6f })
            for (const auto& colour : colours)
            {
                // One row: every mask value under every alpha under every photo colour.
                const int w = 3 * 3 * 3;
                SxImageRgbaBytes image (w, 1);
                SxImageAlphaByte mask (w, 1);
                std::vector<Px> before;
                for (int i = 0; i < w; ++i)
                {
                    Px p = photo[i % 3];
                    p[0] = alphas[(i / 3) % 3];
                    mask.getValues()[i] = (uint8_t) masks[i / 9];
                    image.setPixel (sx::makePixelWord ((uint8_t) p[0], (uint8_t) p[1], (uint8_t) p[2], (uint8_t) p[3]), i, 0);
                    before.push_back (p);
                }
                const uint32_t word = sx::makePixelWord (255, (uint8_t) colour[1], (uint8_t) colour[2], (uint8_t) colour[3]);
                applyTextureStyle (image, mask, style, k, word, 0.8f);
                for (int i = 0; i < w; ++i)
                {
                    const auto e = expectedPixel (before[(size_t) i], style, masks[i / 9], k, colour, 0.8f);
                    const uint8_t* got = image.getPixels() + (size_t) i * 4;
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ ((int) got[c], e[(size_t) c])
                            << "style " << style << " k " << k << " pixel " << i << " channel " << c;
                }
            }
}

TEST (TextureStyles, StrengthZeroStylesOutOfRangeAndOtherSizesChangeNothing)
{
    SxImageRgbaBytes image (5, 3);
    for (size_t i = 0; i < image.getByteCount(); ++i)
        image.getPixels()[i] = (uint8_t) (i * 37 + 11);
    const std::vector<uint8_t> original (image.getPixels(), image.getPixels() + image.getByteCount());
    SxImageAlphaByte mask (5, 3), other (3, 5);
    std::fill (mask.getValues(), mask.getValues() + 15, (uint8_t) 0);
    std::fill (other.getValues(), other.getValues() + 15, (uint8_t) 0);
    auto unchanged = [&] { return std::equal (original.begin(), original.end(), image.getPixels()); };
    const uint32_t colour = sx::makePixelWord (255, 9, 99, 199);
    for (int style = -1; style <= 8; ++style)
    {
        applyTextureStyle (image, mask, style, 0.0f, colour, 1.0f);
        EXPECT_TRUE (unchanged()) << style;
        applyTextureStyle (image, mask, style, std::nanf (""), colour, 1.0f);
        EXPECT_TRUE (unchanged()) << style;
        applyTextureStyle (image, other, style, 1.0f, colour, 1.0f);
        EXPECT_TRUE (unchanged()) << style;
    }
    for (int style : { -1, 7, 1000 })
    {
        applyTextureStyle (image, mask, style, 1.0f, colour, 1.0f);
        EXPECT_TRUE (unchanged()) << style;
    }
    // Full strength over a zero mask: the negative at full coverage, and alpha gone in Mask style.
    SxImageRgbaBytes one (1, 1);
    SxImageAlphaByte zero (1, 1);
    zero.getValues()[0] = 0;
    one.setPixel (sx::makePixelWord (255, 10, 20, 30), 0, 0);
    applyTextureStyle (one, zero, 2, 1.0f, colour, 1.0f);
    EXPECT_EQ (one.getPixel (0, 0), sx::makePixelWord (255, 245, 235, 225));
    applyTextureStyle (one, zero, 0, 1.0f, colour, 1.0f);
    EXPECT_EQ (sx::wordAlpha (one.getPixel (0, 0)), 0);
}
