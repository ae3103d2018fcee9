#pragma once
// Eight columns of one noise octave at a time, for
// processors with AVX2 (see core/SxCpu.h). Integer steps and the
// single-precision mul, add and truncating conversions are those of the
// scalar form (no fused multiply-add), so every machine gives the same bytes.
#include <cstdint>

namespace sx::detail
{
/** Adds one octave into acc for the first multiple of eight of width columns
    and returns how many it did. H: the hash table; lc, rc: left and right
    lattice cells; carried8: per 8 columns, whether the left corners are the
    previous right ones; fr: smoothed fractions; r0, r1: the row keys. */
int accumulateOctaveAvx2 (const uint16_t* H, const uint16_t* lc, const uint16_t* rc, const uint8_t* carried8,
                          const float* fr, uint32_t r0, uint32_t r1, float sy, float w, int32_t* acc, int width) noexcept;
} // namespace sx::detail
