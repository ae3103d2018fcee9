#include "core/SxPixelMixAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace sx::detail
{
size_t unsharpBytesAvx2 (const uint8_t* s, const uint8_t* b, double amount, uint8_t* out, size_t count) noexcept
{
    const __m256d a = _mm256_set1_pd (amount);
    // Four bytes from both rows through the double steps, truncated; the
    // packs' saturation then gives the clamp to 0..255 (a value in -1..0
    // truncates to 0 as the clamp does).
    auto four = [&] (__m128i sv, __m128i bv) {
        const __m128i si = _mm_cvtepu8_epi32 (sv), bi = _mm_cvtepu8_epi32 (bv);
        return _mm256_cvttpd_epi32 (
            _mm256_add_pd (_mm256_mul_pd (_mm256_cvtepi32_pd (_mm_sub_epi32 (si, bi)), a), _mm256_cvtepi32_pd (si)));
    };
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m128i sv = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + i));
        const __m128i bv = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (b + i));
        const __m128i q0 = four (sv, bv), q1 = four (_mm_srli_si128 (sv, 4), _mm_srli_si128 (bv, 4));
        const __m128i q2 = four (_mm_srli_si128 (sv, 8), _mm_srli_si128 (bv, 8));
        const __m128i q3 = four (_mm_srli_si128 (sv, 12), _mm_srli_si128 (bv, 12));
        const __m128i packed = _mm_packus_epi16 (_mm_packs_epi32 (q0, q1), _mm_packs_epi32 (q2, q3));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), packed);
    }
    return i;
}

int saturatePixelsAvx2 (const uint8_t* in, uint8_t* out, int count, double amount, const double* weights) noexcept
{
    const __m256d amount4 = _mm256_set1_pd (amount), half = _mm256_set1_pd (0.5), zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd (1.0), scale = _mm256_set1_pd (255.0);
    const __m256d rw = _mm256_set1_pd (weights[0]), gw = _mm256_set1_pd (weights[1]), bw = _mm256_set1_pd (weights[2]);
    const __m128i low = _mm_set1_epi32 (255);
    // v / 255 divided here is the table's correctly rounded quotient, without its gather.
    const __m256d levels = _mm256_set1_pd (255.0);
    auto toUnit = [&] (__m128i index) {
        return _mm256_div_pd (_mm256_cvtepi32_pd (index), levels);
    };
    auto mix = [&] (__m256d c, __m256d luminance) {
        __m256d v = _mm256_add_pd (luminance, _mm256_mul_pd (_mm256_sub_pd (c, luminance), amount4));
        v = _mm256_min_pd (_mm256_max_pd (_mm256_add_pd (_mm256_sub_pd (v, half), half), zero), one);
        return _mm256_cvttpd_epi32 (_mm256_add_pd (_mm256_mul_pd (v, scale), half));
    };
    int x = 0;
    for (; x + 4 <= count; x += 4)
    {
        const __m128i words = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + (size_t) x * 4));
        const __m256d r = toUnit (_mm_and_si128 (_mm_srli_epi32 (words, 8), low));
        const __m256d g = toUnit (_mm_and_si128 (_mm_srli_epi32 (words, 16), low));
        const __m256d b = toUnit (_mm_srli_epi32 (words, 24));
        const __m256d luminance =
            _mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (r, rw), _mm256_mul_pd (g, gw)), _mm256_mul_pd (b, bw));
        __m128i mixed = _mm_and_si128 (words, low);
        mixed = _mm_or_si128 (mixed, _mm_slli_epi32 (mix (r, luminance), 8));
        mixed = _mm_or_si128 (mixed, _mm_slli_epi32 (mix (g, luminance), 16));
        mixed = _mm_or_si128 (mixed, _mm_slli_epi32 (mix (b, luminance), 24));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + (size_t) x * 4), mixed);
    }
    return x;
}
} // namespace sx::detail

#else
namespace sx::detail
{
size_t unsharpBytesAvx2 (const uint8_t*, const uint8_t*, double, uint8_t*, size_t) noexcept
{
    return 0;
}
int saturatePixelsAvx2 (const uint8_t*, uint8_t*, int, double, const double*) noexcept
{
    return 0;
}
} // namespace sx::detail
#endif
