#pragma once
// The bilinear resizer's two steps eight floats at a time, for processors
// with AVX2 (see core/SxCpu.h): the same products and sums per byte as the
// plain steps, so the bytes do not change. Each does the start of its span
// and returns how far it got; the caller does the rest.
#include <cstddef>
#include <cstdint>

namespace sx::detail
{
/** Row step for the first even number of the n destination columns: out
    gets trunc (p x g + q x f) per byte, p and q the source pixels at byte
    offsets o0 and o1 of row; g4 and f4 hold the weights per byte. ahead (or
    null) is a source row fetched into cache meanwhile. Returns columns done. */
size_t horizontalPairsAvx2 (float* out, const uint8_t* row, const int* o0, const int* o1, const float* g4,
                            const float* f4, size_t n, const uint8_t* ahead) noexcept;

/** Column step trunc (g x top + f x bottom), packed with saturation, for the
    first multiple of 32 of pixels x 4 elements. Returns elements done. */
size_t verticalAvx2 (uint8_t* out, const float* top, const float* bottom, float g, float f, size_t pixels) noexcept;
} // namespace sx::detail
