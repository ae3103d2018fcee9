/*
 * Carries the tint and the coverage styles over a row sixteen pixels at a time, with the same
 * arithmetic as the eight-wide forms. The row walk calls these first, hands what is left to the
 * AVX2 functions from the returned count on, and ends with plain steps: a row of 45 pixels splits
 * into 32, 8 and 5. All three must therefore give equal bytes, and a change to a formula or its
 * rounding belongs in each of them. The fade style has no form here and starts with the AVX2 one.
 */
#include "core/SxTextureStylesAvx512.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace sx::detail
{
namespace
{
// Takes exactly sixteen bytes, matching the loops' bound i + 16 <= n.
inline __m512i maskValues16 (const uint8_t* mask) noexcept
{
    return _mm512_cvtepu8_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (mask)));
}

inline __m512i clampByte16 (__m512i v) noexcept
{
    return _mm512_min_epi32 (_mm512_max_epi32 (v, _mm512_setzero_si512()), _mm512_set1_epi32 (255));
}

inline __m512i channelInt (__m512i s, int k) noexcept
{
    return _mm512_and_si512 (_mm512_srl_epi32 (s, _mm_cvtsi32_si128 (8 * k)), _mm512_set1_epi32 (0xFF));
}

// Clamps before shifting, so the channel fills only byte k and the caller can OR the four results
// together.
inline __m512i tintChannel (__m512i s, int k, __m512 keep, __m512 d, __m512 target) noexcept
{
    const __m512 mixed =
        _mm512_add_ps (_mm512_mul_ps (keep, _mm512_cvtepi32_ps (channelInt (s, k))), _mm512_mul_ps (d, target));
    return _mm512_sll_epi32 (clampByte16 (_mm512_cvttps_epi32 (mixed)), _mm_cvtsi32_si128 (8 * k));
}

// trunc ((255 - x) x (1 - l) + x x l), clamped.
inline __m512i flipTowards16 (__m512i x, __m512 l) noexcept
{
    // For x = 100 and l = 2/3 this is 155 / 3 + 200 / 3 = 118.33, so 118.
    const __m512 xf = _mm512_cvtepi32_ps (x);
    const __m512 back = _mm512_cvtepi32_ps (_mm512_sub_epi32 (_mm512_set1_epi32 (255), x));
    const __m512 mixed =
        _mm512_add_ps (_mm512_mul_ps (back, _mm512_sub_ps (_mm512_set1_ps (1.0f), l)), _mm512_mul_ps (xf, l));
    return clampByte16 (_mm512_cvttps_epi32 (mixed));
}

// (float) (1.0 / v) for sixteen lanes, through double as the AVX2 form.
inline __m512 reciprocal16 (__m512i v) noexcept
{
    const __m512d one = _mm512_set1_pd (1.0);
    const __m256 lo = _mm512_cvtpd_ps (_mm512_div_pd (one, _mm512_cvtepi32_pd (_mm512_castsi512_si256 (v))));
    const __m256 hi = _mm512_cvtpd_ps (_mm512_div_pd (one, _mm512_cvtepi32_pd (_mm512_extracti64x4_epi64 (v, 1))));
    // The upper half goes in through the double-typed insert, which plain AVX-512F has; the
    // float-typed one needs the DQ extension. The casts change only the type, not the bits.
    return _mm512_castpd_ps (
        _mm512_insertf64x4 (_mm512_castps_pd (_mm512_castps256_ps512 (lo)), _mm256_castps_pd (hi), 1));
}
} // namespace

// Every lane goes through both the mixed and the opaque result, and compare masks on t choose at
// the end, so there is no branch per pixel. The style is the same for the whole row, so testing it
// inside the loop costs little. Expects k within 0..1 and a style from 2 to 6; any value other
// than 2 to 5 is drawn as 6.
int coverRowAvx512 (uint8_t* dst, const uint8_t* src, const uint8_t* mask, int n, int style, float k,
                    const int* colour) noexcept
{
    const __m512i full = _mm512_set1_epi32 (255), one = _mm512_set1_epi32 (1);
    const __m512 by255 = _mm512_set1_ps (255.0f), by765 = _mm512_set1_ps (765.0f), kv = _mm512_set1_ps (k);
    const __m512i cv[3] = { _mm512_set1_epi32 (colour[0]), _mm512_set1_epi32 (colour[1]),
                            _mm512_set1_epi32 (colour[2]) };
    int i = 0;
    for (; i + 16 <= n; i += 16)
    {
        const __m512i s = _mm512_loadu_si512 (src + (size_t) i * 4);
        const __m512i a0 = channelInt (s, 0);
        const __m512 alphaK = _mm512_mul_ps (_mm512_div_ps (_mm512_cvtepi32_ps (a0), by255), kv);
        // Truncation means weak coverage vanishes: mask 254 leaves 1 x alphaK, which is below 1
        // and gives t = 0 unless alpha and k are both full.
        const __m512i t = _mm512_cvttps_epi32 (
            _mm512_mul_ps (_mm512_cvtepi32_ps (_mm512_sub_epi32 (full, maskValues16 (mask + i))), alphaK));
        const __m512i c[3] = { channelInt (s, 1), channelInt (s, 2), channelInt (s, 3) };
        __m512i nc[3];
        if (style == 2)
            for (int j = 0; j < 3; ++j)
                nc[j] = _mm512_sub_epi32 (full, c[j]);
        else if (style == 3 || style == 4)
        {
            __m512i sum = _mm512_add_epi32 (_mm512_add_epi32 (c[0], c[1]), c[2]);
            // 765 less the sum equals (255 - r) + (255 - g) + (255 - b), the sum the plain form
            // looks up for style 3.
            if (style == 3)
                sum = _mm512_sub_epi32 (_mm512_set1_epi32 (765), sum);
            const __m512 l = _mm512_sub_ps (_mm512_set1_ps (1.0f), _mm512_div_ps (_mm512_cvtepi32_ps (sum), by765));
            for (int j = 0; j < 3; ++j)
                nc[j] = flipTowards16 (c[j], l);
        }
        else if (style == 5)
            for (int j = 0; j < 3; ++j)
                nc[j] = clampByte16 (_mm512_sub_epi32 (c[j], cv[j]));
        else
            for (int j = 0; j < 3; ++j)
                nc[j] = clampByte16 (_mm512_add_epi32 (_mm512_sub_epi32 (full, c[j]), cv[j]));

        const __m512i x =
            _mm512_add_epi32 (_mm512_mullo_epi32 (a0, _mm512_sub_epi32 (full, t)), _mm512_set1_epi32 (128));
        // Division by 255 with rounding. Alpha 255 under t = 55 gives 51000 + 128 = 51128, plus
        // 199 makes 51327, and >> 8 is 200; total is then 255, so an opaque pixel stays opaque.
        const __m512i a = _mm512_srli_epi32 (_mm512_add_epi32 (x, _mm512_srli_epi32 (x, 8)), 8);
        const __m512i total = _mm512_add_epi32 (t, a);
        // Where t and a are both 0 the divisor becomes 1; that lane's mix is thrown away below.
        const __m512 w = reciprocal16 (_mm512_max_epi32 (total, one));
        __m512i mixed = total;
        __m512i opaque = full;
        for (int j = 0; j < 3; ++j)
        {
            const __m512i sum = _mm512_add_epi32 (_mm512_mullo_epi32 (nc[j], t), _mm512_mullo_epi32 (c[j], a));
            const __m512i v = clampByte16 (_mm512_cvttps_epi32 (_mm512_mul_ps (_mm512_cvtepi32_ps (sum), w)));
            const __m128i shift = _mm_cvtsi32_si128 (8 * (j + 1));
            mixed = _mm512_or_si512 (mixed, _mm512_sll_epi32 (v, shift));
            // nc goes in without a clamp here, so every style branch above must leave it within
            // 0..255, or it would spill into the next channel.
            opaque = _mm512_or_si512 (opaque, _mm512_sll_epi32 (nc[j], shift));
        }
        // A set mask bit takes the last operand: opaque for t of 255 here, the untouched source s
        // for t of 0 on the next line.
        __m512i out = _mm512_mask_blend_epi32 (_mm512_cmpgt_epi32_mask (t, _mm512_set1_epi32 (254)), mixed, opaque);
        out = _mm512_mask_blend_epi32 (_mm512_cmpgt_epi32_mask (one, t), out, s);
        _mm512_storeu_si512 (dst + (size_t) i * 4, out);
    }
    return i;
}

// The share d falls with a higher mask value and with a lower alpha. Mask 255 gives d = 0, which
// returns the pixel's own bytes.
int tintRowAvx512 (uint8_t* dst, const uint8_t* src, const uint8_t* mask, int n, float k, const float* target) noexcept
{
    const __m512 by255 = _mm512_set1_ps (255.0f), kv = _mm512_set1_ps (k), one = _mm512_set1_ps (1.0f);
    const __m512 tA = _mm512_set1_ps (target[0]), tR = _mm512_set1_ps (target[1]), tG = _mm512_set1_ps (target[2]),
                 tB = _mm512_set1_ps (target[3]);
    const __m512i full = _mm512_set1_epi32 (255);
    int i = 0;
    for (; i + 16 <= n; i += 16)
    {
        const __m512i s = _mm512_loadu_si512 (src + (size_t) i * 4);
        const __m512 fade = _mm512_mul_ps (
            _mm512_div_ps (_mm512_cvtepi32_ps (_mm512_sub_epi32 (full, maskValues16 (mask + i))), by255), kv);
        // Uses the alpha from before the tint; keep and d serve all four channels, so alpha and
        // colour move by the same share.
        const __m512 d = _mm512_mul_ps (fade, _mm512_div_ps (_mm512_cvtepi32_ps (channelInt (s, 0)), by255));
        const __m512 keep = _mm512_sub_ps (one, d);
        __m512i out = tintChannel (s, 0, keep, d, tA);
        out = _mm512_or_si512 (out, tintChannel (s, 1, keep, d, tR));
        out = _mm512_or_si512 (out, tintChannel (s, 2, keep, d, tG));
        out = _mm512_or_si512 (out, tintChannel (s, 3, keep, d, tB));
        // All sixteen pixels were loaded before this store, so dst may be the same row as src.
        _mm512_storeu_si512 (dst + (size_t) i * 4, out);
    }
    return i;
}
} // namespace sx::detail

#else
namespace sx::detail
{
// The row walk names both functions on every platform, so these definitions are needed for
// linking.
int tintRowAvx512 (uint8_t*, const uint8_t*, const uint8_t*, int, float, const float*) noexcept
{
    return 0;
}
int coverRowAvx512 (uint8_t*, const uint8_t*, const uint8_t*, int, int, float, const int*) noexcept
{
    return 0;
}
} // namespace sx::detail
#endif
