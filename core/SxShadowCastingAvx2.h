#pragma once
// The one-light shadow put under a row eight pixels at a time, for processors
// with AVX2 (see core/SxCpu.h): the same integer steps as the scalar form.
#include <cstdint>

namespace sx::detail
{
/** out = in with the softened shadow under it, over the first multiple of
    eight of n pixels, as the scalar form: where shape or alpha is 255 the
    pixel stays, where the pixel is clear it becomes the shadow (alpha
    div255Round (blurred x k), colour of shadowWord), elsewhere the shadow
    goes behind it. Returns the count done; differs is set when a pixel's
    alpha is not its shape byte. */
int shadowUnderRowAvx2 (const uint8_t* in, const uint8_t* shape, const uint8_t* blurred, int k, uint32_t shadowWord,
                        uint8_t* out, int n, bool& differs) noexcept;

/** out = in over n pixels, and differs set when a pixel's alpha is not its
    shape byte; returns the count done (a multiple of eight). */
int copyComparingShapeAvx2 (const uint8_t* in, const uint8_t* shape, uint8_t* out, int n, bool& differs) noexcept;
} // namespace sx::detail
