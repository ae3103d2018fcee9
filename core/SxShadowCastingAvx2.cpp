/*
 * Puts one light's shadow under a row of pixels, or just copies the row, eight pixels per step,
 * while comparing each alpha with its shape byte. Mismatches gather in one register and reach
 * differs only after the loop, when out is already written. Both routines stop at the last whole
 * eight and return that count, so the caller has to finish, and compare, the up to seven pixels
 * left. Builds for other processors return 0, which leaves the whole row to the caller.
 */
#include "core/SxShadowCastingAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
#include "core/SxSimdBytesAvx2.h"

namespace sx::detail
{
namespace
{
inline __m256i loadShape (const uint8_t* p) noexcept
{
    return _mm256_cvtepu8_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)));
}
} // namespace

int shadowUnderRowAvx2 (const uint8_t* in, const uint8_t* shape, const uint8_t* blurred, int k, uint32_t shadowWord,
                        uint8_t* out, int n, bool& differs) noexcept
{
    const __m256i byte = _mm256_set1_epi32 (0xFF), zero = _mm256_setzero_si256(), vk = _mm256_set1_epi32 (k);
    const __m256i colour = _mm256_set1_epi32 ((int) (shadowWord & 0xFFFFFF00u));
    __m256i seen = zero;
    int x = 0;
    for (; x + 8 <= n; x += 8)
    {
        const __m256i p = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (in + (size_t) x * 4));
        // Alpha is the low byte of each 32-bit pixel, with the three colours in the bytes above
        // it.
        const __m256i a = _mm256_and_si256 (p, byte), m = loadShape (shape + x);
        seen = _mm256_or_si256 (seen, _mm256_xor_si256 (a, m));
        const __m256i kept = _mm256_or_si256 (_mm256_cmpeq_epi32 (m, byte), _mm256_cmpeq_epi32 (a, byte));
        // The comparison is gathered before this shortcut, so pixels that stay as they are get
        // compared too.
        if (_mm256_movemask_epi8 (kept) == -1)
        {
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + (size_t) x * 4), p);
            continue;
        }
        const __m256i clear = _mm256_andnot_si256 (kept, _mm256_cmpeq_epi32 (a, zero));
        const __m256i sigma = sx::simd::div255Round8 (sx::simd::mulSmall8 (loadShape (blurred + x), vk));
        // Sigma fills the alpha byte that colour holds at zero: 0x30201000 with sigma 0x40 gives
        // 0x30201040.
        __m256i shadowed = _mm256_or_si256 (colour, sigma);
        const __m256i between = _mm256_andnot_si256 (_mm256_or_si256 (kept, clear), _mm256_set1_epi32 (-1));
        if (! _mm256_testz_si256 (between, between))
        {
            // The shadow behind a part-clear pixel, in the scalar form's steps.
            const __m256i w = sx::simd::div255Round8 (sx::simd::mulSmall8 (_mm256_sub_epi32 (byte, a), sigma));
            const __m256i A = _mm256_add_epi32 (w, a);
            // Lanes outside between are computed as well, and a clear pixel with no shadow has A =
            // 0, so the maximum keeps the division finite. Multiplying by a rounded reciprocal can
            // truncate differently from a direct division, so the AVX-512 form has to use the same
            // steps to give the same bytes.
            const __m256 inv =
                _mm256_div_ps (_mm256_set1_ps (1.0f), _mm256_cvtepi32_ps (_mm256_max_epi32 (A, _mm256_set1_epi32 (1))));
            __m256i blended = A;
            for (int c = 0; c < 3; ++c)
            {
                const __m256i shade = _mm256_set1_epi32 ((int) ((shadowWord >> (8 * (c + 1))) & 0xFFu));
                const __m256i own = _mm256_and_si256 (_mm256_srli_epi32 (p, 8 * (c + 1)), byte);
                // With a = 128, sigma = 100, own = 200 and shade = 0: w = 50, A = 178, sum =
                // 25600, and 143.8 truncates to 143.
                const __m256i sum = _mm256_add_epi32 (sx::simd::mulSmall8 (w, shade), sx::simd::mulSmall8 (a, own));
                const __m256i v =
                    _mm256_and_si256 (_mm256_cvttps_epi32 (_mm256_mul_ps (_mm256_cvtepi32_ps (sum), inv)), byte);
                blended = _mm256_or_si256 (blended, _mm256_slli_epi32 (v, 8 * (c + 1)));
            }
            shadowed = _mm256_blendv_epi8 (shadowed, blended, between);
        }
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + (size_t) x * 4),
                             _mm256_blendv_epi8 (p, shadowed, _mm256_andnot_si256 (kept, _mm256_set1_epi32 (-1))));
    }
    // differs is set but never cleared here, so the caller must start it at false and can then
    // gather several rows in it.
    if (! _mm256_testz_si256 (seen, seen))
        differs = true;
    return x;
}

int copyComparingShapeAvx2 (const uint8_t* in, const uint8_t* shape, uint8_t* out, int n, bool& differs) noexcept
{
    const __m256i byte = _mm256_set1_epi32 (0xFF);
    __m256i seen = _mm256_setzero_si256();
    int x = 0;
    for (; x + 8 <= n; x += 8)
    {
        const __m256i p = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (in + (size_t) x * 4));
        seen = _mm256_or_si256 (seen, _mm256_xor_si256 (_mm256_and_si256 (p, byte), loadShape (shape + x)));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + (size_t) x * 4), p);
    }
    if (! _mm256_testz_si256 (seen, seen))
        differs = true;
    // For n = 20 this is 16, and the last four pixels are neither copied nor compared.
    return x;
}
} // namespace sx::detail

#else
namespace sx::detail
{
int shadowUnderRowAvx2 (const uint8_t*, const uint8_t*, const uint8_t*, int, uint32_t, uint8_t*, int, bool&) noexcept
{
    return 0;
}
int copyComparingShapeAvx2 (const uint8_t*, const uint8_t*, uint8_t*, int, bool&) noexcept
{
    return 0;
}
} // namespace sx::detail
#endif
