#pragma once
// The edge colour styles that lay the colour (or its product with the
// picture) over the picture, eight pixels at a time for processors with AVX2
// (see core/SxCpu.h): the same integer steps and single-precision quotients
// as one pixel at a time, so the bytes agree.
#include <cstdint>

namespace sx::edges::detail
{
/** Style 3 (the product) or 4 (the colour) of colorizeThroughMask over the
    leading whole groups of eight of count pixels (four bytes each, alpha
    first) of d, which holds the source row; m is the row's mask, colour its
    three channels. Returns how many pixels it wrote. */
int colorizeOverAvx2 (int style, uint8_t* d, const uint8_t* m, int count, const int* colour) noexcept;
} // namespace sx::edges::detail
