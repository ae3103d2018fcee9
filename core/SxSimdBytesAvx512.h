#pragma once
// Byte lookups sixty-four lanes wide and the compositing kernel's over step
// sixteen pixels wide, for the AVX-512 units only (built with -mavx512f
// -mavx512bw -mavx512vbmi; see core/SxCpu.h).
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

/** div255Round per 32-bit lane. */
inline __m512i div255Round16 (__m512i x) noexcept
{
    const __m512i h = _mm512_set1_epi32 (128);
    return _mm512_srli_epi32 (
        _mm512_add_epi32 (_mm512_add_epi32 (x, _mm512_srli_epi32 (_mm512_add_epi32 (x, h), 8)), h), 8);
}

/** Per pixel: colour byte c (1..3) of base in the low half, of top in the high half. */
inline __m512i channelPairs16 (__m512i base, __m512i top, int c) noexcept
{
    static const struct Index
    {
        alignas (64) uint8_t bytes[3][64];
        Index() noexcept
        {
            for (int ch = 0; ch < 3; ++ch)
                for (int k = 0; k < 64; ++k)
                    bytes[ch][k] = (uint8_t) ((k & ~3) + ch + 1 + (k % 4 == 2 ? 64 : 0));
        }
    } index;
    return _mm512_maskz_permutex2var_epi8 ((__mmask64) 0x5555555555555555ull, base,
                                           _mm512_load_si512 (index.bytes[c - 1]), top);
}

/** top over base (sixteen pixels) with effective alphas e, in the steps of
    the compositing kernel's over: lanes with e = 0 keep base, e = 255 take top. */
inline __m512i over16 (__m512i base, __m512i top, __m512i e) noexcept
{
    const __m512i byte = _mm512_set1_epi32 (0xFF);
    const __mmask16 none = _mm512_testn_epi32_mask (e, e), full = _mm512_cmpeq_epi32_mask (e, byte);
    if ((__mmask16) (none | full) == (__mmask16) 0xFFFF)
        return _mm512_mask_mov_epi32 (base, full, top);
    const __m512i m = div255Round16 (_mm512_mullo_epi16 (_mm512_and_si512 (base, byte), _mm512_sub_epi32 (byte, e)));
    const __m512i a = _mm512_add_epi32 (e, m);
    // 1.0f / a is (float) (1.0 / a) for every a in 1..255; clear lanes are dropped below.
    const __m512 r =
        _mm512_div_ps (_mm512_set1_ps (1.0f), _mm512_cvtepi32_ps (_mm512_max_epi32 (a, _mm512_set1_epi32 (1))));
    // dC x m + sC x e in one multiply-add of the byte pairs.
    const __m512i weights = _mm512_or_si512 (m, _mm512_slli_epi32 (e, 16));
    auto channel = [&] (int c) {
        const __m512i sum = _mm512_madd_epi16 (channelPairs16 (base, top, c), weights);
        return _mm512_and_si512 (_mm512_cvttps_epi32 (_mm512_mul_ps (_mm512_cvtepi32_ps (sum), r)), byte);
    };
    const __m512i out =
        _mm512_or_si512 (_mm512_or_si512 (a, _mm512_slli_epi32 (channel (1), 8)),
                         _mm512_or_si512 (_mm512_slli_epi32 (channel (2), 16), _mm512_slli_epi32 (channel (3), 24)));
    return _mm512_mask_mov_epi32 (_mm512_mask_mov_epi32 (out, none, base), full, top);
}

/** Sixteen pixels of the alpha of words and the low bytes of each lane of
    c1, c2 and c3 as their other three bytes. */
inline __m512i pixelsOf (__m512i words, __m512i c1, __m512i c2, __m512i c3) noexcept
{
    __m512i pixels = _mm512_and_si512 (words, _mm512_set1_epi32 (255));
    pixels = _mm512_or_si512 (pixels, _mm512_slli_epi32 (c1, 8));
    pixels = _mm512_or_si512 (pixels, _mm512_slli_epi32 (c2, 16));
    return _mm512_or_si512 (pixels, _mm512_slli_epi32 (c3, 24));
}

/** Appends first + each set lane's index to redo (rare: most steps have none). */
inline void appendLanes (unsigned lanes, int first, int* redo, int& redoCount) noexcept
{
    for (; lanes != 0; lanes &= lanes - 1)
        redo[redoCount++] = first + __builtin_ctz (lanes);
}
} // namespace sx::simd
