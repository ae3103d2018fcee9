#pragma once
// The over step eight pixels at a time, for processors with AVX2 (see
// core/SxCpu.h). Its unit includes no framework or library header, so no
// inline function compiled for AVX2 can be picked by the linker for others.
#include <cstdint>

namespace sx::detail
{
/** Puts src over under into dst (under may be dst; otherwise the three do
    not overlap) for the first multiple of eight of n pixels and returns how
    many it did; e = div255Round (alpha x o) when scaled, else alpha. */
int overRowAvx2 (uint8_t* dst, const uint8_t* under, const uint8_t* src, int n, int o, bool scaled) noexcept;
} // namespace sx::detail
