/*
 * Works on sixteen four-byte pixels at a time: the over step, a fill of words whose alpha comes
 * from a table, and a search for the next opaque or non-opaque pixel. overRowAvx512 leaves the
 * last n mod 16 pixels to its caller, while the other two finish the row themselves by masking off
 * the lanes past n.
 */
#include "core/SxCompositeAvx512.h"

#if defined(__x86_64__) || defined(__i386__)
#include "core/SxSimdBytesAvx512.h"

#include <immintrin.h>

namespace sx::detail
{
int overRowAvx512 (uint8_t* dst, const uint8_t* under, const uint8_t* src, int n, int o, bool scaled) noexcept
{
    const bool apart = under != dst;
    const __m512i byteMask = _mm512_set1_epi32 (0xFF);
    const __m512i oo = _mm512_set1_epi32 (o);
    int i = 0;
    for (; i + 16 <= n; i += 16, dst += 64, under += 64, src += 64)
    {
        const __m512i s = _mm512_loadu_si512 (src);
        __m512i e = _mm512_and_si512 (s, byteMask);
        // Both factors are at most 255, so the product, at most 65025, fits the low 16 bits of its
        // lane.
        if (scaled)
            e = sx::simd::div255Round16 (_mm512_mullo_epi16 (e, oo));
        if (_mm512_test_epi32_mask (e, e) == 0)
        {
            if (apart)
                _mm512_storeu_si512 (dst, _mm512_loadu_si512 (under));
            continue;
        }
        if (_mm512_cmpeq_epi32_mask (e, byteMask) == (__mmask16) 0xFFFF)
        {
            _mm512_storeu_si512 (dst, s);
            continue;
        }
        _mm512_storeu_si512 (dst, sx::simd::over16 (_mm512_loadu_si512 (under), s, e));
    }
    return i;
}

void maskedWordsAvx512 (uint8_t* dst, const uint8_t* v, int n, uint32_t colour, const uint8_t* alphas) noexcept
{
    const sx::simd::ByteTable64 alphaOf (alphas);
    const __m512i rest = _mm512_set1_epi32 ((int) (colour & 0xFFFFFF00u));
    for (int i = 0; i < n; i += 16)
    {
        const int left = n - i;
        // A short last group uses only its low lanes: 5 pixels left give the mask 31. The masked
        // load and store touch no memory past the row.
        const __mmask16 lanes = left >= 16 ? (__mmask16) 0xFFFF : (__mmask16) ((1u << left) - 1u);
        const __m512i values = _mm512_maskz_loadu_epi8 ((__mmask64) lanes, v + i);
        const __m512i a = _mm512_cvtepu8_epi32 (_mm512_castsi512_si128 (alphaOf (values)));
        _mm512_mask_storeu_epi32 (dst + (size_t) i * 4, lanes, _mm512_or_si512 (rest, a));
    }
}

int nextAlphaRunEdgeAvx512 (const uint8_t* pixels, int from, int n, bool opaque) noexcept
{
    const __m512i byteMask = _mm512_set1_epi32 (0xFF);
    for (int i = from; i < n; i += 16)
    {
        const int left = n - i;
        const __mmask16 lanes = left >= 16 ? (__mmask16) 0xFFFF : (__mmask16) ((1u << left) - 1u);
        const __m512i alpha = _mm512_and_si512 (_mm512_maskz_loadu_epi32 (lanes, pixels + (size_t) i * 4), byteMask);
        const __mmask16 full = _mm512_cmpeq_epi32_mask (alpha, byteMask);
        // Lanes past n load as alpha 0 and would count as non-opaque pixels, so they are taken out
        // here.
        const unsigned hits = (unsigned) (opaque ? full : (__mmask16) ~full) & lanes;
        if (hits != 0)
            return i + __builtin_ctz (hits);
    }
    return n;
}
} // namespace sx::detail

#else
namespace sx::detail
{
int overRowAvx512 (uint8_t*, const uint8_t*, const uint8_t*, int, int, bool) noexcept
{
    return 0;
}
// Off x86 nothing is written; cpuHasAvx512Vbmi is false there as well.
void maskedWordsAvx512 (uint8_t*, const uint8_t*, int, uint32_t, const uint8_t*) noexcept {}
int nextAlphaRunEdgeAvx512 (const uint8_t*, int, int n, bool) noexcept
{
    return n;
}
} // namespace sx::detail
#endif
