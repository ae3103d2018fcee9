#include "core/SxTransformAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
 #include "core/SxTransform.h"

 #include <immintrin.h>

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
    auto quotients = [&] (__m128 s, __m128 tt, float* uOut, float* vOut) {
        const __m256d sd = _mm256_cvtps_pd (s), td = _mm256_cvtps_pd (tt);
        const __m256d uq = finiteOr (_mm256_div_pd (sd, _mm256_add_pd (_mm256_mul_pd (td, k1), one)));
        const __m256d vq = finiteOr (_mm256_div_pd (td, _mm256_add_pd (_mm256_mul_pd (sd, k2), one)));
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
