#pragma once
// Eight points of the fractal noise at a time with hardware gathers, for
// processors with AVX2 (see core/SxCpu.h): the row and periodic samplers.
// Every lane makes the scalar form's integer steps and single-precision
// operations in the same order (no fused multiply-add), so the bytes do not
// change.
#include <cstdint>

struct FractalNoise;

namespace sx::detail
{
/** FractalNoise::sampleRow for the first multiple of eight of count points;
    returns how many it did. H: the hash table with its two spare entries. */
int sampleNoiseRowAvx2 (const uint16_t* H, const FractalNoise& noise, const float* xs, int count, float y,
                        float* out) noexcept;

/** out[i] = noise.samplePeriodic (xs[i], ys[i]) for the first multiple of
    eight of count points; returns how many it did. Points whose lattice
    coordinates lie beyond the exact range of the vector steps are left to
    the caller: their bit is set in redo (a byte per eight points). */
int samplePeriodicRowAvx2 (const uint16_t* H, const FractalNoise& noise, const float* xs, const float* ys, int count,
                           float* out, uint8_t* redo) noexcept;
} // namespace sx::detail
