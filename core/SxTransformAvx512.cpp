/*
 * Maps a row of document positions into a placement's unit square, sixteen pixels a step, with the
 * sums in single precision and the quotients in double, eight lanes at a time. A quotient is
 * skipped where its divisor is exactly 1 and replaced by a product with the row's reciprocal where
 * that rounds to the same float. A short last step is written through a mask, so the function
 * finishes the row and returns count. It has no test for a degenerate transform; the caller has to
 * keep those out. On other processors it returns 0 and writes nothing.
 */
#include "core/SxTransformAvx512.h"

#if defined(__x86_64__) || defined(__i386__)
#include "core/SxTransform.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace sx::detail
{
namespace
{
// The casts only relabel bits, so the floats pass through the double-typed insert unchanged: low
// becomes lanes 0 to 7 and high lanes 8 to 15.
inline __m512 joined (__m256 low, __m256 high) noexcept
{
    return _mm512_castpd_ps (
        _mm512_insertf64x4 (_mm512_castpd256_pd512 (_mm256_castps_pd (low)), _mm256_castps_pd (high), 1));
}

// The conversions with every lane kept: GCC's plain forms start from an
// undefined register, which its own uninitialized warning flags.
inline __m512d widened (__m256 v) noexcept
{
    return _mm512_maskz_cvtps_pd ((__mmask8) 0xff, v);
}

inline __m256 narrowed (__m512d v) noexcept
{
    return _mm512_maskz_cvtpd_ps ((__mmask8) 0xff, v);
}

// Floats 8 to 15, moved as four doubles without conversion.
inline __m256 upperHalf (__m512 v) noexcept
{
    return _mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (v), 1));
}
} // namespace

int placementRowToLocalAvx512 (const SxTransform& t, int x0, int y, int count, float* u, float* v) noexcept
{
    const __m512 ox = _mm512_set1_ps (t.origin.x), ax = _mm512_set1_ps (t.axisU.x), ay = _mm512_set1_ps (t.axisU.y);
    const __m512 dy = _mm512_set1_ps ((float) y - t.origin.y);
    const __m512 invW = _mm512_set1_ps (t.invW), invB = _mm512_set1_ps (t.invB), k0 = _mm512_set1_ps (t.k0);
    const __m512d k1 = _mm512_set1_pd ((double) t.k1), k2 = _mm512_set1_pd ((double) t.k2);
    const __m512d one = _mm512_set1_pd (1.0), outside = _mm512_set1_pd (-1.0), zero = _mm512_setzero_pd();
    const __m512 outsideFloat = _mm512_set1_ps (-1.0f), zeroFloat = _mm512_setzero_ps();
    const __m512i lanes = _mm512_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    auto finite = [&](__m512d q) __attribute__ ((always_inline))
    {
        // A finite q minus itself is 0, while an infinity or NaN gives NaN, which fails the
        // ordered compare.
        return _mm512_cmp_pd_mask (_mm512_sub_pd (q, q), zero, _CMP_EQ_OQ);
    };
    auto finiteOr = [&](__m512d q) __attribute__ ((always_inline))
    {
        return _mm512_mask_blend_pd (finite (q), outside, q);
    };
    const bool uByOne = t.k1 == 0.0f, vByOne = t.k2 == 0.0f;
    // The reciprocal test of the AVX2 form on the double's bits, as masks:
    // a product is taken where it is 0, or normal and not within reach of a
    // float's rounding midpoint (each range tested as one unsigned compare).
    const __m512i belowFloat = _mm512_set1_epi64 (0x1fffffff), midpoint = _mm512_set1_epi64 (0x10000000 - 8);
    const __m512i pastReach = _mm512_set1_epi64 (17), magnitude = _mm512_set1_epi64 (0x7fffffffffffffff);
    const __m512i smallest = _mm512_set1_epi64 (0x3820000000000000);
    const __m512i normalRange = _mm512_set1_epi64 (0x47e0000000000000 - 0x3820000000000000);
    // Narrowing drops the low 29 bits of the double's fraction, and 0x10000000 is their halfway
    // point. Low bits of 0x10000003 give 11, under 17, and count as near; 0x10000009 gives 17 and
    // does not. Values below the window wrap to huge unsigned numbers and fail the same compare,
    // as do sizes below the normal range. Infinities and NaN lie above that range, so they go to
    // the division, which turns them into -1.
    auto exactLanes = [&](__m512d q) __attribute__ ((always_inline))
    {
        const __m512i bits = _mm512_castpd_si512 (q), size = _mm512_and_si512 (bits, magnitude);
        const __mmask8 nearMidpoint =
            _mm512_cmplt_epu64_mask (_mm512_sub_epi64 (_mm512_and_si512 (bits, belowFloat), midpoint), pastReach);
        const __mmask8 normal =
            _mm512_mask_cmplt_epu64_mask ((__mmask8) ~nearMidpoint, _mm512_sub_epi64 (size, smallest), normalRange);
        return (__mmask8) (_mm512_testn_epi64_mask (bits, magnitude) | normal);
    };
    __m512d reciprocal = one;
    bool byReciprocal = false;
    // With axisU.y = 0 the dx term drops out of t, so lane 0 stands for the whole row. The divisor
    // is built by the same steps as in the main loop to get the identical double. A divisor of 0
    // has no finite reciprocal and leaves the row to the division.
    if (! uByOne && t.axisU.y == 0.0f && count > 0)
    {
        const __m512 x = _mm512_cvtepi32_ps (_mm512_add_epi32 (_mm512_set1_epi32 (x0), lanes));
        const __m512 dx = _mm512_sub_ps (x, ox);
        const __m512 tt = _mm512_mul_ps (_mm512_sub_ps (_mm512_mul_ps (ax, dy), _mm512_mul_ps (ay, dx)), invB);
        const __m512d divisor = _mm512_add_pd (_mm512_mul_pd (widened (_mm512_castps512_ps256 (tt)), k1), one);
        const double d = _mm512_cvtsd_f64 (divisor), r = 1.0 / d;
        byReciprocal = std::isfinite (d) && std::isfinite (r) && r != 0.0;
        reciprocal = _mm512_set1_pd (r);
    }
    // The eight-pixel form takes the product only in whole groups of eight,
    // each group of four whole or not at all; the rest of a row divides.
    const int wholeEights = count & ~7;
    // Keeps a group of four lanes only if all four bits are set: 0xff7f, with lane 7 failing,
    // becomes 0xff0f, so lanes 4 to 7 divide together.
    auto byGroups = [] (unsigned exact) {
        unsigned groups = 0;
        for (unsigned group = 0xf; group <= 0xf000; group <<= 4)
            groups |= (exact & group) == group ? group : 0;
        return groups;
    };
    auto uDivided = [&](__m256 s, __m256 tt) __attribute__ ((always_inline))
    {
        return finiteOr (_mm512_div_pd (widened (s), _mm512_add_pd (_mm512_mul_pd (widened (tt), k1), one)));
    };
    auto vQuotients = [&](__m256 s, __m256 tt) __attribute__ ((always_inline))
    {
        const __m512d sd = widened (s), td = widened (tt);
        return narrowed (finiteOr (_mm512_div_pd (td, _mm512_add_pd (_mm512_mul_pd (sd, k2), one))));
    };
    for (int i = 0; i < count; i += 16)
    {
        // With 5 pixels left the mask is 0x1f, and the masked stores leave memory past count
        // untouched. The comparison also keeps the shift below 16.
        const __mmask16 store = count - i >= 16 ? (__mmask16) 0xffff : (__mmask16) ((1u << (count - i)) - 1);
        const __m512 x = _mm512_cvtepi32_ps (_mm512_add_epi32 (_mm512_set1_epi32 (x0 + i), lanes));
        const __m512 dx = _mm512_sub_ps (x, ox);
        __m512 s = _mm512_mul_ps (_mm512_add_ps (_mm512_mul_ps (dx, ax), _mm512_mul_ps (dy, ay)), invW);
        const __m512 tt = _mm512_mul_ps (_mm512_sub_ps (_mm512_mul_ps (ax, dy), _mm512_mul_ps (ay, dx)), invB);
        s = _mm512_add_ps (s, _mm512_mul_ps (k0, tt));
        const __m256 sLow = _mm512_castps512_ps256 (s), sHigh = upperHalf (s);
        const __m256 tLow = _mm512_castps512_ps256 (tt), tHigh = upperHalf (tt);
        // A quotient by exactly 1 is its float itself (widening and
        // narrowing back are exact), -1 where either value is not finite.
        const __mmask16 bothFinite = _mm512_cmp_ps_mask (_mm512_sub_ps (s, s), zeroFloat, _CMP_EQ_OQ)
                                     & _mm512_cmp_ps_mask (_mm512_sub_ps (tt, tt), zeroFloat, _CMP_EQ_OQ);
        // The branches for u and v are independent: either divisor may be exactly 1 without the
        // other, and the reciprocal serves u alone, since the divisor of v depends on s and so on
        // x.
        __m512 uu, vv;
        if (uByOne)
            uu = _mm512_mask_blend_ps (bothFinite, outsideFloat, s);
        else if (byReciprocal)
        {
            const __m512d qLow = _mm512_mul_pd (widened (sLow), reciprocal);
            const __m512d qHigh = _mm512_mul_pd (widened (sHigh), reciprocal);
            // For count 27, wholeEights is 24, so the step at i = 16 has eights = 8: lanes 0 to 7
            // may take the product and lanes 8 to 10 divide.
            const int eights = std::min (wholeEights - i, 16);
            const __mmask16 productLanes = (__mmask16) (eights > 0 ? (1u << eights) - 1 : 0);
            const __mmask16 exact = _mm512_kand (_mm512_kunpackb (exactLanes (qHigh), exactLanes (qLow)), productLanes);
            // The carry test holds only when all sixteen bits are set, so a step of fewer than
            // sixteen product lanes goes to the blend below.
            if (_mm512_kortestc (exact, exact))
                uu = joined (narrowed (qLow), narrowed (qHigh));
            else
            {
                // Both halves are divided in full, and the product then replaces the lanes whose
                // bit is set; the high half takes bits 8 to 15.
                const unsigned byProduct = byGroups ((unsigned) exact);
                uu = joined (
                    narrowed (_mm512_mask_blend_pd ((__mmask8) byProduct, uDivided (sLow, tLow), qLow)),
                    narrowed (_mm512_mask_blend_pd ((__mmask8) (byProduct >> 8), uDivided (sHigh, tHigh), qHigh)));
            }
        }
        else
            uu = joined (narrowed (uDivided (sLow, tLow)), narrowed (uDivided (sHigh, tHigh)));
        if (vByOne)
            vv = _mm512_mask_blend_ps (bothFinite, outsideFloat, tt);
        else
            vv = joined (vQuotients (sLow, tLow), vQuotients (sHigh, tHigh));
        _mm512_mask_storeu_ps (u + i, store, uu);
        _mm512_mask_storeu_ps (v + i, store, vv);
    }
    // The masked last step has covered the remainder, so the caller's later loops find nothing to
    // do. A count of zero or less writes nothing and gives 0.
    return count > 0 ? count : 0;
}
} // namespace sx::detail
#else
namespace sx::detail
{
int placementRowToLocalAvx512 (const SxTransform&, int, int, int, float*, float*) noexcept
{
    return 0;
}
} // namespace sx::detail
#endif
