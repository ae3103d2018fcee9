/*
 * Computes grain bytes the slow, plain way, one octave and one pixel at a time. grainRows sets up
 * the noise, and for each row clears the sums, has grainRowNoise add the octaves and scales the
 * sums to bytes. Each octave blends four hashed lattice corners, first across and then down.
 */
#include "core/SxFractalNoise.h"
#include "core/SxGrain.h"

#include <algorithm>

namespace sx::reference
{
namespace
{
int hash (int32_t x) { return noiseHash16 (x, 0); }
// Maps 0 to 0, 0.5 to 0.5 and 1 to 1 with no slope at the ends, so cells join without a crease.
float smooth (float t) { return t * t * (3.0f - 2.0f * t); }
} // namespace

void grainRowNoise (const FractalNoise& n, int Y, float D, std::vector<int32_t>& acc)
{
    const float S = n.seed;
    const int s = (int) S;
    for (int i = 0; i < n.octaveCount; ++i)
    {
        const float f = n.frequencies[i], w = n.weights[i];
        const float fy = (float) Y * f / D;
        const int iy = (int) fy;
        const float sy = smooth (fy - (float) iy);
        const int r0 = (int) ((float) hash (iy ^ s) + S), r1 = (int) ((float) hash ((iy + 1) ^ s) + S);
        // Column 0 lies in cell 0, and 0 ^ r0 is r0, so these are the left corners.
        int L0 = hash (r0), L1 = hash (r1);
        for (int x = 0; x < (int) acc.size(); ++x)
        {
            const float fx = (float) x * f / D;
            const int ix = (int) fx;
            const float sx = smooth (fx - (float) ix);
            const int R0 = hash ((ix + 1) ^ r0), R1 = hash ((ix + 1) ^ r1);
            // The cut to int after each blend is part of the result; merging the steps would
            // change bytes.
            const int q0 = (int) ((float) (R0 - L0) * sx + (float) L0);
            const int q1 = (int) ((float) (R1 - L1) * sx + (float) L1);
            acc[(size_t) x] = (int) (((float) (q1 - q0) * sy + (float) q0) * w + (float) acc[(size_t) x]);
            // With f / D = 0.4, x = 2 is in cell 0 and x = 3 in cell 1, so the right corners move
            // left after x = 2.
            if ((int) ((float) (x + 1) * f / D) > ix)
            {
                L0 = R0;
                L1 = R1;
            }
        }
    }
}

std::vector<uint8_t> grainRows (int width, int rows, int seed, float size, float scale)
{
    FractalNoise n;
    n.init (seed);
    n.setFeatureSize (5.0f);
    n.setTileSize (20.0f);
    n.setOctaveCount (7);
    n.setPersistence (0.75f);
    std::vector<uint8_t> out ((size_t) width * (size_t) rows);
    std::vector<int32_t> acc ((size_t) width);
    for (int y = 0; y < rows; ++y)
    {
        std::fill (acc.begin(), acc.end(), 0);
        grainRowNoise (n, y, size / 15.0f * scale, acc);
        for (int x = 0; x < width; ++x)
            out[(size_t) y * (size_t) width + (size_t) x] = (uint8_t) std::clamp ((int) (acc[(size_t) x] / 257.0), 0, 255);
    }
    return out;
}
} // namespace sx::reference
