#pragma once
// The RGB to Lab bytes sixteen pixels at a time, for processors with AVX-512
// (see core/SxCpu.h): the AVX2 form's steps in registers twice as wide.
#include <cstdint>

namespace sx::detail
{
/** As rgbToLabFloatAvx2 (core/SxLabAvx2.h), for the first multiple of 16 of
    count pixels. */
int rgbToLabFloatAvx512 (const uint8_t* in, uint8_t* out, int count, const float* linear, const float* matrix,
                         float margin, int* redo, int& redoCount) noexcept;
} // namespace sx::detail
