#pragma once
// The Color and coverage texture styles sixteen pixels at a time, for
// processors with AVX-512 (see core/SxCpu.h): each lane takes the steps of
// core/SxTextureStylesAvx2.h, so the bytes are the same.
#include <cstdint>

namespace sx::detail
{
/** As tintRowAvx2 for the first multiple of sixteen of n pixels; returns how many it did. */
int tintRowAvx512 (uint8_t* dst, const uint8_t* src, const uint8_t* mask, int n, float k, const float* target) noexcept;

/** As coverRowAvx2 for the first multiple of sixteen of n pixels; returns how many it did. */
int coverRowAvx512 (uint8_t* dst, const uint8_t* src, const uint8_t* mask, int n, int style, float k,
                    const int* colour) noexcept;
} // namespace sx::detail
