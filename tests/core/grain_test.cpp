/*
 * Checks the noise hash, the fractal noise, the grain and tint kernels and the shared random
 * source, mainly by comparing them with slower plain forms or with values worked out by hand.
 * Grain is first made as bytes, where 127 means no change, and then laid on a picture as (byte -
 * 127) times an amount, added to red, green and blue while alpha stays. The one-shot kernels, the
 * kept grain bytes and the AVX2 row functions have to agree on that arithmetic. Pictures and masks
 * are compared byte for byte, so float or double, truncation and the place of each clamp are part
 * of what is fixed here. Changing the arithmetic in a kernel means changing its plain form in
 * step.
 */
#include "core/SxComposite.h"
#include "core/SxCpu.h"
#include "core/SxFractalNoise.h"
#include "core/SxGrain.h"
#include "core/SxGrainAvx2.h"
#include "core/SxRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

namespace
{
// Gives the expected mask bytes, row after row without gaps, so a result can be compared directly
// with what grainOf returns for the same arguments.
std::vector<uint8_t> referenceGrain (int w, int h, int seed, float size, float scale)
{
    return sx::reference::grainRows (w, h, seed, size, scale);
}

void fillWith (SxImageRgbaBytes& p, uint32_t word)
{
    for (int y = 0; y < p.getHeight(); ++y)
        for (int x = 0; x < p.getWidth(); ++x)
            p.setPixel (word, x, y);
}

// Runs the public mask generator and copies the bytes out, because the mask is local and its
// values are gone once the function returns. The copy relies on rows lying back to back, w bytes
// each.
std::vector<uint8_t> grainOf (int w, int h, int seed, float size, float scale = 1.0f)
{
    SxImageAlphaByte mask (w, h);
    generateGrainMask (mask, seed, size, scale);
    return std::vector<uint8_t> (mask.values, mask.values + w * h);
}
} // namespace

TEST (NoiseHash, KnownValues)
{
    // 65536 hashes like 0, so the bits above the low sixteen do not count there, while 65535 still
    // has a value of its own.
    const struct { int32_t in; int out; } rows[] = {
        { 0, 51833 }, { 1, 5703 }, { 255, 9299 }, { 256, 40267 }, { 65535, 34882 }, { 65536, 51833 },
    };
    for (auto r : rows)
        EXPECT_EQ (noiseHash16 (r.in, 0), r.out) << r.in;
    // The second argument is mixed in by exclusive or before hashing: 0x1234 ^ 0x00ff is 0x12cb,
    // so both calls must hash the same number.
    EXPECT_EQ (noiseHash16 (0x1234, 0x00ff), noiseHash16 (0x12cb, 0));
}

TEST (FractalNoise, OctaveTables)
{
    FractalNoise n;
    n.init (3);
    EXPECT_EQ (n.seed, 3.0f);
    EXPECT_EQ (n.octaveCount, 4);
    // Each period is the frequency times the tile of 10, for example 3.7 x 10 = 37. The weights
    // halve from octave to octave and are divided by their sum, 8 + 4 + 2 + 1 = 15, so together
    // they make 1.
    const int periods[] = { 10, 19, 37, 72 };
    const float freqs[] = { 1.0f, 1.9f, 3.7f, 7.2f };
    const float weights[] = { 8 / 15.0f, 4 / 15.0f, 2 / 15.0f, 1 / 15.0f };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (n.periods[i], periods[i]);
        EXPECT_FLOAT_EQ (n.frequencies[i], freqs[i]);
        EXPECT_FLOAT_EQ (n.weights[i], weights[i]);
    }

    n.setFeatureSize (8.0f); // b = 1.25: period 2, c = 0.625
    // The period has to be a whole number of cells, so 10 / 8 = 1.25 is raised to 2 and the factor
    // 0.625 takes the excess back out: 2 / 10 x 0.625 = 0.125, which is again one cell per 8
    // units.
    EXPECT_EQ (n.periods[0], 2);
    EXPECT_FLOAT_EQ (n.frequencies[0], 2.0f / 10.0f * 0.625f);

    // The setters run one after another on the same object, and the tables are checked only after
    // the last. Here 20 / 5 = 4 is already whole, so no correction is needed and each frequency is
    // simply period / 20, such as 7 / 20 = 0.35.
    n.setFeatureSize (5.0f);
    n.setTileSize (20.0f);
    n.setOctaveCount (7);
    n.setPersistence (0.75f);
    const int gp[] = { 4, 7, 13, 25, 49, 96, 189 };
    const float gf[] = { 0.2f, 0.35f, 0.65f, 1.25f, 2.45f, 4.8f, 9.45f };
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (n.periods[i], gp[i]);
        EXPECT_FLOAT_EQ (n.frequencies[i], gf[i]);
    }
    // With persistence 0.75 the seven raw weights 1, 0.75, 0.5625 and so on add up to about 3.466,
    // and 1 / 3.466 is 0.2885.
    EXPECT_NEAR (n.weights[0], 0.2885f, 1e-4f);

    n.setOctaveCount (12); // at most eight octaves
    EXPECT_EQ (n.octaveCount, 8);
    n.setFeatureSize (0.0f); // no undefined cast from infinity
    n.setFeatureSize (std::nanf (""));
    // Sampling after both bad sizes shows that neither left an infinity or NaN in the tables.
    EXPECT_TRUE (std::isfinite (n.sample (3.5f, 2.25f)));
}

TEST (FractalNoise, SamplesStayInRangeAndRepeat)
{
    FractalNoise n;
    n.init (17);
    for (int i = 0; i < 200; ++i)
    {
        // x runs from -60 to about 85 and y from -20 to about 55, so sample sees both signs and
        // the crossing of zero. The periodic form is given the absolute values and is tested for
        // non-negative coordinates only.
        const float x = (float) i * 0.731f - 60.0f, y = (float) i * 0.377f - 20.0f;
        const float v = n.sample (x, y), p = n.samplePeriodic (std::abs (x), std::abs (y));
        EXPECT_GE (v, 0.0f);
        EXPECT_LE (v, 1.0f);
        EXPECT_GE (p, 0.0f);
        EXPECT_LE (p, 1.0f);
    }
    // One full period in y for every octave at once: tile 10, feature 10
    // gives periods that all divide the tile when c = 1.
    FractalNoise t;
    t.init (5);
    t.setOctaveCount (1);
    // Period counts cells and frequency is cells per unit, so the quotient is the repeat length in
    // units: 10 / 1.0 = 10 with the tables init sets up.
    const float period = (float) t.periods[0] / t.frequencies[0];
    for (float y : { 0.3f, 1.7f, 4.2f })
        EXPECT_NEAR (t.samplePeriodic (2.5f, y), t.samplePeriodic (2.5f, y + period), 1e-6f);
    // Copying the noise object must not matter, so the difference has to come from y alone.
    EXPECT_NE (n.sample (1.5f, 1.5f), FractalNoise { n }.sample (1.5f, 9.5f));
}

TEST (FractalNoise, RowSamplesEqualPointSamples)
{
    // Negative, huge and NaN coordinates, many octaves and an odd seed.
    for (auto [seed, octaves, feature] : { std::tuple { 17, 4, 0.5f }, { -90001, 8, 0.013f }, { 2000000000, 6, 0.9f } })
    {
        FractalNoise n;
        n.init (seed);
        n.setOctaveCount (octaves);
        n.setFeatureSize (feature);
        std::vector<float> xs;
        for (int i = 0; i < 300; ++i)
            xs.push_back ((float) i * 0.0371f - 4.0f);
        // These go at the end of the row, after the 300 evenly spaced points, so a row sampler
        // that carries state from one sample to the next also meets sudden jumps.
        for (float x : { 0.0f, -0.0f, 5.0e8f, -3.0e9f, NAN, INFINITY })
            xs.push_back (x);
        for (float y : { 0.0f, 0.61f, -2.3f, 77.7f, 4.0e9f, NAN })
        {
            std::vector<float> row (xs.size());
            n.sampleRow (xs.data(), (int) xs.size(), y, row.data());
            for (size_t i = 0; i < xs.size(); ++i)
            {
                const float one = n.sample (xs[i], y);
                // The bits are compared rather than the values: two NaN results would fail an
                // ordinary equality test, and 0.0 and -0.0 would wrongly pass as the same.
                ASSERT_EQ (0, std::memcmp (&row[i], &one, 4)) << "seed " << seed << " at " << xs[i] << "," << y;
            }
        }
    }
}

TEST (Grain, MatchesReferenceRowNoise)
{
    // Sizes where cells are larger and smaller than a pixel (corner carrying
    // differs from fresh hashing when cells are skipped).
    for (float size : { 1.0f, 3.25f, 5.5f, 40.0f })
        for (int seed : { 0, 650, -7 })
        {
            const int w = 37, h = 9;
            SxImageAlphaByte mask (w, h);
            computeGrainRegion (mask, seed, 0, size, 1.0f);
            EXPECT_EQ (std::vector<uint8_t> (mask.values, mask.values + w * h), referenceGrain (w, h, seed, size, 1.0f))
                << "size " << size << " seed " << seed;
        }
}

TEST (Grain, DeterministicAcrossRunsThreadsAndRowCounts)
{
    const auto a = grainOf (64, 41, 650, 3.25f);
    EXPECT_EQ (a, grainOf (64, 41, 650, 3.25f));
    EXPECT_NE (a, grainOf (64, 41, 651, 3.25f));
    EXPECT_EQ (a, referenceGrain (64, 41, 650, 3.25f, 1.0f));

    // Odd and even row counts: the split rows continue one numbering.
    const auto even = grainOf (64, 40, 650, 3.25f);
    EXPECT_TRUE (std::equal (even.begin(), even.end(), a.begin()));

    // One row: computed wholly on the calling thread.
    const auto one = grainOf (64, 1, 650, 3.25f);
    EXPECT_TRUE (std::equal (one.begin(), one.end(), a.begin()));

    // Grain values spread around the middle.
    int low = 0, high = 0;
    // The limits lie 17 below and 18 above the neutral 127. Of the 64 x 41 = 2624 bytes, more than
    // 50 must fall outside on each side, which a flat or one-sided mask would fail.
    for (auto v : a)
    {
        low += v < 110;
        high += v > 145;
    }
    EXPECT_GT (low, 50);
    EXPECT_GT (high, 50);
}

TEST (Grain, RowsWiderThanSixteenBits)
{
    // Counters are 32-bit: a row past 32767 columns continues the lattice.
    EXPECT_EQ (grainOf (40000, 3, 650, 3.25f), referenceGrain (40000, 3, 650, 3.25f, 1.0f));
}

TEST (Grain, DegenerateSizesGiveNeutralGrain)
{
    // Zero, negative, NaN, infinite and vanishingly small sizes all have to give 127 throughout,
    // the byte that leaves a picture unchanged when laid.
    for (float size : { 0.0f, -3.0f, std::nanf (""), INFINITY, 1.0e-12f })
    {
        const auto g = grainOf (16, 5, 1, size);
        EXPECT_EQ (g, std::vector<uint8_t> (16 * 5, 127)) << size;
    }
    SxImageAlphaByte empty;
    generateGrainMask (empty, 1, 3.0f, 1.0f); // nothing to do, no crash
}

TEST (Grain, ApplyGrainAmounts)
{
    SxImageRgbaBytes pic (4, 1);
    SxImageAlphaByte mask (4, 1);
    const uint8_t m[] = { 127, 255, 0, 200 };
    for (int x = 0; x < 4; ++x)
    {
        mask.values[x] = m[x];
        pic.setPixel (sx::makePixelWord (77, 100, 250, 3), x, 0);
    }
    // Channel values are cut towards zero after the sum, not rounded, and the clamp works per
    // channel, so one channel can saturate while the others still move.
    applyGrain (pic, &mask, 0, nullptr, 1.0f, 1.0f, 0.65f);
    const struct { int x; int r, g, b; } rows[] = {
        { 0, 100, 250, 3 },           // 127 leaves the pixel
        { 1, 183, 255, 86 },          // +83 (83.2 truncated), clamped
        { 2, 17, 167, 0 },            // -82.55: (int) (100 - 82.55) = 17
        { 3, 147, 255, 50 },          // +47.45
    };
    for (auto r : rows)
    {
        const auto p = pic.getPixel (r.x, 0);
        EXPECT_EQ (sx::wordAlpha (p), 77);
        EXPECT_EQ (sx::wordRed (p), r.r) << r.x;
        EXPECT_EQ (sx::wordGreen (p), r.g) << r.x;
        EXPECT_EQ (sx::wordBlue (p), r.b) << r.x;
    }

    // A rectangle limits the change; a smaller mask is not read past its end.
    SxImageRgbaBytes pic2 (6, 3);
    fillWith (pic2, 0xff808080u);
    SxImageAlphaByte small (2, 2);
    std::fill (small.values, small.values + 4, (uint8_t) 255);
    // Only pixels inside both the rectangle and the 2 x 2 mask change, by 128 x 0.65 = 83.2, so
    // 128 becomes 211. Column 0 is left of the rectangle, column 2 is past the mask, and row 2 is
    // below both.
    SxKernelRect r { 1, 0, 5, 2 };
    applyGrain (pic2, &small, 0, &r, 1.0f, 1.0f, 0.65f);
    EXPECT_EQ (sx::wordRed (pic2.getPixel (0, 0)), 128);
    EXPECT_EQ (sx::wordRed (pic2.getPixel (1, 0)), 211);
    EXPECT_EQ (sx::wordRed (pic2.getPixel (1, 1)), 211);
    EXPECT_EQ (sx::wordRed (pic2.getPixel (2, 0)), 128);
    EXPECT_EQ (sx::wordRed (pic2.getPixel (1, 2)), 128);
}

TEST (Grain, ApplyWithoutMaskUsesGeneratedGrain)
{
    SxImageRgbaBytes a (30, 11), b (30, 11);
    fillWith (a, 0xff808080u);
    fillWith (b, 0xff808080u);
    applyGrain (a, nullptr, 42, nullptr, 3.0f, 1.0f, 0.65f);

    SxImageAlphaByte mask (30, 11);
    generateGrainMask (mask, 42, 3.0f, 1.0f);
    // When a mask is given, the seed, size and scale arguments play no part, so zeros here must
    // still match the call above that generates its own grain from 42, 3.0 and 1.0.
    applyGrain (b, &mask, 0, nullptr, 0.0f, 0.0f, 0.65f);
    EXPECT_EQ (0, std::memcmp (a.getPixels(), b.getPixels(), a.getByteCount()));
}

TEST (Grain, FractalNoiseImage)
{
    auto make = [] (int seed)
    {
        auto* p = new SxImageRgbaBytes (40, 13);
        // All channels start equal at 0x80, so any later difference between red and green can only
        // come from the noise.
        fillWith (*p, 0x80808080u);
        generateFractalNoiseImage (*p, seed, 5.5f, 1.0f, 0.65f);
        return SxRef<SxImageRgbaBytes>::adopt (p);
    };
    auto a = make (9), b = make (9), c = make (10);
    EXPECT_EQ (0, std::memcmp (a->getPixels(), b->getPixels(), a->getByteCount()));
    EXPECT_NE (0, std::memcmp (a->getPixels(), c->getPixels(), a->getByteCount()));

    // Alpha kept; channels independent.
    int differ = 0;
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 40; ++x)
        {
            const auto p = a->getPixel (x, y);
            EXPECT_EQ (sx::wordAlpha (p), 0x80);
            differ += sx::wordRed (p) != sx::wordGreen (p);
        }
    EXPECT_GT (differ, 100);

    // The red channel is the grain-style row noise with 4 octaves and seed 9.
    FractalNoise n;
    // The settings repeat those used for the grain rows, apart from four octaves instead of seven.
    // The image must use the same tile, feature size and persistence, or row 7 below will not
    // match.
    n.init (9);
    n.setFeatureSize (5.0f);
    n.setTileSize (20.0f);
    n.setOctaveCount (4);
    n.setPersistence (0.75f);
    std::vector<int32_t> acc (40);
    sx::reference::grainRowNoise (n, 7, 5.5f / 15.0f, acc);
    for (int x = 0; x < 40; ++x)
    {
        // Dividing by 257 takes a 16-bit sum to a byte, as 257 x 255 = 65535. The quotient is cut
        // to an int before 127 is subtracted, then the grey 128 is added: a sum of 65535 gives 128
        // + 128 x 0.65 = 211.2, stored as 211.
        const int expected = std::clamp ((int) (128.0f + (float) ((int) (acc[(size_t) x] / 257.0) - 127) * 0.65f), 0, 255);
        EXPECT_EQ (sx::wordRed (a->getPixel (x, 7)), expected) << x;
    }

    SxImageRgbaBytes untouched (5, 5);
    // A size of zero makes no noise, and the picture keeps the zero bytes it started with.
    generateFractalNoiseImage (untouched, 1, 0.0f, 1.0f, 0.65f);
    EXPECT_EQ (untouched.getPixel (2, 2), 0u);
}

TEST (Grain, KeptGrainBytesLayTheSameGrainOverAnyPicture)
{
    // Kept bytes laid from one picture into another give the bytes of the
    // one-shot kernels over that picture, for both kinds, usable or not.
    struct Case
    {
        bool colour;
        int w, h, seed;
        float size;
    };
    // The last two cases have size 0, which gives no usable grain; laying it must then reproduce
    // the photo exactly, for the tonal and the colour kind alike.
    for (const auto& c : { Case { false, 37, 23, 42, 3.0f }, Case { true, 37, 23, 9, 5.5f },
                           Case { false, 16, 5, 1, 0.0f }, Case { true, 16, 5, 1, 0.0f } })
    {
        SxImageRgbaBytes photo (c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                photo.setPixel (sx::makePixelWord ((uint8_t) (x * 7), (uint8_t) (x * 11 + y), (uint8_t) (y * 13),
                                                   (uint8_t) ((x * y) & 255)),
                                x, y);
        // The copy is taken before anything is laid, since the one-shot kernels work in place and
        // photo is still needed as the source for the kept bytes.
        SxImageRgbaBytes expected (photo);
        if (c.colour)
        {
            generateFractalNoiseImage (expected, c.seed, c.size, 1.0f, 0.65f);
        }
        else
        {
            SxImageAlphaByte mask (c.w, c.h);
            generateGrainMask (mask, c.seed, c.size, 1.0f);
            applyGrain (expected, &mask, 0, nullptr, 0.0f, 0.0f, 0.65f);
        }
        const auto grain = c.colour ? makeColourNoiseBytes (c.w, c.h, c.seed, c.size, 1.0f)
                                    : makeTonalGrainBytes (c.w, c.h, c.seed, c.size, 1.0f);
        SxImageRgbaBytes into (c.w, c.h);
        addGrainBytes (into, photo, grain, 0.65f);
        EXPECT_EQ (0, std::memcmp (into.getPixels(), expected.getPixels(), expected.getByteCount()))
            << c.colour << " " << c.size;
        // Built over the bytes of an earlier grain, smaller, as large or larger.
        for (size_t old : { (size_t) 3, grain.values.size(), grain.values.size() * 2 + 5 })
        {
            const auto again = c.colour ? makeColourNoiseBytes (c.w, c.h, c.seed, c.size, 1.0f, std::vector<uint8_t> (old, 201))
                                        : makeTonalGrainBytes (c.w, c.h, c.seed, c.size, 1.0f, std::vector<uint8_t> (old, 201));
            EXPECT_EQ (again.channels, grain.channels);
            EXPECT_EQ (again.values, grain.values) << c.colour << " " << old;
        }
        // This comes last because it overwrites photo, the source of the earlier call. With source
        // and destination the same, each byte must be read before it is written.
        addGrainBytes (photo, photo, grain, 0.65f); // in place
        EXPECT_EQ (0, std::memcmp (photo.getPixels(), expected.getPixels(), expected.getByteCount()));
    }

    // Sizes that differ leave the destination as it was.
    SxImageRgbaBytes small (4, 4), other (5, 4);
    // The grain and the destination are both 4 x 4 and only the source is wider, so a check of the
    // grain against the destination alone would not be enough.
    addGrainBytes (small, other, makeTonalGrainBytes (4, 4, 1, 3.0f, 1.0f), 0.65f);
    EXPECT_EQ (small.getPixel (1, 1), 0u);
}

TEST (Grain, GrainBytesEightAtATimeAndLaidEqualThePlainSums)
{
    // Widths around the vector width, every byte value against every grain
    // value, amounts that reach past both ends; the laid form is the grained
    // picture over the source as the compositing kernel lays it.
    for (int w : { 1, 7, 8, 9, 23, 256 })
        for (float amount : { 0.65f, 1.0f, 3.0f, 1.0e9f })
            for (int channels : { 1, 3 })
            {
                const int h = 3;
                SxImageRgbaBytes photo (w, h), grained (w, h), laid (w, h);
                SxGrainBytes grain { w, h, channels, std::vector<uint8_t> ((size_t) (w * h * channels)) };
                for (size_t i = 0; i < photo.getByteCount(); ++i)
                    photo.getPixels()[i] = (uint8_t) (i * 37 + i / 7);
                for (size_t i = 0; i < grain.values.size(); ++i)
                    grain.values[i] = (uint8_t) (i * 91 + 5);
                SxImageRgbaBytes expected (photo);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        for (int c = 1; c < 4; ++c)
                        {
                            // Tonal grain has one run of w bytes per row, shared by the three
                            // channels. Colour grain has three runs per row, red, green and blue
                            // after each other, not interleaved. With w = 8, y = 1, c = 2 and x =
                            // 3 the index is 24 + 8 + 3 = 35.
                            const int m = grain.values[(size_t) (y * w * channels + (channels == 3 ? (c - 1) * w : 0) + x)];
                            uint8_t& v = expected.getLinePointer (y)[x * 4 + c];
                            const float sum = (float) v + (float) (m - 127) * amount;
                            // Both ends are tested before the cast. At amount 1.0e9 a grain byte
                            // of 255 gives a sum near 1.28e11, which does not fit an int, and such
                            // a cast is undefined.
                            v = sum <= 0.0f ? 0 : sum >= 255.0f ? 255 : (uint8_t) (int) sum;
                        }
                addGrainBytes (grained, photo, grain, amount);
                EXPECT_EQ (0, std::memcmp (grained.getPixels(), expected.getPixels(), expected.getByteCount()))
                    << w << " " << amount << " " << channels;
                for (float opacity : { 0.0f, 0.4f, 1.0f })
                {
                    // Here over starts as the photo and gets the grained picture laid on it at
                    // this opacity, in two separate steps. The six-argument call has to give both
                    // results at once: the grained picture in again and the composite in laid.
                    SxImageRgbaBytes over (photo), again (w, h);
                    sx::compositeOverWithOpacity (over, expected, nullptr, opacity);
                    addGrainBytes (again, photo, grain, amount, laid, opacity);
                    EXPECT_EQ (0, std::memcmp (again.getPixels(), expected.getPixels(), expected.getByteCount()));
                    EXPECT_EQ (0, std::memcmp (laid.getPixels(), over.getPixels(), over.getByteCount()))
                        << w << " " << opacity;
                }
            }
}

TEST (Grain, GrainBytesSixteenAtATimeEqualThePlainSums)
{
    // Every colour byte against every grain byte, for amounts whose sums
    // round onto whole numbers (multiples of 0.05, 0.65) or reach past both
    // ends, and pictures whose alphas are only clear or opaque (laid without
    // the over step) or mixed, at widths around sixteen pixels.
    auto plain = [] (int m, int v, float amount) {
        // The float product and sum must be formed in just this way, because truncation magnifies
        // a tiny error: grain 147 at 0.65 adds 13 to 100, and a sum a hair below 113 would be
        // stored as 112.
        const float sum = (float) v + (float) (m - 127) * amount;
        return sum <= 0.0f ? (uint8_t) 0 : sum >= 255.0f ? (uint8_t) 255 : (uint8_t) (int) sum;
    };
    struct Case
    {
        int w, h, channels;
        bool clearOrOpaque;
    };
    const Case cases[] = { { 256, 256, 3, true }, { 256, 256, 1, false }, { 1, 5, 3, true },   { 15, 5, 1, true },
                           { 16, 5, 3, true },    { 17, 5, 3, false },   { 33, 5, 1, true },   { 1301, 3, 3, true },
                           { 47, 4, 3, false } };
    // Even 1.0e-7 is not the same as zero: grain 0 takes a colour byte of 100 to about 99.99999,
    // which is cut to 99, while grain 255 leaves it at 100. Negative amounts turn the direction
    // round, so bright grain darkens.
    for (float amount : { 0.65f, 0.05f, 0.3f, 1.0f, 0.999999f, 0.0f, -0.65f, 1.0e-7f, 2.0f / 3.0f, 3.0f, 1.0e9f })
        for (const auto& c : cases)
        {
            SxImageRgbaBytes photo (c.w, c.h), grained (c.w, c.h), laid (c.w, c.h);
            SxGrainBytes grain { c.w, c.h, c.channels, std::vector<uint8_t> ((size_t) (c.w * c.h * c.channels)) };
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                {
                    uint8_t* p = photo.getLinePointer (y) + x * 4;
                    const int k = y * c.w + x;
                    // With clearOrOpaque every fifth pixel is fully clear and the others are
                    // opaque, so both kinds occur within one group of sixteen. Otherwise the
                    // alphas run through mixed values.
                    p[0] = c.clearOrOpaque ? (k % 5 == 0 ? 0 : 255) : (uint8_t) (k * 37 + 11);
                    // In the pictures 256 wide, each channel passes through all 256 values along a
                    // row, shifted by 7 per channel. The grain filled in below climbs with the row
                    // number plus 0 to 2, so colour and grain vary along different axes.
                    for (int ch = 1; ch < 4; ++ch)
                        p[ch] = (uint8_t) (c.w == 256 ? x + ch * 7 : k * 13 + ch * 71);
                }
            for (size_t i = 0; i < grain.values.size(); ++i)
                grain.values[i] = (uint8_t) (c.w == 256 ? i / (size_t) (c.w * c.channels) + i % 3 : i * 91 + 5);
            SxImageRgbaBytes expected (photo);
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    for (int ch = 1; ch < 4; ++ch)
                    {
                        const size_t at = (size_t) (y * c.w * c.channels + (c.channels == 3 ? (ch - 1) * c.w : 0) + x);
                        uint8_t& v = expected.getLinePointer (y)[x * 4 + ch];
                        v = plain (grain.values[at], v, amount);
                    }
            addGrainBytes (grained, photo, grain, amount);
            ASSERT_EQ (0, std::memcmp (grained.getPixels(), expected.getPixels(), expected.getByteCount()))
                << c.w << " x " << c.h << " amount " << amount << " channels " << c.channels;
            for (float opacity : { 1.0f, 0.6f })
            {
                SxImageRgbaBytes over (photo), again (c.w, c.h);
                sx::compositeOverWithOpacity (over, expected, nullptr, opacity);
                addGrainBytes (again, photo, grain, amount, laid, opacity);
                ASSERT_EQ (0, std::memcmp (again.getPixels(), expected.getPixels(), expected.getByteCount()));
                ASSERT_EQ (0, std::memcmp (laid.getPixels(), over.getPixels(), over.getByteCount()))
                    << c.w << " x " << c.h << " amount " << amount << " opacity " << opacity;
            }
        }
}

TEST (Grain, GrainRowEightAtATimeEqualsThePlainSums)
{
    // The eight-pixel kernel itself (a processor with wider vectors lays
    // through the byte steps instead): every colour byte against every grain
    // byte, tonal and per channel, and nothing written past what it reports.
    if (! sx::cpuHasAvx2())
        GTEST_SKIP() << "no AVX2";
    for (int n : { 7, 8, 9, 23, 256 })
        for (float amount : { 0.65f, 0.999999f, -0.3f, 3.0f })
            for (size_t step : { (size_t) 0, (size_t) 256 })
                for (int row = 0; row < 256; row += 51)
                {
                    std::vector<uint8_t> in ((size_t) n * 4), grain (3 * 256), out ((size_t) n * 4, 7);
                    for (int x = 0; x < n; ++x)
                        for (int c = 0; c < 4; ++c)
                            in[(size_t) (x * 4 + c)] = (uint8_t) (c == 0 ? x * 31 : (row + x * c * 17) & 0xff);
                    for (size_t i = 0; i < grain.size(); ++i)
                        grain[i] = (uint8_t) (i * 7 + (size_t) row);
                    const int done = sx::detail::addGrainRowAvx2 (in.data(), grain.data(), step, amount, out.data(), n);
                    // The kernel handles whole groups of eight and returns how many pixels it did,
                    // leaving the rest to the caller: 23 gives 16, and 7 gives 0.
                    ASSERT_EQ (done, n / 8 * 8);
                    for (int x = 0; x < n; ++x)
                        for (int c = 0; c < 4; ++c)
                        {
                            const uint8_t v = in[(size_t) (x * 4 + c)];
                            // The output was filled with 7 beforehand, so pixels past the reported
                            // count must still hold it. Within the count, alpha must be copied
                            // from the input, not left alone.
                            uint8_t expected = 7;
                            if (x < done && c == 0)
                                expected = v;
                            else if (x < done)
                            {
                                const int m = grain[(size_t) (c - 1) * step + (size_t) x];
                                const float sum = (float) v + (float) (m - 127) * amount;
                                expected = sum <= 0.0f ? 0 : sum >= 255.0f ? 255 : (uint8_t) (int) sum;
                            }
                            ASSERT_EQ (out[(size_t) (x * 4 + c)], expected) << n << " " << amount << " " << x << " " << c;
                        }
                }
}

TEST (Grain, NoiseBytesSixteenAtATimeEqualThePlainQuotients)
{
    if (! sx::cpuHasAvx2())
        GTEST_SKIP() << "no AVX2";
    // Sums around every clamp edge and the quotient steps, at both int32 ends.
    std::vector<int32_t> sums;
    for (int32_t v = -600; v <= 66400; v += 1)
        sums.push_back (v);
    for (int32_t v : { INT32_MIN, INT32_MIN + 1, -65536, 65536 * 257, INT32_MAX - 1, INT32_MAX })
        sums.push_back (v);
    for (int n : { 15, 16, 17, 33, (int) sums.size() })
    {
        std::vector<uint8_t> fast ((size_t) n, 7);
        // The run is taken from the end of the list, where the int32 extremes are. With n = 16 all
        // six fall in the one full group; with 17 or 33 the last is left over, and with the full
        // 67007 sums the final 15 are. Adding values to the list shifts which ones are really
        // checked.
        const int done = sx::detail::noiseBytesAvx2 (sums.data() + sums.size() - (size_t) n, fast.data(), n);
        EXPECT_EQ (done, n / 16 * 16);
        for (int i = 0; i < done; ++i)
        {
            const int32_t a = sums[sums.size() - (size_t) n + (size_t) i];
            // Division in double is exact enough for any int32, and the cut goes towards zero
            // before the clamp: -600 gives -2 and then 0, 256 gives 0, 257 gives 1, and 65792
            // gives 256 and then 255.
            ASSERT_EQ (fast[(size_t) i], (uint8_t) std::clamp ((int) (a / 257.0), 0, 255)) << a;
        }
        for (int i = done; i < n; ++i)
            EXPECT_EQ (fast[(size_t) i], 7); // nothing past what it reports
    }
}

TEST (Grain, TintByLuminance)
{
    SxImageRgbaBytes pic (3, 1);
    pic.setPixel (sx::makePixelWord (255, 0, 0, 0), 0, 0);
    pic.setPixel (sx::makePixelWord (255, 255, 255, 255), 1, 0);
    pic.setPixel (sx::makePixelWord (90, 127, 127, 127), 2, 0);
    const uint32_t colour = sx::makePixelWord (0, 200, 40, 255);
    // Black and white are fixed points whatever the colour, since the tint runs from black through
    // the colour to white by brightness. Alpha stays at 90 although the tint colour has alpha 0.
    tintByLuminance (pic, colour, nullptr, 1.0f);
    EXPECT_EQ (pic.getPixel (0, 0), sx::makePixelWord (255, 0, 0, 0));
    EXPECT_EQ (pic.getPixel (1, 0), sx::makePixelWord (255, 255, 255, 255));
    EXPECT_EQ (sx::wordRed (pic.getPixel (2, 0)), 199); // grey 127: k = 762/765
    EXPECT_EQ (sx::wordAlpha (pic.getPixel (2, 0)), 90);

    // Half amount mixes tinted and original; a bright pixel goes towards white.
    SxImageRgbaBytes bright (1, 1);
    bright.setPixel (sx::makePixelWord (255, 200, 200, 200), 0, 0);
    tintByLuminance (bright, colour, nullptr, 0.5f);
    // t = 0.784..., k = 0.431...; tinted red (int) (0.568 x 255 + 0.431 x 200) = 231
    EXPECT_EQ (sx::wordRed (bright.getPixel (0, 0)), 215);

    SxKernelRect outside { -20, -20, -10, -10 }; // collapses onto the first column
    tintByLuminance (pic, colour, &outside, 0.0f);
    EXPECT_EQ (pic.getPixel (1, 0), sx::makePixelWord (255, 255, 255, 255));
}

namespace
{
/** The tint as written for one pixel at a time: the plain form of the fast one. */
void plainTintByLuminance (SxImageRgbaBytes& picture, uint32_t colour, float amount)
{
    // Alpha is in the low byte of the word, so red starts at bit 8. This puts tint[c] in step with
    // p[1 + c], as byte 0 of a pixel is its alpha.
    const int tint[3] = { (int) ((colour >> 8) & 0xff), (int) ((colour >> 16) & 0xff), (int) ((colour >> 24) & 0xff) };
    const float d = amount, e = 1.0f - amount;
    for (int y = 0; y < picture.getHeight(); ++y)
    {
        uint8_t* p = picture.getLinePointer (y);
        for (int x = 0; x < picture.getWidth(); ++x, p += 4)
        {
            // Brightness is taken once, before the channel loop, because the loop overwrites the
            // very bytes it is summed from. 765 is 3 x 255, so t goes from 0 to 1.
            const float t = (float) (p[1] + p[2] + p[3]) / 765.0f;
            for (int c = 0; c < 3; ++c)
            {
                int tinted;
                // The two branches meet at the tint colour itself: at t = 0.5 the first gives 2 x
                // 0.5 x tint, and just above it k is close to 1. The lower branch works in float
                // and the upper in double, and the fast form must give the same bytes.
                if (t <= 0.5f)
                    tinted = (int) (2.0f * t * (float) tint[c]);
                else
                {
                    const double k = 1.0 - (double) (t - 0.5f) * 2.0;
                    tinted = (int) ((1.0 - k) * 255.0 + k * (double) tint[c]);
                }
                tinted = std::clamp (tinted, 0, 255);
                const float mixed = (float) tinted * d + (float) p[1 + c] * e;
                p[1 + c] = mixed <= 0.0f ? 0 : mixed >= 255.0f ? 255 : (uint8_t) (int) mixed;
            }
        }
    }
}
} // namespace

TEST (Grain, TintByLuminanceEqualsItsPlainFormForEverySum)
{
    // Every sum of the three channels (grey steps and random colours), odd sizes.
    SxImageRgbaBytes picture (37, 29);
    juce::Random random (3);
    for (int i = 0; i < 37 * 29; ++i)
    {
        // The first 766 pixels take each sum from 0 to 765 once, filling red, then green, then
        // blue: 300 becomes 255, 45, 0. The other 307 of the 1073 pixels are random words, from a
        // fixed seed so that a failure repeats.
        const int sum = i % 766;
        const uint8_t r = (uint8_t) std::min (sum, 255), g = (uint8_t) std::clamp (sum - 255, 0, 255);
        const uint8_t b = (uint8_t) std::clamp (sum - 510, 0, 255);
        picture.setPixel (i < 766 ? sx::makePixelWord ((uint8_t) random.nextInt (256), r, g, b)
                                  : (uint32_t) random.nextInt(),
                          i % 37, i / 37);
    }
    for (uint32_t colour : { sx::makePixelWord (255, 89, 89, 38), sx::makePixelWord (0, 255, 0, 128) })
        for (float amount : { 0.0f, 0.25f, 0.5f, 0.731f, 1.0f })
        {
            SxImageRgbaBytes fast (picture), plain (picture);
            tintByLuminance (fast, colour, nullptr, amount);
            plainTintByLuminance (plain, colour, amount);
            EXPECT_EQ (0, std::memcmp (fast.getPixels(), plain.getPixels(), fast.getByteCount())) << amount;
        }
}

TEST (SharedRandom, SeededSequencesRepeat)
{
    // The generator keeps its state between calls, so the seed must be set again before the
    // sequence is replayed, and the draws compared in the order they were made.
    setSharedRandomSeed (12345);
    const float a0 = nextSharedRandomFloat(), a1 = nextSharedRandomFloat();
    setSharedRandomSeed (12345);
    EXPECT_EQ (nextSharedRandomFloat(), a0);
    EXPECT_EQ (nextSharedRandomFloat(), a1);
    setSharedRandomSeed (12346);
    EXPECT_NE (nextSharedRandomFloat(), a0);

    for (int i = 0; i < 100; ++i)
    {
        const float r = randomUnitFloat();
        EXPECT_GE (r, 0.0f);
        // The upper end is excluded, so scaling by a small count n and truncating gives an index
        // below n.
        EXPECT_LT (r, 1.0f);
    }
}
