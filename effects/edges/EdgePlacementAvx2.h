#pragma once
// The placed mask's bilinear samples and its alpha product eight pixels at a
// time, for processors with AVX2 (see core/SxCpu.h). The same single-precision
// steps and integer weights as one pixel at a time, so the bytes agree.
#include <cstdint>

namespace sx::edges::detail
{
/** out[i] = the bilinear sample of the sw x sh source at unit-square position
    (u[i], v[i]), 0 outside the square, for the leading whole groups of eight
    of count; returns how many it wrote. A group that would read a pair
    of values from the source's last one is left to the caller, as is the tail.
    oneRowPair says the pixels of a group mostly read one pair of source rows
    (an unturned placement): such groups, when their values also lie close
    together, are read with one load per row. */
int placedSamplesAvx2 (const float* u, const float* v, int count, const uint8_t* source, int sw, int sh,
                       bool oneRowPair, uint8_t* out) noexcept;

/** The leading whole groups of eight of count pixels (four bytes each, alpha
    first) copied from s to d with alpha times m[i] / 255 as
    copyWithAlphaTimesMask forms it: trunc (a (m / 255)) in single precision.
    Returns how many it wrote. */
int copyWithAlphaTimesMaskAvx2 (uint8_t* d, const uint8_t* s, const uint8_t* m, int count) noexcept;
} // namespace sx::edges::detail
