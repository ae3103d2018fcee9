/*
 * Forms the sums and means of blurs sixteen 32-bit lanes at a time: weighted column sums, the
 * sliding box walk, running column sums and window means, plus the unpacking of bytes to feed such
 * sums. Flags such as folded, adds or keeps become template arguments once per call or span, so
 * the inner loops run without testing them. A returned count tells how many leading elements are
 * finished: some functions stop at the last full sixteen, others finish the rest through lane
 * masks. On other processors the same names are stubs that write nothing and return 0 where a
 * count is due.
 */
#include "core/SxBlurAvx512.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstring>

namespace sx::detail
{
namespace
{
// Adds 0.5, truncates and stores, then overwrites the lanes whose fraction came out too near a
// whole number with the value from convolveElement. lanes limits the store and the comparisons
// alike, so a partial tail neither writes nor redoes anything past its end.
inline void storeOrRedo (const float* const* rows, const BlurSpanWeights& sw, int e, __m512 acc, __m512 margin,
                         uint8_t* out, __mmask16 lanes = 0xFFFF) noexcept
{
    const __m512 r = _mm512_add_ps (acc, _mm512_set1_ps (0.5f));
    // With a margin of 0.001, a sum of 41.2 becomes 41.7 and is kept as 41, while 41.4999 becomes
    // 41.9999, whose fraction lies above 0.999, so that lane is summed again.
    const __m512i ri = _mm512_cvttps_epi32 (r);
    const __m512 frac = _mm512_sub_ps (r, _mm512_cvtepi32_ps (ri));
    // Truncation goes toward zero, so a negative r leaves a fraction of zero or less, which is
    // under a positive margin and is redone too. The store needs its max with zero because the
    // narrowing reads lanes as unsigned and would turn -1 into 255.
    const __mmask16 near =
        _mm512_mask_cmp_ps_mask (lanes, frac, margin, _CMP_LT_OQ)
        | _mm512_mask_cmp_ps_mask (lanes, frac, _mm512_sub_ps (_mm512_set1_ps (1.0f), margin), _CMP_GT_OQ);
    // The AVX2 form's saturating packs: below 0 gives 0, above 255 gives 255.
    _mm512_mask_cvtusepi32_storeu_epi8 (out + e, lanes, _mm512_max_epi32 (ri, _mm512_setzero_si512()));
    // redo & (redo - 1) clears the lowest set bit: a mask of 0b10100 visits lane 2, then lane 4,
    // then ends.
    for (unsigned redo = near; redo != 0; redo &= redo - 1)
    {
        const int i = e + __builtin_ctz (redo);
        out[i] = convolveElement (rows, sw.k, sw.taps, sw.sum, i);
    }
}

// Folded, row t and its mirror n - 1 - t share the one weight w[t], so half the multiplications
// go. With 5 taps, half is 2: the pairs are rows (0, 4) and (1, 3), and row 2 is left to middle.
// This holds only for symmetric weights, which are not checked here.
template <bool folded>
int convolveSpanOf (const float* const* rows, const BlurSpanWeights& sw, float marginValue, int count,
                    uint8_t* out) noexcept
{
    const __m512 margin = _mm512_set1_ps (marginValue);
    // Unfolded, half is n, so the same loops run over every tap.
    const int n = sw.taps, half = folded ? n / 2 : n;
    // The rows' element e, each mirrored pair summed first where folded.
    auto tap = [&] (int t, int e) {
        const __m512 v = _mm512_loadu_ps (rows[t] + e);
        if constexpr (folded)
            return _mm512_add_ps (v, _mm512_loadu_ps (rows[n - 1 - t] + e));
        else
            return v;
    };
    // The unpaired row of an odd tap count. It cannot go through tap, which would find the same
    // row as its own mirror and count it twice.
    auto middle = [&] (__m512 acc, int e) {
        if constexpr (folded)
            if (n % 2 != 0)
                return _mm512_add_ps (acc,
                                      _mm512_mul_ps (_mm512_loadu_ps (rows[half] + e), _mm512_set1_ps (sw.w[half])));
        return acc;
    };
    int e = 0;
    // Four independent sums hide the latency of the additions.
    for (; e + 64 <= count; e += 64)
    {
        __m512 a0 = _mm512_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        for (int t = 0; t < half; ++t)
        {
            const __m512 wt = _mm512_set1_ps (sw.w[t]);
            a0 = _mm512_add_ps (a0, _mm512_mul_ps (tap (t, e), wt));
            a1 = _mm512_add_ps (a1, _mm512_mul_ps (tap (t, e + 16), wt));
            a2 = _mm512_add_ps (a2, _mm512_mul_ps (tap (t, e + 32), wt));
            a3 = _mm512_add_ps (a3, _mm512_mul_ps (tap (t, e + 48), wt));
        }
        storeOrRedo (rows, sw, e, middle (a0, e), margin, out);
        storeOrRedo (rows, sw, e + 16, middle (a1, e + 16), margin, out);
        storeOrRedo (rows, sw, e + 32, middle (a2, e + 32), margin, out);
        storeOrRedo (rows, sw, e + 48, middle (a3, e + 48), margin, out);
    }
    // At most 63 elements are left here, so this runs up to three times and leaves at most 15 for
    // the masked part.
    for (; e + 16 <= count; e += 16)
    {
        __m512 a0 = _mm512_setzero_ps();
        for (int t = 0; t < half; ++t)
            a0 = _mm512_add_ps (a0, _mm512_mul_ps (tap (t, e), _mm512_set1_ps (sw.w[t])));
        storeOrRedo (rows, sw, e, middle (a0, e), margin, out);
    }
    // The last elements through masked loads, which read nothing past them.
    if (e < count)
    {
        // One bit per remaining element: with 5 left, (1 << 5) - 1 = 0b11111 turns on lanes 0 to
        // 4.
        const __mmask16 lanes = (__mmask16) ((1u << (count - e)) - 1);
        // The lanes that are off load as 0 and are masked out again in storeOrRedo.
        auto part = [&] (int t) {
            const __m512 v = _mm512_maskz_loadu_ps (lanes, rows[t] + e);
            if constexpr (folded)
                return _mm512_add_ps (v, _mm512_maskz_loadu_ps (lanes, rows[n - 1 - t] + e));
            else
                return v;
        };
        __m512 a0 = _mm512_setzero_ps();
        for (int t = 0; t < half; ++t)
            a0 = _mm512_add_ps (a0, _mm512_mul_ps (part (t), _mm512_set1_ps (sw.w[t])));
        // Does the work of middle, whose full load would read past the end of the row here.
        if (folded && n % 2 != 0)
            a0 = _mm512_add_ps (
                a0, _mm512_mul_ps (_mm512_maskz_loadu_ps (lanes, rows[half] + e), _mm512_set1_ps (sw.w[half])));
        storeOrRedo (rows, sw, e, a0, margin, out, lanes);
    }
    return count;
}
} // namespace

int convolveSpanAvx512 (const float* const* rows, const BlurSpanWeights& sw, bool folded, float margin, int count,
                        uint8_t* out) noexcept
{
    return folded ? convolveSpanOf<true> (rows, sw, margin, count, out)
                  : convolveSpanOf<false> (rows, sw, margin, count, out);
}

namespace
{
// Walks the steps [k0, k1) of one span for four rows at once. Lanes 4i to 4i + 3 of sums hold the
// four channels of row i, and sums carries the sliding window from one span into the next, so the
// spans must run in ascending order.
template <bool adds, bool subtracts, bool keeps>
inline void walkFourSpan (int k0, int k1, int r, const BoxFourRows& rows, __m512 rowCounts, const float* columnCounts,
                          __m512& sums) noexcept
{
    auto at = [] (const int32_t* c, int x) {
        return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (c + (size_t) x * 4));
    };
    // Copies exactly four bytes, so the last pixel of a row is read without touching what follows
    // it, at any alignment.
    auto pixel = [] (const uint8_t* p, int x) {
        int32_t v;
        std::memcpy (&v, p + (size_t) x * 4, 4);
        return _mm_cvtepu8_epi32 (_mm_cvtsi32_si128 (v));
    };
    // Row i's four sums land in lanes 4i to 4i + 3, the layout in which rowCounts is filled.
    auto four = [] (__m128i a, __m128i b, __m128i c, __m128i d) {
        const __m512i ab = _mm512_inserti32x4 (_mm512_castsi128_si512 (a), b, 1);
        return _mm512_cvtepi32_ps (_mm512_inserti32x4 (_mm512_inserti32x4 (ab, c, 2), d, 3));
    };
    const __m512 zero = _mm512_setzero_ps();
    // Kept in locals: the stores could otherwise alias them.
    const int32_t* previous = rows.previous;
    // The adding step reads all of these without a null test, which is why a row of zeros has to
    // stand in where no row leaves.
    const uint8_t *e0 = rows.enter[0], *e1 = rows.enter[1], *e2 = rows.enter[2], *e3 = rows.enter[3];
    const uint8_t *l0 = rows.leave[0], *l1 = rows.leave[1], *l2 = rows.leave[2], *l3 = rows.leave[3];
    int32_t *c0 = rows.cols[0], *c1 = rows.cols[1], *c2 = rows.cols[2], *c3 = rows.cols[3];
    uint8_t *o0 = rows.out[0], *o1 = rows.out[1], *o2 = rows.out[2], *o3 = rows.out[3];
    auto keep = [] (int32_t* c, int x, __m128i v) {
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (c + (size_t) x * 4), v);
    };
    // sums is a reference; the running value stays in a local through the loop and is written back
    // once at the end.
    __m512 acc = sums;
    for (int k = k0; k < k1; ++k)
    {
        // Within a step a column enters, then one leaves, then a pixel is written. With r = 2 at k
        // = 5, column 5 enters, column 0 leaves and pixel 3 is the mean over columns 1 to 5.
        // Writing first would miss column k, and another order of additions could round
        // differently.
        if constexpr (adds)
        {
            // Column k of each row's sums from the row before: one row enters, one leaves.
            const __m128i s0 = _mm_sub_epi32 (_mm_add_epi32 (at (previous, k), pixel (e0, k)), pixel (l0, k));
            // Built on s0, the sums just formed for the row above, so the four rows must be formed
            // from top to bottom.
            const __m128i s1 = _mm_sub_epi32 (_mm_add_epi32 (s0, pixel (e1, k)), pixel (l1, k));
            const __m128i s2 = _mm_sub_epi32 (_mm_add_epi32 (s1, pixel (e2, k)), pixel (l2, k));
            const __m128i s3 = _mm_sub_epi32 (_mm_add_epi32 (s2, pixel (e3, k)), pixel (l3, k));
            keep (c0, k, s0);
            keep (c1, k, s1);
            keep (c2, k, s2);
            keep (c3, k, s3);
            acc = _mm512_add_ps (acc, four (s0, s1, s2, s3));
        }
        if constexpr (subtracts)
        {
            // The leaving column is read from the row's own sums, which an earlier adding step
            // stored in cols; previous belongs to the row above the four.
            const int t = k - 2 * r - 1;
            acc = _mm512_sub_ps (acc, four (at (c0, t), at (c1, t), at (c2, t), at (c3, t)));
        }
        if constexpr (keeps)
        {
            const int x = k - r;
            // The number of pixels in the window, per row: 3 rows by 5 columns give 15.
            const __m512 n = _mm512_mul_ps (rowCounts, _mm512_set1_ps (columnCounts[x]));
            // No clamp to 255: past it the unsigned narrowing below saturates alike.
            const __m512i q = _mm512_cvttps_epi32 (_mm512_max_ps (_mm512_div_ps (acc, n), zero));
            // Sixteen bytes, one 32-bit word per row, so each word taken out below is one finished
            // pixel.
            const __m128i v = _mm512_cvtusepi32_epi8 (q);
            const int32_t a = _mm_cvtsi128_si32 (v), b = _mm_extract_epi32 (v, 1);
            const int32_t c = _mm_extract_epi32 (v, 2), d = _mm_extract_epi32 (v, 3);
            std::memcpy (o0 + (size_t) x * 4, &a, 4);
            std::memcpy (o1 + (size_t) x * 4, &b, 4);
            std::memcpy (o2 + (size_t) x * 4, &c, 4);
            std::memcpy (o3 + (size_t) x * 4, &d, 4);
        }
    }
    sums = acc;
}
} // namespace

void boxWalkFourRowsAvx512 (const BoxFourRows& rows, const float* columnCounts, int w, int r) noexcept
{
    const float* n = rows.rowCounts;
    // Each row's count is repeated for its four channels, since the product and the division work
    // lane by lane.
    const __m512 rowCounts =
        _mm512_setr_ps (n[0], n[0], n[0], n[0], n[1], n[1], n[1], n[1], n[2], n[2], n[2], n[2], n[3], n[3], n[3], n[3]);
    __m512 sums = _mm512_setzero_ps();
    // By kind: bit 2 adds, bit 1 subtracts, bit 0 keeps.
    using Span = void (*) (int, int, int, const BoxFourRows&, __m512, const float*, __m512&) noexcept;
    // The order must match the kind bits of forEachSlideSpan: kind 5 is 4 + 1, adds and keeps, and
    // finds <true, false, true>.
    static constexpr Span spans[8] = { walkFourSpan<false, false, false>, walkFourSpan<false, false, true>,
                                       walkFourSpan<false, true, false>,  walkFourSpan<false, true, true>,
                                       walkFourSpan<true, false, false>,  walkFourSpan<true, false, true>,
                                       walkFourSpan<true, true, false>,   walkFourSpan<true, true, true> };
    // For w = 10 and r = 2 the calls are [0, 2) with kind 4, [2, 5) with 5, [5, 10) with 7 and
    // [10, 12) with 3.
    forEachSlideSpan (w, r, [&] (int k0, int k1, int kind) {
        spans[kind](k0, k1, r, rows, rowCounts, columnCounts, sums);
    });
}

// With a count of 37 this converts 32 and returns 32; the last five are left to the caller.
int bytesToFloatsAvx512 (const uint8_t* in, float* out, int count) noexcept
{
    int e = 0;
    for (; e + 16 <= count; e += 16)
        _mm512_storeu_ps (out + e, _mm512_cvtepi32_ps (_mm512_cvtepu8_epi32 (
                                       _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + e)))));
    return e;
}

namespace
{
// On little-endian x86 the shift by 8 brings byte 1 of a pixel to the bottom of its lane and the
// mask drops bytes 2 and 3. It reads a full 64 bytes, so sixteen pixels must exist from x on.
inline __m512i secondBytes (const uint8_t* pixels, int x) noexcept
{
    return _mm512_and_si512 (_mm512_srli_epi32 (_mm512_loadu_si512 (pixels + (size_t) x * 4), 8),
                             _mm512_set1_epi32 (255));
}
} // namespace

// The narrowing drops the upper bits of a lane, which loses nothing as secondBytes leaves 0 to
// 255.
int secondBytesAvx512 (const uint8_t* pixels, uint8_t* out, int count) noexcept
{
    int x = 0;
    for (; x + 16 <= count; x += 16)
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + x), _mm512_cvtepi32_epi8 (secondBytes (pixels, x)));
    return x;
}

int secondBytesToFloatsAvx512 (const uint8_t* pixels, float* out, int count) noexcept
{
    int x = 0;
    for (; x + 16 <= count; x += 16)
        _mm512_storeu_ps (out + x, _mm512_cvtepi32_ps (secondBytes (pixels, x)));
    return x;
}
namespace
{
// The flags are compile-time constants, so a row that is not given is replaced by zeros and its
// null pointer is not loaded from. Each block of from is loaded before the same block of next is
// stored, so both may be the same array.
template <bool adds, bool subtracts>
int advanceSumsOf (const int32_t* from, int32_t* next, const uint8_t* enter, const uint8_t* leave, int count) noexcept
{
    auto widen = [] (const uint8_t* p) {
        return _mm512_cvtepu8_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)));
    };
    auto step = [] (__m512i v, __m512i in, __m512i out) {
        if constexpr (adds)
            v = _mm512_add_epi32 (v, in);
        if constexpr (subtracts)
            v = _mm512_sub_epi32 (v, out);
        return v;
    };
    const __m512i zero = _mm512_setzero_si512();
    int e = 0;
    for (; e + 16 <= count; e += 16)
        _mm512_storeu_si512 (next + e, step (_mm512_loadu_si512 (from + e), adds ? widen (enter + e) : zero,
                                             subtracts ? widen (leave + e) : zero));
    if (e < count)
    {
        // Masked loads touch none of the bytes past the end.
        const __mmask16 lanes = (__mmask16) ((1u << (count - e)) - 1);
        // The widened mask has bits in its low 15 places at most, so the bytes wanted all lie in
        // the low 128 bits kept by the cast.
        auto widenPart = [lanes] (const uint8_t* p) {
            return _mm512_cvtepu8_epi32 (_mm512_castsi512_si128 (_mm512_maskz_loadu_epi8 ((__mmask64) lanes, p)));
        };
        _mm512_mask_storeu_epi32 (next + e, lanes,
                                  step (_mm512_maskz_loadu_epi32 (lanes, from + e), adds ? widenPart (enter + e) : zero,
                                        subtracts ? widenPart (leave + e) : zero));
    }
    return count;
}
} // namespace

int advanceSumsAvx512 (const int32_t* from, int32_t* next, const uint8_t* enter, const uint8_t* leave,
                       int count) noexcept
{
    // Both null still copies from into next through the form that neither adds nor subtracts.
    return forRowsGiven (enter, leave, [&] (auto adds, auto subtracts) {
        return advanceSumsOf<decltype (adds)::value, decltype (subtracts)::value> (from, next, enter, leave, count);
    });
}

// Goes down all n rows for one block of columns before moving right, so the sums of a block are
// loaded and stored once however many rows there are. With n = 0 the sums are stored back
// unchanged.
int addRowsAvx512 (int32_t* sums, const uint8_t* rows, size_t stride, int n, int count) noexcept
{
    auto widen = [] (const uint8_t* p) {
        return _mm512_cvtepu8_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)));
    };
    int e = 0;
    // Four cache lines of each row at a time, their sixteen sums kept in registers.
    for (; e + 256 <= count; e += 256)
    {
        __m512i a[16];
#pragma GCC unroll 16
        for (int j = 0; j < 16; ++j)
            a[j] = _mm512_loadu_si512 (sums + e + j * 16);
        const uint8_t* p = rows + e;
        for (int i = 0; i < n; ++i, p += stride)
        {
#pragma GCC unroll 16
            for (int j = 0; j < 16; ++j)
                a[j] = _mm512_add_epi32 (a[j], widen (p + j * 16));
        }
#pragma GCC unroll 16
        for (int j = 0; j < 16; ++j)
            _mm512_storeu_si512 (sums + e + j * 16, a[j]);
    }
    for (; e + 64 <= count; e += 64)
    {
        __m512i a0 = _mm512_loadu_si512 (sums + e), a1 = _mm512_loadu_si512 (sums + e + 16);
        __m512i a2 = _mm512_loadu_si512 (sums + e + 32), a3 = _mm512_loadu_si512 (sums + e + 48);
        const uint8_t* p = rows + e;
        for (int i = 0; i < n; ++i, p += stride)
        {
            a0 = _mm512_add_epi32 (a0, widen (p));
            a1 = _mm512_add_epi32 (a1, widen (p + 16));
            a2 = _mm512_add_epi32 (a2, widen (p + 32));
            a3 = _mm512_add_epi32 (a3, widen (p + 48));
        }
        _mm512_storeu_si512 (sums + e, a0);
        _mm512_storeu_si512 (sums + e + 16, a1);
        _mm512_storeu_si512 (sums + e + 32, a2);
        _mm512_storeu_si512 (sums + e + 48, a3);
    }
    // For a count of 85, 64 are done above; this loop does sixteen, then five with mask 0b11111. e
    // ends at 96, past count, so count is returned and not e.
    for (; e < count; e += 16)
    {
        // Up to 63 elements can remain, and shifting a 32-bit 1 by 32 or more is undefined, so
        // full blocks take their mask apart.
        const __mmask16 lanes = count - e >= 16 ? (__mmask16) 0xFFFF : (__mmask16) ((1u << (count - e)) - 1);
        __m512i a = _mm512_maskz_loadu_epi32 (lanes, sums + e);
        const uint8_t* p = rows + e;
        for (int i = 0; i < n; ++i, p += stride)
            a = _mm512_add_epi32 (
                a, _mm512_cvtepu8_epi32 (_mm512_castsi512_si128 (_mm512_maskz_loadu_epi8 ((__mmask64) lanes, p))));
        _mm512_mask_storeu_epi32 (sums + e, lanes, a);
    }
    return count;
}

// n must be above zero, as its reciprocal is taken unchecked.
int windowMeansAvx512 (const int32_t* upper, const int32_t* lower, int n, uint8_t* out, int count) noexcept
{
    // The single-precision quotient is off by at most one; the two products
    // that check it are exact below 2^24.
    const __m512 vn = _mm512_set1_ps ((float) n), reciprocal = _mm512_set1_ps (1.0f / (float) n);
    const __m512i one = _mm512_set1_epi32 (1);
    auto means = [&] (__m512i sums) {
        const __m512 a = _mm512_cvtepi32_ps (sums);
        // With n = 3 and a sum of 10 the floor is 3. An estimate of 4 is lowered because 12 > 10;
        // an estimate of 2 is raised because 3 x 3 = 9 still fits.
        __m512i q = _mm512_cvttps_epi32 (_mm512_mul_ps (a, reciprocal));
        // Lowering comes first. A lane lowered here is not raised again below, since its q + 1 is
        // the value just found too large.
        q = _mm512_mask_sub_epi32 (q, _mm512_cmp_ps_mask (_mm512_mul_ps (_mm512_cvtepi32_ps (q), vn), a, _CMP_GT_OQ), q,
                                   one);
        q = _mm512_mask_add_epi32 (
            q, _mm512_cmp_ps_mask (_mm512_mul_ps (_mm512_cvtepi32_ps (_mm512_add_epi32 (q, one)), vn), a, _CMP_LE_OQ),
            q, one);
        // A negative difference gives 0; the unsigned narrowing would otherwise make it 255.
        return _mm512_max_epi32 (q, _mm512_setzero_si512());
    };
    int i = 0;
    for (; i + 16 <= count; i += 16)
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i),
                          _mm512_cvtusepi32_epi8 (means (
                              _mm512_sub_epi32 (_mm512_loadu_si512 (upper + i), _mm512_loadu_si512 (lower + i)))));
    if (i < count)
    {
        const __mmask16 lanes = (__mmask16) ((1u << (count - i)) - 1);
        _mm512_mask_cvtusepi32_storeu_epi8 (out + i, lanes,
                                            means (_mm512_sub_epi32 (_mm512_maskz_loadu_epi32 (lanes, upper + i),
                                                                     _mm512_maskz_loadu_epi32 (lanes, lower + i))));
    }
    return count;
}
} // namespace sx::detail

#else
namespace sx::detail
{
int convolveSpanAvx512 (const float* const*, const BlurSpanWeights&, bool, float, int, uint8_t*) noexcept
{
    return 0;
}
// Unlike its neighbours this stub has no count to return, so a caller cannot learn from it that
// nothing was drawn.
void boxWalkFourRowsAvx512 (const BoxFourRows&, const float*, int, int) noexcept {}
int bytesToFloatsAvx512 (const uint8_t*, float*, int) noexcept
{
    return 0;
}
int secondBytesAvx512 (const uint8_t*, uint8_t*, int) noexcept
{
    return 0;
}
int secondBytesToFloatsAvx512 (const uint8_t*, float*, int) noexcept
{
    return 0;
}
int advanceSumsAvx512 (const int32_t*, int32_t*, const uint8_t*, const uint8_t*, int) noexcept
{
    return 0;
}
int addRowsAvx512 (int32_t*, const uint8_t*, size_t, int, int) noexcept
{
    return 0;
}
int windowMeansAvx512 (const int32_t*, const int32_t*, int, uint8_t*, int) noexcept
{
    return 0;
}
} // namespace sx::detail
#endif
