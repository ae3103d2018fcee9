#pragma once
// The unsharp combine's single-precision floors and the saturation of
// core/SxPixelMixAvx2.h in registers twice as wide, for processors with
// AVX-512 (see core/SxCpu.h): each lane's steps are those of the AVX2 forms.
#include <cstddef>
#include <cstdint>

namespace sx::detail
{
/** As unsharpBytesFloorsAvx2 for the first multiple of 32 of count bytes. */
size_t unsharpBytesFloorsAvx512 (const uint8_t* s, const uint8_t* b, float amount, uint8_t* out, size_t count) noexcept;
/** As saturatePixelsFloatAvx2 for the first multiple of 16 of count pixels. */
int saturatePixelsFloatAvx512 (const uint8_t* in, uint8_t* out, int count, float amount, const float* weights,
                               float margin, int* redo, int& redoCount) noexcept;
} // namespace sx::detail
