#pragma once
// The RGB to Lab bytes four pixels at a time, for processors with AVX2 (see
// core/SxCpu.h): within far less than a margin of the exact values, so the
// caller redoes exactly only the pixels whose value lies that close to a
// byte's edge (or to the curve's change of form).
#include <cstdint>

namespace sx::detail
{
/** The first multiple of 4 of count pixels of in (alpha, red, green, blue)
    into out as (alpha, L, a, b): linear[v] is byte v decoded to linear
    light, the rows of matrix give X, Y and Z (X and Z then scaled by
    whiteX and whiteZ), and each of f (X), f (Y), f (Z) is the cube root
    above 0.008856 and 7.787 t + 16 / 116 at or below it. A pixel whose L, a
    or b lies within margin of a byte's edge, or whose X, Y or Z lies within
    1e-12 of 0.008856, has its index written to redo; returns how many pixels
    it did and sets redoCount. */
int rgbToLabAvx2 (const uint8_t* in, uint8_t* out, int count, const double* linear, const double* matrix, double whiteX,
                  double whiteZ, double margin, int* redo, int& redoCount) noexcept;
} // namespace sx::detail
