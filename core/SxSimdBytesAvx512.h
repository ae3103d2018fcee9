#pragma once
// Byte lookups sixty-four lanes wide, for the AVX-512 units only (built with
// -mavx512f -mavx512bw -mavx512vbmi; see core/SxCpu.h).
#include <immintrin.h>

#include <cstdint>

namespace sx::simd
{
/** A 256-entry byte table in four registers. */
struct ByteTable64
{
    __m512i q0, q1, q2, q3;

    explicit ByteTable64 (const uint8_t* t) noexcept
        : q0 (_mm512_loadu_si512 (t)), q1 (_mm512_loadu_si512 (t + 64)), q2 (_mm512_loadu_si512 (t + 128)),
          q3 (_mm512_loadu_si512 (t + 192))
    {}

    /** table[i] for each byte of i: two 128-entry permutes, the index's top bit picks. */
    __m512i operator() (__m512i i) const noexcept
    {
        const __m512i low = _mm512_permutex2var_epi8 (q0, i, q1), high = _mm512_permutex2var_epi8 (q2, i, q3);
        return _mm512_mask_blend_epi8 (_mm512_movepi8_mask (i), low, high);
    }
};
} // namespace sx::simd
