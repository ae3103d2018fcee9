/*
 * Converts sixteen 4-byte pixels at a time between RGB and Lab in single precision, and lists the
 * pixels whose bytes that precision cannot settle. Both directions evaluate the two branches of
 * each curve in every lane, blend them by mask, truncate to bytes, store the block and then append
 * the doubtful lanes' indices to redo. Doubtful pixels are stored too, with provisional bytes, so
 * the exact results must be written over them after the call. Up to fifteen pixels at the end are
 * left undone, and the return value is the index of the first of them.
 */
#include "core/SxLabAvx512.h"

#if defined(__x86_64__) || defined(__i386__)
#include "core/SxSimdBytesAvx512.h"

#include <immintrin.h>

#include <cmath>

namespace sx::detail
{
// L comes from f (Y) alone, a and b from differences of two curve values. At worst each lane is
// marked, so redo needs room for at least as many indices as pixels done.
int rgbToLabFloatAvx512 (const uint8_t* in, uint8_t* out, int count, const float* linear, const float* matrix,
                         float margin, int* redo, int& redoCount) noexcept
{
    const __m512 lowest = _mm512_set1_ps (0.5f), highest = _mm512_set1_ps (255.5f);
    const __m512 knee = _mm512_set1_ps (0.008856f), kneeMargin = _mm512_set1_ps (1.0e-7f);
    // The floor, 1 / 128, lies below the knee of 0.008856. It keeps zero and tiny values out of
    // the cube root without changing any lane whose root is used.
    const __m512 floorT = _mm512_set1_ps (0.0078125f), slope = _mm512_set1_ps (7.787f);
    const __m512 offset = _mm512_set1_ps (16.0f / 116.0f), third = _mm512_set1_ps (1.0f / 3.0f);
    const __m512 fourThirds = _mm512_set1_ps (4.0f / 3.0f);
    const __m512i rootMagic = _mm512_set1_epi32 (0x54A2FA8C);
    __m512 m[9];
    for (int i = 0; i < 9; ++i)
        m[i] = _mm512_set1_ps (matrix[i]);
    // The AVX2 form's cube root: a guess from t's bits, three Newton steps.
    auto cubeRoot = [&] (__m512 t) {
        // A positive float's bits, read as an integer, grow roughly with its logarithm, so a
        // constant less a third of them is a guess at t^(-1/3). This holds only for t above zero,
        // which the floor in f ensures.
        const __m512 bitsThird = _mm512_mul_ps (_mm512_cvtepi32_ps (_mm512_castps_si512 (t)), third);
        __m512 r = _mm512_castsi512_ps (_mm512_sub_epi32 (rootMagic, _mm512_cvttps_epi32 (bitsThird)));
        const __m512 t3 = _mm512_mul_ps (t, third);
        auto newton = [&] (__m512 r) {
            return _mm512_mul_ps (
                r, _mm512_sub_ps (fourThirds, _mm512_mul_ps (_mm512_mul_ps (t3, r), _mm512_mul_ps (r, r))));
        };
        // Each step is r (4/3 - t r^3 / 3), which converges on t^(-1/3) without a division. For t
        // = 1 the guess is about 0.970, and the steps give about 0.998, 0.99999 and 1.
        r = newton (newton (newton (r)));
        // t times the square of t^(-1/3) is t^(1/3).
        return _mm512_mul_ps (_mm512_mul_ps (t, r), r);
    };
    // A value within kneeMargin of the knee may fall on the other side of it in exact arithmetic
    // and so take the other branch. Its lane is marked whatever its bytes turn out to be.
    auto f = [&] (__m512 t, __mmask16& nearKnee) {
        nearKnee |= _mm512_cmp_ps_mask (_mm512_abs_ps (_mm512_sub_ps (t, knee)), kneeMargin, _CMP_LT_OQ);
        const __m512 root = cubeRoot (_mm512_max_ps (t, floorT));
        const __m512 straight = _mm512_add_ps (_mm512_mul_ps (slope, t), offset);
        return _mm512_mask_blend_ps (_mm512_cmp_ps_mask (t, knee, _CMP_GT_OQ), straight, root);
    };
    const __m512 spread = _mm512_set1_ps (margin);
    // Truncates u once with the margin taken off and once with it added. With a margin of 0.01,
    // 17.995 gives 17 and 18, which differ, while 17.5 gives 17 twice. Clamping to 0.5 .. 255.5
    // first keeps both results within 0 .. 255 for any margin below 0.5, and leaves clamped values
    // unmarked.
    auto unorm8 = [&] (__m512 u, __m512i& above) {
        u = _mm512_min_ps (_mm512_max_ps (u, lowest), highest);
        above = _mm512_cvttps_epi32 (_mm512_add_ps (u, spread));
        return _mm512_cvttps_epi32 (_mm512_sub_ps (u, spread));
    };
    // Each offset includes the half that turns truncation into rounding: L is (116 fy - 16) x 2.55
    // + 0.5, and the 128 for a and b is 127.5 + 0.5. The inverse below takes off the same 127.5,
    // as 127.5 / 500 = 0.255 and 127.5 / 200 = 0.6375.
    const __m512 lScale = _mm512_set1_ps (116.0f * 2.55f), lOffset = _mm512_set1_ps (0.5f - 16.0f * 2.55f);
    const __m512 aScale = _mm512_set1_ps (500.0f), bScale = _mm512_set1_ps (200.0f), centre = _mm512_set1_ps (128.0f);
    redoCount = 0;
    int x = 0;
    for (; x + 16 <= count; x += 16)
    {
        const __m512i words = _mm512_loadu_si512 (in + (size_t) x * 4);
        const uint8_t* p = in + (size_t) x * 4;
        // Plain loads of each channel's decoded value, as the AVX2 form.
        auto channel = [&] (int c) __attribute__ ((always_inline)) {
            return _mm512_setr_ps (linear[p[c]], linear[p[c + 4]], linear[p[c + 8]], linear[p[c + 12]],
                                   linear[p[c + 16]], linear[p[c + 20]], linear[p[c + 24]], linear[p[c + 28]],
                                   linear[p[c + 32]], linear[p[c + 36]], linear[p[c + 40]], linear[p[c + 44]],
                                   linear[p[c + 48]], linear[p[c + 52]], linear[p[c + 56]], linear[p[c + 60]]);
        };
        const __m512 r = channel (1), g = channel (2), b = channel (3);
        // i is the index of a row's first entry, hence the calls with 0, 3 and 6.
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
        _mm512_storeu_si512 (out + (size_t) x * 4, sx::simd::pixelsOf (words, l0, a0, b0));
        // A lane is nonzero here if the two truncations of any of its three channels differ.
        const __m512i edge = _mm512_or_si512 (_mm512_or_si512 (_mm512_xor_si512 (l0, l1), _mm512_xor_si512 (a0, a1)),
                                              _mm512_xor_si512 (b0, b1));
        const unsigned lanes = (unsigned) (_mm512_test_epi32_mask (edge, edge) | nearKnee);
        sx::simd::appendLanes (lanes, x, redo, redoCount);
    }
    return x;
}

namespace
{
/** 2^(5e/12) for e = -15 .. 0. */
struct ExponentPowers
{
    // Entry i holds the power for exponent i - 15, so entry 15 is 1 and entry 14 about 0.749.
    // encode adds the same 15 to form its index, so the two must change together.
    ExponentPowers()
    {
        for (int i = 0; i < 16; ++i)
            values[i] = (float) std::exp2 (5.0 * (i - 15) / 12.0);
    }
    float values[16];
};
} // namespace

int labToRgbFloatAvx512 (const uint8_t* lab, const uint8_t* lightness, int step, uint8_t* out, int count, int* redo,
                         int& redoCount) noexcept
{
    redoCount = 0;
    // redoCount is cleared before this test, so a refused step also reports nothing to redo.
    if (step != 1 && step != 4)
        return 0;
    const __m512i low = _mm512_set1_epi32 (255);
    // fy = (L / 255 x 100 + 16) / 116, fx = fy + a / 500 - 0.255, fz = fy - (b / 200 - 0.6375).
    const __m512 lScale = _mm512_set1_ps (100.0f / 255.0f / 116.0f), lOffset = _mm512_set1_ps (16.0f / 116.0f);
    const __m512 aScale = _mm512_set1_ps (1.0f / 500.0f), aOffset = _mm512_set1_ps (0.255f);
    const __m512 bScale = _mm512_set1_ps (1.0f / 200.0f), bOffset = _mm512_set1_ps (0.6375f);
    const __m512 knee = _mm512_set1_ps (0.206893f), slope = _mm512_set1_ps (1.0f / 7.787f);
    // At the knee the cube and the straight line agree within 5e-8, so a lane that rounding puts
    // on the wrong side hardly moves. That is why no lanes are marked here, unlike in the forward
    // curve.
    auto inverse = [&] (__m512 t) {
        const __m512 cube = _mm512_mul_ps (_mm512_mul_ps (t, t), t);
        const __m512 straight = _mm512_mul_ps (_mm512_sub_ps (t, lOffset), slope);
        return _mm512_mask_blend_ps (_mm512_cmp_ps_mask (t, knee, _CMP_GT_OQ), straight, cube);
    };
    const __m512 whiteX = _mm512_set1_ps (0.95047f), whiteZ = _mm512_set1_ps (1.08883f);
    // Magnitudes only: the signs of the matrix are in the additions and subtractions at the three
    // encode calls.
    const __m512 k0 = _mm512_set1_ps (3.2404542f), k1 = _mm512_set1_ps (1.5371385f), k2 = _mm512_set1_ps (0.4985314f);
    const __m512 k3 = _mm512_set1_ps (0.9692660f), k4 = _mm512_set1_ps (1.8760108f), k5 = _mm512_set1_ps (0.0415560f);
    const __m512 k6 = _mm512_set1_ps (0.0556434f), k7 = _mm512_set1_ps (0.2040259f), k8 = _mm512_set1_ps (1.0572252f);
    // m^(5/12) for the mantissa m in [1, 2), a polynomial of 2m - 3 within
    // 3.5e-7 of it; 2^(5e/12) for the exponents e = -15 .. 0 by permute.
    const __m512 c0 = _mm512_set1_ps (1.184053540e+00f), c1 = _mm512_set1_ps (1.644531190e-01f);
    const __m512 c2 = _mm512_set1_ps (-1.598871872e-02f), c3 = _mm512_set1_ps (2.803009469e-03f);
    const __m512 c4 = _mm512_set1_ps (-6.028343923e-04f), c5 = _mm512_set1_ps (1.636075031e-04f);
    const __m512 c6 = _mm512_set1_ps (-4.205508958e-05f);
    static const ExponentPowers powers;
    const __m512 exponentPowers = _mm512_loadu_ps (powers.values);
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps (1.0f), two = _mm512_set1_ps (2.0f);
    const __m512 three = _mm512_set1_ps (3.0f), half = _mm512_set1_ps (0.5f);
    const __m512 linearKnee = _mm512_set1_ps (0.0031308f), linearSlope = _mm512_set1_ps (12.92f);
    const __m512 scale = _mm512_set1_ps (255.0f), gain = _mm512_set1_ps (1.055f), lift = _mm512_set1_ps (0.055f);
    // Over every Lab colour a byte's value lies within 2.2e-6 x its slope
    // (d byte / d value) of the exact one, and the polynomial adds under 1e-4:
    // the margin holds about twice each.
    const __m512 linearByteSlope = _mm512_set1_ps (3295.0f), powerByteSlope = _mm512_set1_ps (112.1f);
    const __m512 slopeError = _mm512_set1_ps (4.0e-6f), fixedError = _mm512_set1_ps (2.0e-4f);
    const __m512i exponentBias = _mm512_set1_epi32 (15);
    // Straight-line steps, no arrays: the three channels' chains then overlap in registers.
    auto encode = [&](__m512 v, __mmask16 & near) __attribute__ ((always_inline))
    {
        // Colours outside the RGB range are clamped here. They end at u = 0.5 or 255.5, half way
        // between edges, so clamping marks no pixel.
        v = _mm512_min_ps (_mm512_max_ps (v, zero), one);
        const __m512 m = _mm512_getmant_ps (v, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_zero);
        // Zero and very small values give exponents outside the table, and the permute then uses
        // just the low four bits of the index. The entry fetched is harmless, because values up to
        // 0.0031308 take the straight branch; the power branch needs only exponents -9 .. 0.
        const __m512i e = _mm512_add_epi32 (_mm512_cvttps_epi32 (_mm512_getexp_ps (v)), exponentBias);
        // t runs over [-1, 1). For v = 0.25, m = 1 and e is -2 + 15 = 13, so t = -1, the
        // polynomial gives 1 and p = 2^(-10/12), about 0.5612. Then u is about 137.46 and the byte
        // 137.
        const __m512 t = _mm512_sub_ps (_mm512_mul_ps (m, two), three);
        // Pairs of terms by powers of t: a third of the dependent steps of
        // one term at a time, its rounding as far inside the margin.
        const __m512 t2 = _mm512_mul_ps (t, t), t4 = _mm512_mul_ps (t2, t2);
        const __m512 s01 = _mm512_add_ps (_mm512_mul_ps (c1, t), c0), s23 = _mm512_add_ps (_mm512_mul_ps (c3, t), c2);
        const __m512 s45 = _mm512_add_ps (_mm512_mul_ps (c5, t), c4);
        const __m512 s456 = _mm512_add_ps (_mm512_mul_ps (c6, t2), s45);
        const __m512 s = _mm512_add_ps (_mm512_add_ps (_mm512_mul_ps (s23, t2), s01), _mm512_mul_ps (s456, t4));
        const __m512 p = _mm512_mul_ps (s, _mm512_permutexvar_ps (e, exponentPowers));
        const __m512 power = _mm512_add_ps (_mm512_mul_ps (_mm512_sub_ps (_mm512_mul_ps (gain, p), lift), scale), half);
        const __m512 straight = _mm512_add_ps (_mm512_mul_ps (_mm512_mul_ps (v, linearSlope), scale), half);
        const __mmask16 isStraight = _mm512_cmp_ps_mask (v, linearKnee, _CMP_LE_OQ);
        const __m512 u = _mm512_mask_blend_ps (isStraight, power, straight);
        // For v = 0.25 the slope is about 112.1 x 0.5612 / 0.25 = 252 and the margin about 0.0012;
        // on the straight part the margin is about 0.0134. The reciprocal is approximate, which is
        // enough for an error bound, and its infinity at v = 0 is blended away.
        const __m512 byteSlope = _mm512_mask_blend_ps (
            isStraight, _mm512_mul_ps (_mm512_mul_ps (powerByteSlope, p), _mm512_rcp14_ps (v)), linearByteSlope);
        const __m512 margin = _mm512_add_ps (_mm512_mul_ps (byteSlope, slopeError), fixedError);
        const __m512i byte = _mm512_cvttps_epi32 (u);
        const __m512 frac = _mm512_sub_ps (u, _mm512_cvtepi32_ps (byte));
        near |= _mm512_cmp_ps_mask (frac, margin, _CMP_LT_OQ)
                | _mm512_cmp_ps_mask (frac, _mm512_sub_ps (one, margin), _CMP_GT_OQ);
        return byte;
    };
    int x = 0;
    for (; x + 16 <= count; x += 16)
    {
        const __m512i words = _mm512_loadu_si512 (lab + (size_t) x * 4);
        // For step 4 the load starts a byte before lightness, so that it covers sixteen whole
        // pixels and does not run a byte past the last. lightness must therefore point at the
        // second byte of a pixel.
        const __m512i l =
            step == 1
                ? _mm512_cvtepu8_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (lightness + x)))
                : _mm512_and_si512 (_mm512_srli_epi32 (_mm512_loadu_si512 (lightness - 1 + (size_t) x * 4), 8), low);
        const __m512 fy = _mm512_add_ps (_mm512_mul_ps (_mm512_cvtepi32_ps (l), lScale), lOffset);
        const __m512 a = _mm512_cvtepi32_ps (_mm512_and_si512 (_mm512_srli_epi32 (words, 16), low));
        const __m512 b = _mm512_cvtepi32_ps (_mm512_srli_epi32 (words, 24));
        const __m512 fx = _mm512_add_ps (fy, _mm512_sub_ps (_mm512_mul_ps (a, aScale), aOffset));
        const __m512 fz = _mm512_sub_ps (fy, _mm512_sub_ps (_mm512_mul_ps (b, bScale), bOffset));
        const __m512 X = _mm512_mul_ps (inverse (fx), whiteX), Y = inverse (fy),
                     Z = _mm512_mul_ps (inverse (fz), whiteZ);
        // The three channels share one mask, so a pixel with several doubtful channels is still
        // one lane to redo.
        __mmask16 near = 0;
        const __m512i r = encode (
            _mm512_sub_ps (_mm512_sub_ps (_mm512_mul_ps (k0, X), _mm512_mul_ps (k1, Y)), _mm512_mul_ps (k2, Z)), near);
        const __m512i g = encode (
            _mm512_add_ps (_mm512_sub_ps (_mm512_mul_ps (k4, Y), _mm512_mul_ps (k3, X)), _mm512_mul_ps (k5, Z)), near);
        const __m512i bl = encode (
            _mm512_add_ps (_mm512_sub_ps (_mm512_mul_ps (k6, X), _mm512_mul_ps (k7, Y)), _mm512_mul_ps (k8, Z)), near);
        _mm512_storeu_si512 (out + (size_t) x * 4, sx::simd::pixelsOf (words, r, g, bl));
        sx::simd::appendLanes (near, x, redo, redoCount);
    }
    return x;
}
} // namespace sx::detail

#else
namespace sx::detail
{
// On other processors both functions report no pixels done and none to redo, which leaves the
// whole row to the caller.
int rgbToLabFloatAvx512 (const uint8_t*, uint8_t*, int, const float*, const float*, float, int*,
                         int& redoCount) noexcept
{
    redoCount = 0;
    return 0;
}
int labToRgbFloatAvx512 (const uint8_t*, const uint8_t*, int, uint8_t*, int, int*, int& redoCount) noexcept
{
    redoCount = 0;
    return 0;
}
} // namespace sx::detail
#endif
