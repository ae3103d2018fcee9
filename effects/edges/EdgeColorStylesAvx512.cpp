/*
 * Lays a colour, or its product with the picture, over a row of pixels sixteen at a time, weighted
 * by the row's mask. One lambda does the blend for a chosen set of lanes: the main loop passes
 * full groups and skips those with an empty mask, and the tail passes just the lanes that remain.
 * On processors other than x86 a stub reports zero pixels done, which leaves the row to the
 * caller.
 */
#include "effects/edges/EdgeColorStylesAvx512.h"

#if defined(__x86_64__) || defined(__i386__)
#include "core/SxSimdBytesAvx512.h"

#include <immintrin.h>

#include <algorithm>

// GCC 12 takes the undefined vectors its own AVX-512 headers pass through
// for uninitialised values.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
namespace sx::edges::detail
{
int colorizeOverAvx512 (int style, uint8_t* d, const uint8_t* m, int count, const int* colour) noexcept
{
    const __m512i bytes = _mm512_set1_epi32 (0xff), i255 = _mm512_set1_epi32 (255);
    const __m512i cc[3] = { _mm512_set1_epi32 (colour[0]), _mm512_set1_epi32 (colour[1]),
                            _mm512_set1_epi32 (colour[2]) };
    const __m512 one = _mm512_set1_ps (1.0f);
    // Sixteen pixels through lanes: those outside it are neither read nor written.
    auto colorize = [&] (int i, __mmask16 lanes) {
        auto* at = d + (size_t) i * 4;
        const __m512i pixels = _mm512_maskz_loadu_epi32 (lanes, at);
        const __m512i a = _mm512_cvtepu8_epi32 (_mm512_castsi512_si128 (_mm512_maskz_loadu_epi8 (lanes, m + i)));
        // Alpha is the first byte in memory and so the lowest of each 32-bit lane; the three
        // channels follow in bits 8, 16 and 24.
        const __m512i ua = _mm512_and_si512 (pixels, bytes);
        const __m512i u[3] = { _mm512_and_si512 (_mm512_srli_epi32 (pixels, 8), bytes),
                               _mm512_and_si512 (_mm512_srli_epi32 (pixels, 16), bytes),
                               _mm512_srli_epi32 (pixels, 24) };
        __m512i v[3];
        if (style == 3)
        {
            v[0] = sx::simd::div255Round16 (_mm512_mullo_epi32 (u[0], cc[0]));
            v[1] = _mm512_srli_epi32 (
                _mm512_add_epi32 (_mm512_mullo_epi32 (_mm512_mullo_epi32 (_mm512_set1_epi32 (257), cc[1]), u[1]),
                                  _mm512_set1_epi32 (32896)),
                16);
            v[2] = sx::simd::div255Round16 (_mm512_mullo_epi32 (u[2], cc[2]));
        }
        else
            for (int k = 0; k < 3; ++k)
                v[k] = cc[k];
        // v with alpha a over u: the channels through the reciprocal of the new alpha.
        const __m512i w = sx::simd::div255Round16 (_mm512_mullo_epi32 (ua, _mm512_sub_epi32 (i255, a)));
        const __m512i total = _mm512_add_epi32 (a, w);
        // The max guards lanes where mask and picture alpha are both 0 against dividing by zero;
        // the masked store drops those lanes anyway.
        const __m512 inverse =
            _mm512_div_ps (one, _mm512_cvtepi32_ps (_mm512_max_epi32 (total, _mm512_set1_epi32 (1))));
        __m512i out = total;
        for (int k = 0; k < 3; ++k)
        {
            const __m512i sum = _mm512_add_epi32 (_mm512_mullo_epi32 (v[k], a), _mm512_mullo_epi32 (u[k], w));
            // Truncates as the int cast of the plain form does. The sum is at most 255 * total, so
            // c stays within a byte and the shifts below cannot spill into a neighbour.
            const __m512i c = _mm512_cvttps_epi32 (_mm512_mul_ps (_mm512_cvtepi32_ps (sum), inverse));
            out = _mm512_or_si512 (out, _mm512_slli_epi32 (c, (unsigned) (8 * (k + 1))));
        }
        // A zero mask keeps the pixel, as in the eight-pixel form.
        _mm512_mask_storeu_epi32 (at, (__mmask16) (lanes & _mm512_test_epi32_mask (a, a)), out);
    };
    int i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m128i sixteen = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (m + i));
        if (_mm_testz_si128 (sixteen, sixteen))
            continue; // the pixels stay
        colorize (i, (__mmask16) 0xffff);
    }
    // Between 1 and 15 pixels remain here, one mask bit for each: five left give (1 << 5) - 1 =
    // 31, the lowest five lanes.
    if (i < count)
        colorize (i, (__mmask16) ((1u << (count - i)) - 1));
    // A negative count runs neither loop nor tail and is reported as 0.
    return std::max (count, 0);
}
} // namespace sx::edges::detail
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic pop
#endif

#else
namespace sx::edges::detail
{
int colorizeOverAvx512 (int, uint8_t*, const uint8_t*, int, const int*) noexcept
{
    // Zero pixels done, so a caller that resumes at the returned index handles the whole row.
    return 0;
}
} // namespace sx::edges::detail
#endif
