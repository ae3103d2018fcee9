#include "core/SxFractalNoiseAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>

namespace sx::detail
{
namespace
{
// Eight hashes by plain loads: on this kind of processor a hardware gather
// costs more than eight loads and their inserts.
inline __m256i loadHashes (const uint16_t* H, const uint16_t* c, uint32_t k) noexcept
{
    return _mm256_setr_epi32 (H[c[0] ^ k], H[c[1] ^ k], H[c[2] ^ k], H[c[3] ^ k], H[c[4] ^ k], H[c[5] ^ k],
                              H[c[6] ^ k], H[c[7] ^ k]);
}

// v moved up one lane, first lane = first.
inline __m256i shiftIn (__m256i v, int first) noexcept
{
    const __m256i moved = _mm256_permutevar8x32_epi32 (v, _mm256_setr_epi32 (7, 0, 1, 2, 3, 4, 5, 6));
    return _mm256_blend_epi32 (moved, _mm256_set1_epi32 (first), 1);
}
} // namespace

int accumulateOctaveAvx2 (const uint16_t* H, const uint16_t* lc, const uint16_t* rc, const uint8_t* carried8,
                          const float* fr, uint32_t r0, uint32_t r1, float sy, float w, int32_t* acc, int width) noexcept
{
    // Right corners of the previous column (column -1 stands for lattice column 0).
    int lastR0 = H[r0], lastR1 = H[r1];
    const __m256 vsy = _mm256_set1_ps (sy), vw = _mm256_set1_ps (w);
    int x = 0;
    for (; x + 8 <= width; x += 8)
    {
        const __m256i R0 = loadHashes (H, rc + x, r0), R1 = loadHashes (H, rc + x, r1);
        // Where every column of the block starts a new cell, the left corners
        // are the right corners one column back: no second pair of loads.
        const bool carried = carried8[x / 8] != 0;
        const __m256i L0 = carried ? shiftIn (R0, lastR0) : loadHashes (H, lc + x, r0);
        const __m256i L1 = carried ? shiftIn (R1, lastR1) : loadHashes (H, lc + x, r1);
        lastR0 = _mm256_extract_epi32 (R0, 7);
        lastR1 = _mm256_extract_epi32 (R1, 7);
        const __m256 sx = _mm256_loadu_ps (fr + x);
        const __m256i q0 = _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_sub_epi32 (R0, L0)), sx), _mm256_cvtepi32_ps (L0)));
        const __m256i q1 = _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_sub_epi32 (R1, L1)), sx), _mm256_cvtepi32_ps (L1)));
        const __m256 v = _mm256_add_ps (_mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_sub_epi32 (q1, q0)), vsy), _mm256_cvtepi32_ps (q0));
        __m256i* a = reinterpret_cast<__m256i*> (acc + x);
        _mm256_storeu_si256 (a, _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (v, vw), _mm256_cvtepi32_ps (_mm256_loadu_si256 (a)))));
    }
    return x;
}
} // namespace sx::detail

#else
namespace sx::detail
{
int accumulateOctaveAvx2 (const uint16_t*, const uint16_t*, const uint16_t*, const uint8_t*, const float*, uint32_t,
                          uint32_t, float, float, int32_t*, int) noexcept
{
    return 0;
}
} // namespace sx::detail
#endif
