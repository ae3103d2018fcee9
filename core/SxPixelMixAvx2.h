#pragma once
// Per-pixel mixes of the adjustment steps several pixels at a time, for
// processors with AVX2 (see core/SxCpu.h). Each lane runs the plain form's
// double arithmetic in its order, with multiply and add kept apart, so the
// bytes are the plain form's.
#include <cstddef>
#include <cstdint>

namespace sx::detail
{
/** out[i] = (s[i] - b[i]) x amount + s[i], truncated into 0..255, for the
    first multiple of 16 of count bytes, amount of magnitude below 2^22;
    returns how many it wrote. out may be s or b. */
size_t unsharpBytesAvx2 (const uint8_t* s, const uint8_t* b, double amount, uint8_t* out, size_t count) noexcept;

/** Red, green and blue of the first multiple of 4 of count pixels of in
    (alpha first in each), as v / 255, mixed by amount with their luminance
    (weights for red, green, blue), clamped to 0..1 and rounded back to
    bytes into out with their alpha; out may be in. Returns how many pixels
    it did. */
int saturatePixelsAvx2 (const uint8_t* in, uint8_t* out, int count, double amount, const double* weights) noexcept;
} // namespace sx::detail
