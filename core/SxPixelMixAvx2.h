#pragma once
// Per-pixel mixes of the adjustment steps several pixels at a time, for
// processors with AVX2 (see core/SxCpu.h). The unsharp combine runs the
// plain form's double arithmetic in its order, with multiply and add kept
// apart, so its bytes are the plain form's; the saturation runs in single
// precision and names the pixels its caller must form the plain way.
#include <cstddef>
#include <cstdint>

namespace sx::detail
{
/** out[i] = (s[i] - b[i]) x amount + s[i], truncated into 0..255, for the
    first multiple of 16 of count bytes, amount of magnitude below 2^22;
    returns how many it wrote. out may be s or b. */
size_t unsharpBytesAvx2 (const uint8_t* s, const uint8_t* b, double amount, uint8_t* out, size_t count) noexcept;

/** Red, green and blue of the first multiple of 8 of count pixels of in
    (alpha first in each) mixed by amount with their luminance (weights for
    red, green, blue), in single precision and in units of a byte, clamped
    to 0..255 and rounded back to bytes into out with their alpha; out may
    be in. A pixel with a channel whose value (0.5 .. 255.5 before
    truncation) lies within margin of a byte's edge has its index written
    to redo. Returns how many pixels it did and sets redoCount. */
int saturatePixelsFloatAvx2 (const uint8_t* in, uint8_t* out, int count, float amount, const float* weights,
                             float margin, int* redo, int& redoCount) noexcept;
} // namespace sx::detail
