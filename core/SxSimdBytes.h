#pragma once
// Byte arithmetic shared by the SSE2 kernels: channel values below 256 held
// in the low half of 32-bit lanes. Plain units only (the AVX2 units have
// core/SxSimdBytesAvx2.h), so every inline copy is built for the same processor.
#if defined(__SSE2__)
 #include <emmintrin.h>

namespace sx::simd
{
/** div255Round per lane: (x + ((x + 128) >> 8) + 128) >> 8. */
inline __m128i div255Round (__m128i x) noexcept
{
    const __m128i h = _mm_set1_epi32 (128);
    return _mm_srli_epi32 (_mm_add_epi32 (_mm_add_epi32 (x, _mm_srli_epi32 (_mm_add_epi32 (x, h), 8)), h), 8);
}

/** a x b for values below 256: the 16-bit product is exact and the high halves stay 0. */
inline __m128i mulSmall (__m128i a, __m128i b) noexcept { return _mm_mullo_epi16 (a, b); }

/** ifSet where mask bits are set, else ifClear. */
inline __m128i select (__m128i mask, __m128i ifSet, __m128i ifClear) noexcept
{
    return _mm_or_si128 (_mm_and_si128 (mask, ifSet), _mm_andnot_si128 (mask, ifClear));
}
} // namespace sx::simd
#endif
