#pragma once
// Sixteen emulsion pixels at a time for processors with AVX-512 byte
// permutes (see core/SxCpu.h): the single-precision steps of the eight-pixel
// form lane for lane (no fused multiply-add), lane masks in place of blends,
// and sixteen source pixels of a run taken from two loads by one permute.
#include "effects/edges/EmulsionLiftAvx2.h"

#include <cstdint>

namespace sx::edges::detail
{
/** emulsionPixelsAvx2 sixteen pixels at a time: the first multiple of
    sixteen of width columns, with the same bytes; returns how many it did.
    When laid is not null those pixels also go there laid over transparency
    at opacity byte o, as compositeRowOverWithOpacity over a cleared row. */
int emulsionPixelsAvx512 (uint8_t* out, uint8_t* maskRow, const float* terms, int width,
                          const EmulsionPixelConstants& c, uint8_t* laid = nullptr, int o = 255) noexcept;
} // namespace sx::edges::detail
