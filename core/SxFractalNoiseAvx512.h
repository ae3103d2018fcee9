#pragma once
// The noise octaves of a row thirty-two columns at a time for processors with AVX-512
// byte permutes (see core/SxCpu.h): the lattice hash is formed in registers
// from its four byte tables instead of read from the 128 KB table, which the
// high octaves walk far outside the first-level cache. The integer steps and
// the single-precision mul, add and truncating conversions are those of the
// scalar form (no fused multiply-add), so the bytes do not change.
#include <cstdint>

namespace sx::detail
{
/** The four 256-byte permutations the lattice hash is made of. */
struct NoiseHashTables
{
    const uint8_t* t0;
    const uint8_t* t1;
    const uint8_t* t2;
    const uint8_t* t3;
};

/** The noise's own tables (defined beside the scalar hash). */
NoiseHashTables noiseHashTables() noexcept;

/** One octave of a row as accumulateRowAvx512 takes it: the lattice cells,
    fractions and carried blocks of FractalRowNoise, the row keys, the row
    blend sy and the weight w. */
struct NoiseOctaveRow
{
    const uint16_t* lc;
    const uint16_t* rc;
    const uint8_t* carried8;
    const float* fr;
    uint32_t r0, r1;
    float sy, w;
};

/** Adds count octaves (at most eight) into acc over all width columns, in
    order and with the steps of accumulateOctaveAvx2 for each, a block of
    thirty-two columns carried through all of them in registers; the same
    sums while they stay below 2^30 in magnitude. */
void accumulateRowAvx512 (const NoiseHashTables& tables, const NoiseOctaveRow* octaves, int count, int32_t* acc,
                          int width) noexcept;
} // namespace sx::detail
