#include "core/SxTransformAvx512.h"

#if defined(__x86_64__) || defined(__i386__)
#include "core/SxTransform.h"

#include <immintrin.h>

#include <cmath>
#include <utility>

namespace sx::detail
{
namespace
{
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
    auto finite = [&] (__m512d q) {
        return _mm512_cmp_pd_mask (_mm512_sub_pd (q, q), zero, _CMP_EQ_OQ);
    };
    auto finiteOr = [&] (__m512d q) {
        return _mm512_mask_blend_pd (finite (q), outside, q);
    };
    const bool affine = t.k1 == 0.0f && t.k2 == 0.0f;
    const bool uByOne = t.k1 == 0.0f, vByOne = t.k2 == 0.0f;
    auto byOne = [&] (__m512d q, __m512d other) {
        return _mm512_mask_blend_pd (finite (q) & finite (other), outside, q);
    };
    // The reciprocal test of the AVX2 form on the double's bits, as masks.
    const __m512i belowFloat = _mm512_set1_epi64 (0x1fffffff), midpoint = _mm512_set1_epi64 (0x10000000 - 8);
    const __m512i pastReach = _mm512_set1_epi64 (17), magnitude = _mm512_set1_epi64 (0x7fffffffffffffff);
    const __m512i smallest = _mm512_set1_epi64 (0x3820000000000000), largest = _mm512_set1_epi64 (0x47e0000000000000);
    const __m512i izero = _mm512_setzero_si512();
    __m512d reciprocal = one;
    bool byReciprocal = false;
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
    // The eight-pixel form takes the product only in whole groups of eight;
    // the rest of a row always divides.
    const int wholeEights = count & ~7;
    auto quotients = [&] (__m256 s, __m256 tt, __mmask8 productLanes) {
        const __m512d sd = widened (s), td = widened (tt);
        __m512d uq;
        if (uByOne)
            uq = byOne (sd, td);
        else
        {
            __mmask8 byProduct = 0;
            __m512d q = zero;
            if (byReciprocal)
            {
                q = _mm512_mul_pd (sd, reciprocal);
                const __m512i bits = _mm512_castpd_si512 (q), size = _mm512_and_si512 (bits, magnitude);
                const __m512i fromMidpoint = _mm512_sub_epi64 (_mm512_and_si512 (bits, belowFloat), midpoint);
                const __mmask8 nearMidpoint =
                    _mm512_cmpge_epi64_mask (fromMidpoint, izero) & _mm512_cmplt_epi64_mask (fromMidpoint, pastReach);
                const __mmask8 normal =
                    _mm512_cmpge_epi64_mask (size, smallest) & _mm512_cmplt_epi64_mask (size, largest);
                const __mmask8 exact =
                    (__mmask8) ((_mm512_cmpeq_epi64_mask (size, izero) | (~nearMidpoint & normal)) & productLanes);
                // Groups of four, as the eight-pixel form tests them.
                byProduct = (__mmask8) (((exact & 0x0f) == 0x0f ? 0x0f : 0) | ((exact & 0xf0) == 0xf0 ? 0xf0 : 0));
            }
            if (byProduct == 0xff)
                uq = q;
            else
            {
                const __m512d divided = finiteOr (_mm512_div_pd (sd, _mm512_add_pd (_mm512_mul_pd (td, k1), one)));
                uq = _mm512_mask_blend_pd (byProduct, divided, q);
            }
        }
        const __m512d vq =
            vByOne ? byOne (td, sd) : finiteOr (_mm512_div_pd (td, _mm512_add_pd (_mm512_mul_pd (sd, k2), one)));
        return std::pair { narrowed (uq), narrowed (vq) };
    };
    for (int i = 0; i < count; i += 16)
    {
        const __mmask16 store = count - i >= 16 ? (__mmask16) 0xffff : (__mmask16) ((1u << (count - i)) - 1);
        const __m512 x = _mm512_cvtepi32_ps (_mm512_add_epi32 (_mm512_set1_epi32 (x0 + i), lanes));
        const __m512 dx = _mm512_sub_ps (x, ox);
        __m512 s = _mm512_mul_ps (_mm512_add_ps (_mm512_mul_ps (dx, ax), _mm512_mul_ps (dy, ay)), invW);
        const __m512 tt = _mm512_mul_ps (_mm512_sub_ps (_mm512_mul_ps (ax, dy), _mm512_mul_ps (ay, dx)), invB);
        s = _mm512_add_ps (s, _mm512_mul_ps (k0, tt));
        if (affine)
        {
            const __mmask16 bothFinite = _mm512_cmp_ps_mask (_mm512_sub_ps (s, s), zeroFloat, _CMP_EQ_OQ)
                                         & _mm512_cmp_ps_mask (_mm512_sub_ps (tt, tt), zeroFloat, _CMP_EQ_OQ);
            _mm512_mask_storeu_ps (u + i, store, _mm512_mask_blend_ps (bothFinite, outsideFloat, s));
            _mm512_mask_storeu_ps (v + i, store, _mm512_mask_blend_ps (bothFinite, outsideFloat, tt));
            continue;
        }
        const int eights = wholeEights - i;
        const auto low =
            quotients (_mm512_castps512_ps256 (s), _mm512_castps512_ps256 (tt), (__mmask8) (eights >= 8 ? 0xff : 0));
        const auto high = quotients (upperHalf (s), upperHalf (tt), (__mmask8) (eights >= 16 ? 0xff : 0));
        _mm512_mask_storeu_ps (u + i, store, joined (low.first, high.first));
        _mm512_mask_storeu_ps (v + i, store, joined (low.second, high.second));
    }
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
