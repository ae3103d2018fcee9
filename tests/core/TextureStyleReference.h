#pragma once
// The texture colour styles written straight from their formulas, one pixel
// at a time, for the kernel and layer tests.
#include <algorithm>
#include <array>
#include <cmath>

namespace sx::test
{
using TexturePx = std::array<int, 4>; // A, R, G, B

/** Pixel p under mask value m in style, strength k, colour (A unused) and the
    Color style's target alpha colourStrength. */
inline TexturePx textureStyleReference (TexturePx p, int style, int m, float k, TexturePx colour, float colourStrength)
{
    using Px = TexturePx;
    constexpr auto cl = [] (int v) { return std::clamp (v, 0, 255); };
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
    if (style < 0 || style > 6)
        return p;
    const int t = (int) std::floor ((255 - m) * (A / 255.0f * k));
    if (t == 0)
        return p;
    auto flip = [cl] (int x, float l) { return cl ((int) std::floor ((255 - x) * (1.0f - l) + x * l)); };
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
} // namespace sx::test
