#pragma once
// The edge colour styles that lay the colour over the picture sixteen pixels
// at a time for processors with AVX-512 (see core/SxCpu.h): the integer steps
// and single-precision quotients of the eight-pixel form lane for lane, so
// the bytes agree.
#include <cstdint>

namespace sx::edges::detail
{
/** colorizeOverAvx2 over all count pixels (the last part through masks);
    returns count. */
int colorizeOverAvx512 (int style, uint8_t* d, const uint8_t* m, int count, const int* colour) noexcept;
} // namespace sx::edges::detail
