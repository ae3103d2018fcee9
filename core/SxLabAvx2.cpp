/*
 * Converts runs of four-byte pixels between RGB and Lab bytes with AVX2, eight at a time towards
 * Lab and four at a time back. Both functions return how many pixels they did, in full groups, and
 * the caller finishes the rest. Towards Lab, float results too close to a rounding step are listed
 * in redo for the caller to compute again; the way back looks its bytes up in the tables of steps.
 * Neither tests the processor, so the caller must know that AVX2 is there. Builds for other
 * processors get forms that return 0.
 */
#include "core/SxLabAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cmath>

namespace sx::detail
{
// linear needs an entry for each byte value, matrix nine factors row by row, and redo room for one
// index per pixel done. Byte 0 of a pixel passes through unchanged.
int rgbToLabFloatAvx2 (const uint8_t* in, uint8_t* out, int count, const float* linear, const float* matrix,
                       float margin, int* redo, int& redoCount) noexcept
{
    const __m256i low = _mm256_set1_epi32 (255);
    const __m256 lowest = _mm256_set1_ps (0.5f), highest = _mm256_set1_ps (255.5f);
    const __m256 knee = _mm256_set1_ps (0.008856f), kneeMargin = _mm256_set1_ps (1.0e-7f);
    const __m256 floorT = _mm256_set1_ps (0.0078125f), slope = _mm256_set1_ps (7.787f);
    const __m256 offset = _mm256_set1_ps (16.0f / 116.0f), third = _mm256_set1_ps (1.0f / 3.0f);
    const __m256 fourThirds = _mm256_set1_ps (4.0f / 3.0f),
                 absMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7FFFFFFF));
    const __m256i rootMagic = _mm256_set1_epi32 (0x54A2FA8C);
    __m256 m[9];
    for (int i = 0; i < 9; ++i)
        m[i] = _mm256_set1_ps (matrix[i]);
    // t^(1/3) as t times the square of its inverse cube root: a guess from
    // t's bits, then three Newton steps, each squaring the relative error.
    auto cubeRoot = [&] (__m256 t) {
        const __m256 bitsThird = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_castps_si256 (t)), third);
        __m256 r = _mm256_castsi256_ps (_mm256_sub_epi32 (rootMagic, _mm256_cvttps_epi32 (bitsThird)));
        const __m256 t3 = _mm256_mul_ps (t, third);
        // Settles where t * r * r * r is 1 and needs no division: for t = 1, a guess of 0.9
        // becomes 0.9 * (1.3333 - 0.243) = 0.9813.
        auto newton = [&] (__m256 r) {
            return _mm256_mul_ps (
                r, _mm256_sub_ps (fourThirds, _mm256_mul_ps (_mm256_mul_ps (t3, r), _mm256_mul_ps (r, r))));
        };
        r = newton (newton (newton (r)));
        return _mm256_mul_ps (_mm256_mul_ps (t, r), r);
    };
    auto f = [&] (__m256 t, __m256& nearKnee) {
        // Float rounding can put a value this close to the knee on the other branch, so the lane
        // is marked for redo.
        nearKnee = _mm256_or_ps (
            nearKnee, _mm256_cmp_ps (_mm256_and_ps (_mm256_sub_ps (t, knee), absMask), kneeMargin, _CMP_LT_OQ));
        // The floor keeps zero and negative t away from the bit guess; those lanes take the
        // straight line anyway.
        const __m256 root = cubeRoot (_mm256_max_ps (t, floorT));
        const __m256 straight = _mm256_add_ps (_mm256_mul_ps (slope, t), offset);
        return _mm256_blendv_ps (straight, root, _mm256_cmp_ps (t, knee, _CMP_GT_OQ));
    };
    // The byte's value clamped to 0.5 .. 255.5 (a channel's 0 .. 1 scaled and
    // rounded), truncated margin below and above: equal bytes are the byte.
    const __m256 spread = _mm256_set1_ps (margin);
    // With a margin of 0.01, 100.4 gives 100 twice, but 100.005 gives 99 and 100 and has to be
    // redone.
    auto unorm8 = [&] (__m256 u, __m256i& above) {
        u = _mm256_min_ps (_mm256_max_ps (u, lowest), highest);
        above = _mm256_cvttps_epi32 (_mm256_add_ps (u, spread));
        return _mm256_cvttps_epi32 (_mm256_sub_ps (u, spread));
    };
    // L is 116 fy - 16, times 2.55 for the byte, plus 0.5 for rounding: fy = 1 gives 295.8 - 40.3
    // = 255.5, which truncates to 255.
    const __m256 lScale = _mm256_set1_ps (116.0f * 2.55f), lOffset = _mm256_set1_ps (0.5f - 16.0f * 2.55f);
    const __m256 aScale = _mm256_set1_ps (500.0f), bScale = _mm256_set1_ps (200.0f), centre = _mm256_set1_ps (128.0f);
    redoCount = 0;
    int x = 0;
    for (; x + 8 <= count; x += 8)
    {
        const __m256i words = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (in + (size_t) x * 4));
        const uint8_t* p = in + (size_t) x * 4;
        auto channel = [&] (int c) {
            return _mm256_setr_ps (linear[p[c]], linear[p[c + 4]], linear[p[c + 8]], linear[p[c + 12]],
                                   linear[p[c + 16]], linear[p[c + 20]], linear[p[c + 24]], linear[p[c + 28]]);
        };
        const __m256 r = channel (1), g = channel (2), b = channel (3);
        auto row = [&] (int i) {
            return _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (m[i], r), _mm256_mul_ps (m[i + 1], g)),
                                  _mm256_mul_ps (m[i + 2], b));
        };
        __m256 nearKnee = _mm256_setzero_ps();
        const __m256 fx = f (row (0), nearKnee), fy = f (row (3), nearKnee), fz = f (row (6), nearKnee);
        __m256i l1, a1, b1;
        const __m256i l0 = unorm8 (_mm256_add_ps (_mm256_mul_ps (fy, lScale), lOffset), l1);
        const __m256i a0 = unorm8 (_mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (fx, fy), aScale), centre), a1);
        const __m256i b0 = unorm8 (_mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (fy, fz), bScale), centre), b1);
        // unorm8 keeps each value within 0 .. 255, so the shifts cannot spill into a neighbour.
        // Lanes to be redone are written too, with the lower candidates.
        __m256i lab = _mm256_and_si256 (words, low);
        lab = _mm256_or_si256 (lab, _mm256_slli_epi32 (l0, 8));
        lab = _mm256_or_si256 (lab, _mm256_slli_epi32 (a0, 16));
        lab = _mm256_or_si256 (lab, _mm256_slli_epi32 (b0, 24));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + (size_t) x * 4), lab);
        const __m256i edge = _mm256_or_si256 (_mm256_or_si256 (_mm256_xor_si256 (l0, l1), _mm256_xor_si256 (a0, a1)),
                                              _mm256_xor_si256 (b0, b1));
        // One bit per lane; bits 2 and 5 in the step at x = 16 put 18 and 21 into redo.
        const int lanes = _mm256_movemask_ps (_mm256_castsi256_ps (_mm256_cmpgt_epi32 (edge, _mm256_setzero_si256())))
                          | _mm256_movemask_ps (nearKnee);
        // Rare: most steps have no lane to redo.
        for (int rest = lanes; rest != 0; rest &= rest - 1)
            redo[redoCount++] = x + __builtin_ctz ((unsigned) rest);
    }
    return x;
}

// xs and zs are indexed by lightness * 256 plus byte 2 or 3 of the pixel, ys by lightness alone.
// Lightness comes from its own array, step bytes apart; byte 1 of lab is not used.
int labToRgbAvx2 (const uint8_t* lab, const uint8_t* lightness, int step, uint8_t* out, int count,
                  const LabToRgbSteps& steps) noexcept
{
    using Steps = LabToRgbSteps;
    const __m128i low = _mm_set1_epi32 (255);
    // Below the least slice every byte is 0 and from 1 up every byte is 255,
    // as at the ends of the slices the clamp takes them to.
    const __m256d least = _mm256_set1_pd (std::ldexp (1.0, -Steps::labEncodeOctaves));
    const __m256d most = _mm256_set1_pd (std::nextafter (1.0, 0.0));
    constexpr int tailBits = 52 - Steps::labEncodeSliceBits;
    // A slice is the exponent and top mantissa bits of a value. With 8 octaves and 3 slice bits
    // this is (1023 - 8) * 8 = 8120, so 2^-8 gets index 0 and 0.5 gets 1022 * 8 - 8120 = 56.
    const __m256i firstSlice =
        _mm256_set1_epi64x ((int64_t) (1023 - Steps::labEncodeOctaves) << Steps::labEncodeSliceBits);
    // The stop's mask has one bit more, so a stop can lie past the largest tail and put the whole
    // slice below it.
    const __m256i tail = _mm256_set1_epi64x ((1ll << tailBits) - 1),
                  stopTail = _mm256_set1_epi64x ((2ll << tailBits) - 1);
    // Four loads rather than a gather, which is slower on some processors.
    auto load = [] (const double* table, size_t i0, size_t i1, size_t i2, size_t i3) {
        return _mm256_setr_pd (table[i0], table[i1], table[i2], table[i3]);
    };
    auto encode = [&] (__m256d v) {
        const __m256i bits = _mm256_castpd_si256 (_mm256_min_pd (_mm256_max_pd (v, least), most));
        alignas (32) int64_t i[4];
        _mm256_store_si256 (reinterpret_cast<__m256i*> (i),
                            _mm256_sub_epi64 (_mm256_srli_epi64 (bits, tailBits), firstSlice));
        const int64_t* s = steps.slices;
        const __m256i entry = _mm256_setr_epi64x (s[i[0]], s[i[1]], s[i[2]], s[i[3]]);
        // An entry holds a byte from bit 48 up and its stop in the low bits. The compare gives -1
        // where the tail is below the stop, so an entry of 100 gives 99 before its stop and 100
        // from it on.
        const __m256i below = _mm256_cmpgt_epi64 (_mm256_and_si256 (entry, stopTail), _mm256_and_si256 (bits, tail));
        return _mm256_add_epi64 (_mm256_srli_epi64 (entry, 48), below);
    };
    const __m256i toWords = _mm256_setr_epi32 (0, 2, 4, 6, 1, 3, 5, 7);
    const __m256d k[9] = { _mm256_set1_pd (3.2404542), _mm256_set1_pd (1.5371385), _mm256_set1_pd (0.4985314),
                           _mm256_set1_pd (0.9692660), _mm256_set1_pd (1.8760108), _mm256_set1_pd (0.0415560),
                           _mm256_set1_pd (0.0556434), _mm256_set1_pd (0.2040259), _mm256_set1_pd (1.0572252) };
    const size_t s = (size_t) step;
    int x = 0;
    for (; x + 4 <= count; x += 4)
    {
        const uint8_t* p = lab + (size_t) x * 4;
        const uint8_t* l = lightness + (size_t) x * s;
        const size_t l0 = l[0], l1 = l[s], l2 = l[2 * s], l3 = l[3 * s];
        const __m256d X = load (steps.xs, l0 * 256 + p[2], l1 * 256 + p[6], l2 * 256 + p[10], l3 * 256 + p[14]);
        const __m256d Y = load (steps.ys, l0, l1, l2, l3);
        const __m256d Z = load (steps.zs, l0 * 256 + p[3], l1 * 256 + p[7], l2 * 256 + p[11], l3 * 256 + p[15]);
        // The plain form's order: (-0.969 X + 1.876 Y) is (1.876 Y - 0.969 X) exactly.
        const __m256i r = encode (
            _mm256_sub_pd (_mm256_sub_pd (_mm256_mul_pd (k[0], X), _mm256_mul_pd (k[1], Y)), _mm256_mul_pd (k[2], Z)));
        const __m256i g = encode (
            _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (k[4], Y), _mm256_mul_pd (k[3], X)), _mm256_mul_pd (k[5], Z)));
        const __m256i b = encode (
            _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (k[6], X), _mm256_mul_pd (k[7], Y)), _mm256_mul_pd (k[8], Z)));
        const __m256i rgb = _mm256_or_si256 (_mm256_slli_epi64 (r, 8),
                                             _mm256_or_si256 (_mm256_slli_epi64 (g, 16), _mm256_slli_epi64 (b, 24)));
        const __m128i packed = _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (rgb, toWords));
        // Input is read before the store of the same step, so out may be the lab buffer itself.
        const __m128i words = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + (size_t) x * 4),
                          _mm_or_si128 (packed, _mm_and_si128 (words, low)));
    }
    return x;
}
} // namespace sx::detail

#else
namespace sx::detail
{
// redoCount is cleared so that a caller can walk redo even though nothing ran.
int rgbToLabFloatAvx2 (const uint8_t*, uint8_t*, int, const float*, const float*, float, int*, int& redoCount) noexcept
{
    redoCount = 0;
    return 0;
}
int labToRgbAvx2 (const uint8_t*, const uint8_t*, int, uint8_t*, int, const LabToRgbSteps&) noexcept
{
    return 0;
}
} // namespace sx::detail
#endif
