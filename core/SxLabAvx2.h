#pragma once
// The RGB to Lab bytes eight pixels at a time and Lab to RGB four, for
// processors with AVX2 (see core/SxCpu.h): within far less than a margin of
// the exact values, so the caller redoes exactly only the pixels whose value
// lies that close to a byte's edge (or to the curve's change of form).
#include <cstdint>

namespace sx::detail
{
/** The first multiple of 8 of count pixels of in (alpha, red, green, blue)
    into out as (alpha, L, a, b) in single precision: linear holds each
    byte's decoded value, matrix the rows giving X / whiteX, Y and Z /
    whiteZ from them, and each of f (X), f (Y), f (Z) is the cube root above
    0.008856 and 7.787 t + 16 / 116 at or below it. A pixel whose L, a or b
    (scaled to 0.5 .. 255.5 before truncation) lies within margin of a
    byte's edge, or whose X, Y or Z lies within 1e-7 of 0.008856, has its
    index written to redo; returns how many pixels it did and sets redoCount. */
int rgbToLabFloatAvx2 (const uint8_t* in, uint8_t* out, int count, const float* linear, const float* matrix,
                       float margin, int* redo, int& redoCount) noexcept;
} // namespace sx::detail

namespace sx::detail
{
/** The Lab to RGB steps the AVX2 form reads: X for each L and a byte at
    [L x 256 + a], Z likewise for L and b, Y for each L byte, and the sRGB
    encoding as slices of the linear value by its exponent and top mantissa
    bits (labEncodeOctaves octaves from 2^-labEncodeOctaves up to 1). A
    slice holds at most one threshold: its entry is (the byte at its start
    + 1) << 48 with the low 44 bits of that threshold below (or 1 << 44 for
    none), so the byte is the entry's top less one where a value's low bits
    lie below the threshold's. */
struct LabToRgbSteps
{
    static constexpr int labEncodeOctaves = 14, labEncodeSliceBits = 8;
    static constexpr int sliceCount = labEncodeOctaves << labEncodeSliceBits;
    const double* xs;
    const double* ys;
    const double* zs;
    const int64_t* slices;
};

/** The first multiple of 4 of count pixels of lab (alpha, L, a, b) into out as
    (alpha, red, green, blue), the L of pixel i read at lightness[i x step]
    instead; the same doubles as the plain form in its order of steps, so the
    same bytes. Returns how many pixels it did. */
int labToRgbAvx2 (const uint8_t* lab, const uint8_t* lightness, int step, uint8_t* out, int count,
                  const LabToRgbSteps& steps) noexcept;
} // namespace sx::detail
