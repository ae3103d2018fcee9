#include "core/SxBlurAvx512.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace sx::detail
{
namespace
{
inline void storeOrRedo (const float* const* rows, const BlurSpanWeights& sw, int e, __m512 acc, __m512 margin,
                         uint8_t* out, __mmask16 lanes = 0xFFFF) noexcept
{
    const __m512 r = _mm512_add_ps (acc, _mm512_set1_ps (0.5f));
    const __m512i ri = _mm512_cvttps_epi32 (r);
    const __m512 frac = _mm512_sub_ps (r, _mm512_cvtepi32_ps (ri));
    const __mmask16 near =
        _mm512_mask_cmp_ps_mask (lanes, frac, margin, _CMP_LT_OQ)
        | _mm512_mask_cmp_ps_mask (lanes, frac, _mm512_sub_ps (_mm512_set1_ps (1.0f), margin), _CMP_GT_OQ);
    // The AVX2 form's saturating packs: below 0 gives 0, above 255 gives 255.
    _mm512_mask_cvtusepi32_storeu_epi8 (out + e, lanes, _mm512_max_epi32 (ri, _mm512_setzero_si512()));
    for (unsigned redo = near; redo != 0; redo &= redo - 1)
    {
        const int i = e + __builtin_ctz (redo);
        out[i] = convolveElement (rows, sw.k, sw.taps, sw.sum, i);
    }
}

template <bool folded>
int convolveSpanOf (const float* const* rows, const BlurSpanWeights& sw, float marginValue, int count,
                    uint8_t* out) noexcept
{
    const __m512 margin = _mm512_set1_ps (marginValue);
    const int n = sw.taps, half = folded ? n / 2 : n;
    // The rows' element e, each mirrored pair summed first where folded.
    auto tap = [&] (int t, int e) {
        const __m512 v = _mm512_loadu_ps (rows[t] + e);
        if constexpr (folded)
            return _mm512_add_ps (v, _mm512_loadu_ps (rows[n - 1 - t] + e));
        else
            return v;
    };
    auto middle = [&] (__m512 acc, int e) {
        if constexpr (folded)
            if (n % 2 != 0)
                return _mm512_add_ps (acc,
                                      _mm512_mul_ps (_mm512_loadu_ps (rows[half] + e), _mm512_set1_ps (sw.w[half])));
        return acc;
    };
    int e = 0;
    // Four independent sums hide the latency of the additions.
    for (; e + 64 <= count; e += 64)
    {
        __m512 a0 = _mm512_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        for (int t = 0; t < half; ++t)
        {
            const __m512 wt = _mm512_set1_ps (sw.w[t]);
            a0 = _mm512_add_ps (a0, _mm512_mul_ps (tap (t, e), wt));
            a1 = _mm512_add_ps (a1, _mm512_mul_ps (tap (t, e + 16), wt));
            a2 = _mm512_add_ps (a2, _mm512_mul_ps (tap (t, e + 32), wt));
            a3 = _mm512_add_ps (a3, _mm512_mul_ps (tap (t, e + 48), wt));
        }
        storeOrRedo (rows, sw, e, middle (a0, e), margin, out);
        storeOrRedo (rows, sw, e + 16, middle (a1, e + 16), margin, out);
        storeOrRedo (rows, sw, e + 32, middle (a2, e + 32), margin, out);
        storeOrRedo (rows, sw, e + 48, middle (a3, e + 48), margin, out);
    }
    for (; e + 16 <= count; e += 16)
    {
        __m512 a0 = _mm512_setzero_ps();
        for (int t = 0; t < half; ++t)
            a0 = _mm512_add_ps (a0, _mm512_mul_ps (tap (t, e), _mm512_set1_ps (sw.w[t])));
        storeOrRedo (rows, sw, e, middle (a0, e), margin, out);
    }
    // The last elements through masked loads, which read nothing past them.
    if (e < count)
    {
        const __mmask16 lanes = (__mmask16) ((1u << (count - e)) - 1);
        auto part = [&] (int t) {
            const __m512 v = _mm512_maskz_loadu_ps (lanes, rows[t] + e);
            if constexpr (folded)
                return _mm512_add_ps (v, _mm512_maskz_loadu_ps (lanes, rows[n - 1 - t] + e));
            else
                return v;
        };
        __m512 a0 = _mm512_setzero_ps();
        for (int t = 0; t < half; ++t)
            a0 = _mm512_add_ps (a0, _mm512_mul_ps (part (t), _mm512_set1_ps (sw.w[t])));
        if (folded && n % 2 != 0)
            a0 = _mm512_add_ps (
                a0, _mm512_mul_ps (_mm512_maskz_loadu_ps (lanes, rows[half] + e), _mm512_set1_ps (sw.w[half])));
        storeOrRedo (rows, sw, e, a0, margin, out, lanes);
    }
    return count;
}
} // namespace

int convolveSpanAvx512 (const float* const* rows, const BlurSpanWeights& sw, bool folded, float margin, int count,
                        uint8_t* out) noexcept
{
    return folded ? convolveSpanOf<true> (rows, sw, margin, count, out)
                  : convolveSpanOf<false> (rows, sw, margin, count, out);
}
} // namespace sx::detail

#else
namespace sx::detail
{
int convolveSpanAvx512 (const float* const*, const BlurSpanWeights&, bool, float, int, uint8_t*) noexcept
{
    return 0;
}
} // namespace sx::detail
#endif
