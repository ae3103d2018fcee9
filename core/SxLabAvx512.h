#pragma once
// The RGB to Lab bytes sixteen pixels at a time, for processors with AVX-512
// (see core/SxCpu.h): the AVX2 form's steps in registers twice as wide; and
// Lab to RGB sixteen at a time in single precision without tables, within a
// margin of the exact values, the caller redoing those pixels exactly.
#include <cstdint>

namespace sx::detail
{
/** As rgbToLabFloatAvx2 (core/SxLabAvx2.h), for the first multiple of 16 of
    count pixels. */
int rgbToLabFloatAvx512 (const uint8_t* in, uint8_t* out, int count, const float* linear, const float* matrix,
                         float margin, int* redo, int& redoCount) noexcept;

/** The first multiple of 16 of count pixels of lab (alpha, L, a, b) into out
    as (alpha, red, green, blue), the L of pixel i read at lightness[i x step]
    for step 1, or as the second byte of the 4-byte pixel at lightness - 1 + 4 i
    for step 4 (other steps do nothing). Each channel is formed in single
    precision: X, Y and Z from the bytes through the curve's inverse, the
    matrix, and the sRGB encoding as a polynomial of the value's mantissa
    times a power of its exponent. A pixel any of whose channels (scaled to
    0.5 .. 255.5 before truncation) lies within its error bound of a byte's
    edge has its index written to redo; returns how many pixels it did and
    sets redoCount. */
int labToRgbFloatAvx512 (const uint8_t* lab, const uint8_t* lightness, int step, uint8_t* out, int count, int* redo,
                         int& redoCount) noexcept;
} // namespace sx::detail
