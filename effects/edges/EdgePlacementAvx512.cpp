/*
 * Samples a one-byte-per-value source bilinearly and scales pixel alphas by a mask, sixteen pixels
 * at a time. Sampling turns positions into source indices and weights of 0 .. 256, then reads the
 * four neighbours in one of three ways: whole-row loads, gathers of four bytes, or single pairs
 * near the source's end. The three ways share the same integer mix, so the choice does not show in
 * the result. No state outlives a call. Both functions return how many leading pixels they wrote,
 * and the caller has to go on from there; on other processors that count is 0.
 */
#include "effects/edges/EdgePlacementAvx512.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstring>

namespace sx::edges::detail
{
namespace
{
inline int firstLane (__m512i v) noexcept
{
    return _mm_cvtsi128_si32 (_mm512_castsi512_si128 (v));
}

/** The 64 bytes from at, those at or past the end of the source as 0. */
inline __m512i bytesFrom (const uint8_t* source, int at, int total) noexcept
{
    if (at + 64 <= total)
        return _mm512_loadu_si512 (source + at);
    // For an at inside the source, total - at is 1 .. 63 here, so the shift is defined and at
    // least one byte is kept: ten bytes left give the mask 0x3ff. Masked-off bytes are not
    // accessed, so the load cannot fault past the end.
    return _mm512_maskz_loadu_epi8 ((__mmask64) ((1ull << (total - at)) - 1), source + at);
}
} // namespace

// The result is a multiple of sixteen and can fall short of count by more than the tail, since the
// loop ends at the first group it cannot read. oneRowPair changes no byte, but the row loads can
// also serve the source's last value, so it may change how far the loop gets. sw x sh must fit an
// int.
int placedSamplesAvx512 (const float* u, const float* v, int count, const uint8_t* source, int sw, int sh,
                         bool oneRowPair, uint8_t* out) noexcept
{
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps (1.0f), f256 = _mm512_set1_ps (256.0f);
    const __m512 swf = _mm512_set1_ps ((float) sw), shf = _mm512_set1_ps ((float) sh);
    const __m512i izero = _mm512_setzero_si512(), i256 = _mm512_set1_epi32 (256), i127 = _mm512_set1_epi32 (127);
    const __m512i lastX = _mm512_set1_epi32 (sw - 1), lastY = _mm512_set1_epi32 (sh - 1);
    const __m512i width = _mm512_set1_epi32 (sw), ones = _mm512_set1_epi32 (1), bytes = _mm512_set1_epi32 (0xff);
    const int total = sw * sh;
    // Values are read in pairs: a pair that would start at the last value is
    // left to the caller.
    const __m512i lastPair = _mm512_set1_epi32 (total - 2), lastQuad = _mm512_set1_epi32 (total - 4);
    // A run's left values lie within the 63 bytes from its first one's.
    const __m512i farthest = _mm512_set1_epi32 (62);
    const __m512i i256x32 = _mm512_set1_epi16 (256), i127x32 = _mm512_set1_epi16 (127);
    const __m256i i256x16 = _mm256_set1_epi16 (256), i127x16 = _mm256_set1_epi16 (127);
    const __m128i secondTable = _mm_set1_epi8 (64);
    // Lanes outside the square are parked on index 0 further down and read a pair there, which
    // takes at least two values.
    if (total < 2)
        return 0;
    int i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m512 uu = _mm512_loadu_ps (u + i), vv = _mm512_loadu_ps (v + i);
        // The comparisons are ordered, so a NaN position fails them and counts as outside.
        const __mmask16 in = _mm512_cmp_ps_mask (uu, zero, _CMP_GE_OQ) & _mm512_cmp_ps_mask (uu, one, _CMP_LT_OQ)
                             & _mm512_cmp_ps_mask (vv, zero, _CMP_GE_OQ) & _mm512_cmp_ps_mask (vv, one, _CMP_LT_OQ);
        // Such a group needs no source value, so it is finished before the range tests that could
        // end the loop.
        if (in == 0)
        {
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), _mm_setzero_si128());
            continue;
        }
        const __m512 sx = _mm512_mul_ps (uu, swf), sy = _mm512_mul_ps (vv, shf);
        // The conversion truncates: v = 0.9 with sh = 4 gives sy = 3.6 and y0 = 3. The clamps
        // bring lanes outside the square back to a real row.
        const __m512i y0 = _mm512_min_epi32 (_mm512_max_epi32 (_mm512_cvttps_epi32 (sy), izero), lastY);
        // On the last row y1 equals y0, and mixing a row with itself gives the row back.
        const __m512i y1 = _mm512_min_epi32 (_mm512_add_epi32 (y0, ones), lastY);
        const __m512i xa = _mm512_min_epi32 (_mm512_max_epi32 (_mm512_cvttps_epi32 (sx), izero), lastX);
        // The fraction in 256ths: u = 0.25 with sw = 10 gives sx = 2.5, xa = 2 and fx = 128. The
        // clamp keeps both fx and 256 - fx from going negative.
        const __m512i fx = _mm512_min_epi32 (
            _mm512_max_epi32 (_mm512_cvttps_epi32 (_mm512_mul_ps (_mm512_sub_ps (sx, _mm512_cvtepi32_ps (xa)), f256)),
                              izero),
            i256);
        const __m512i fy = _mm512_min_epi32 (
            _mm512_max_epi32 (_mm512_cvttps_epi32 (_mm512_mul_ps (_mm512_sub_ps (sy, _mm512_cvtepi32_ps (y0)), f256)),
                              izero),
            i256);
        const __m512i at0 = _mm512_add_epi32 (_mm512_mullo_epi32 (y0, width), xa);
        // y1 is never above y0, so at1 is never below at0 and the range tests further down need to
        // look at at1 alone.
        const __m512i at1 = _mm512_add_epi32 (_mm512_mullo_epi32 (y1, width), xa);
        const __mmask16 hasRight = _mm512_cmpgt_epi32_mask (lastX, xa);
        // This path has no step that zeroes lanes, so all sixteen must lie inside the square.
        if (oneRowPair && in == 0xffff)
        {
            // Sixteen pixels on one pair of rows: each row read with one load,
            // the values picked by one byte permute of both and mixed in
            // sixteen bits, which hold every sum (255 x 256 + 127).
            const __m512i fromFirst = _mm512_sub_epi32 (xa, _mm512_broadcastd_epi32 (_mm512_castsi512_si128 (xa)));
            // The distance is compared as unsigned: a lane left of the first one wraps to a huge
            // number and is refused too. A left value at 62 still has its right neighbour at 63,
            // the last byte of a table.
            if (_mm512_cmpneq_epi32_mask (y0, _mm512_broadcastd_epi32 (_mm512_castsi512_si128 (y0))) == 0
                && _mm512_cmpgt_epu32_mask (fromFirst, farthest) == 0)
            {
                // Equal y0 means equal y1, and no lane lies left of the first, so loads starting
                // at the first lane's indices cover the group.
                const int first0 = firstLane (at0), first1 = firstLane (at1);
                const __m512i row0 = bytesFrom (source, first0, total), row1 = bytesFrom (source, first1, total);
                // The pair's right value is its left one where the left one ends a row.
                const __m128i left = _mm512_cvtepi32_epi8 (fromFirst);
                const __m128i right =
                    _mm512_cvtepi32_epi8 (_mm512_mask_add_epi32 (fromFirst, hasRight, fromFirst, ones));
                // Bit 6 of a pick chooses the table: 5 takes byte 5 of row0, 69 takes byte 5 of
                // row1.
                const __m256i lefts = _mm256_set_m128i (_mm_or_si128 (left, secondTable), left);
                const __m256i rights = _mm256_set_m128i (_mm_or_si128 (right, secondTable), right);
                const __m512i picks = _mm512_inserti64x4 (_mm512_castsi256_si512 (lefts), rights, 1);
                // Left values of both rows, then right values of both rows.
                const __m512i picked = _mm512_permutex2var_epi8 (row0, picks, row1);
                const __m512i leftValues = _mm512_cvtepu8_epi16 (_mm512_castsi512_si256 (picked));
                const __m512i rightValues = _mm512_cvtepu8_epi16 (_mm512_extracti64x4_epi64 (picked, 1));
                // The weights are repeated because the low sixteen words belong to the upper row
                // and the high sixteen to the lower one.
                const __m512i wx = _mm512_broadcast_i64x4 (_mm512_cvtepi32_epi16 (fx));
                // Left 10, right 30 and weight 64 give 10 x 192 + 30 x 64 + 127 = 3967, and 3967
                // >> 8 = 15.
                const __m512i rows = _mm512_srli_epi16 (
                    _mm512_add_epi16 (_mm512_add_epi16 (_mm512_mullo_epi16 (leftValues, _mm512_sub_epi16 (i256x32, wx)),
                                                        _mm512_mullo_epi16 (rightValues, wx)),
                                      i127x32),
                    8);
                const __m256i top = _mm512_castsi512_si256 (rows), bottom = _mm512_extracti64x4_epi64 (rows, 1);
                const __m256i wy = _mm512_cvtepi32_epi16 (fy);
                const __m256i value = _mm256_srli_epi16 (
                    _mm256_add_epi16 (_mm256_add_epi16 (_mm256_mullo_epi16 (top, _mm256_sub_epi16 (i256x16, wy)),
                                                        _mm256_mullo_epi16 (bottom, wy)),
                                      i127x16),
                    8);
                // The pack works within halves and leaves each eight bytes twice; 0x08 brings
                // quarters 0 and 2 together as the sixteen in order.
                const __m256i packed = _mm256_permute4x64_epi64 (_mm256_packus_epi16 (value, value), 0x08);
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), _mm256_castsi256_si128 (packed));
                continue;
            }
        }
        // Leaving the loop, not skipping the group, keeps the written pixels one unbroken run, as
        // the returned count implies.
        if (_mm512_mask_cmpgt_epi32_mask (in, at1, lastPair) != 0)
            break;
        // Each row's value at xa and its right neighbour, read as the low
        // bytes of four; where four would pass the last value, as one pair of
        // bytes. Lanes outside the square read the first ones.
        __m512i pair0, pair1;
        // With total = 100, at1 = 96 still reads four bytes; 97 or 98 sends the group to the
        // pairs, and 99 has ended the loop above.
        if (_mm512_mask_cmpgt_epi32_mask (in, at1, lastQuad) == 0)
        {
            pair0 = _mm512_mask_i32gather_epi32 (izero, in, at0, source, 1);
            pair1 = _mm512_mask_i32gather_epi32 (izero, in, at1, source, 1);
        }
        else
        {
            alignas (64) int32_t index0[16], index1[16];
            // A clamped index outside the square may be the last value, where a pair would
            // overrun, hence the move to index 0.
            _mm512_store_si512 (index0, _mm512_maskz_mov_epi32 (in, at0));
            _mm512_store_si512 (index1, _mm512_maskz_mov_epi32 (in, at1));
            auto pairAt = [source] (int32_t index) {
                uint16_t p;
                std::memcpy (&p, source + index, 2);
                return (int) p;
            };
            auto pairs = [&] (const int32_t* index) {
                return _mm512_setr_epi32 (pairAt (index[0]), pairAt (index[1]), pairAt (index[2]), pairAt (index[3]),
                                          pairAt (index[4]), pairAt (index[5]), pairAt (index[6]), pairAt (index[7]),
                                          pairAt (index[8]), pairAt (index[9]), pairAt (index[10]), pairAt (index[11]),
                                          pairAt (index[12]), pairAt (index[13]), pairAt (index[14]),
                                          pairAt (index[15]));
            };
            pair0 = pairs (index0);
            pair1 = pairs (index1);
        }
        // At a row's end the second byte already belongs to the next row, so the left value stands
        // in for it.
        auto rightOf = [&] (__m512i pair) {
            return _mm512_mask_blend_epi32 (hasRight, _mm512_and_si512 (pair, bytes),
                                            _mm512_and_si512 (_mm512_srli_epi32 (pair, 8), bytes));
        };
        const __m512i a = _mm512_and_si512 (pair0, bytes), b = rightOf (pair0);
        const __m512i c = _mm512_and_si512 (pair1, bytes), d = rightOf (pair1);
        const __m512i gx = _mm512_sub_epi32 (i256, fx), gy = _mm512_sub_epi32 (i256, fy);
        auto mix = [&] (__m512i p, __m512i q, __m512i wp, __m512i wq) {
            return _mm512_srli_epi32 (
                _mm512_add_epi32 (_mm512_add_epi32 (_mm512_mullo_epi32 (p, wp), _mm512_mullo_epi32 (q, wq)), i127), 8);
        };
        const __m512i top = _mm512_and_si512 (mix (a, b, gx, fx), bytes);
        const __m512i bottom = _mm512_and_si512 (mix (c, d, gx, fx), bytes);
        // Every value is at most 255: the narrowing keeps it as the packs do.
        const __m512i value = _mm512_maskz_mov_epi32 (in, mix (top, bottom, gy, fy));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), _mm512_cvtepi32_epi8 (value));
    }
    return i;
}

// The alpha byte comes first in memory and is thus the low byte of each 32-bit lane. A group is
// loaded before it is stored, so d may be s itself.
int copyWithAlphaTimesMaskAvx512 (uint8_t* d, const uint8_t* s, const uint8_t* m, int count) noexcept
{
    const __m512i alpha = _mm512_set1_epi32 (0xff);
    const __m512 f255 = _mm512_set1_ps (255.0f);
    int i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m512i pixels = _mm512_loadu_si512 (s + (size_t) i * 4);
        const __m512i masks = _mm512_cvtepu8_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (m + i)));
        const __m512 a = _mm512_cvtepi32_ps (_mm512_and_si512 (pixels, alpha));
        const __m512 q = _mm512_div_ps (_mm512_cvtepi32_ps (masks), f255);
        // Alpha 200 under mask 128 gives 200 x 0.50196 = 100.39, truncated to 100. Mask 255 makes
        // the quotient exactly 1 and leaves alpha as it was.
        const __m512i product = _mm512_cvttps_epi32 (_mm512_mul_ps (a, q));
        _mm512_storeu_si512 (d + (size_t) i * 4, _mm512_or_si512 (_mm512_andnot_si512 (alpha, pixels), product));
    }
    return i;
}
} // namespace sx::edges::detail

#else
namespace sx::edges::detail
{
// A count of 0 leaves all the pixels to the caller.
int placedSamplesAvx512 (const float*, const float*, int, const uint8_t*, int, int, bool, uint8_t*) noexcept
{
    return 0;
}

int copyWithAlphaTimesMaskAvx512 (uint8_t*, const uint8_t*, const uint8_t*, int) noexcept
{
    return 0;
}
} // namespace sx::edges::detail
#endif
