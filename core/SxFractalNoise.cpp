/*
 * Computes value noise: hashed 16-bit numbers at lattice corners, blended with a smooth curve and
 * summed over octaves of rising frequency. The FractalNoise setters change a parameter and rebuild
 * the octave tables, which the samplers then read. The plain samplers, those that repeat along y,
 * and FractalRowNoise round and pick their corners differently, so their values are not
 * interchangeable. FractalRowNoise works out its column data once and then adds rows into the
 * caller's integers. In the row functions, vector code goes first where the processor allows it,
 * and scalar loops do what it leaves.
 */
#include "core/SxFractalNoise.h"

#include "core/SxCpu.h"
#include "core/SxFractalNoiseAvx2.h"
#include "core/SxFractalNoiseAvx512.h"
#include "core/SxFractalNoiseRowsAvx2.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
// Four fixed permutations of 0..255; changing any entry changes every stored
// look that uses grain or noise.
constexpr uint8_t tableT0[256] = {
    211, 49, 87, 153, 162, 229, 50, 233, 76, 21, 178, 205, 224, 11, 1, 133, 142, 195, 215, 189, 40,
    115, 148, 187, 181, 210, 206, 250, 247, 192, 140, 125, 213, 89, 197, 207, 38, 183, 169, 149,
    203, 171, 47, 80, 216, 39, 228, 9, 137, 121, 235, 253, 24, 179, 225, 159, 146, 65, 237, 252,
    57, 214, 60, 126, 156, 227, 54, 230, 219, 44, 176, 103, 34, 113, 163, 81, 161, 243, 112, 200,
    175, 53, 185, 19, 93, 120, 248, 106, 107, 177, 249, 108, 68, 119, 62, 188, 10, 84, 198, 242,
    136, 143, 245, 66, 212, 99, 201, 25, 61, 218, 70, 132, 27, 101, 86, 127, 72, 231, 165, 16, 141,
    67, 109, 73, 138, 6, 154, 244, 41, 157, 78, 139, 22, 221, 234, 145, 64, 128, 151, 56, 150, 28,
    255, 241, 204, 174, 52, 182, 105, 8, 2, 232, 172, 194, 29, 116, 193, 17, 98, 239, 134, 42, 96,
    0, 7, 158, 51, 37, 48, 30, 124, 79, 122, 58, 15, 35, 202, 117, 97, 129, 173, 246, 20, 111, 184,
    77, 46, 4, 199, 223, 104, 59, 18, 254, 100, 55, 130, 155, 114, 208, 94, 164, 13, 147, 90, 118,
    88, 63, 144, 36, 217, 83, 91, 14, 85, 170, 31, 74, 209, 226, 12, 196, 236, 110, 82, 43, 75,
    152, 160, 220, 240, 167, 92, 186, 166, 95, 238, 102, 131, 180, 3, 71, 33, 168, 32, 5, 69, 45,
    251, 190, 191, 26, 222, 123, 135, 23
};
constexpr uint8_t tableT1[256] = {
    142, 36, 229, 236, 51, 185, 89, 116, 4, 125, 176, 183, 225, 231, 13, 129, 22, 59, 120, 147,
    208, 130, 80, 134, 148, 205, 182, 17, 174, 79, 238, 38, 14, 132, 95, 111, 195, 32, 99, 201, 97,
    103, 34, 248, 83, 39, 6, 10, 138, 75, 85, 217, 143, 219, 122, 60, 152, 64, 158, 212, 56, 166,
    105, 220, 243, 62, 168, 0, 235, 8, 65, 170, 63, 48, 74, 175, 249, 40, 73, 68, 184, 199, 2, 69,
    114, 102, 137, 144, 247, 196, 131, 171, 44, 200, 254, 57, 255, 78, 252, 146, 126, 223, 211, 70,
    31, 233, 33, 25, 161, 7, 19, 221, 240, 113, 50, 226, 72, 198, 154, 1, 230, 76, 53, 28, 216,
    242, 133, 167, 140, 232, 16, 49, 202, 206, 187, 227, 104, 173, 94, 237, 157, 12, 92, 45, 234,
    3, 246, 84, 241, 245, 11, 91, 109, 127, 204, 54, 27, 110, 165, 218, 169, 52, 77, 215, 172, 177,
    117, 164, 149, 29, 21, 162, 20, 118, 179, 9, 87, 209, 194, 101, 41, 55, 98, 239, 124, 119, 37,
    47, 123, 253, 150, 203, 156, 93, 26, 43, 178, 190, 244, 100, 155, 139, 107, 88, 160, 81, 213,
    96, 197, 210, 71, 121, 82, 250, 23, 191, 189, 145, 153, 106, 67, 86, 180, 181, 61, 35, 222, 46,
    251, 128, 90, 228, 66, 30, 42, 186, 193, 188, 5, 163, 136, 192, 108, 207, 18, 58, 214, 135, 15,
    151, 224, 159, 24, 141, 112, 115
};
constexpr uint8_t tableT2[256] = {
    14, 189, 160, 196, 252, 105, 25, 192, 210, 248, 142, 81, 40, 251, 140, 161, 11, 124, 151, 87,
    26, 202, 37, 0, 1, 50, 200, 56, 63, 154, 119, 165, 212, 233, 234, 204, 111, 99, 29, 116, 92,
    39, 179, 205, 4, 82, 86, 75, 254, 163, 138, 21, 70, 88, 120, 20, 162, 52, 10, 54, 238, 113,
    125, 186, 78, 60, 190, 201, 67, 136, 13, 38, 97, 155, 15, 206, 188, 9, 174, 58, 129, 235, 121,
    27, 127, 255, 74, 243, 216, 178, 193, 141, 211, 182, 131, 61, 173, 230, 229, 217, 89, 36, 198,
    79, 158, 44, 246, 241, 220, 30, 172, 96, 135, 16, 180, 132, 150, 225, 12, 114, 110, 123, 64,
    48, 109, 76, 24, 218, 157, 139, 8, 117, 236, 47, 197, 72, 3, 153, 242, 223, 143, 112, 194, 209,
    33, 32, 106, 45, 231, 168, 95, 228, 35, 249, 227, 134, 181, 137, 177, 55, 147, 144, 43, 146,
    145, 66, 65, 203, 118, 240, 130, 19, 46, 59, 207, 101, 253, 49, 107, 94, 152, 126, 108, 2, 100,
    175, 98, 149, 31, 7, 22, 104, 133, 6, 122, 244, 226, 171, 18, 128, 183, 215, 245, 57, 148, 34,
    51, 219, 115, 167, 213, 199, 159, 221, 85, 91, 214, 185, 41, 90, 169, 176, 156, 68, 103, 84,
    239, 232, 28, 73, 237, 187, 53, 77, 102, 80, 166, 170, 5, 62, 195, 222, 17, 250, 83, 191, 93,
    164, 224, 42, 208, 23, 184, 69, 247, 71
};
constexpr uint8_t tableT3[256] = {
    88, 18, 93, 91, 242, 140, 3, 66, 119, 172, 228, 247, 139, 252, 202, 157, 13, 206, 183, 14, 232,
    153, 234, 7, 222, 45, 79, 239, 80, 135, 178, 254, 40, 180, 30, 148, 154, 115, 101, 34, 100, 6,
    210, 217, 147, 65, 29, 160, 53, 213, 216, 223, 215, 161, 12, 245, 82, 163, 238, 54, 108, 47,
    249, 233, 155, 103, 102, 48, 95, 170, 83, 36, 219, 58, 203, 158, 251, 42, 85, 231, 214, 41,
    205, 46, 189, 145, 185, 50, 52, 44, 227, 5, 201, 99, 92, 1, 218, 128, 57, 240, 159, 143, 74,
    51, 171, 11, 105, 212, 114, 73, 62, 32, 94, 165, 60, 37, 130, 225, 97, 195, 181, 16, 43, 129,
    17, 122, 76, 200, 198, 31, 187, 208, 75, 121, 168, 127, 182, 55, 144, 248, 142, 49, 166, 226,
    0, 141, 69, 220, 104, 230, 116, 86, 196, 20, 39, 113, 63, 126, 137, 33, 125, 89, 123, 98, 162,
    106, 243, 246, 173, 81, 38, 15, 109, 237, 19, 156, 10, 61, 27, 35, 67, 236, 152, 186, 136, 110,
    59, 131, 190, 22, 117, 184, 176, 194, 70, 192, 134, 209, 107, 78, 221, 68, 124, 72, 164, 112,
    90, 25, 224, 132, 204, 197, 211, 56, 244, 177, 169, 71, 146, 111, 8, 118, 229, 241, 77, 96, 28,
    250, 235, 149, 207, 167, 175, 4, 26, 2, 87, 191, 23, 150, 21, 193, 120, 9, 133, 64, 179, 174,
    253, 24, 255, 199, 84, 151, 138, 188
};

// All 65536 hash values, so the hot loops make one lookup instead of four.
struct HashTable
{
    // Two spare entries let a 32-bit gather read the last value.
    uint16_t values[65536 + 2] {};

    // Evaluates the formula of noiseHash16 for each possible 16-bit xor of its arguments; the two
    // have to stay in step.
    HashTable() noexcept
    {
        for (int x = 0; x < 65536; ++x)
        {
            const int lo = x & 0xff, hi = (x >> 8) & 0xff;
            values[x] = (uint16_t) ((tableT3[tableT2[lo] ^ hi] << 8) | tableT1[tableT0[hi] ^ lo]);
        }
    }
};

// The table is built on the first call and kept for the life of the program. A function-local
// static is initialised once even when several threads arrive together, and the table is just read
// afterwards.
const uint16_t* hashValues() noexcept
{
    static const HashTable table;
    return table.values;
}

inline float smooth (float t) noexcept { return t * t * (3.0f - 2.0f * t); }


// Row keys are (int)(hash + seed) in single precision; the 64-bit step keeps
// seeds near the int limits defined (only the low 16 bits are used).
inline int32_t rowKey (int hash, float seed) noexcept
{
    // The sum is rounded to a float before the cast, so with a seed beyond 2^24 neighbouring
    // hashes can share a key. An integer sum would give other keys there.
    return (int32_t) (int64_t) ((float) hash + seed);
}
} // namespace

// Hands over the four small tables for the AVX-512 path of accumulateRow, which is passed these
// instead of the 65536-entry table.
sx::detail::NoiseHashTables sx::detail::noiseHashTables() noexcept
{
    return { tableT0, tableT1, tableT2, tableT3 };
}

// Hashes the low 16 bits of a ^ b straight from the small tables, without building the large one;
// the result equals hashValues()[(a ^ b) & 0xffff]. The high byte comes from tableT2 and tableT3,
// the low byte from tableT0 and tableT1.
uint16_t noiseHash16 (int32_t a, int32_t b) noexcept
{
    const uint32_t x = (uint32_t) (a ^ b);
    const unsigned lo = x & 0xffu, hi = (x >> 8) & 0xffu;
    return (uint16_t) ((tableT3[tableT2[lo] ^ hi] << 8) | tableT1[tableT0[hi] ^ lo]);
}

//==============================================================================
void FractalNoise::init (int seedValue)
{
    // Held as a float, so a large seed may be rounded: 16777217 becomes 16777216. The fields are
    // set directly so that the octave tables are built once, at the end.
    seed = (float) seedValue;
    persistence = 0.5f;
    tileSize = 10.0f;
    featureSize = 1.0f;
    octaveCount = 4;
    updateOctaves(); // periods 10, 19, 37, 72; frequencies period / 10
}

void FractalNoise::setOctaveCount (int count)
{
    // A count of 0 is allowed and makes the samplers return 0.
    octaveCount = std::clamp (count, 0, maxOctaves);
    updateOctaves();
}

void FractalNoise::setTileSize (float size)
{
    tileSize = size;
    updateOctaves();
}

void FractalNoise::setFeatureSize (float size)
{
    featureSize = size;
    updateOctaves();
}

void FractalNoise::setPersistence (float p)
{
    persistence = p;
    updateOctaves();
}

// Rebuilds periods, weights and frequencies from the tile size, feature size, persistence and
// octave count. It has to run after a change to one of these, because the samplers read the
// derived arrays and not the sizes or the persistence.
void FractalNoise::updateOctaves()
{
    // Clamped here too, so the loops below stay inside the arrays however the field was set.
    octaveCount = std::clamp ((int) octaveCount, 0, maxOctaves);

    float b = tileSize / featureSize;
    // A zero feature size or a stored NaN would make the casts below undefined;
    // the cap keeps eight octaves of growth inside an int.
    if (! (b >= 0.0f))
        b = 0.0f;
    b = std::min (b, 1048576.0f);

    // The first octave has e lattice cells along one tile: a whole number, at least 2, so that
    // samplePeriodic has a period to wrap at.
    int e = (int) b;
    if (e < 3)
        e = 2;
    // Below two cells a tile, e is held at 2 and c lowers the frequency to make up for it. Tile 10
    // and feature 10 give b 1, e 2, c 0.5 and a frequency of 2 / 10 * 0.5 = 0.1, which is one cell
    // per feature.
    const float c = b < (float) e ? b / (float) e : 1.0f;

    float g = 1.0f, sum = 0.0f;
    for (int i = 0; i < octaveCount; ++i)
    {
        periods[i] = e;
        weights[i] = g;
        frequencies[i] = (float) e / tileSize * c;
        sum += g;
        // Equals persistence apart from rounding: taking off 0.5 and adding it back loses very
        // small digits, so 1e-9 becomes 0. Using persistence directly could change the last bits
        // of the weights.
        g = g * ((persistence - 0.5f) + 0.5f);
        // Slightly less than doubles the period, cut to a whole number: a start of 2 gives 2, 3,
        // 5, 9. The e + 1 guarantees that periods keep rising.
        e = std::max (e + 1, (int) ((float) e * 1.97f));
    }
    // Makes the weights sum to 1, so for a persistence of 0 or more the octaves together stay on
    // the 16-bit scale of one hash. With 0.5 and four octaves, 1, 0.5, 0.25 and 0.125 over 1.875
    // give about 0.533, 0.267, 0.133 and 0.067. With no octaves the loop does not run and nothing
    // is divided by 0.
    for (int i = 0; i < octaveCount; ++i)
        weights[i] = weights[i] / sum;
    // Clears what a larger earlier count left behind.
    for (int i = octaveCount; i < maxOctaves; ++i)
    {
        periods[i] = 0;
        weights[i] = 0.0f;
        frequencies[i] = 0.0f;
    }
}

// Blends four corner hashes per octave. The running sum A is an integer, so its fraction is cut
// off after each octave; the order of the octaves and the casts are therefore part of the result.
float FractalNoise::sample (float x, float y) const noexcept
{
    // The table once per call: the hot loop makes 4 lookups an octave.
    const uint16_t* H = hashValues();
    auto hashOf = [H] (int32_t v) {
        return (int) H[(uint32_t) v & 0xffffu];
    };
    const float S = seed;
    const int32_t s = (int32_t) (int64_t) S;
    int32_t A = 0;

    for (int i = 0; i < std::min ((int) octaveCount, maxOctaves); ++i)
    {
        const float f = frequencies[i], w = weights[i];
        const float u = x * f, v = y * f;
        // Negated so that NaN is skipped too. The bound keeps the int casts and the + 1 below
        // within range.
        if (! (std::abs (u) < 1.0e9f && std::abs (v) < 1.0e9f))
            continue; // outside any meaningful lattice

        // Rounds down for negative coordinates: u -0.3 gives cell -1 and fraction 0.7. A u of
        // exactly -2 gives cell -3 and fraction 1, which selects the right corner alone, the same
        // value as cell -2 with fraction 0.
        const int32_t x0 = x < 0 ? (int32_t) u - 1 : (int32_t) u;
        const int32_t y0 = y < 0 ? (int32_t) v - 1 : (int32_t) v;

        // The row is hashed first and the seed added; the key is then mixed with the column for a
        // second hash, so a corner depends on x, y and the seed.
        const int32_t r0 = rowKey (hashOf (y0 ^ s), S);
        const int32_t r1 = rowKey (hashOf ((y0 + 1) ^ s), S);

        const int c00 = hashOf (x0 ^ r0), c10 = hashOf ((x0 + 1) ^ r0);
        const int c01 = hashOf (x0 ^ r1), c11 = hashOf ((x0 + 1) ^ r1);

        const float a = u - (float) x0, b = v - (float) y0;
        const float sa = smooth (a), sb = smooth (b);

        const float top = (float) (c10 - c00) * sa + (float) c00;
        const float bottom = (float) (c11 - c01) * sa + (float) c01;
        A = (int32_t) (((bottom - top) * sb + top) * w + (float) A);
    }
    // The factor is 1 / 65535, which brings a full-scale sum to 1.
    return (float) A * 1.5259022e-5f;
}

// Samples many x positions at one y. The scalar part takes the same steps as sample for each
// point, so a change to the arithmetic of one has to be made in the other.
void FractalNoise::sampleRow (const float* xs, int count, float y, float* out) const
{
    if (count <= 0)
        return;
    const uint16_t* H = hashValues();
    const int done = sx::cpuHasAvx2() ? sx::detail::sampleNoiseRowAvx2 (H, *this, xs, count, y, out) : 0;
    // The vector code reports how many points it finished and the rest starts there. When nothing
    // is left, the return below avoids the allocation.
    xs += done;
    out += done;
    count -= done;
    if (count <= 0)
        return;
    const float S = seed;
    const int32_t s = (int32_t) (int64_t) S;
    // Octave by octave over the row: each point still adds its octaves in order.
    std::vector<int32_t> acc ((size_t) count, 0);
    for (int i = 0; i < std::min ((int) octaveCount, maxOctaves); ++i)
    {
        const float f = frequencies[i], w = weights[i];
        const float v = y * f;
        // A y out of range drops the octave for the whole row, as sample would for each point.
        if (! (std::abs (v) < 1.0e9f))
            continue;
        const int32_t y0 = y < 0 ? (int32_t) v - 1 : (int32_t) v;
        const uint32_t r0 = (uint32_t) rowKey (H[(uint32_t) (y0 ^ s) & 0xffffu], S);
        const uint32_t r1 = (uint32_t) rowKey (H[(uint32_t) ((y0 + 1) ^ s) & 0xffffu], S);
        const float sb = smooth (v - (float) y0);
        for (int k = 0; k < count; ++k)
        {
            const float x = xs[k];
            const float u = x * f;
            if (! (std::abs (u) < 1.0e9f))
                continue;
            const int32_t x0 = x < 0 ? (int32_t) u - 1 : (int32_t) u;
            const int c00 = H[((uint32_t) x0 ^ r0) & 0xffffu], c10 = H[((uint32_t) (x0 + 1) ^ r0) & 0xffffu];
            const int c01 = H[((uint32_t) x0 ^ r1) & 0xffffu], c11 = H[((uint32_t) (x0 + 1) ^ r1) & 0xffffu];
            const float sa = smooth (u - (float) x0);
            const float top = (float) (c10 - c00) * sa + (float) c00;
            const float bottom = (float) (c11 - c01) * sa + (float) c01;
            // Cut to an integer after each octave, as in sample; a float sum here would give other
            // values.
            acc[(size_t) k] = (int32_t) (((bottom - top) * sb + top) * w + (float) acc[(size_t) k]);
        }
    }
    for (int k = 0; k < count; ++k)
        out[k] = (float) acc[(size_t) k] * 1.5259022e-5f;
}

// Repeats along y after periods[i] cells in each octave, while x does not wrap. Unlike in sample,
// the sum stays a float, and a corner takes a single hash of the wrapped row mixed with column
// plus seed.
float FractalNoise::samplePeriodic (float x, float y) const noexcept
{
    const uint16_t* H = hashValues();
    auto hashOf = [H] (int32_t v) {
        return (int) H[(uint32_t) v & 0xffffu];
    };
    const float S = seed;
    float acc = 0.0f;

    for (int i = 0; i < std::min ((int) octaveCount, maxOctaves); ++i)
    {
        const float f = frequencies[i], w = weights[i];
        const int32_t P = periods[i];
        const float u = x * f, v = y * f;
        if (P <= 0 || ! (std::abs (u) < 1.0e9f && std::abs (v) < 1.0e9f))
            continue;

        const int32_t iu = (int32_t) u, iv = (int32_t) v;
        const int32_t j0 = iv % P;
        // The last cell blends back into the first: with P 10, v 9.4 gives j0 9 and j1 0, and v 10
        // gives j0 0 again.
        const int32_t j1 = (j0 + 1) % P;
        const int32_t k0 = rowKey (iu, S);
        const int32_t k1 = rowKey (iu + 1, S);

        // Here sa belongs to y and sb to x, the reverse of sample: each column is blended along y
        // first, then the two columns along x.
        const float sa = smooth (v - (float) iv);
        const float sb = smooth (u - (float) iu);

        const int h00 = hashOf (j0 ^ k0), h10 = hashOf (j1 ^ k0);
        const int h01 = hashOf (j0 ^ k1), h11 = hashOf (j1 ^ k1);
        const float e0 = ((float) (h10 - h00) * sa + (float) h00) * w;
        const float e1 = ((float) (h11 - h01) * sa + (float) h01) * w;
        acc += (e1 - e0) * sb + e0;
    }
    return acc * 1.5259022e-5f;
}

void FractalNoise::samplePeriodicRow (const float* xs, const float* ys, int count, float* out) const
{
    int k = 0;
    if (count >= 8 && sx::cpuHasAvx2())
    {
        // In runs of a fixed length, so the lanes to redo fit on the stack.
        constexpr int run = 1024;
        // Holds one bit a point, so a run of 1024 points needs 128 bytes.
        uint8_t redo[run / 8];
        while (k + 8 <= count)
        {
            const int done = sx::detail::samplePeriodicRowAvx2 (hashValues(), *this, xs + k, ys + k,
                                                                std::min (run, count - k), out + k, redo);
            // Without progress the loop would not end, so the scalar loop below takes over.
            if (done == 0)
                break;
            for (int b = 0; b < done / 8; ++b)
                for (int lane = 0; redo[b] != 0 && lane < 8; ++lane)
                    if ((redo[b] >> lane) & 1)
                    {
                        // Bit 3 of byte 2 stands for point k + 19. A flagged point is overwritten
                        // with the value of samplePeriodic.
                        const int i = k + b * 8 + lane;
                        out[i] = samplePeriodic (xs[i], ys[i]);
                    }
            k += done;
        }
    }
    // Takes the fewer than eight points left over, or the whole row when the vector code did not
    // run.
    for (; k < count; ++k)
        out[k] = samplePeriodic (xs[k], ys[k]);
}

//==============================================================================
FractalRowNoise::FractalRowNoise (const FractalNoise& noise, float d, int w)
    : divisor (d), width (std::max (0, w))
{
    const int count = std::clamp ((int) noise.octaveCount, 0, FractalNoise::maxOctaves);
    for (int i = 0; i < count; ++i)
        maxFrequency = std::max (maxFrequency, std::abs (noise.frequencies[i]));

    // The column positions are checked before they are cast to int. When they fail, octaves stays
    // empty and accumulateRow adds nothing.
    if (! isUsable (0))
        return;

    octaves.resize ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        auto& o = octaves[(size_t) i];
        o.frequency = noise.frequencies[i];
        o.weight = noise.weights[i];
        o.leftCell.resize ((size_t) width);
        o.rightCell.resize ((size_t) width);
        o.fraction.resize ((size_t) width);

        // The left corner is carried from cell to cell as the row is walked:
        // it is the right corner of the column where the cell last changed.
        int32_t left = 0;
        // At 0.4 cells a column, columns 0 to 2 have corners 0 and 1, and column 3 has 1 and 2. At
        // 2.5 cells a column, column 1 has ix 2 and right corner 3 but left corner 1, so taking ix
        // as the left corner would change the noise.
        for (int x = 0; x < width; ++x)
        {
            const float fx = (float) x * o.frequency / divisor;
            const int32_t ix = (int32_t) fx;
            o.fraction[(size_t) x] = smooth (fx - (float) ix);
            // Cells are cut to 16 bits, since the hash uses no more than that.
            o.leftCell[(size_t) x] = (uint16_t) left;
            o.rightCell[(size_t) x] = (uint16_t) (ix + 1);
            if ((int32_t) ((float) (x + 1) * o.frequency / divisor) > ix)
                left = ix + 1;
        }

        o.carried8.resize ((size_t) width / 8);
        for (size_t b = 0; b < o.carried8.size(); ++b)
        {
            bool carried = true;
            // A block is carried when each left cell equals the right cell of the column before,
            // with 0 standing in before column 0. Its left hashes are then the right hashes moved
            // by one column. Columns after the last full block of eight get no flag: a width of 20
            // has two.
            for (size_t x = b * 8; x < b * 8 + 8; ++x)
                carried &= o.leftCell[x] == (x == 0 ? 0 : o.rightCell[x - 1]);
            o.carried8[b] = carried ? 1 : 0;
        }
    }
}

// Tells whether rows up to lastRowNumber, and the columns, can be cast to cell numbers.
// accumulateRow casts without checking, so this has to hold for the last row asked for; the
// constructor itself checked just the width and row 0.
bool FractalRowNoise::isUsable (int lastRowNumber) const noexcept
{
    if (! (divisor > 0.0f) || ! std::isfinite (divisor) || ! std::isfinite (maxFrequency))
        return false;
    const double extent = (double) std::max (width, std::max (lastRowNumber, 0) + 1) + 1.0;
    // Worked out in double, with a limit that leaves room in an int for the + 1 on the cell
    // number.
    return extent * (double) maxFrequency / (double) divisor < 1.0e9;
}

// Adds one row of noise to acc, which must have room for width values and is not cleared here, so
// the caller sets the starting values. The seed is an argument and not part of the column tables,
// so one object can serve several seeds. The sums stay on the 16-bit scale instead of being
// brought to 0..1.
void FractalRowNoise::accumulateRow (int rowNumber, float noiseSeed, int32_t* acc) const noexcept
{
    const uint16_t* H = hashValues();
    const float S = noiseSeed;
    const int32_t s = (int32_t) (int64_t) S;

    if (sx::cpuHasAvx512Vbmi() && ! octaves.empty())
    {
        // Every octave of a block of columns at once, the same steps per octave.
        sx::detail::NoiseOctaveRow rows[FractalNoise::maxOctaves];
        // Cannot pass the end of rows, because the constructor makes at most maxOctaves octaves.
        int count = 0;
        for (const auto& o : octaves)
        {
            const float fy = (float) rowNumber * o.frequency / divisor;
            const int32_t iy = (int32_t) fy;
            rows[count++] = { o.leftCell.data(), o.rightCell.data(), o.carried8.data(), o.fraction.data(),
                              (uint32_t) rowKey (H[(uint32_t) (iy ^ s) & 0xffffu], S) & 0xffffu,
                              (uint32_t) rowKey (H[(uint32_t) ((iy + 1) ^ s) & 0xffffu], S) & 0xffffu,
                              smooth (fy - (float) iy), o.weight };
        }
        sx::detail::accumulateRowAvx512 (sx::detail::noiseHashTables(), rows, count, acc, width);
        return;
    }

    for (const auto& o : octaves)
    {
        const float fy = (float) rowNumber * o.frequency / divisor;
        const int32_t iy = (int32_t) fy;
        const float sy = smooth (fy - (float) iy);
        const float w = o.weight;

        // Keys are masked once here, so a 16-bit cell xor key stays inside the table without a
        // mask in the column loops.
        const uint32_t r0 = (uint32_t) rowKey (H[(uint32_t) (iy ^ s) & 0xffffu], S) & 0xffffu;
        const uint32_t r1 = (uint32_t) rowKey (H[(uint32_t) ((iy + 1) ^ s) & 0xffffu], S) & 0xffffu;

        const uint16_t* __restrict lc = o.leftCell.data();
        const uint16_t* __restrict rc = o.rightCell.data();
        const float* __restrict fr = o.fraction.data();

        // The stages below share x: each goes on at the column where the one before stopped.
        int x = 0;
        if (sx::cpuHasAvx2())
            x = sx::detail::accumulateOctaveAvx2 (H, lc, rc, o.carried8.data(), fr, r0, r1, sy, w, acc, width);
#if defined(__SSE2__)
        // Four columns at a time: the hashes are fetched one by one, the
        // arithmetic is the same single-precision steps as the scalar tail
        // (IEEE, no fused operations), so the bytes do not change.
        const __m128 vsy = _mm_set1_ps (sy), vw = _mm_set1_ps (w);
        for (; x + 4 <= width; x += 4)
        {
            auto gather = [&] (const uint16_t* cells, uint32_t key)
            {
                return _mm_setr_epi32 (H[cells[x] ^ key], H[cells[x + 1] ^ key], H[cells[x + 2] ^ key], H[cells[x + 3] ^ key]);
            };
            const __m128i L0 = gather (lc, r0), L1 = gather (lc, r1);
            const __m128i R0 = gather (rc, r0), R1 = gather (rc, r1);
            const __m128 sx = _mm_loadu_ps (fr + x);
            // The cvtt conversions cut toward zero like the scalar casts; the rounding conversions
            // would give other values.
            const __m128i q0 = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (_mm_cvtepi32_ps (_mm_sub_epi32 (R0, L0)), sx), _mm_cvtepi32_ps (L0)));
            const __m128i q1 = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (_mm_cvtepi32_ps (_mm_sub_epi32 (R1, L1)), sx), _mm_cvtepi32_ps (L1)));
            const __m128 v = _mm_add_ps (_mm_mul_ps (_mm_cvtepi32_ps (_mm_sub_epi32 (q1, q0)), vsy), _mm_cvtepi32_ps (q0));
            __m128i* a = reinterpret_cast<__m128i*> (acc + x);
            _mm_storeu_si128 (a, _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (v, vw), _mm_cvtepi32_ps (_mm_loadu_si128 (a)))));
        }
#endif
        for (; x < width; ++x)
        {
            const int L0 = H[lc[x] ^ r0], L1 = H[lc[x] ^ r1];
            const int R0 = H[rc[x] ^ r0], R1 = H[rc[x] ^ r1];
            const float sx = fr[x];
            // The blend along x is cut to an integer before the blend along y, which sample does
            // not do. L0 100, R0 201 and sx 0.5 give 150.5, kept as 150.
            const int q0 = (int) ((float) (R0 - L0) * sx + (float) L0);
            const int q1 = (int) ((float) (R1 - L1) * sx + (float) L1);
            // The weighted octave is added before the cast, so the fraction is lost once per
            // octave, as in the vector loop above.
            acc[x] = (int32_t) (((float) (q1 - q0) * sy + (float) q0) * w + (float) acc[x]);
        }
    }
}
