// The row forms of the fractal noise against its point samples, bit for bit:
// negative, huge, non-finite and lattice-edge coordinates, every octave
// count, seeds near the limits, and counts that leave a partial block.
#include "core/SxFractalNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

namespace
{
/** Coordinates of every magnitude from 1e-3 to 1e8, both signs, lattice
    corners and non-finite values among them. */
std::vector<float> coordinates (uint32_t seed, int count)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> exponent (-3.0f, 8.0f), unit (0.0f, 1.0f);
    std::vector<float> v;
    for (int i = 0; i < count; ++i)
    {
        const float m = std::pow (10.0f, exponent (rng));
        v.push_back (unit (rng) < 0.3f ? -m : m);
    }
    for (float c : { 0.0f, -0.0f, 1.0f, -1.0f, 3.14159265f, -3.14159265f, 4194303.0f, 4194304.0f, -4194305.0f, 1.0e9f,
                     NAN, INFINITY, -INFINITY })
        v.push_back (c);
    return v;
}
} // namespace

TEST (FractalNoiseRows, PeriodicRowEqualsPointSamples)
{
    const std::tuple<int, int, float> noises[] = {
        { 1234, 6, 0.2f },       { -90001, 8, 0.013f }, { 999999999, 4, 0.99f },
        { 2000000000, 6, 0.5f }, { 0, 1, 10.0f },       { -1000000000, 3, 0.0f },
    };
    for (auto [seed, octaves, feature] : noises)
    {
        FractalNoise n;
        n.init (seed);
        n.setOctaveCount (octaves);
        n.setFeatureSize (feature);
        // Small coordinates as the emulsion reads them, then every magnitude.
        for (int set = 0; set < 2; ++set)
        {
            std::vector<float> xs = coordinates (7 + (uint32_t) set, 203), ys = coordinates (11 + (uint32_t) set, 203);
            if (set == 0)
                for (size_t i = 0; i < xs.size(); ++i)
                    xs[i] = std::fmod (xs[i], 2.0f), ys[i] = std::fmod (ys[i], 3.2f);
            // A smooth run first, so neighbours share lattice cells.
            for (int i = 0; i < 64; ++i)
            {
                xs.insert (xs.begin(), 0.7f - (float) i * 0.0003f);
                ys.insert (ys.begin(), 1.2f - (float) i * 0.0007f);
            }
            // Cells on and beside whole multiples of each octave's period.
            for (int i = 0; i < n.octaveCount; ++i)
                for (int m : { 1, 2, 3, 5, 7, 11, 13, 29, 97, 1000, 4001, 65537 })
                    for (float side : { 1.0f, -1.0f })
                        for (float cell : { -0.5f, 0.5f, 1.5f })
                        {
                            ys.push_back (side * ((float) m * (float) n.periods[i] + cell) / n.frequencies[i]);
                            xs.push_back (xs[ys.size() % 200]);
                        }
            // Longer than the runs the row is sampled in.
            const size_t once = xs.size();
            for (int copy = 0; copy < 3; ++copy)
                for (size_t i = 0; i < once; ++i)
                {
                    xs.push_back (xs[i] * 1.001f);
                    ys.push_back (ys[i]);
                }
            for (int count : { (int) xs.size(), 1031, 1024, 8, 7, 1 })
            {
                std::vector<float> row ((size_t) count);
                n.samplePeriodicRow (xs.data(), ys.data(), count, row.data());
                for (int i = 0; i < count; ++i)
                {
                    const float one = n.samplePeriodic (xs[(size_t) i], ys[(size_t) i]);
                    ASSERT_EQ (0, std::memcmp (&row[(size_t) i], &one, 4))
                        << "seed " << seed << " at " << xs[(size_t) i] << "," << ys[(size_t) i];
                }
            }
        }
    }
}

TEST (FractalNoiseRows, RowEqualsPointSamples)
{
    // Every magnitude, and a row of x from 0 to just below 1 whose low
    // octaves keep to lattice columns 0 .. 15 (the high ones of eight do not).
    std::vector<float> unit;
    for (int k = 0; k < 1301; ++k)
        unit.push_back ((float) k / 1564.0f);
    unit.push_back (0.9999f);
    const auto wide = coordinates (3, 301);
    struct Case
    {
        int seed, octaves;
        float feature;
        const std::vector<float>& xs;
        std::vector<float> ys;
    };
    const Case cases[] = {
        { 77, 4, 0.5f, wide, { 0.25f, -7.5f, 3.0e6f, 2.0e8f } },
        { -5, 8, 0.02f, wide, { 0.25f, -7.5f, 3.0e6f } },
        { 1000000000, 2, 0.7f, wide, { 0.25f, 2.0e8f } },
        { 3700, 4, 0.5f, unit, { 0.0f, 0.3f, 0.83f } },
        { -12, 8, 0.5f, unit, { 0.0f, 0.83f } },
        { 65535, 4, 0.5f, unit, { 0.3f } },
        { 1000000001, 4, 0.5f, unit, { 0.3f } },
    };
    for (const auto& c : cases)
    {
        FractalNoise n;
        n.init (c.seed);
        n.setOctaveCount (c.octaves);
        n.setFeatureSize (c.feature);
        for (float y : c.ys)
        {
            std::vector<float> row (c.xs.size());
            n.sampleRow (c.xs.data(), (int) c.xs.size(), y, row.data());
            for (size_t i = 0; i < c.xs.size(); ++i)
            {
                const float one = n.sample (c.xs[i], y);
                ASSERT_EQ (0, std::memcmp (&row[i], &one, 4)) << "seed " << c.seed << " at " << c.xs[i] << "," << y;
            }
        }
    }
}
