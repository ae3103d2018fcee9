#include "core/SxLabAvx512.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace sx::detail
{
int rgbToLabFloatAvx512 (const uint8_t* in, uint8_t* out, int count, const float* linear, const float* matrix,
                         float margin, int* redo, int& redoCount) noexcept
{
    const __m512i low = _mm512_set1_epi32 (255);
    const __m512 lowest = _mm512_set1_ps (0.5f), highest = _mm512_set1_ps (255.5f);
    const __m512 knee = _mm512_set1_ps (0.008856f), kneeMargin = _mm512_set1_ps (1.0e-7f);
    const __m512 floorT = _mm512_set1_ps (0.0078125f), slope = _mm512_set1_ps (7.787f);
    const __m512 offset = _mm512_set1_ps (16.0f / 116.0f), third = _mm512_set1_ps (1.0f / 3.0f);
    const __m512 fourThirds = _mm512_set1_ps (4.0f / 3.0f);
    const __m512i rootMagic = _mm512_set1_epi32 (0x54A2FA8C);
    __m512 m[9];
    for (int i = 0; i < 9; ++i)
        m[i] = _mm512_set1_ps (matrix[i]);
    // The AVX2 form's cube root: a guess from t's bits, three Newton steps.
    auto cubeRoot = [&] (__m512 t) {
        const __m512 bitsThird = _mm512_mul_ps (_mm512_cvtepi32_ps (_mm512_castps_si512 (t)), third);
        __m512 r = _mm512_castsi512_ps (_mm512_sub_epi32 (rootMagic, _mm512_cvttps_epi32 (bitsThird)));
        const __m512 t3 = _mm512_mul_ps (t, third);
        auto newton = [&] (__m512 r) {
            return _mm512_mul_ps (
                r, _mm512_sub_ps (fourThirds, _mm512_mul_ps (_mm512_mul_ps (t3, r), _mm512_mul_ps (r, r))));
        };
        r = newton (newton (newton (r)));
        return _mm512_mul_ps (_mm512_mul_ps (t, r), r);
    };
    auto f = [&] (__m512 t, __mmask16& nearKnee) {
        nearKnee |= _mm512_cmp_ps_mask (_mm512_abs_ps (_mm512_sub_ps (t, knee)), kneeMargin, _CMP_LT_OQ);
        const __m512 root = cubeRoot (_mm512_max_ps (t, floorT));
        const __m512 straight = _mm512_add_ps (_mm512_mul_ps (slope, t), offset);
        return _mm512_mask_blend_ps (_mm512_cmp_ps_mask (t, knee, _CMP_GT_OQ), straight, root);
    };
    const __m512 spread = _mm512_set1_ps (margin);
    auto unorm8 = [&] (__m512 u, __m512i& above) {
        u = _mm512_min_ps (_mm512_max_ps (u, lowest), highest);
        above = _mm512_cvttps_epi32 (_mm512_add_ps (u, spread));
        return _mm512_cvttps_epi32 (_mm512_sub_ps (u, spread));
    };
    const __m512 lScale = _mm512_set1_ps (116.0f * 2.55f), lOffset = _mm512_set1_ps (0.5f - 16.0f * 2.55f);
    const __m512 aScale = _mm512_set1_ps (500.0f), bScale = _mm512_set1_ps (200.0f), centre = _mm512_set1_ps (128.0f);
    redoCount = 0;
    int x = 0;
    for (; x + 16 <= count; x += 16)
    {
        const __m512i words = _mm512_loadu_si512 (in + (size_t) x * 4);
        const uint8_t* p = in + (size_t) x * 4;
        // Plain loads of each channel's decoded value, as the AVX2 form.
        auto channel = [&] (int c) {
            return _mm512_setr_ps (linear[p[c]], linear[p[c + 4]], linear[p[c + 8]], linear[p[c + 12]],
                                   linear[p[c + 16]], linear[p[c + 20]], linear[p[c + 24]], linear[p[c + 28]],
                                   linear[p[c + 32]], linear[p[c + 36]], linear[p[c + 40]], linear[p[c + 44]],
                                   linear[p[c + 48]], linear[p[c + 52]], linear[p[c + 56]], linear[p[c + 60]]);
        };
        const __m512 r = channel (1), g = channel (2), b = channel (3);
        auto row = [&] (int i) {
            return _mm512_add_ps (_mm512_add_ps (_mm512_mul_ps (m[i], r), _mm512_mul_ps (m[i + 1], g)),
                                  _mm512_mul_ps (m[i + 2], b));
        };
        __mmask16 nearKnee = 0;
        const __m512 fx = f (row (0), nearKnee), fy = f (row (3), nearKnee), fz = f (row (6), nearKnee);
        __m512i l1, a1, b1;
        const __m512i l0 = unorm8 (_mm512_add_ps (_mm512_mul_ps (fy, lScale), lOffset), l1);
        const __m512i a0 = unorm8 (_mm512_add_ps (_mm512_mul_ps (_mm512_sub_ps (fx, fy), aScale), centre), a1);
        const __m512i b0 = unorm8 (_mm512_add_ps (_mm512_mul_ps (_mm512_sub_ps (fy, fz), bScale), centre), b1);
        __m512i lab = _mm512_and_si512 (words, low);
        lab = _mm512_or_si512 (lab, _mm512_slli_epi32 (l0, 8));
        lab = _mm512_or_si512 (lab, _mm512_slli_epi32 (a0, 16));
        lab = _mm512_or_si512 (lab, _mm512_slli_epi32 (b0, 24));
        _mm512_storeu_si512 (out + (size_t) x * 4, lab);
        const __m512i edge = _mm512_or_si512 (_mm512_or_si512 (_mm512_xor_si512 (l0, l1), _mm512_xor_si512 (a0, a1)),
                                              _mm512_xor_si512 (b0, b1));
        const unsigned lanes = (unsigned) (_mm512_test_epi32_mask (edge, edge) | nearKnee);
        // Rare: most steps have no lane to redo.
        for (unsigned rest = lanes; rest != 0; rest &= rest - 1)
            redo[redoCount++] = x + __builtin_ctz (rest);
    }
    return x;
}
} // namespace sx::detail

#else
namespace sx::detail
{
int rgbToLabFloatAvx512 (const uint8_t*, uint8_t*, int, const float*, const float*, float, int*,
                         int& redoCount) noexcept
{
    redoCount = 0;
    return 0;
}
} // namespace sx::detail
#endif
