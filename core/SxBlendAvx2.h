#pragma once
// The blend kernels' pixel mix eight pixels at a time, for processors with
// AVX2 (see core/SxCpu.h): the same single-precision steps in the same order
// as the plain form, so the bytes do not change.
#include <cstdint>

namespace sx::detail
{
/** Blends the first multiple of eight of count pixels (o may be bp) with the
    mode's term table (256 x 256 bytes indexed (b << 8) | s, readable 3 bytes
    past its end); returns how many it did. */
int blendRowAvx2 (uint8_t* o, const uint8_t* bp, const uint8_t* sp, int count, const uint8_t* table) noexcept;

/** The same for Linear Light, whose term also depends on the blend alpha:
    from its tables of min (255, dodge (b, s)) and of the clamped burn of b
    and s before the alpha scaling. */
int linearLightRowAvx2 (uint8_t* o, const uint8_t* bp, const uint8_t* sp, int count, const uint8_t* dodgeTable,
                        const uint8_t* burnTable) noexcept;
} // namespace sx::detail
