#pragma once
// Lattice value noise over a 16-bit permutation hash: the single source of
// the grain and coloured-noise looks. Every value is computed in single
// precision in a fixed order, so a seed gives the same bytes on any machine.
#include <cstdint>
#include <vector>

/** The 16-bit hash of the noise lattice; only the low 16 bits of a ^ b matter. */
uint16_t noiseHash16 (int32_t a, int32_t b) noexcept;

/** Multi-octave value noise settings and their octave tables. A plain record
    that lives on the caller's stack; at most 8 octaves. */
struct FractalNoise
{
    static constexpr int maxOctaves = 8;

    float seed = 0.0f;
    float persistence = 0.5f;
    float tileSize = 10.0f;
    float featureSize = 1.0f;
    int32_t periods[maxOctaves] {};
    float weights[maxOctaves] {};
    float frequencies[maxOctaves] {};
    int32_t octaveCount = 0;

    /** Seed and the default settings: 4 octaves of periods 10, 19, 37, 72. */
    void init (int seedValue);

    /** Stores the seed only; the octave tables do not depend on it. */
    void setSeed (int seedValue) noexcept { seed = (float) seedValue; }
    void setOctaveCount (int count);
    void setTileSize (float size);
    void setFeatureSize (float size);
    void setPersistence (float p);
    /** Rebuilds periods, weights and frequencies from the settings. */
    void updateOctaves();

    /** Noise of unbounded extent, about 0..1. */
    float sample (float x, float y) const noexcept;
    /** out[i] = sample (xs[i], y) for i in 0 .. count - 1, each octave's row
        keys formed once for the row. */
    void sampleRow (const float* xs, int count, float y, float* out) const;
    /** About 0..1, repeating in y (for y >= 0) with the octaves' periods. */
    float samplePeriodic (float x, float y) const noexcept;
    /** out[i] = samplePeriodic (xs[i], ys[i]) for i in 0 .. count - 1. */
    void samplePeriodicRow (const float* xs, const float* ys, int count, float* out) const;
};

/** The per-row form of the noise that grain and coloured noise use: lattice
    cells along a row are walked left to right and each octave adds its value
    into an int32 accumulator per column. The column layout (cell, fraction)
    does not depend on the row or the seed, so it is worked out once here and
    reused for every row and channel. */
class FractalRowNoise
{
public:
    /** Octave tables from noise, lattice spacing divisor d (= size / 15 x scale),
        for rows of the given width. */
    FractalRowNoise (const FractalNoise& noise, float d, int width);

    /** False when d or the extent makes the lattice coordinates meaningless
        (zero, negative or non-finite size, or cells too small to count in
        32 bits); callers then write neutral values. */
    bool isUsable (int lastRowNumber) const noexcept;

    /** Adds the noise of row rowNumber with noise seed noiseSeed into acc
        (width values). The caller clears acc at the start of a row. */
    void accumulateRow (int rowNumber, float noiseSeed, int32_t* acc) const noexcept;

    int getWidth() const noexcept { return width; }

private:
    struct Octave
    {
        float frequency = 0, weight = 0;
        std::vector<uint16_t> leftCell;    // lattice column of the carried left corner
        std::vector<uint16_t> rightCell;   // ix + 1 (low 16 bits)
        std::vector<float> fraction;       // smoothstep of the cell fraction
        std::vector<uint8_t> carried8;     // per 8 columns: every left corner is the previous column's right
    };

    std::vector<Octave> octaves;
    float divisor;
    int width;
    float maxFrequency = 0;
};
