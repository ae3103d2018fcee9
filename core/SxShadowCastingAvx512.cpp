#include "core/SxShadowCastingAvx512.h"

#if defined(__x86_64__) || defined(__i386__)
#include "core/SxSimdBytesAvx512.h"

namespace sx::detail
{
void layRowOverAvx512 (const uint8_t* base, const uint8_t* top, int o, uint8_t* out, int n) noexcept
{
    const __m512i byte = _mm512_set1_epi32 (0xFF), opacity = _mm512_set1_epi32 (o);
    for (int x = 0; x < n; x += 16)
    {
        const __mmask16 m = n - x >= 16 ? (__mmask16) 0xFFFF : (__mmask16) ((1u << (n - x)) - 1);
        const __m512i b = _mm512_maskz_loadu_epi32 (m, base + (size_t) x * 4);
        const __m512i t = _mm512_maskz_loadu_epi32 (m, top + (size_t) x * 4);
        const __m512i alpha = _mm512_and_si512 (t, byte);
        const __m512i e = o == 255 ? alpha : sx::simd::div255Round16 (_mm512_mullo_epi32 (alpha, opacity));
        _mm512_mask_storeu_epi32 (out + (size_t) x * 4, m, sx::simd::over16 (b, t, e));
    }
}
} // namespace sx::detail

#else
namespace sx::detail
{
void layRowOverAvx512 (const uint8_t*, const uint8_t*, int, uint8_t*, int) noexcept {}
} // namespace sx::detail
#endif
