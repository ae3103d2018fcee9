#include "core/SxTransformAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
 #include "core/SxTransform.h"

 #include <immintrin.h>

 #include <cmath>

namespace sx::detail
{
int placementRowToLocalAvx2 (const SxTransform& t, int x0, int y, int count, float* u, float* v) noexcept
{
    const __m256 ox = _mm256_set1_ps (t.origin.x), ax = _mm256_set1_ps (t.axisU.x), ay = _mm256_set1_ps (t.axisU.y);
    const __m256 dy = _mm256_set1_ps ((float) y - t.origin.y);
    const __m256 invW = _mm256_set1_ps (t.invW), invB = _mm256_set1_ps (t.invB), k0 = _mm256_set1_ps (t.k0);
    const __m256d k1 = _mm256_set1_pd ((double) t.k1), k2 = _mm256_set1_pd ((double) t.k2);
    const __m256d one = _mm256_set1_pd (1.0), outside = _mm256_set1_pd (-1.0), zero = _mm256_setzero_pd();
    const __m256 outsideFloat = _mm256_set1_ps (-1.0f), zeroFloat = _mm256_setzero_ps();
    const __m256i lanes = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
    // With k1 = k2 = 0 both quotients divide by exactly 1: they are s and t
    // themselves, or -1 for both where either is not finite.
    const bool affine = t.k1 == 0.0f && t.k2 == 0.0f;
    auto finiteOr = [&] (__m256d q) {
        const __m256d finite = _mm256_cmp_pd (_mm256_sub_pd (q, q), zero, _CMP_EQ_OQ);
        return _mm256_blendv_pd (outside, q, finite);
    };
    // A quotient whose other factor is exactly 0 divides by exactly 1 (or
    // by NaN where that factor's own value is not finite): its value itself
    // where both are finite, else -1. Axis-aligned placements have k2 = 0.
    const bool uByOne = t.k1 == 0.0f, vByOne = t.k2 == 0.0f;
    auto byOne = [&] (__m256d q, __m256d other) {
        const __m256d bothFinite = _mm256_and_pd (_mm256_cmp_pd (_mm256_sub_pd (q, q), zero, _CMP_EQ_OQ),
                                                  _mm256_cmp_pd (_mm256_sub_pd (other, other), zero, _CMP_EQ_OQ));
        return _mm256_blendv_pd (outside, q, bothFinite);
    };
    // Unturned (axisU.y = 0), t and so the u divisor are the same across a
    // row: u is s times the divisor's reciprocal, which lies within a few
    // units in the last place of the double quotient, so both round to the
    // same float unless a float's rounding midpoint lies within that reach
    // (or the value is out of the float's normal range); such groups divide.
    const __m256i belowFloat = _mm256_set1_epi64x (0x1fffffff), midpoint = _mm256_set1_epi64x (0x10000000 - 8);
    const __m256i pastReach = _mm256_set1_epi64x (17), magnitude = _mm256_set1_epi64x (0x7fffffffffffffff);
    const __m256i smallest = _mm256_set1_epi64x (0x3820000000000000), largest = _mm256_set1_epi64x (0x47e0000000000000);
    const __m256i izero = _mm256_setzero_si256();
    __m256d reciprocal = one;
    bool byReciprocal = false;
    if (! uByOne && t.axisU.y == 0.0f && count >= 8)
    {
        const __m256 x = _mm256_cvtepi32_ps (_mm256_add_epi32 (_mm256_set1_epi32 (x0), lanes));
        const __m256 dx = _mm256_sub_ps (x, ox);
        const __m256 tt = _mm256_mul_ps (_mm256_sub_ps (_mm256_mul_ps (ax, dy), _mm256_mul_ps (ay, dx)), invB);
        const __m256d divisor = _mm256_add_pd (_mm256_mul_pd (_mm256_cvtps_pd (_mm256_castps256_ps128 (tt)), k1), one);
        const double d = _mm256_cvtsd_f64 (divisor), r = 1.0 / d;
        byReciprocal = std::isfinite (d) && std::isfinite (r) && r != 0.0;
        reciprocal = _mm256_set1_pd (r);
    }
    auto uQuotient = [&] (__m256d sd, __m256d td) {
        if (byReciprocal)
        {
            const __m256d q = _mm256_mul_pd (sd, reciprocal);
            const __m256i bits = _mm256_castpd_si256 (q), size = _mm256_and_si256 (bits, magnitude);
            const __m256i fromMidpoint = _mm256_sub_epi64 (_mm256_and_si256 (bits, belowFloat), midpoint);
            const __m256i nearMidpoint = _mm256_andnot_si256 (_mm256_cmpgt_epi64 (izero, fromMidpoint),
                                                              _mm256_cmpgt_epi64 (pastReach, fromMidpoint));
            const __m256i normal =
                _mm256_andnot_si256 (_mm256_cmpgt_epi64 (smallest, size), _mm256_cmpgt_epi64 (largest, size));
            const __m256i exact =
                _mm256_or_si256 (_mm256_cmpeq_epi64 (size, izero), _mm256_andnot_si256 (nearMidpoint, normal));
            if (_mm256_movemask_pd (_mm256_castsi256_pd (exact)) == 0xf)
                return q;
        }
        return finiteOr (_mm256_div_pd (sd, _mm256_add_pd (_mm256_mul_pd (td, k1), one)));
    };
    auto quotients = [&] (__m128 s, __m128 tt, float* uOut, float* vOut) {
        const __m256d sd = _mm256_cvtps_pd (s), td = _mm256_cvtps_pd (tt);
        const __m256d uq = uByOne ? byOne (sd, td) : uQuotient (sd, td);
        const __m256d vq =
            vByOne ? byOne (td, sd) : finiteOr (_mm256_div_pd (td, _mm256_add_pd (_mm256_mul_pd (sd, k2), one)));
        _mm_storeu_ps (uOut, _mm256_cvtpd_ps (uq));
        _mm_storeu_ps (vOut, _mm256_cvtpd_ps (vq));
    };
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256 x = _mm256_cvtepi32_ps (_mm256_add_epi32 (_mm256_set1_epi32 (x0 + i), lanes));
        const __m256 dx = _mm256_sub_ps (x, ox);
        __m256 s = _mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (dx, ax), _mm256_mul_ps (dy, ay)), invW);
        const __m256 tt = _mm256_mul_ps (_mm256_sub_ps (_mm256_mul_ps (ax, dy), _mm256_mul_ps (ay, dx)), invB);
        s = _mm256_add_ps (s, _mm256_mul_ps (k0, tt));
        if (affine)
        {
            const __m256 finite = _mm256_and_ps (_mm256_cmp_ps (_mm256_sub_ps (s, s), zeroFloat, _CMP_EQ_OQ),
                                                 _mm256_cmp_ps (_mm256_sub_ps (tt, tt), zeroFloat, _CMP_EQ_OQ));
            _mm256_storeu_ps (u + i, _mm256_blendv_ps (outsideFloat, s, finite));
            _mm256_storeu_ps (v + i, _mm256_blendv_ps (outsideFloat, tt, finite));
            continue;
        }
        quotients (_mm256_castps256_ps128 (s), _mm256_castps256_ps128 (tt), u + i, v + i);
        quotients (_mm256_extractf128_ps (s, 1), _mm256_extractf128_ps (tt, 1), u + i + 4, v + i + 4);
    }
    return i;
}
} // namespace sx::detail
#else
namespace sx::detail
{
int placementRowToLocalAvx2 (const SxTransform&, int, int, int, float*, float*) noexcept
{
    return 0;
}
} // namespace sx::detail
#endif
