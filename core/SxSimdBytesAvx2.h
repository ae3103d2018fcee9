#pragma once
// The byte arithmetic of core/SxSimdBytes.h eight lanes wide, for the AVX2
// units only (built with -mavx2; see core/SxCpu.h).
#include <immintrin.h>

namespace sx::simd
{
/** div255Round per lane. */
inline __m256i div255Round8 (__m256i x) noexcept
{
    const __m256i h = _mm256_set1_epi32 (128);
    return _mm256_srli_epi32 (_mm256_add_epi32 (_mm256_add_epi32 (x, _mm256_srli_epi32 (_mm256_add_epi32 (x, h), 8)), h), 8);
}

/** a x b for values below 256 in the low half of 32-bit lanes (exact). */
inline __m256i mulSmall8 (__m256i a, __m256i b) noexcept { return _mm256_mullo_epi16 (a, b); }
} // namespace sx::simd
