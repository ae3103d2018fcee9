#pragma once
// Seeded, thread-free noise for the built-in artwork: every value depends
// only on its seed and coordinates, so any split of the work gives the same
// bytes. Plain float maths (no fast-math), one code path per function.
#include <juce_core/juce_core.h>

#include <cstdint>

namespace sx::content
{
/** FNV-1a over the UTF-8 bytes: the seed of an item from its group and stem. */
uint32_t seedFromName (const juce::String& group, const juce::String& stem);

inline uint32_t mixBits (uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

inline uint32_t hash2 (int x, int y, uint32_t seed) noexcept
{
    return mixBits (seed ^ mixBits ((uint32_t) x * 0x9E3779B1u ^ mixBits ((uint32_t) y + 0x632BE5ABu)));
}

inline float unitFromBits (uint32_t h) noexcept { return (float) (h >> 8) * (1.0f / 16777216.0f); }

/** Small deterministic generator for placing marks. */
class ContentRandom
{
public:
    explicit ContentRandom (uint32_t seed) noexcept : state (mixBits (seed) | 1u) {}
    uint32_t nextBits() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return mixBits (state);
    }
    float next() noexcept { return unitFromBits (nextBits()); }
    float range (float a, float b) noexcept { return a + (b - a) * next(); }
    int below (int n) noexcept { return n <= 0 ? 0 : (int) (nextBits() % (uint32_t) n); }

private:
    uint32_t state;
};

/** Gradient noise in about [-1, 1]; with a period (in lattice cells, 0 for
    none) it wraps so that tiled images are seamless. */
float gradientNoise (float x, float y, uint32_t seed, int periodX = 0, int periodY = 0) noexcept;

/** Octaves of gradientNoise, each twice the frequency and gain times the
    amplitude, normalised to about [-1, 1]. Periods double per octave. */
float fractalNoise (float x, float y, uint32_t seed, int octaves, float gain = 0.5f, int periodX = 0, int periodY = 0) noexcept;

/** One-dimensional fractal noise (a row of the two-dimensional one). */
inline float fractalNoise1 (float t, uint32_t seed, int octaves, float gain = 0.5f) noexcept
{
    return fractalNoise (t, 0.37f, seed, octaves, gain);
}

/** Cellular distance: the nearest and second-nearest feature point distance
    (in cells) around (x, y), one jittered point per cell, wrapping at period. */
void cellDistances (float x, float y, uint32_t seed, int period, float& nearest, float& second) noexcept;

inline float smoothStep (float a, float b, float x) noexcept
{
    const float t = juce::jlimit (0.0f, 1.0f, (x - a) / (b - a));
    return t * t * (3.0f - 2.0f * t);
}
} // namespace sx::content
