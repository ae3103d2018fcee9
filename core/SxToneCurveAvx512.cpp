/*
 * Runs the colour bytes of sixteen pixels a step through a 256-entry table. Pixels past the last
 * whole sixteen are left to the caller, as is the whole row on other processors, where the result
 * is 0.
 */
#include "core/SxToneCurveAvx512.h"

#if defined(__x86_64__) || defined(__i386__)
#include "core/SxSimdBytesAvx512.h"

namespace sx::detail
{
int toneBytesAvx512 (const uint8_t* in, uint8_t* out, int count, const uint8_t* table) noexcept
{
    const sx::simd::ByteTable64 tone (table);
    // Every byte but each pixel's first (its alpha) takes the table's.
    constexpr __mmask64 colours = 0xEEEEEEEEEEEEEEEEull;
    int x = 0;
    for (; x + 16 <= count; x += 16)
    {
        // All 64 bytes are loaded before the store, so out may be in.
        const __m512i pixels = _mm512_loadu_si512 (in + (size_t) x * 4);
        _mm512_storeu_si512 (out + (size_t) x * 4, _mm512_mask_blend_epi8 (colours, pixels, tone (pixels)));
    }
    return x;
}
} // namespace sx::detail

#else
namespace sx::detail
{
int toneBytesAvx512 (const uint8_t*, uint8_t*, int, const uint8_t*) noexcept
{
    return 0;
}
} // namespace sx::detail
#endif
