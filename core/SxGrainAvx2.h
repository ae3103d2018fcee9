#pragma once
// The grain laid on a row eight pixels at a time, for processors with AVX2
// (see core/SxCpu.h): each colour byte v becomes (int) (v + (g - 127) x
// amount) clamped to 0..255, summed in single precision as the scalar form.
#include <cstdint>
#include <cstddef>

namespace sx::detail
{
/** Writes the first multiple of eight of n pixels of out from in and the
    grain bytes (red at g, green at g + step, blue at g + 2 step); returns how
    many it did. */
int addGrainRowAvx2 (const uint8_t* in, const uint8_t* g, size_t step, float amount, uint8_t* out, int n) noexcept;

/** The noise bytes of the first multiple of sixteen of n sums: acc / 257
    (truncated) clamped to 0..255; returns how many it wrote. */
int noiseBytesAvx2 (const int32_t* acc, uint8_t* out, int n) noexcept;
} // namespace sx::detail
