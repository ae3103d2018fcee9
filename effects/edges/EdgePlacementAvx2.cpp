/*
 * Supplies two AVX2 row kernels that work in groups of eight. The first samples a one-byte picture
 * at given positions, mixing four neighbours in steps of 1/256 and writing 0 for positions outside
 * the unit square; it has a fast path for neighbouring samples on one pair of rows and a general
 * path for the rest. The second copies pixels while scaling their alpha by a mask. Both return how
 * many entries they finished, and the caller must complete the row from there.
 */
#include "effects/edges/EdgePlacementAvx2.h"

#include <immintrin.h>

#include <cstring>

namespace sx::edges::detail
{
int placedSamplesAvx2 (const float* u, const float* v, int count, const uint8_t* source, int sw, int sh,
                       bool oneRowPair, uint8_t* out) noexcept
{
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps (1.0f), f256 = _mm256_set1_ps (256.0f);
    const __m256 swf = _mm256_set1_ps ((float) sw), shf = _mm256_set1_ps ((float) sh);
    const __m256i izero = _mm256_setzero_si256(), i256 = _mm256_set1_epi32 (256), i127 = _mm256_set1_epi32 (127);
    const __m256i lastX = _mm256_set1_epi32 (sw - 1), lastY = _mm256_set1_epi32 (sh - 1);
    const __m256i width = _mm256_set1_epi32 (sw), ones = _mm256_set1_epi32 (1), bytes = _mm256_set1_epi32 (0xff);
    // Values are read in pairs: a pair that would start at the last value is
    // left to the caller.
    const __m256i lastPair = _mm256_set1_epi32 (sw * sh - 2);
    const __m256i fourteen = _mm256_set1_epi32 (14), i256x16 = _mm256_set1_epi16 (256),
                  i127x16 = _mm256_set1_epi16 (127);
    // The general path reads two bytes at a time, so a picture of fewer than two values is left
    // entirely to the caller.
    if (sw * sh < 2)
        return 0;
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256 uu = _mm256_loadu_ps (u + i), vv = _mm256_loadu_ps (v + i);
        // Ordered comparisons, so a NaN coordinate counts as outside. The upper bound is
        // exclusive: 1.0 itself lies outside.
        const __m256 inside =
            _mm256_and_ps (_mm256_and_ps (_mm256_cmp_ps (uu, zero, _CMP_GE_OQ), _mm256_cmp_ps (uu, one, _CMP_LT_OQ)),
                           _mm256_and_ps (_mm256_cmp_ps (vv, zero, _CMP_GE_OQ), _mm256_cmp_ps (vv, one, _CMP_LT_OQ)));
        const __m256i in = _mm256_castps_si256 (inside);
        if (_mm256_movemask_ps (inside) == 0)
        {
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (out + i), _mm_setzero_si128());
            continue;
        }
        const __m256 sx = _mm256_mul_ps (uu, swf), sy = _mm256_mul_ps (vv, shf);
        // The clamp keeps indices valid for lanes outside the square, which are computed too, and
        // for a product that rounds up to the full height.
        const __m256i y0 = _mm256_min_epi32 (_mm256_max_epi32 (_mm256_cvttps_epi32 (sy), izero), lastY);
        // On the last row the lower neighbour is that row itself.
        const __m256i y1 = _mm256_min_epi32 (_mm256_add_epi32 (y0, ones), lastY);
        const __m256i xa = _mm256_min_epi32 (_mm256_max_epi32 (_mm256_cvttps_epi32 (sx), izero), lastX);
        // The fraction in 256ths, truncated: sx = 10.25 gives column 10 and weight 64, so the
        // right neighbour counts for 64 and the left for 192.
        const __m256i fx = _mm256_min_epi32 (
            _mm256_max_epi32 (_mm256_cvttps_epi32 (_mm256_mul_ps (_mm256_sub_ps (sx, _mm256_cvtepi32_ps (xa)), f256)),
                              izero),
            i256);
        const __m256i fy = _mm256_min_epi32 (
            _mm256_max_epi32 (_mm256_cvttps_epi32 (_mm256_mul_ps (_mm256_sub_ps (sy, _mm256_cvtepi32_ps (y0)), f256)),
                              izero),
            i256);
        const __m256i at0 = _mm256_add_epi32 (_mm256_mullo_epi32 (y0, width), xa);
        const __m256i at1 = _mm256_add_epi32 (_mm256_mullo_epi32 (y1, width), xa);
        // All bits set, which is -1 as an integer, where a right neighbour exists in the row. Both
        // paths rely on that form, one by subtracting it and one as a blend mask.
        const __m256i hasRight = _mm256_cmpgt_epi32 (lastX, xa);
        // Eight pixels inside the square on one pair of rows whose values lie
        // within sixteen bytes of the first one's (a placement of about the
        // source's scale): both rows read with one load each, the values
        // picked by a byte shuffle and mixed in sixteen bits, which hold
        // every sum (255 x 256 + 127).
        const __m256i firstX = _mm256_permutevar8x32_epi32 (xa, izero);
        // Distances from the group's first column. The limit of 14 leaves byte 15 of a
        // sixteen-byte load for the right neighbour.
        const __m256i fromFirst = _mm256_sub_epi32 (xa, firstX);
        // Besides the distances, all eight samples must be inside and share y0, and the load from
        // the lower row must end within the picture. The upper row starts no later, so it then
        // fits as well. Without oneRowPair the further tests are not run.
        const bool nearRun =
            oneRowPair && _mm256_movemask_ps (inside) == 0xff
            && _mm256_movemask_epi8 (_mm256_cmpeq_epi32 (y0, _mm256_permutevar8x32_epi32 (y0, izero))) == -1
            && _mm256_movemask_epi8 (
                   _mm256_or_si256 (_mm256_cmpgt_epi32 (izero, fromFirst), _mm256_cmpgt_epi32 (fromFirst, fourteen)))
                   == 0
            && _mm256_cvtsi256_si32 (at1) + 16 <= sw * sh;
        if (nearRun)
        {
            // The pair's right value is its left one where the left one ends a row.
            const __m256i ends = _mm256_packus_epi32 (fromFirst, _mm256_sub_epi32 (fromFirst, hasRight));
            // The pack works within 128-bit halves and leaves the order left 0-3, right 0-3, left
            // 4-7, right 4-7; swapping the middle quarters puts the eight left indices first.
            const __m256i endsInOrder = _mm256_permute4x64_epi64 (ends, 0xd8);
            const __m128i picks =
                _mm_packus_epi16 (_mm256_castsi256_si128 (endsInOrder), _mm256_extracti128_si256 (endsInOrder, 1));
            const __m128i row0 =
                _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + _mm256_cvtsi256_si32 (at0)));
            const __m128i row1 =
                _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + _mm256_cvtsi256_si32 (at1)));
            const __m128i pair0 = _mm_shuffle_epi8 (row0, picks), pair1 = _mm_shuffle_epi8 (row1, picks);
            // Left values of both rows, then right values of both rows.
            const __m256i left = _mm256_cvtepu8_epi16 (_mm_unpacklo_epi64 (pair0, pair1));
            const __m256i right = _mm256_cvtepu8_epi16 (_mm_unpackhi_epi64 (pair0, pair1));
            // The same reordering after a pack: the eight horizontal weights end up in the low
            // half, the vertical ones in the high half.
            const __m256i weights = _mm256_permute4x64_epi64 (_mm256_packus_epi32 (fx, fy), 0xd8);
            // Repeats the horizontal weights in both halves, since the upper and lower rows share
            // them.
            const __m256i wx = _mm256_permute4x64_epi64 (weights, 0x44);
            // Mixes both rows horizontally at once. Left 100 and right 200 at weight 64 give 19200
            // + 12800 + 127 = 32127, and the shift by 8 makes 125. Sums can pass 32767, so the
            // shift must be the unsigned one.
            const __m256i rows = _mm256_srli_epi16 (
                _mm256_add_epi16 (_mm256_add_epi16 (_mm256_mullo_epi16 (left, _mm256_sub_epi16 (i256x16, wx)),
                                                    _mm256_mullo_epi16 (right, wx)),
                                  i127x16),
                8);
            const __m128i top = _mm256_castsi256_si128 (rows), bottom = _mm256_extracti128_si256 (rows, 1);
            const __m128i wy = _mm256_extracti128_si256 (weights, 1);
            // The vertical mix of the two row results, with the same rounding.
            const __m128i value = _mm_srli_epi16 (
                _mm_add_epi16 (
                    _mm_add_epi16 (_mm_mullo_epi16 (top, _mm_sub_epi16 (_mm256_castsi256_si128 (i256x16), wy)),
                                   _mm_mullo_epi16 (bottom, wy)),
                    _mm256_castsi256_si128 (i127x16)),
                8);
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (out + i), _mm_packus_epi16 (value, value));
            continue;
        }
        // Testing the lower row is enough, as its index is never below the upper one's. Lanes
        // outside the square do not count. The break ends the whole run, so later groups go to the
        // caller too.
        if (_mm256_movemask_epi8 (_mm256_and_si256 (_mm256_cmpgt_epi32 (at1, lastPair), in)) != 0)
            break;
        // Each row's value at xa and its right neighbour, read as one pair of
        // bytes: plain loads beat the gather instruction here. Lanes outside
        // the square read the first pair.
        alignas (32) int32_t index0[8], index1[8];
        // Clearing the index of outside lanes makes their reads harmless; their results are
        // blanked at the end.
        _mm256_store_si256 (reinterpret_cast<__m256i*> (index0), _mm256_and_si256 (at0, in));
        _mm256_store_si256 (reinterpret_cast<__m256i*> (index1), _mm256_and_si256 (at1, in));
        // Copies two bytes without any alignment demand; the value at the index lands in the low
        // byte and its right neighbour in the next.
        auto pairAt = [source] (int32_t index) {
            uint16_t p;
            std::memcpy (&p, source + index, 2);
            return (int) p;
        };
        const __m256i pair0 =
            _mm256_setr_epi32 (pairAt (index0[0]), pairAt (index0[1]), pairAt (index0[2]), pairAt (index0[3]),
                               pairAt (index0[4]), pairAt (index0[5]), pairAt (index0[6]), pairAt (index0[7]));
        const __m256i pair1 =
            _mm256_setr_epi32 (pairAt (index1[0]), pairAt (index1[1]), pairAt (index1[2]), pairAt (index1[3]),
                               pairAt (index1[4]), pairAt (index1[5]), pairAt (index1[6]), pairAt (index1[7]));
        // In the last column the second byte belongs to the next row, so the left value is taken
        // again there.
        auto right = [&] (__m256i pair) {
            return _mm256_blendv_epi8 (_mm256_and_si256 (pair, bytes),
                                       _mm256_and_si256 (_mm256_srli_epi32 (pair, 8), bytes), hasRight);
        };
        const __m256i a = _mm256_and_si256 (pair0, bytes), b = right (pair0);
        const __m256i c = _mm256_and_si256 (pair1, bytes), d = right (pair1);
        const __m256i gx = _mm256_sub_epi32 (i256, fx), gy = _mm256_sub_epi32 (i256, fy);
        // The two weights add up to 256, so equal neighbours come out unchanged: 255 * 256 + 127
        // shifted by 8 is 255.
        auto mix = [&] (__m256i p, __m256i q, __m256i wp, __m256i wq) {
            return _mm256_srli_epi32 (
                _mm256_add_epi32 (_mm256_add_epi32 (_mm256_mullo_epi32 (p, wp), _mm256_mullo_epi32 (q, wq)), i127), 8);
        };
        const __m256i top = _mm256_and_si256 (mix (a, b, gx, fx), bytes);
        const __m256i bottom = _mm256_and_si256 (mix (c, d, gx, fx), bytes);
        // The vertical mix, with lanes outside the square forced to 0.
        const __m256i value = _mm256_and_si256 (mix (top, bottom, gy, fy), in);
        const __m128i words = _mm_packus_epi32 (_mm256_castsi256_si128 (value), _mm256_extracti128_si256 (value, 1));
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (out + i), _mm_packus_epi16 (words, words));
    }
    // The first position not yet written; fewer than eight remain unless the loop broke off early.
    return i;
}

int copyWithAlphaTimesMaskAvx2 (uint8_t* d, const uint8_t* s, const uint8_t* m, int count) noexcept
{
    // Selects the lowest byte of each pixel, the alpha.
    const __m256i alpha = _mm256_set1_epi32 (0xff);
    const __m256 f255 = _mm256_set1_ps (255.0f);
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256i pixels = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (s + (size_t) i * 4));
        const __m256i masks = _mm256_cvtepu8_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (m + i)));
        const __m256 a = _mm256_cvtepi32_ps (_mm256_and_si256 (pixels, alpha));
        // The mask is divided first and the product truncated afterwards, an order that can decide
        // the last bit. Alpha 200 under mask 128 gives 200 * 0.502 = 100.4, stored as 100; a full
        // mask gives exactly 1 and keeps the alpha.
        const __m256 q = _mm256_div_ps (_mm256_cvtepi32_ps (masks), f255);
        const __m256i product = _mm256_cvttps_epi32 (_mm256_mul_ps (a, q));
        // The channels pass through untouched, not scaled by the mask; the product never exceeds
        // 255 and so stays in the alpha byte.
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (d + (size_t) i * 4),
                             _mm256_or_si256 (_mm256_andnot_si256 (alpha, pixels), product));
    }
    // A multiple of eight, 0 for rows shorter than that; the remaining pixels have not been copied
    // either.
    return i;
}
} // namespace sx::edges::detail
