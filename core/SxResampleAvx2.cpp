/*
 * Runs the two passes of a bilinear resize on several pixels at once: the row pass turns source
 * bytes into whole-numbered floats, and the column pass blends two such rows into bytes. Both stop
 * at the last full step and hand back a count, in columns for the one and in elements for the
 * other. On other processors both return 0, which leaves all the work to the caller.
 */
#include "core/SxResampleAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>

namespace sx::detail
{
namespace
{
inline __m256 loadTwoPixels (const uint8_t* a, const uint8_t* b) noexcept
{
    int32_t u, v;
    __builtin_memcpy (&u, a, 4);
    __builtin_memcpy (&v, b, 4);
    return _mm256_cvtepi32_ps (_mm256_cvtepu8_epi32 (_mm_unpacklo_epi32 (_mm_cvtsi32_si128 (u), _mm_cvtsi32_si128 (v))));
}

// Truncates towards zero: 0.25 x 10 + 0.75 x 21 = 18.25 gives 18.
inline __m256i blendRows (const float* top, const float* bottom, __m256 gy, __m256 fy, size_t at) noexcept
{
    return _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (gy, _mm256_loadu_ps (top + at)),
                                               _mm256_mul_ps (fy, _mm256_loadu_ps (bottom + at))));
}
} // namespace

// Two pixels per lane group. Shrinking reads rows too far apart for the
// hardware to guess, hence the explicit fetch of the next row.
size_t horizontalPairsAvx2 (float* out, const uint8_t* row, const int* o0, const int* o1, const float* g4,
                            const float* f4, size_t n, const uint8_t* ahead) noexcept
{
    size_t i = 0;
    for (; i + 2 <= n; i += 2)
    {
        if (ahead != nullptr)
            _mm_prefetch ((const char*) ahead + o0[i], _MM_HINT_T0);
        const __m256 p = loadTwoPixels (row + o0[i], row + o0[i + 1]);
        const __m256 q = loadTwoPixels (row + o1[i], row + o1[i + 1]);
        const __m256 t = _mm256_add_ps (_mm256_mul_ps (p, _mm256_loadu_ps (g4 + i * 4)),
                                        _mm256_mul_ps (q, _mm256_loadu_ps (f4 + i * 4)));
        // Truncated here and again after the column pass; carrying the fractions over could change
        // the final bytes.
        _mm256_storeu_ps (out + i * 4, _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (t)));
    }
    return i;
}

// Eight pixels per step; the saturating packs clamp exactly as the plain form does.
size_t verticalAvx2 (uint8_t* out, const float* top, const float* bottom, float g, float f, size_t pixels) noexcept
{
    const __m256 fy = _mm256_set1_ps (f), gy = _mm256_set1_ps (g);
    // The packs work within each 128-bit half, which leaves the pixels as 0, 2, 4, 6, 1, 3, 5, 7;
    // this order puts them back in sequence.
    const __m256i order = _mm256_setr_epi32 (0, 4, 1, 5, 2, 6, 3, 7);
    const size_t n = pixels * 4;
    size_t e = 0;
    // With 10 pixels n is 40: one step runs, 32 is returned and 8 elements are left over.
    for (; e + 32 <= n; e += 32)
    {
        const __m256i a = _mm256_packs_epi32 (blendRows (top, bottom, gy, fy, e), blendRows (top, bottom, gy, fy, e + 8));
        const __m256i b = _mm256_packs_epi32 (blendRows (top, bottom, gy, fy, e + 16), blendRows (top, bottom, gy, fy, e + 24));
        _mm256_storeu_si256 ((__m256i*) (out + e), _mm256_permutevar8x32_epi32 (_mm256_packus_epi16 (a, b), order));
    }
    return e;
}
} // namespace sx::detail

#else
namespace sx::detail
{
size_t horizontalPairsAvx2 (float*, const uint8_t*, const int*, const int*, const float*, const float*, size_t,
                            const uint8_t*) noexcept
{
    return 0;
}
size_t verticalAvx2 (uint8_t*, const float*, const float*, float, float, size_t) noexcept { return 0; }
} // namespace sx::detail
#endif
