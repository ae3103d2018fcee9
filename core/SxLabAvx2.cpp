#include "core/SxLabAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cmath>

namespace sx::detail
{
namespace
{
/** The four rows of a, b, c, d as four columns: lane i of the j-th result is
    lane j of the i-th input. */
inline void transpose4 (__m256d& a, __m256d& b, __m256d& c, __m256d& d) noexcept
{
    const __m256d ab0 = _mm256_unpacklo_pd (a, b), ab1 = _mm256_unpackhi_pd (a, b);
    const __m256d cd0 = _mm256_unpacklo_pd (c, d), cd1 = _mm256_unpackhi_pd (c, d);
    a = _mm256_permute2f128_pd (ab0, cd0, 0x20);
    b = _mm256_permute2f128_pd (ab1, cd1, 0x20);
    c = _mm256_permute2f128_pd (ab0, cd0, 0x31);
    d = _mm256_permute2f128_pd (ab1, cd1, 0x31);
}

/** The cube root of t in 2^-7 .. 2^1 from its cell's cubic about the cell's
    middle, which is t's bits above the cell's with the next bit set. */
inline __m256d cubeRoot (__m256d t, const double* cells) noexcept
{
    constexpr int tailBits = 52 - labRootCellBits;
    const __m256i bits = _mm256_castpd_si256 (t);
    alignas (32) int64_t i[4];
    _mm256_store_si256 (
        reinterpret_cast<__m256i*> (i),
        _mm256_sub_epi64 (_mm256_srli_epi64 (bits, tailBits),
                          _mm256_set1_epi64x ((int64_t) (1023 - labRootLowestOctave) << labRootCellBits)));
    __m256d c0 = _mm256_load_pd (cells + i[0] * 4), c1 = _mm256_load_pd (cells + i[1] * 4);
    __m256d c2 = _mm256_load_pd (cells + i[2] * 4), c3 = _mm256_load_pd (cells + i[3] * 4);
    transpose4 (c0, c1, c2, c3);
    const __m256i middle = _mm256_or_si256 (_mm256_andnot_si256 (_mm256_set1_epi64x ((1ll << tailBits) - 1), bits),
                                            _mm256_set1_epi64x (1ll << (tailBits - 1)));
    const __m256d d = _mm256_sub_pd (t, _mm256_castsi256_pd (middle));
    return _mm256_add_pd (
        c0, _mm256_mul_pd (d, _mm256_add_pd (c1, _mm256_mul_pd (d, _mm256_add_pd (c2, _mm256_mul_pd (d, c3))))));
}
} // namespace

int rgbToLabAvx2 (const uint8_t* in, uint8_t* out, int count, const double* channelXyz, const double* rootCells,
                  double whiteX, double whiteZ, double margin, int* redo, int& redoCount) noexcept
{
    const __m128i low = _mm_set1_epi32 (255);
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd (1.0), scale = _mm256_set1_pd (255.0);
    const __m256d half = _mm256_set1_pd (0.5);
    const __m256d knee = _mm256_set1_pd (0.008856), kneeMargin = _mm256_set1_pd (1.0e-12);
    const __m256d floorT = _mm256_set1_pd (std::ldexp (1.0, -labRootLowestOctave)), slope = _mm256_set1_pd (7.787);
    const __m256d offset = _mm256_set1_pd (16.0 / 116.0);
    const __m256d toX = _mm256_set1_pd (1.0 / whiteX), toZ = _mm256_set1_pd (1.0 / whiteZ);
    const __m256d absMask = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7FFFFFFFFFFFFFFFll));
    const double* reds = channelXyz;
    const double* greens = channelXyz + 256 * 4;
    const double* blues = channelXyz + 2 * 256 * 4;
    // One pixel's (X, Y, Z) as its red's products plus its green's, then its blue's: the reference's sums.
    auto xyz = [&] (const uint8_t* p) {
        return _mm256_add_pd (
            _mm256_add_pd (_mm256_load_pd (reds + (size_t) p[1] * 4), _mm256_load_pd (greens + (size_t) p[2] * 4)),
            _mm256_load_pd (blues + (size_t) p[3] * 4));
    };
    auto f = [&] (__m256d t, __m256d& nearKnee) {
        nearKnee = _mm256_or_pd (
            nearKnee, _mm256_cmp_pd (_mm256_and_pd (_mm256_sub_pd (t, knee), absMask), kneeMargin, _CMP_LT_OQ));
        const __m256d root = cubeRoot (_mm256_max_pd (t, floorT), rootCells);
        const __m256d straight = _mm256_add_pd (_mm256_mul_pd (slope, t), offset);
        return _mm256_blendv_pd (straight, root, _mm256_cmp_pd (t, knee, _CMP_GT_OQ));
    };
    // The byte's scaled value once, truncated margin x 255 below and above
    // it: the clamp and scaling are monotonic, so equal bytes mean equal
    // bytes for every value within margin.
    const __m256d spread = _mm256_set1_pd (margin * 255.0);
    auto unorm8 = [&] (__m256d v, __m128i& above) {
        const __m256d u = _mm256_add_pd (_mm256_mul_pd (_mm256_min_pd (_mm256_max_pd (v, zero), one), scale), half);
        above = _mm256_cvttpd_epi32 (_mm256_add_pd (u, spread));
        return _mm256_cvttpd_epi32 (_mm256_sub_pd (u, spread));
    };
    redoCount = 0;
    int x = 0;
    for (; x + 4 <= count; x += 4)
    {
        const uint8_t* p = in + (size_t) x * 4;
        const __m128i words = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
        __m256d X = xyz (p), Y = xyz (p + 4), Z = xyz (p + 8), unused = xyz (p + 12);
        transpose4 (X, Y, Z, unused);
        __m256d nearKnee = _mm256_setzero_pd();
        const __m256d fx = f (_mm256_mul_pd (X, toX), nearKnee);
        const __m256d fy = f (Y, nearKnee);
        const __m256d fz = f (_mm256_mul_pd (Z, toZ), nearKnee);
        const __m256d vl = _mm256_mul_pd (
            _mm256_sub_pd (_mm256_mul_pd (_mm256_set1_pd (116.0), fy), _mm256_set1_pd (16.0)), _mm256_set1_pd (0.01));
        const __m256d va = _mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (fx, fy), _mm256_set1_pd (500.0 / 255.0)), half);
        const __m256d vb = _mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (fy, fz), _mm256_set1_pd (200.0 / 255.0)), half);
        __m128i l1, a1, b1;
        const __m128i l0 = unorm8 (vl, l1), a0 = unorm8 (va, a1), b0 = unorm8 (vb, b1);
        __m128i lab = _mm_and_si128 (words, low);
        lab = _mm_or_si128 (lab, _mm_slli_epi32 (l0, 8));
        lab = _mm_or_si128 (lab, _mm_slli_epi32 (a0, 16));
        lab = _mm_or_si128 (lab, _mm_slli_epi32 (b0, 24));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + (size_t) x * 4), lab);
        const __m128i edge =
            _mm_or_si128 (_mm_or_si128 (_mm_xor_si128 (l0, l1), _mm_xor_si128 (a0, a1)), _mm_xor_si128 (b0, b1));
        const int lanes = _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpgt_epi32 (edge, _mm_setzero_si128())))
                          | _mm256_movemask_pd (nearKnee);
        // Rare: most steps have no lane to redo.
        for (int rest = lanes; rest != 0; rest &= rest - 1)
            redo[redoCount++] = x + __builtin_ctz ((unsigned) rest);
    }
    return x;
}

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
    const __m256i firstSlice =
        _mm256_set1_epi64x ((int64_t) (1023 - Steps::labEncodeOctaves) << Steps::labEncodeSliceBits);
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
int rgbToLabAvx2 (const uint8_t*, uint8_t*, int, const double*, const double*, double, double, double, int*,
                  int& redoCount) noexcept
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
