#pragma once
// The placed mask's bilinear samples eight pixels at a time, for processors
// with AVX2 (see core/SxCpu.h). The same single-precision steps and integer
// weights as one pixel at a time, so the bytes agree.
#include <cstdint>

namespace sx::edges::detail
{
/** out[i] = the bilinear sample of the sw x sh source at unit-square position
    (u[i], v[i]), 0 outside the square, for the leading whole groups of eight
    of count; returns how many it wrote. A group that would read a pair
    of values from the source's last one is left to the caller, as is the tail. */
int placedSamplesAvx2 (const float* u, const float* v, int count, const uint8_t* source, int sw, int sh,
                       uint8_t* out) noexcept;
} // namespace sx::edges::detail
