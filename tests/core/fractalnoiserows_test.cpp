// The row forms of the fractal noise against its point samples, bit for bit:
// negative, huge, non-finite and lattice-edge coordinates, every octave
// count, seeds near the limits, and counts that leave a partial block.
#include "core/SxCpu.h"
#include "core/SxFractalNoise.h"
#include "core/SxFractalNoiseAvx512.h"
#include "core/SxFractalNoiseAvx2.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    // A fixed seed repeats the same coordinates on each run, so a failure can be reproduced.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> exponent (-3.0f, 8.0f), unit (0.0f, 1.0f);
    std::vector<float> v;
    for (int i = 0; i < count; ++i)
    {
        // Drawing the exponent rather than the value gives each decade the same share; a uniform
        // draw up to 1e8 would hardly ever yield a small coordinate.
        const float m = std::pow (10.0f, exponent (rng));
        v.push_back (unit (rng) < 0.3f ? -m : m);
    }
    // These 13 values are appended after the random ones, so the result is count + 13 long: 203
    // becomes 216. From 4194304 upwards neighbouring floats are half a unit apart, which leaves
    // almost no fraction within a cell.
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
        // Set up completely before the coordinates are made, since the loop over the octaves below
        // reads octaveCount, periods and frequencies from it.
        FractalNoise n;
        n.init (seed);
        n.setOctaveCount (octaves);
        n.setFeatureSize (feature);
        // Small coordinates as the emulsion reads them, then every magnitude.
        for (int set = 0; set < 2; ++set)
        {
            std::vector<float> xs = coordinates (7 + (uint32_t) set, 203), ys = coordinates (11 + (uint32_t) set, 203);
            // fmod keeps the sign, so x stays within -2 and 2. It turns infinities into NaN, so
            // infinite coordinates are tested in the second set only.
            if (set == 0)
                for (size_t i = 0; i < xs.size(); ++i)
                    xs[i] = std::fmod (xs[i], 2.0f), ys[i] = std::fmod (ys[i], 3.2f);
            // A smooth run first, so neighbours share lattice cells.
            for (int i = 0; i < 64; ++i)
            {
                // Inserting at the front reverses the order, so x climbs from about 0.681 to 0.7
                // along the row. It also puts this run where the short counts of 8, 7 and 1 will
                // read it.
                xs.insert (xs.begin(), 0.7f - (float) i * 0.0003f);
                ys.insert (ys.begin(), 1.2f - (float) i * 0.0007f);
            }
            // Cells on and beside whole multiples of each octave's period.
            for (int i = 0; i < n.octaveCount; ++i)
                for (int m : { 1, 2, 3, 5, 7, 11, 13, 29, 97, 1000, 4001, 65537 })
                    for (float side : { 1.0f, -1.0f })
                        for (float cell : { -0.5f, 0.5f, 1.5f })
                        {
                            // Dividing by the frequency undoes the octave's scaling, so that y
                            // lands in the chosen cell. With m = 2 and a period of 10 the cells
                            // are 19.5, 20.5 and 21.5, on both sides of the wrap, and side mirrors
                            // them below zero.
                            ys.push_back (side * ((float) m * (float) n.periods[i] + cell) / n.frequencies[i]);
                            // Keeps both vectors the same length, reusing an x from the first 200.
                            // At least 280 exist by now: 64 smooth ones and 216 others.
                            xs.push_back (xs[ys.size() % 200]);
                        }
            // Longer than the runs the row is sampled in.
            const size_t once = xs.size();
            // The length was taken before the loop because the vectors grow inside it. Three
            // copies make the row four times as long: one octave gives 280 + 72 = 352 points, so
            // 1408, and the count of 1031 below always fits.
            for (int copy = 0; copy < 3; ++copy)
                for (size_t i = 0; i < once; ++i)
                {
                    xs.push_back (xs[i] * 1.001f);
                    ys.push_back (ys[i]);
                }
            // 1031 is 1024 + 7, which leaves a partial block after the long run; 7 and 1 never
            // fill a block of eight.
            for (int count : { (int) xs.size(), 1031, 1024, 8, 7, 1 })
            {
                std::vector<float> row ((size_t) count);
                n.samplePeriodicRow (xs.data(), ys.data(), count, row.data());
                for (int i = 0; i < count; ++i)
                {
                    const float one = n.samplePeriodic (xs[(size_t) i], ys[(size_t) i]);
                    // Comparing bytes lets a NaN match the same NaN, which == would refuse, and
                    // tells -0 from 0, which == would not.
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
    // The last of these is 1300 / 1564, about 0.831; 0.9999 is then added to come close to 1.
    for (int k = 0; k < 1301; ++k)
        unit.push_back ((float) k / 1564.0f);
    unit.push_back (0.9999f);
    const auto wide = coordinates (3, 301);
    struct Case
    {
        int seed, octaves;
        float feature;
        // A reference, so the many cases share two vectors. Both must outlive the table.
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
            // Unlike samplePeriodicRow, this form takes a single y for the whole row.
            n.sampleRow (c.xs.data(), (int) c.xs.size(), y, row.data());
            for (size_t i = 0; i < c.xs.size(); ++i)
            {
                const float one = n.sample (c.xs[i], y);
                ASSERT_EQ (0, std::memcmp (&row[i], &one, 4)) << "seed " << c.seed << " at " << c.xs[i] << "," << y;
            }
        }
    }
}

namespace
{
/** One octave's columns as FractalRowNoise lays them out. */
struct OctaveColumns
{
    // Cells of the left and right corner of each column. fr is the weight of the right one: 0
    // gives the left hash, 1 the right.
    std::vector<uint16_t> lc, rc;
    std::vector<float> fr;
    // One flag for each full block of eight columns, filled in by markCarried.
    std::vector<uint8_t> carried8;
};

// Steps through the lattice the way a row does, keeping the left corner from the column before.
// With a step of 3.48 the right corners are 1, 4, 7 and the left ones 0, 1, 4: after skipped cells
// the left corner is the last right corner, not the cell beside it. With 0.81 the first two
// columns share the corners 0 and 1.
OctaveColumns walkedColumns (int width, float step, uint32_t seed)
{
    OctaveColumns c;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    int32_t left = 0;
    for (int x = 0; x < width; ++x)
    {
        const int32_t ix = (int32_t) ((float) x * step);
        c.lc.push_back ((uint16_t) left);
        c.rc.push_back ((uint16_t) (ix + 1));
        c.fr.push_back (unit (rng));
        // The left corner moves on only if the next column enters a new cell. The largest cell
        // used, 1300 * 47 + 1 = 61101, still fits 16 bits.
        if ((int32_t) ((float) (x + 1) * step) > ix)
            left = ix + 1;
    }
    return c;
}

OctaveColumns randomColumns (int width, uint32_t seed)
{
    OctaveColumns c;
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> cell (0, 65535);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int x = 0; x < width; ++x)
    {
        // Forces the extremes 0 and 65535 in at fixed columns. A multiple of both 5 and 7 gets 0,
        // as 5 is tested first.
        c.lc.push_back ((uint16_t) (x % 5 == 0 ? 0 : x % 7 == 0 ? 65535 : cell (rng)));
        c.rc.push_back ((uint16_t) (x % 3 == 0 ? 65535 : cell (rng)));
        c.fr.push_back (x % 11 == 0 ? 1.0f : x % 13 == 0 ? 0.0f : unit (rng));
    }
    return c;
}

/** Every 16-bit cell once, weights 1 and no row blend: the sums are the hashes themselves. */
OctaveColumns everyCell()
{
    OctaveColumns c;
    for (int x = 0; x < 65536; ++x)
    {
        c.lc.push_back ((uint16_t) (65535 - x));
        c.rc.push_back ((uint16_t) x);
        // (R - L) * 1 + L gives back R exactly, since 16-bit integers and their differences are
        // exact in a float.
        c.fr.push_back (1.0f);
    }
    return c;
}

// A block is carried when each left corner equals the right corner of the column before it, with 0
// standing in before column 0. At a step of 0.81, column 1 has left 0 after right 1, so the first
// block is not carried. A remainder of fewer than eight columns gets no flag.
void markCarried (OctaveColumns& c)
{
    c.carried8.assign (c.lc.size() / 8, 0);
    for (size_t b = 0; b < c.carried8.size(); ++b)
    {
        bool carried = true;
        for (size_t x = b * 8; x < b * 8 + 8; ++x)
            carried &= c.lc[x] == (x == 0 ? 0 : c.rc[x - 1]);
        c.carried8[b] = carried ? 1 : 0;
    }
}

// The scalar reference for the kernels: blend along x for both rows, blend the rows by sy, weight
// by w, add to the sum. Both x blends and the final sum are truncated, and the old sum is added
// before that last truncation, so the order of steps decides the result. Corners 100 and 200 at
// 0.25 give 125, corners 300 and 100 give 250; with sy and w of 0.5 that is 93.75, and a sum of 10
// becomes 103.
void plainOctave (const OctaveColumns& c, uint32_t r0, uint32_t r1, float sy, float w, std::vector<int32_t>& acc)
{
    for (size_t x = 0; x < acc.size(); ++x)
    {
        const int L0 = noiseHash16 (c.lc[x], (int32_t) r0), L1 = noiseHash16 (c.lc[x], (int32_t) r1);
        const int R0 = noiseHash16 (c.rc[x], (int32_t) r0), R1 = noiseHash16 (c.rc[x], (int32_t) r1);
        const int q0 = (int) ((float) (R0 - L0) * c.fr[x] + (float) L0);
        const int q1 = (int) ((float) (R1 - L1) * c.fr[x] + (float) L1);
        acc[x] = (int32_t) (((float) (q1 - q0) * sy + (float) q0) * w + (float) acc[x]);
    }
}
} // namespace

TEST (FractalNoiseRows, OctaveKernelsEqualThePlainSteps)
{
    // The full hash table the eight-column kernel reads, with its two spare entries.
    std::vector<uint16_t> H (65538, 0);
    for (int v = 0; v < 65536; ++v)
        H[(size_t) v] = noiseHash16 (v, 0);
    // Either kernel alone is enough to run the test; the loop below passes over the one the
    // processor lacks.
    const bool avx2 = sx::cpuHasAvx2(), avx512 = sx::cpuHasAvx512Vbmi();
    if (! avx2 && ! avx512)
        GTEST_SKIP() << "no vector kernels";

    struct Case
    {
        const char* what;
        OctaveColumns columns;
        uint32_t r0, r1;
        float sy, w;
    };
    std::vector<Case> cases;
    // Widths just below, at and just above 8, 32 and 64 exercise the tails beside full vectors.
    for (int width : { 1, 7, 8, 31, 32, 33, 63, 64, 65, 100, 1301 })
    {
        // Cells wider than a column (left corners not carried), about one, and skipped cells.
        for (float step : { 0.13f, 0.81f, 1.0f, 1.071f, 3.48f, 47.0f })
            cases.push_back ({ "walked", walkedColumns (width, step, (uint32_t) width), 0x1234u, 0xfedcu, 0.37f, 0.29f });
        // sy = 1 takes the second row alone and sy = 0 in the next case the first alone, at the
        // extreme row numbers 0 and 0xffff.
        cases.push_back ({ "random", randomColumns (width, 5u + (uint32_t) width), 0u, 0xffffu, 1.0f, 1.0f });
        cases.push_back ({ "random", randomColumns (width, 9u + (uint32_t) width), 0x8000u, 0x00ffu, 0.0f, 0.05f });
    }
    cases.push_back ({ "every cell", everyCell(), 0u, 0u, 0.0f, 1.0f });
    cases.push_back ({ "every cell", everyCell(), 0xa5a5u, 0x5a5au, 0.0f, 1.0f });

    for (auto& c : cases)
    {
        // Must run before the pointers to the columns are taken, because it allocates carried8.
        markCarried (c.columns);
        const int width = (int) c.columns.rc.size();
        std::vector<int32_t> start ((size_t) width);
        // Gives the sums mixed starting values from -5000 to 34999, so a kernel that overwrites
        // instead of adding is caught: column 1 starts at 7919 - 5000 = 2919.
        for (int x = 0; x < width; ++x)
            start[(size_t) x] = x % 17 == 0 ? 0 : (x * 7919) % 40000 - 5000;
        auto expected = start;
        plainOctave (c.columns, c.r0, c.r1, c.sy, c.w, expected);
        const auto& o = c.columns;
        for (int kernel = 0; kernel < 2; ++kernel)
        {
            if ((kernel == 0 && ! avx2) || (kernel == 1 && ! avx512))
                continue;
            auto acc = start;
            const sx::detail::NoiseOctaveRow row { o.lc.data(), o.rc.data(), o.carried8.data(), o.fr.data(),
                                                   c.r0,        c.r1,        c.sy,        c.w };
            // The AVX2 kernel reports how many columns it finished, in whole eights: 96 of 100, or
            // 0 of 7. The AVX-512 one finishes the row, so done stays at the width.
            int done = width;
            if (kernel == 0)
                done = sx::detail::accumulateOctaveAvx2 (H.data(), o.lc.data(), o.rc.data(), o.carried8.data(),
                                                         o.fr.data(), c.r0, c.r1, c.sy, c.w, acc.data(), width);
            else
                sx::detail::accumulateRowAvx512 (sx::detail::noiseHashTables(), &row, 1, acc.data(), width);
            EXPECT_EQ (done, kernel == 0 ? width / 8 * 8 : width) << c.what << " width " << width;
            // Columns past done must still hold their starting sums, since the caller has to
            // finish them itself.
            for (int x = 0; x < width; ++x)
                ASSERT_EQ (acc[(size_t) x], x < done ? expected[(size_t) x] : start[(size_t) x])
                    << (kernel == 0 ? "AVX2 " : "AVX-512 ") << c.what << " width " << width << " column " << x;
        }
    }

    // Several octaves of one width through the row kernel: each added in order.
    if (! avx512)
        return;
    for (int width : { 7, 33, 100, 1301 })
    {
        // Filled completely before any row is built: the rows hold pointers into these vectors.
        std::vector<OctaveColumns> columns;
        for (float step : { 0.81f, 1.071f, 1.9f, 3.48f, 6.7f, 13.0f, 25.0f, 47.0f })
        {
            columns.push_back (walkedColumns (width, step, (uint32_t) (width * 3 + (int) step)));
            markCarried (columns.back());
        }
        for (int count : { 2, 4, 7, 8 })
        {
            std::vector<sx::detail::NoiseOctaveRow> rows;
            std::vector<int32_t> expected ((size_t) width, 0), acc ((size_t) width, 0);
            for (int i = 0; i < count; ++i)
            {
                const auto& o = columns[(size_t) i];
                // Masked to the 16 bits of a lattice row: for i = 1, 104734 wraps to 39198.
                const uint32_t r0 = (uint32_t) (i * 7919 + 13) & 0xffffu, r1 = (uint32_t) (i * 104729 + 5) & 0xffffu;
                const float sy = (float) i / 8.0f + 0.01f, w = 1.0f / (float) (i + 2);
                rows.push_back ({ o.lc.data(), o.rc.data(), o.carried8.data(), o.fr.data(), r0, r1, sy, w });
                // Each octave is truncated before the next is added, so the kernel must match this
                // order and may not sum all octaves first.
                plainOctave (o, r0, r1, sy, w, expected);
            }
            sx::detail::accumulateRowAvx512 (sx::detail::noiseHashTables(), rows.data(), count, acc.data(), width);
            EXPECT_EQ (acc, expected) << count << " octaves, width " << width;
        }
    }
}
