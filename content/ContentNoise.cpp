/*
 * Hashes lattice corners into gradients or feature points and blends or measures them around a
 * coordinate. The fractal version sums the gradient version at doubling frequencies. Tiling works
 * by wrapping the corner numbers before they are hashed, while distances keep the unwrapped
 * positions. No function stores anything, so calls may run in any order or on several threads.
 */
#include "content/ContentNoise.h"

#include <cmath>

namespace sx::content
{
uint32_t seedFromName (const juce::String& group, const juce::String& stem)
{
    uint32_t h = 2166136261u;
    // The slash keeps "ab" + "c" apart from "a" + "bc". The joined text is held in a local because
    // the raw pointer in the loop points into it.
    const auto text = group + "/" + stem;
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        // The cast stops bytes of 0x80 and above from being sign-extended where char is signed.
        h ^= (uint8_t) *p;
        h *= 16777619u;
    }
    // Names that differ just in their last digit leave related hashes, so a final mix spreads the
    // difference over the word.
    return mixBits (h);
}

namespace
{
// Sixteen unit directions.
const float gradients[16][2] = {
    { 1.0f, 0.0f }, { 0.92388f, 0.38268f }, { 0.70711f, 0.70711f }, { 0.38268f, 0.92388f },
    { 0.0f, 1.0f }, { -0.38268f, 0.92388f }, { -0.70711f, 0.70711f }, { -0.92388f, 0.38268f },
    { -1.0f, 0.0f }, { -0.92388f, -0.38268f }, { -0.70711f, -0.70711f }, { -0.38268f, -0.92388f },
    { 0.0f, -1.0f }, { 0.38268f, -0.92388f }, { 0.70711f, -0.70711f }, { 0.92388f, -0.38268f },
};

inline int wrap (int i, int period) noexcept
{
    if (period <= 0)
        return i;
    // The remainder keeps the sign of i in C++: -1 % 8 is -1, which becomes 7 here.
    const int m = i % period;
    return m < 0 ? m + period : m;
}

inline float fade (float t) noexcept { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
} // namespace

float gradientNoise (float x, float y, uint32_t seed, int periodX, int periodY) noexcept
{
    // Floor, not a cast, so -0.3 falls in cell -1 with offset 0.7 and noise stays continuous
    // across zero.
    const float fx = std::floor (x), fy = std::floor (y);
    const int ix = (int) fx, iy = (int) fy;
    const float dx = x - fx, dy = y - fy;
    const int x0 = wrap (ix, periodX), x1 = wrap (ix + 1, periodX);
    const int y0 = wrap (iy, periodY), y1 = wrap (iy + 1, periodY);
    auto dot = [seed] (int gx, int gy, float ox, float oy) {
        const float* g = gradients[hash2 (gx, gy, seed) & 15u];
        return g[0] * ox + g[1] * oy;
    };
    const float n00 = dot (x0, y0, dx, dy), n10 = dot (x1, y0, dx - 1.0f, dy);
    const float n01 = dot (x0, y1, dx, dy - 1.0f), n11 = dot (x1, y1, dx - 1.0f, dy - 1.0f);
    const float u = fade (dx), v = fade (dy);
    const float a = n00 + (n10 - n00) * u, b = n01 + (n11 - n01) * u;
    // Unit gradients peak near 0.707 in the middle of a cell, so 1.41 stretches the result to
    // about -1..1.
    return (a + (b - a) * v) * 1.41f;
}

float fractalNoise (float x, float y, uint32_t seed, int octaves, float gain, int periodX, int periodY) noexcept
{
    float sum = 0.0f, amplitude = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; ++o)
    {
        // A different seed per octave keeps the layers from lining up at the origin. At least one
        // octave is required, since the sum is divided by the total amplitude.
        sum += amplitude * gradientNoise (x, y, seed + (uint32_t) o * 0x51ED27u, periodX, periodY);
        total += amplitude;
        amplitude *= gain;
        x *= 2.0f;
        y *= 2.0f;
        periodX *= 2;
        periodY *= 2;
    }
    return sum / total;
}

void cellDistances (float x, float y, uint32_t seed, int period, float& nearest, float& second) noexcept
{
    const int cx = (int) std::floor (x), cy = (int) std::floor (y);
    // Larger than any distance the 3 x 3 search can give, which stays below 2.83.
    nearest = second = 9.0f;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
        {
            const int gx = cx + i, gy = cy + j;
            // The hash uses wrapped cells, so opposite edges share points; the position uses the
            // unwrapped cell, so distances across the seam stay short.
            const uint32_t h = hash2 (wrap (gx, period), wrap (gy, period), seed);
            const float px = (float) gx + unitFromBits (h), py = (float) gy + unitFromBits (mixBits (h));
            const float d = std::sqrt ((px - x) * (px - x) + (py - y) * (py - y));
            if (d < nearest)
            {
                second = nearest;
                nearest = d;
            }
            else if (d < second)
                second = d;
        }
}
} // namespace sx::content
