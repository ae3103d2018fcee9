#include "core/SxTextureStylesAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace sx::detail
{
namespace
{
inline __m256i maskValues8 (const uint8_t* mask) noexcept
{
    return _mm256_cvtepu8_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (mask)));
}

// Channel byte k of each of the eight pixels as a float.
template <int k>
inline __m256 channelOf (__m256i s) noexcept
{
    const __m256i byteMask = _mm256_set1_epi32 (0xFF);
    return _mm256_cvtepi32_ps (_mm256_and_si256 (_mm256_srli_epi32 (s, 8 * k), byteMask));
}

template <int k>
inline __m256i tintChannel (__m256i s, __m256 keep, __m256 d, __m256 target) noexcept
{
    const __m256 mixed = _mm256_add_ps (_mm256_mul_ps (keep, channelOf<k> (s)), _mm256_mul_ps (d, target));
    // Truncation of a sum that is never negative floors; the clamp is the plain form's saturating pack.
    const __m256i v = _mm256_min_epi32 (_mm256_max_epi32 (_mm256_cvttps_epi32 (mixed), _mm256_setzero_si256()),
                                        _mm256_set1_epi32 (255));
    return _mm256_slli_epi32 (v, 8 * k);
}
} // namespace

int fadeAlphaRowAvx2 (uint8_t* dst, const uint8_t* src, const uint8_t* mask, int n, float k) noexcept
{
    const __m256i byteMask = _mm256_set1_epi32 (0xFF);
    const __m256 by255 = _mm256_set1_ps (255.0f), kv = _mm256_set1_ps (k), rest = _mm256_set1_ps (1.0f - k);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256i s = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (src + (size_t) i * 4));
        const __m256 m = _mm256_cvtepi32_ps (maskValues8 (mask + i));
        const __m256 keep = _mm256_add_ps (_mm256_mul_ps (_mm256_div_ps (m, by255), kv), rest);
        const __m256i a = _mm256_cvttps_epi32 (_mm256_mul_ps (channelOf<0> (s), keep));
        const __m256i alpha = _mm256_min_epi32 (_mm256_max_epi32 (a, _mm256_setzero_si256()), byteMask);
        const __m256i out = _mm256_or_si256 (_mm256_andnot_si256 (byteMask, s), alpha);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dst + (size_t) i * 4), out);
    }
    return i;
}

int tintRowAvx2 (uint8_t* dst, const uint8_t* src, const uint8_t* mask, int n, float k, const float* target) noexcept
{
    const __m256 by255 = _mm256_set1_ps (255.0f), kv = _mm256_set1_ps (k), one = _mm256_set1_ps (1.0f);
    const __m256 tA = _mm256_set1_ps (target[0]), tR = _mm256_set1_ps (target[1]), tG = _mm256_set1_ps (target[2]),
                 tB = _mm256_set1_ps (target[3]);
    const __m256i full = _mm256_set1_epi32 (255);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256i s = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (src + (size_t) i * 4));
        const __m256 fade = _mm256_mul_ps (
            _mm256_div_ps (_mm256_cvtepi32_ps (_mm256_sub_epi32 (full, maskValues8 (mask + i))), by255), kv);
        const __m256 d = _mm256_mul_ps (fade, _mm256_div_ps (channelOf<0> (s), by255));
        const __m256 keep = _mm256_sub_ps (one, d);
        __m256i out = tintChannel<0> (s, keep, d, tA);
        out = _mm256_or_si256 (out, tintChannel<1> (s, keep, d, tR));
        out = _mm256_or_si256 (out, tintChannel<2> (s, keep, d, tG));
        out = _mm256_or_si256 (out, tintChannel<3> (s, keep, d, tB));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dst + (size_t) i * 4), out);
    }
    return i;
}
} // namespace sx::detail

#else
namespace sx::detail
{
int fadeAlphaRowAvx2 (uint8_t*, const uint8_t*, const uint8_t*, int, float) noexcept
{
    return 0;
}
int tintRowAvx2 (uint8_t*, const uint8_t*, const uint8_t*, int, float, const float*) noexcept
{
    return 0;
}
} // namespace sx::detail
#endif
