#pragma once
// The tone curve's table on sixteen pixels at a time, for processors with
// AVX-512 VBMI (see core/SxCpu.h).
#include <cstdint>

namespace sx::detail
{
/** Red, green and blue of the first multiple of 16 of count pixels of in
    (alpha first in each) through table into out, alpha kept; out may be in.
    Returns how many pixels it did. */
int toneBytesAvx512 (const uint8_t* in, uint8_t* out, int count, const uint8_t* table) noexcept;
} // namespace sx::detail
