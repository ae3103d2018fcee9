/*
 * Computes rows of a displacement field, the terms derived from it and the final pixels, eight at
 * a time with AVX2. The field row holds interleaved (x, y) offsets; the terms step reads that row
 * and the one below and writes four planes, which the pixel step reads in the same order to
 * sample, fade and shade the source. Each function returns how many pixels from the left it has
 * done, and the caller has to finish the row from there; on other processors that count is 0. The
 * field step also flags pixels whose rounding it cannot vouch for, so the order and precision of
 * its arithmetic matter.
 */
#include "effects/edges/EmulsionLiftAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstring>

namespace sx::edges::detail
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double sevenPi = 21.991148575128552;
// pi / 2 in two parts; the first has 33 significant bits, so k x it is exact for small k.
constexpr double halfPiHigh = 1.57079632673412561417e+00;
constexpr double halfPiLow = 6.07710050650619224932e-11;

/** Four single-precision lane masks as double-precision ones. */
inline __m256d widened (__m128 mask) noexcept
{
    // Sign extension keeps an all-ones lane all ones at 64 bits; converting the mask as a float
    // value would destroy the bit pattern.
    return _mm256_castsi256_pd (_mm256_cvtepi32_epi64 (_mm_castps_si128 (mask)));
}

inline __m256d absolute (__m256d v) noexcept
{
    return _mm256_andnot_pd (_mm256_set1_pd (-0.0), v);
}

/** sin (a) for |a| < 16 within a few units in the last place: a quarter-turn
    reduction and Taylor polynomials to the 17th (sine) and 16th (cosine)
    power over |r| <= pi / 4, whose first dropped terms are below 2^-58. */
[[gnu::always_inline]] inline __m256d sine (__m256d a) noexcept
{
    // k is the nearest whole number of quarter turns. For a = 2 it is 1 and r is about 0.4292, so
    // the result is cos (0.4292), about 0.9093. With |a| < 16, k stays within -10 to 10, which
    // keeps the reduction below exact enough.
    const __m256d k =
        _mm256_round_pd (_mm256_mul_pd (a, _mm256_set1_pd (2.0 / pi)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    // The high part goes first because its product is exact and the large values cancel there; the
    // low part then corrects the small remainder. Merging the two constants would lose those last
    // bits.
    const __m256d r = _mm256_sub_pd (_mm256_sub_pd (a, _mm256_mul_pd (k, _mm256_set1_pd (halfPiHigh))),
                                     _mm256_mul_pd (k, _mm256_set1_pd (halfPiLow)));
    const __m256d r2 = _mm256_mul_pd (r, r);
    // Horner over r^2, highest power first.
    auto series = [r2] (const double* terms, int count) {
        __m256d sum = _mm256_set1_pd (terms[0]);
#pragma GCC unroll 8
        for (int i = 1; i < count; ++i)
            sum = _mm256_add_pd (_mm256_set1_pd (terms[i]), _mm256_mul_pd (r2, sum));
        return sum;
    };
    static constexpr double sineTerms[] = {
        1.0 / 355687428096000.0, -1.0 / 1307674368000.0, 1.0 / 6227020800.0, -1.0 / 39916800.0,
        1.0 / 362880.0,          -1.0 / 5040.0,          1.0 / 120.0,        -1.0 / 6.0
    };
    static constexpr double cosineTerms[] = {
        1.0 / 20922789888000.0, -1.0 / 87178291200.0, 1.0 / 479001600.0, -1.0 / 3628800.0,
        1.0 / 40320.0,          -1.0 / 720.0,         1.0 / 24.0,        -0.5
    };
    // The leading r and 1 are left out of the term lists and added last, so the rounding of the
    // small series hardly touches the result.
    const __m256d s = _mm256_add_pd (r, _mm256_mul_pd (_mm256_mul_pd (r, r2), series (sineTerms, 8)));
    const __m256d c = _mm256_add_pd (_mm256_set1_pd (1.0), _mm256_mul_pd (r2, series (cosineTerms, 8)));

    // Quarter turns 1 and 3 take the cosine, 2 and 3 the opposite sign.
    const __m256i quarter = _mm256_cvtepi32_epi64 (_mm256_cvtpd_epi32 (k));
    const __m256i one = _mm256_set1_epi64x (1), two = _mm256_set1_epi64x (2);
    const __m256d useCosine = _mm256_castsi256_pd (_mm256_cmpeq_epi64 (_mm256_and_si256 (quarter, one), one));
    // Shifting by 62 moves bit 1 of the quarter into the sign bit, which the xor then flips.
    // Negative k works too, as its low two bits wrap: k = -1 ends in 11 and gives -cos (r), which
    // is sin (r - pi / 2).
    const __m256d negate = _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_and_si256 (quarter, two), 62));
    return _mm256_xor_pd (_mm256_blendv_pd (s, c, useCosine), negate);
}

/** Four lanes of the double-precision part: the offsets into x and y, and
    in ok all ones where both round to the single-precision value the
    scalar form would give whatever its sine's last bits. */
struct Offsets
{
    __m128 x, y;
    __m256d ok;
};

// Inline, so the two halves' polynomial chains overlap.
[[gnu::always_inline]] inline Offsets offsetsOf (__m128 sigma, __m128 rho, __m128 tx, __m128 ty, double amplitude,
                                                 double scale, double slack) noexcept
{
    const __m256d v = _mm256_sub_pd (_mm256_cvtps_pd (sigma), _mm256_set1_pd (0.5));
    // A sigma from 0 to 1 gives v from -0.5 to 0.5 and an angle of at most 3.5 pi, about 11,
    // within the range of sine. Lanes outside that range are still computed, but small clears
    // their ok below.
    const __m256d angle = _mm256_mul_pd (v, _mm256_set1_pd (sevenPi));
    // Times 1 / pi: its extra rounding (2^-53 relative) is far inside the slack below.
    __m256d d = _mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (sine (angle), _mm256_set1_pd (1.0 / pi)), v),
                               _mm256_set1_pd (amplitude));
    // d is scaled by rho only below 1: a rho of 0.25 leaves a quarter of it, a rho of 3 leaves it
    // whole. A NaN compares false and leaves d as it is.
    const __m256d inner = widened (_mm_cmplt_ps (rho, _mm_set1_ps (1.0f)));
    d = _mm256_blendv_pd (d, _mm256_mul_pd (_mm256_cvtps_pd (rho), d), inner);
    d = _mm256_mul_pd (d, _mm256_set1_pd (scale));
    const __m256d dtx = _mm256_cvtps_pd (tx), dty = _mm256_cvtps_pd (ty);
    // One d drives both axes, with a weight of 32 across and 28 down. The slack is computed with
    // 32, the larger, so it covers both.
    const __m256d ox = _mm256_add_pd (_mm256_mul_pd (d, _mm256_set1_pd (32.0)), dtx);
    const __m256d oy = _mm256_add_pd (_mm256_mul_pd (d, _mm256_set1_pd (28.0)), dty);

    // How far the scalar form's result can lie from ours: the sine's error
    // carried through the steps after it, and their own roundings.
    const __m256d common = _mm256_mul_pd (_mm256_set1_pd (slack), _mm256_add_pd (_mm256_set1_pd (2.0), absolute (v)));
    const __m256d tiny = _mm256_set1_pd (0x1p-44);
    // Rounding to float is monotonic, so if o - e and o + e give the same float, everything
    // between them does too. An o of 1 + 2^-24 lies midway between two floats: its lower bound
    // rounds to 1 and its upper to 1 + 2^-23, so the lane is not settled.
    auto settled = [&] (__m256d o, __m256d t) {
        const __m256d e = _mm256_add_pd (common, _mm256_mul_pd (tiny, _mm256_add_pd (absolute (o), absolute (t))));
        const __m256d lo = _mm256_sub_pd (o, e), hi = _mm256_add_pd (o, e);
        // Values beyond the float range would both round to infinity and compare equal, so huge
        // lanes are refused first. The ordered comparisons refuse NaN as well.
        const __m256d limit = _mm256_set1_pd (1.0e9);
        const __m256d inside = _mm256_and_pd (_mm256_cmp_pd (absolute (lo), limit, _CMP_LT_OQ),
                                              _mm256_cmp_pd (absolute (hi), limit, _CMP_LT_OQ));
        const __m128 same = _mm_cmpeq_ps (_mm256_cvtpd_ps (lo), _mm256_cvtpd_ps (hi));
        return _mm256_and_pd (inside, widened (same));
    };
    // The sine polynomials hold only for angles below 16, so a larger or NaN angle is never
    // reported as settled, however well its bounds agree.
    const __m256d small = _mm256_cmp_pd (absolute (angle), _mm256_set1_pd (16.0), _CMP_LT_OQ);
    return { _mm256_cvtpd_ps (ox), _mm256_cvtpd_ps (oy),
             _mm256_and_pd (small, _mm256_and_pd (settled (ox, dtx), settled (oy, dty))) };
}
} // namespace

// out takes two floats per pixel and redo one byte per group of eight. Offsets are written for
// flagged pixels too, so the caller has to replace those after the call.
int emulsionFieldRowAvx2 (float* out, int width, int y, const EmulsionFieldRowInputs& in, float cx, float cy,
                          float push, float amplitude, float scale, uint8_t* redo) noexcept
{
    // The sine's error (below 2^-46 with room to spare) as it reaches the offsets.
    const double slack = 0x1p-44 * 32.0 * ((double) amplitude < 0 ? -(double) amplitude : (double) amplitude)
                         * ((double) scale < 0 ? -(double) scale : (double) scale);
    const __m256 vcx = _mm256_set1_ps (cx), vcy = _mm256_set1_ps (cy), vpush = _mm256_set1_ps (push);
    const __m256 quarter = _mm256_set1_ps (0.25f), fy = _mm256_set1_ps ((float) y);
    const __m256i steps = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
    int x = 0;
    // Only full groups of eight are taken, so no load or store passes the end of the row: a width
    // of 21 returns 16 and leaves five pixels.
    for (; x + 8 <= width; x += 8)
    {
        const __m256 g = _mm256_loadu_ps (in.plane + x), r = _mm256_loadu_ps (in.r + x);
        const __m256 g2 = _mm256_mul_ps (g, g);
        // The pull falls as g grows: 1.15 r at g = 0 and 0.15 r at g = 1, and it changes sign
        // beyond a g of about 1.07.
        const __m256 pull = _mm256_mul_ps (r, _mm256_sub_ps (_mm256_set1_ps (1.15f), g2));
        const __m256 qx = _mm256_add_ps (vcx, _mm256_mul_ps (pull, _mm256_loadu_ps (in.cxSin + x)));
        const __m256 qy = _mm256_add_ps (vcy, _mm256_mul_ps (pull, _mm256_loadu_ps (in.cyCos + x)));
        const __m256 fx = _mm256_cvtepi32_ps (_mm256_add_epi32 (_mm256_set1_epi32 (x), steps));
        // A quarter of the distance from q to the pixel, times push. With a positive push the
        // offset points away from q.
        const __m256 tx = _mm256_mul_ps (_mm256_mul_ps (_mm256_sub_ps (fx, qx), quarter), vpush);
        const __m256 ty = _mm256_mul_ps (_mm256_mul_ps (_mm256_sub_ps (fy, qy), quarter), vpush);
        const __m256 sigma = _mm256_loadu_ps (in.sigma + x), rho = _mm256_loadu_ps (in.rho + x);

        // A register holds only four doubles, so the eight lanes go through the double-precision
        // part as two halves.
        const Offsets low =
            offsetsOf (_mm256_castps256_ps128 (sigma), _mm256_castps256_ps128 (rho), _mm256_castps256_ps128 (tx),
                       _mm256_castps256_ps128 (ty), amplitude, scale, slack);
        const Offsets high =
            offsetsOf (_mm256_extractf128_ps (sigma, 1), _mm256_extractf128_ps (rho, 1), _mm256_extractf128_ps (tx, 1),
                       _mm256_extractf128_ps (ty, 1), amplitude, scale, slack);
        const __m256 ox = _mm256_set_m128 (high.x, low.x), oy = _mm256_set_m128 (high.y, low.y);
        // The unpacks work inside each 128-bit half: a holds pairs 0, 1, 4, 5 and b pairs 2, 3, 6,
        // 7. The permutes then join the low halves (0x20) and the high halves (0x31), which puts
        // pairs 0 to 7 in order.
        const __m256 a = _mm256_unpacklo_ps (ox, oy), b = _mm256_unpackhi_ps (ox, oy);
        _mm256_storeu_ps (out + (size_t) x * 2, _mm256_permute2f128_ps (a, b, 0x20));
        _mm256_storeu_ps (out + (size_t) x * 2 + 8, _mm256_permute2f128_ps (a, b, 0x31));
        const int ok = _mm256_movemask_pd (low.ok) | (_mm256_movemask_pd (high.ok) << 4);
        // Bit i stands for pixel x + i, and a set bit means its offsets are not certain. If only
        // lane 2 fails, ok is 11111011 in binary and the byte is 4.
        redo[x / 8] = (uint8_t) (~ok & 0xff);
    }
    return x;
}

namespace
{
inline __m256 length8 (__m256 a, __m256 b) noexcept
{
    return _mm256_sqrt_ps (_mm256_add_ps (_mm256_mul_ps (a, a), _mm256_mul_ps (b, b)));
}

/** Eight (x, y) pairs as eight x and eight y. */
inline void splitPairs (const float* p, __m256& x, __m256& y) noexcept
{
    const __m256 a = _mm256_loadu_ps (p), b = _mm256_loadu_ps (p + 8);
    // The shuffles leave the lanes in the order 0 1 4 5 2 3 6 7.
    auto inOrder = [] (__m256 v) {
        return _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (v), 0xd8));
    };
    // 0x88 takes the even slots of each half, which hold x, and 0xdd the odd ones, which hold y.
    x = inOrder (_mm256_shuffle_ps (a, b, 0x88));
    y = inOrder (_mm256_shuffle_ps (a, b, 0xdd));
}

// Lanes set in mask take a, the others b. The blend takes its operands the other way round and
// looks only at the sign bit of each mask lane.
inline __m256 pick (__m256 mask, __m256 a, __m256 b) noexcept
{
    return _mm256_blendv_ps (b, a, mask);
}

// Only lanes below zero are cleared. A NaN compares false and passes through, unlike in the two
// clamps below, which turn it into 0.
inline __m256 atLeastZero8 (__m256 v) noexcept
{
    return _mm256_andnot_ps (_mm256_cmp_ps (v, _mm256_setzero_ps(), _CMP_LT_OQ), v);
}

// Truncates into 0 to 255: 254.9 gives 254, 300 gives 255, and -3 or NaN gives 0. Both limits are
// tested on the float, because a value too large for an int converts to a negative number.
inline __m256i byteFloor8 (__m256 v) noexcept
{
    const __m256i whole = _mm256_cvttps_epi32 (v);
    const __m256i capped = _mm256_blendv_epi8 (
        whole, _mm256_set1_epi32 (255), _mm256_castps_si256 (_mm256_cmp_ps (v, _mm256_set1_ps (255.0f), _CMP_GE_OQ)));
    return _mm256_and_si256 (capped, _mm256_castps_si256 (_mm256_cmp_ps (v, _mm256_setzero_ps(), _CMP_GT_OQ)));
}

inline __m256 unitClamp8 (__m256 v) noexcept
{
    const __m256 one = _mm256_set1_ps (1.0f);
    return _mm256_and_ps (pick (_mm256_cmp_ps (v, one, _CMP_GT_OQ), one, v),
                          _mm256_cmp_ps (v, _mm256_setzero_ps(), _CMP_GT_OQ));
}

inline __m256 channelOf (__m256i words, int shift) noexcept
{
    return _mm256_cvtepi32_ps (_mm256_and_si256 (_mm256_srli_epi32 (words, shift), _mm256_set1_epi32 (0xff)));
}

/** The pixel pairs from the eight indices: left words, and right words; a
    lane in onRight takes the right word for both. */
inline void pairsAt (const long long* pixels, __m256i index, __m256 onRight, __m256i& left, __m256i& right) noexcept
{
    // The scale of 4 makes the index count pixels, while each read fetches 8 bytes: the indexed
    // pixel in the low word and its right neighbour in the high one.
    const __m256 a = _mm256_castsi256_ps (_mm256_i32gather_epi64 (pixels, _mm256_castsi256_si128 (index), 4));
    const __m256 b = _mm256_castsi256_ps (_mm256_i32gather_epi64 (pixels, _mm256_extracti128_si256 (index, 1), 4));
    auto inOrder = [] (__m256 v) {
        return _mm256_castpd_si256 (_mm256_permute4x64_pd (_mm256_castps_pd (v), 0xd8));
    };
    right = inOrder (_mm256_shuffle_ps (a, b, 0xdd));
    left = _mm256_castps_si256 (
        pick (onRight, _mm256_castsi256_ps (right), _mm256_castsi256_ps (inOrder (_mm256_shuffle_ps (a, b, 0x88)))));
}

inline __m256 truncated (__m256 v) noexcept
{
    return _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (v));
}
} // namespace

// fieldRow and fieldBelow hold width (x, y) pairs each, and terms holds four planes of width
// floats, one after the other. The bottom row of a picture needs a field row below it as well.
int emulsionTermsRowAvx2 (float* terms, const float* fieldRow, const float* fieldBelow, int y, int width, float cx,
                          float cy) noexcept
{
    const __m256 one = _mm256_set1_ps (1.0f), vcx = _mm256_set1_ps (cx), vcy = _mm256_set1_ps (cy);
    const __m256 fy = _mm256_set1_ps ((float) y);
    const __m256i steps = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
    int x = 0;
    // Nine pixels must remain, not eight, because the right neighbour of the last lane is read
    // too. A width of 17 returns 16, but a width of 16 returns only 8.
    for (; x + 9 <= width; x += 8)
    {
        __m256 ux, uy, urx, ury, udx, udy, urdx, urdy;
        splitPairs (fieldRow + (size_t) x * 2, ux, uy);
        splitPairs (fieldRow + (size_t) x * 2 + 2, urx, ury);
        splitPairs (fieldBelow + (size_t) x * 2, udx, udy);
        splitPairs (fieldBelow + (size_t) x * 2 + 2, urdx, urdy);
        const __m256 fx = _mm256_cvtepi32_ps (_mm256_add_epi32 (_mm256_set1_epi32 (x), steps));
        // The displaced position of the pixel, measured from (cx, cy); the pixel step scales it
        // and adds a centre again.
        const __m256 px = _mm256_sub_ps (_mm256_add_ps (fx, ux), vcx);
        const __m256 py = _mm256_sub_ps (_mm256_add_ps (fy, uy), vcy);

        // e1, e2 and e3 run from the displaced pixel to its displaced right, lower and diagonal
        // neighbours. Where the field is constant they are (1, 0), (0, 1) and (1, 1).
        const __m256 e1x = _mm256_sub_ps (_mm256_add_ps (urx, one), ux), e1y = _mm256_sub_ps (ury, uy);
        const __m256 e2x = _mm256_sub_ps (udx, ux), e2y = _mm256_sub_ps (_mm256_add_ps (udy, one), uy);
        const __m256 e3x = _mm256_sub_ps (_mm256_add_ps (urdx, one), ux);
        const __m256 e3y = _mm256_sub_ps (_mm256_add_ps (urdy, one), uy);
        // The first largest of the three, as std::max over a list keeps it.
        __m256 e = length8 (e1x, e1y);
        const __m256 l2 = length8 (e2x, e2y);
        e = pick (_mm256_cmp_ps (e, l2, _CMP_LT_OQ), l2, e);
        // The diagonal is divided by about the square root of 2, so that all three lengths are
        // close to 1 where nothing is stretched.
        const __m256 l3 = _mm256_div_ps (length8 (e3x, e3y), _mm256_set1_ps (1.414213f));
        e = pick (_mm256_cmp_ps (e, l3, _CMP_LT_OQ), l3, e);
        // Below a length of 1 the stretch becomes 1 - j^8, which stays near 1 and then drops
        // quickly: e = 0.5 gives j = 0.65 and about 0.97, while e = 0.2 gives j = 1.04 and is held
        // at 0. From 1 upwards e itself is used.
        const __m256 j = _mm256_mul_ps (_mm256_sub_ps (one, e), _mm256_set1_ps (1.3f));
        const __m256 j2 = _mm256_mul_ps (j, j), j4 = _mm256_mul_ps (j2, j2);
        const __m256 folded = atLeastZero8 (_mm256_sub_ps (one, _mm256_mul_ps (j4, j4)));
        const __m256 stretch = pick (_mm256_cmp_ps (e, one, _CMP_LT_OQ), folded, e);
        // Undistorted pixels give about 1 / 1.004 - 0.5, or 0.496. Squeezed ones give more and
        // stretched ones less; a zero length gives infinity, which unitClamp8 bounds later.
        const __m256 shading = _mm256_sub_ps (
            _mm256_div_ps (one, _mm256_mul_ps (length8 (e1x, e2y), _mm256_set1_ps (0.71f))), _mm256_set1_ps (0.5f));

        const size_t w = (size_t) width;
        _mm256_storeu_ps (terms + x, px);
        _mm256_storeu_ps (terms + w + x, py);
        _mm256_storeu_ps (terms + 2 * w + x, stretch);
        _mm256_storeu_ps (terms + 3 * w + x, shading);
    }
    return x;
}

// terms has the plane layout that emulsionTermsRowAvx2 writes, and all pixels up to the returned
// count must be filled in before the call, including those that function left over. A null maskRow
// means the shade is multiplied into the colours; otherwise it goes to maskRow and the colours
// stay unshaded.
int emulsionPixelsAvx2 (uint8_t* out, uint8_t* maskRow, const float* terms, int width,
                        const EmulsionPixelConstants& c) noexcept
{
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps (1.0f), thirds = _mm256_set1_ps (0.6666667f);
    const __m256 fw = _mm256_set1_ps (c.fw), fh = _mm256_set1_ps (c.fh), inset = _mm256_set1_ps (c.insetScale);
    const __m256 lastX = _mm256_set1_ps ((float) (c.sourceW - 1)), lastY = _mm256_set1_ps ((float) (c.sourceH - 1));
    const __m256i lastRow = _mm256_set1_epi32 (c.sourceH - 1);
    // pairStart is the last column from which two pixels can be read, so the source has to be at
    // least two pixels wide.
    const __m256i rowStep = _mm256_set1_epi32 (c.sourceW), pairStart = _mm256_set1_epi32 (c.sourceW - 2);
    const long long* pixels = reinterpret_cast<const long long*> (c.pixels);
    const size_t w = (size_t) width;
    const float* pxs = terms;
    const float* pys = terms + w;
    const float* stretches = terms + 2 * w;
    const float* shadings = terms + 3 * w;
    // The source rows of the pixels two steps on are fetched ahead: the
    // field scatters the reads, and waiting on them was most of this loop.
    constexpr int ahead = 16;
    // This is only a hint and never changes a pixel. The position is still clamped into the
    // source, with NaN going to 0, so that the conversions to int and the addresses stay in range.
    auto fetchAhead = [&] (int at) {
        float ax = pxs[at] * c.insetScale + c.cx, ay = pys[at] * c.insetScale + c.cy;
        ax = ax > 0.0f ? (ax < (float) (c.sourceW - 1) ? ax : (float) (c.sourceW - 1)) : 0.0f;
        ay = ay > 0.0f ? (ay < (float) (c.sourceH - 1) ? ay : (float) (c.sourceH - 1)) : 0.0f;
        const int column = (int) ax, row = (int) ay, below = row + 1 < c.sourceH ? row + 1 : row;
        // Sixteen pixels are 64 bytes and may straddle two cache lines, so both ends of the run
        // are fetched in each row.
        const int last = column + 15 < c.sourceW ? column + 15 : c.sourceW - 1;
        const uint8_t* upper = c.pixels + (size_t) row * (size_t) c.sourceW * 4;
        const uint8_t* lower = c.pixels + (size_t) below * (size_t) c.sourceW * 4;
        _mm_prefetch (reinterpret_cast<const char*> (upper + (size_t) column * 4), _MM_HINT_T0);
        _mm_prefetch (reinterpret_cast<const char*> (upper + (size_t) last * 4), _MM_HINT_T0);
        _mm_prefetch (reinterpret_cast<const char*> (lower + (size_t) column * 4), _MM_HINT_T0);
        _mm_prefetch (reinterpret_cast<const char*> (lower + (size_t) last * 4), _MM_HINT_T0);
    };
    // Two stages a step apart: the next eight pixels' source reads start
    // before this eight's sums, so their latency overlaps work.
    struct Stage
    {
        // fx and fy are the fractions between the taps and t is the fade at the frame. In the
        // words below, the first digit is the column and the second the row, so w10 is the upper
        // right tap.
        __m256 fx, fy, t, stretch, shading;
        __m256i w00, w10, w01, w11;
    };
    auto prepare = [&] (int x) {
        if (x + ahead < width)
            fetchAhead (x + ahead);
        const __m256 px = _mm256_loadu_ps (pxs + x), py = _mm256_loadu_ps (pys + x);
        const __m256 stretch = _mm256_loadu_ps (stretches + x), shading = _mm256_loadu_ps (shadings + x);

        // The source point, faded where it leaves the frame.
        __m256 sx = _mm256_add_ps (_mm256_mul_ps (px, inset), _mm256_set1_ps (c.cx));
        __m256 sy = _mm256_add_ps (_mm256_mul_ps (py, inset), _mm256_set1_ps (c.cy));
        __m256 t = one;
        const __m256 leftOrAbove =
            _mm256_or_ps (_mm256_cmp_ps (sx, zero, _CMP_LT_OQ), _mm256_cmp_ps (sy, zero, _CMP_LT_OQ));
        const __m256 rightOrBelow =
            _mm256_or_ps (_mm256_cmp_ps (sx, fw, _CMP_GT_OQ), _mm256_cmp_ps (sy, fh, _CMP_GT_OQ));
        // When all eight points lie inside the frame, every pick below would keep its old value,
        // so the block can be skipped.
        if (_mm256_movemask_ps (_mm256_or_ps (leftOrAbove, rightOrBelow)) != 0)
        {
            __m256 m = _mm256_cmp_ps (sx, zero, _CMP_LT_OQ);
            // Just outside the frame the fade starts at two thirds and reaches 0 one pixel out: sx
            // = -0.5 gives about 0.33. It has to be computed before sx is set to 0 on the next
            // line, since it needs the distance.
            t = pick (m, atLeastZero8 (_mm256_mul_ps (_mm256_add_ps (sx, one), thirds)), t);
            sx = _mm256_andnot_ps (m, sx);
            m = _mm256_cmp_ps (sy, zero, _CMP_LT_OQ);
            // The fades multiply, so a point outside on two sides gets both: -0.25 in x and in y
            // gives 0.5 x 0.5 = 0.25.
            t = pick (m, _mm256_mul_ps (t, atLeastZero8 (_mm256_mul_ps (_mm256_add_ps (sy, one), thirds))), t);
            sy = _mm256_andnot_ps (m, sy);
            m = _mm256_cmp_ps (sx, fw, _CMP_GT_OQ);
            t = pick (
                m,
                _mm256_mul_ps (t, atLeastZero8 (_mm256_mul_ps (_mm256_sub_ps (one, _mm256_sub_ps (sx, fw)), thirds))),
                t);
            sx = pick (m, fw, sx);
            m = _mm256_cmp_ps (sy, fh, _CMP_GT_OQ);
            t = pick (
                m,
                _mm256_mul_ps (t, atLeastZero8 (_mm256_mul_ps (_mm256_sub_ps (one, _mm256_sub_ps (sy, fh)), thirds))),
                t);
            sy = pick (m, fh, sy);
        }

        // The bilinear taps, clamped into the source, and the four neighbours.
        auto clamped = [zero] (__m256 v, __m256 last) {
            const __m256 outside =
                _mm256_or_ps (_mm256_cmp_ps (v, zero, _CMP_LT_OQ), _mm256_cmp_ps (v, v, _CMP_UNORD_Q));
            return _mm256_andnot_ps (outside, pick (_mm256_cmp_ps (last, v, _CMP_LT_OQ), last, v));
        };
        const __m256 xc = clamped (sx, lastX), yc = clamped (sy, lastY);
        __m256i y0 = _mm256_cvttps_epi32 (yc);
        // The row is capped again as an integer, because a very large sourceH - 1 can round up
        // when it is held as a float.
        y0 = _mm256_blendv_epi8 (y0, lastRow, _mm256_cmpgt_epi32 (y0, lastRow));
        const __m256i x0 = _mm256_cvttps_epi32 (xc);
        const __m256 fx = _mm256_sub_ps (xc, _mm256_cvtepi32_ps (x0));
        const __m256 fy = _mm256_sub_ps (yc, _mm256_cvtepi32_ps (y0));
        // The comparison gives -1 where a row follows, so subtracting it adds 1. On the last row
        // y1 stays equal to y0.
        const __m256i y1 = _mm256_sub_epi32 (y0, _mm256_cmpgt_epi32 (lastRow, y0));
        __m256i w00, w10, w01, w11;
        // A smooth field reads the eight pixels from one row and a short
        // run of columns: two runs of sixteen loaded and permuted in place
        // of gathers. The run stays left of the last column, so x1 = x0 + 1.
        const int row0 = _mm256_cvtsi256_si32 (y0), base = _mm256_cvtsi256_si32 (x0);
        const __m256i offset = _mm256_sub_epi32 (x0, _mm256_set1_epi32 (base));
        // The lowest row of the eight (lane 0's or one above), and each lane's row above it.
        const __m256i fromFirst = _mm256_sub_epi32 (y0, _mm256_set1_epi32 (row0));
        // If any lane lies above lane 0, the low row is one higher up. With lane 0 in row 10 and
        // others in row 9 it is 9, and above is 1 or 0; a lane in row 8 would give -1, which fails
        // the test for two rows.
        const int lowRow = row0 - (_mm256_movemask_epi8 (_mm256_cmpgt_epi32 (_mm256_setzero_si256(), fromFirst)) != 0);
        const __m256i above = _mm256_sub_epi32 (y0, _mm256_set1_epi32 (lowRow));
        const __m256i secondRow = _mm256_cmpeq_epi32 (above, _mm256_set1_epi32 (1));
        const bool oneRow = _mm256_testz_si256 (above, above) != 0;
        // Two rows need the one below both, inside the picture; there x1 = x0 + 1 and y1 = y0 + 1.
        const bool twoRows =
            ! oneRow && _mm256_testz_si256 (above, _mm256_set1_epi32 (~1)) != 0 && lowRow + 2 <= c.sourceH - 1;
        // The second run starts one pixel further right, so pixels base to base + 16 are read, 17
        // in all. The test against ~15 accepts offsets 0 to 15 only; a column left of lane 0 gives
        // a negative offset, whose high bits fail it.
        if ((oneRow || twoRows) && base >= 0 && base + 17 <= c.sourceW
            && _mm256_testz_si256 (offset, _mm256_set1_epi32 (~15)))
        {
            // The permute uses only the low three bits of an offset, and bit 3, moved to the sign,
            // chooses the second load. Offset 11 is thus slot 3 of b, pixel 8 + 3 of the run.
            const __m256 high = _mm256_castsi256_ps (_mm256_slli_epi32 (offset, 28));
            auto from = [&] (const uint8_t* run) {
                const __m256i a = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (run));
                const __m256i b = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (run + 32));
                return _mm256_castps_si256 (
                    _mm256_blendv_ps (_mm256_castsi256_ps (_mm256_permutevar8x32_epi32 (a, offset)),
                                      _mm256_castsi256_ps (_mm256_permutevar8x32_epi32 (b, offset)), high));
            };
            const size_t rowBytes = (size_t) c.sourceW * 4;
            const uint8_t* upperRun = c.pixels + ((size_t) lowRow * (size_t) c.sourceW + (size_t) base) * 4;
            if (oneRow)
            {
                // All lanes share one row here, so y1 of lane 0 serves for all. On the last row of
                // the source it equals lowRow, and both runs are the same.
                const uint8_t* lowerRun = upperRun + (size_t) (_mm256_cvtsi256_si32 (y1) - lowRow) * rowBytes;
                w00 = from (upperRun);
                w10 = from (upperRun + 4);
                w01 = from (lowerRun);
                w11 = from (lowerRun + 4);
            }
            else
            {
                const uint8_t* middleRun = upperRun + rowBytes;
                const uint8_t* lowerRun = middleRun + rowBytes;
                const __m256i a0 = from (upperRun), a1 = from (upperRun + 4);
                const __m256i b0 = from (middleRun), b1 = from (middleRun + 4);
                const __m256i c0 = from (lowerRun), c1 = from (lowerRun + 4);
                // Lanes in the second row take the middle run as their upper taps and the lower
                // run as their lower ones; the other lanes take the upper and middle runs.
                w00 = _mm256_blendv_epi8 (a0, b0, secondRow);
                w10 = _mm256_blendv_epi8 (a1, b1, secondRow);
                w01 = _mm256_blendv_epi8 (b0, c0, secondRow);
                w11 = _mm256_blendv_epi8 (b1, c1, secondRow);
            }
        }
        else
        {
            // Each neighbour pair in one 64-bit read from min (x0, w - 2); where
            // x0 is the last column the fraction is 0, so the right one does not count.
            const __m256i left = _mm256_min_epi32 (x0, pairStart);
            // These pixel indices are 32-bit, so sourceW x sourceH has to stay below 2^31.
            const __m256i top = _mm256_add_epi32 (_mm256_mullo_epi32 (y0, rowStep), left);
            const __m256i bottom = _mm256_add_epi32 (_mm256_mullo_epi32 (y1, rowStep), left);
            // Set only where x0 is the last column: the pair was read one pixel early there, so
            // the wanted pixel is its right word.
            const __m256 onRight = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (x0, left));
            pairsAt (pixels, top, onRight, w00, w10);
            pairsAt (pixels, bottom, onRight, w01, w11);
        }
        return Stage { fx, fy, t, stretch, shading, w00, w10, w01, w11 };
    };
    auto finish = [&] (const Stage& stage, int x) {
        const __m256 fx = stage.fx, fy = stage.fy, t = stage.t, stretch = stage.stretch, shading = stage.shading;
        const __m256i w00 = stage.w00, w10 = stage.w10, w01 = stage.w01, w11 = stage.w11;
        const __m256 wx0 = _mm256_sub_ps (one, fx), wy0 = _mm256_sub_ps (one, fy);
        auto sampled = [&] (int shift) {
            // Each row is cut to a whole number before the two are mixed, and the mix is cut
            // again. Taps 10, 13 and 20, 21 with both fractions 0.5 give 11 and 20, then 15;
            // without the inner cuts the result would be 16.
            const __m256 upper = truncated (_mm256_add_ps (_mm256_mul_ps (channelOf (w00, shift), wx0),
                                                           _mm256_mul_ps (channelOf (w10, shift), fx)));
            const __m256 lower = truncated (_mm256_add_ps (_mm256_mul_ps (channelOf (w01, shift), wx0),
                                                           _mm256_mul_ps (channelOf (w11, shift), fx)));
            const __m256i v =
                _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (wy0, upper), _mm256_mul_ps (fy, lower)));
            return _mm256_min_epi32 (_mm256_max_epi32 (v, _mm256_setzero_si256()), _mm256_set1_epi32 (255));
        };

        const __m256i alpha = byteFloor8 (_mm256_mul_ps (t, _mm256_cvtepi32_ps (sampled (0))));
        // A transparent sample gives white.
        const __m256i white =
            _mm256_and_si256 (_mm256_cmpeq_epi32 (alpha, _mm256_setzero_si256()), _mm256_set1_epi32 (255));
        // Or with 255 forces the channel to 255, and or with 0 leaves it alone. alpha already
        // includes the fade, so points faded to nothing turn white too.
        __m256i red = _mm256_or_si256 (sampled (8), white);
        __m256i green = _mm256_or_si256 (sampled (16), white);
        __m256i blue = _mm256_or_si256 (sampled (24), white);
        // The 0.3 lifts products that fall just short of a whole number: 200 x 0.999 is 199.8 and
        // becomes 200. A stretch above 1 raises alpha until byteFloor8 stops it at 255.
        const __m256i newAlpha =
            byteFloor8 (_mm256_add_ps (_mm256_mul_ps (_mm256_cvtepi32_ps (alpha), stretch), _mm256_set1_ps (0.3f)));
        const __m256 shade =
            unitClamp8 (_mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (c.shadeGain), shading), _mm256_set1_ps (0.5f)));
        if (maskRow != nullptr)
        {
            const __m256i values = byteFloor8 (_mm256_mul_ps (shade, _mm256_set1_ps (255.0f)));
            // The packs work inside each 128-bit half, so four mask bytes end up at the bottom of
            // each half and are copied out separately.
            const __m256i words = _mm256_packus_epi16 (_mm256_packus_epi32 (values, values), _mm256_setzero_si256());
            const int low = _mm256_cvtsi256_si32 (words),
                      high = _mm_cvtsi128_si32 (_mm256_extracti128_si256 (words, 1));
            std::memcpy (maskRow + x, &low, 4);
            std::memcpy (maskRow + x + 4, &high, 4);
        }
        else
        {
            red = byteFloor8 (_mm256_mul_ps (_mm256_cvtepi32_ps (red), shade));
            green = byteFloor8 (_mm256_mul_ps (_mm256_cvtepi32_ps (green), shade));
            blue = byteFloor8 (_mm256_mul_ps (_mm256_cvtepi32_ps (blue), shade));
        }
        // Alpha takes the lowest byte, then red, green and blue, the same order in which sampled
        // reads them from the source.
        const __m256i pixelsOut =
            _mm256_or_si256 (_mm256_or_si256 (newAlpha, _mm256_slli_epi32 (red, 8)),
                             _mm256_or_si256 (_mm256_slli_epi32 (green, 16), _mm256_slli_epi32 (blue, 24)));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + (size_t) x * 4), pixelsOut);
    };
    int x = 0;
    // prepare loads eight terms at once, so it may not run at all on a shorter row.
    if (width >= 8)
    {
        Stage current = prepare (0);
        for (; x + 8 <= width; x += 8)
        {
            // The next group is prepared before this one is finished, to get its reads under way.
            // In the last step there is no next group; current is copied only to fill next, and
            // the loop ends before using it.
            const Stage next = x + 16 <= width ? prepare (x + 8) : current;
            finish (current, x);
            current = next;
        }
    }
    return x;
}
} // namespace sx::edges::detail

#else
namespace sx::edges::detail
{
// Without AVX2 code each function reports zero pixels done and writes nothing, which leaves the
// whole row to the caller.
int emulsionFieldRowAvx2 (float*, int, int, const EmulsionFieldRowInputs&, float, float, float, float, float,
                          uint8_t*) noexcept
{
    return 0;
}

int emulsionTermsRowAvx2 (float*, const float*, const float*, int, int, float, float) noexcept
{
    return 0;
}

int emulsionPixelsAvx2 (uint8_t*, uint8_t*, const float*, int, const EmulsionPixelConstants&) noexcept
{
    return 0;
}
} // namespace sx::edges::detail
#endif
