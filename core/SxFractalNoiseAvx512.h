#pragma once
// One noise octave thirty-two columns at a time for processors with AVX-512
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

/** Adds one octave into acc for all width columns and returns width; the
    arguments are those of accumulateOctaveAvx2 with the hash's tables in
    place of its full table. */
int accumulateOctaveAvx512 (const NoiseHashTables& tables, const uint16_t* lc, const uint16_t* rc,
                            const uint8_t* carried8, const float* fr, uint32_t r0, uint32_t r1, float sy, float w,
                            int32_t* acc, int width) noexcept;
} // namespace sx::detail
