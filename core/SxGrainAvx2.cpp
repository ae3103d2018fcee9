/*
 * Adds grain to four-byte pixels and turns 32-bit noise sums into bytes, using 256-bit vectors.
 * Both functions work in whole groups and return how many items they wrote; what lies from that
 * index to n stays unwritten and is left to the caller. On other processors the same functions
 * return 0, which leaves the entire row.
 */
#include "core/SxGrainAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>

namespace sx::detail
{
int addGrainRowAvx2 (const uint8_t* in, const uint8_t* g, size_t step, float amount, uint8_t* out, int n) noexcept
{
    const __m256 a = _mm256_set1_ps (amount);
    const __m256i mid = _mm256_set1_epi32 (127), byte = _mm256_set1_epi32 (0xFF);
    const __m256 top0 = _mm256_setzero_ps(), top255 = _mm256_set1_ps (255.0f);
    int x = 0;
    for (; x + 8 <= n; x += 8)
    {
        const __m256i s = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (in + (size_t) x * 4));
        __m256i word = _mm256_and_si256 (s, byte);
        // Byte 0 of each pixel, the alpha, is already in word; c picks the grain plane and colour
        // byte c + 1.
        for (int c = 0; c < 3; ++c)
        {
            const __m128i bytes = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (g + (size_t) c * step + (size_t) x));
            const __m256 grain = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_sub_epi32 (_mm256_cvtepu8_epi32 (bytes), mid)), a);
            const __m256 v = _mm256_cvtepi32_ps (_mm256_and_si256 (_mm256_srli_epi32 (s, 8 * (c + 1)), byte));
            const __m256 sum = _mm256_min_ps (_mm256_max_ps (_mm256_add_ps (v, grain), top0), top255);
            // Truncates as an (int) cast does: v = 100, g = 130 and amount 0.5 give 101.5, so 101.
            // The clamp came first, so r fits its byte and cannot spill into the next one.
            const __m256i r = _mm256_cvttps_epi32 (sum);
            word = _mm256_or_si256 (word, _mm256_slli_epi32 (r, 8 * (c + 1)));
        }
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + (size_t) x * 4), word);
    }
    return x;
}

int noiseBytesAvx2 (const int32_t* acc, uint8_t* out, int n) noexcept
{
    // Clamped to 0 .. 65535 first, the quotient by 257 is (a x 65281) >> 24.
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi32 (65535), m = _mm256_set1_epi32 (65281);
    auto bytesOf = [&] (const int32_t* p) {
        const __m256i a = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p));
        // The largest product, 65535 x 65281 = 4278190335, still fits 32 unsigned bits, hence the
        // logical shift; it gives 255, while 256 gives 0 and 257 gives 1.
        return _mm256_srli_epi32 (_mm256_mullo_epi32 (_mm256_min_epi32 (_mm256_max_epi32 (a, zero), top), m), 24);
    };
    int i = 0;
    for (; i + 16 <= n; i += 16)
    {
        // The pack works within each 128-bit half and leaves the quarters in the order 0, 2, 1, 3;
        // 0xD8 puts them back in sequence.
        const __m256i words = _mm256_permute4x64_epi64 (_mm256_packus_epi32 (bytesOf (acc + i), bytesOf (acc + i + 8)), 0xD8);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i),
                          _mm_packus_epi16 (_mm256_castsi256_si128 (words), _mm256_extracti128_si256 (words, 1)));
    }
    return i;
}
} // namespace sx::detail

#else
namespace sx::detail
{
int addGrainRowAvx2 (const uint8_t*, const uint8_t*, size_t, float, uint8_t*, int) noexcept { return 0; }
int noiseBytesAvx2 (const int32_t*, uint8_t*, int) noexcept { return 0; }
} // namespace sx::detail
#endif
