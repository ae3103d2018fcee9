/*
 * Works on bytes, floats and column sums eight lanes at a time for the blurs: weighted sums over a
 * set of rows, truncated means from sums, a sliding box window over four rows at once, and the
 * stepping of column sums from one row to the next. The three kernels with an int result handle
 * whole blocks from the start and return how many elements they finished, so the caller does the
 * tail from that index. The four-row walk takes the full width itself and has no result. Running
 * the x86 versions needs a processor with AVX2.
 */
#include "core/SxBlurAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>

 #include <cstring>

namespace sx::detail
{
namespace
{
// Rounds eight float sums to bytes by adding 0.5 and truncating. A lane whose fraction lies within
// margin of a whole number could have fallen on either side through float error, so
// convolveElement works it out again. With margin 0.001, a sum of 99.4999 becomes 99.9999 and is
// redone, while 99.3 becomes 99.8 and stays 99.
inline void storeOrRedo (const float* const* rows, const BlurSpanWeights& sw, int e, __m256 acc, __m256 margin,
                         uint8_t* out) noexcept
{
    const __m256 r = _mm256_add_ps (acc, _mm256_set1_ps (0.5f));
    const __m256i ri = _mm256_cvttps_epi32 (r);
    const __m256 frac = _mm256_sub_ps (r, _mm256_cvtepi32_ps (ri));
    const __m256 near = _mm256_or_ps (_mm256_cmp_ps (frac, margin, _CMP_LT_OQ),
                                      _mm256_cmp_ps (frac, _mm256_sub_ps (_mm256_set1_ps (1.0f), margin), _CMP_GT_OQ));
    // Splitting into 128-bit halves before packing keeps the eight lanes in order; the unsigned
    // packs saturate, so a sum slightly over 255 stays 255.
    __m128i v = _mm_packus_epi32 (_mm256_castsi256_si128 (ri), _mm256_extracti128_si256 (ri, 1));
    v = _mm_packus_epi16 (v, v);
    _mm_storel_epi64 (reinterpret_cast<__m128i*> (out + e), v);
    // Bit i of the mask is lane i. The redo has to follow the vector store, since it overwrites
    // single bytes of it.
    if (const int lanes = _mm256_movemask_ps (near))
        for (int i = 0; i < 8; ++i)
            if (lanes & (1 << i))
                out[e + i] = convolveElement (rows, sw.k, sw.taps, sw.sum, e + i);
}
} // namespace

// Element e is the sum over the taps of rows[t][e] x w[t], so each row pointer needs count
// readable floats. A count of 77 takes one block of 64 and one of 8 and returns 72, leaving five
// elements to the caller.
int convolveSpanAvx2 (const float* const* rows, const BlurSpanWeights& sw, float marginValue, int count, uint8_t* out) noexcept
{
    // The margin must be at least the worst error of the float sum, or a wrongly rounded byte goes
    // unnoticed; a wider one merely costs more redone elements.
    const __m256 margin = _mm256_set1_ps (marginValue);
    int e = 0;
    // Eight independent sums, held in registers, hide the latency of the additions.
    for (; e + 64 <= count; e += 64)
    {
        __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
        for (int t = 0; t < sw.taps; ++t)
        {
            const __m256 wt = _mm256_set1_ps (sw.w[t]);
            const float* r = rows[t] + e;
            a0 = _mm256_add_ps (a0, _mm256_mul_ps (_mm256_loadu_ps (r), wt));
            a1 = _mm256_add_ps (a1, _mm256_mul_ps (_mm256_loadu_ps (r + 8), wt));
            a2 = _mm256_add_ps (a2, _mm256_mul_ps (_mm256_loadu_ps (r + 16), wt));
            a3 = _mm256_add_ps (a3, _mm256_mul_ps (_mm256_loadu_ps (r + 24), wt));
            a4 = _mm256_add_ps (a4, _mm256_mul_ps (_mm256_loadu_ps (r + 32), wt));
            a5 = _mm256_add_ps (a5, _mm256_mul_ps (_mm256_loadu_ps (r + 40), wt));
            a6 = _mm256_add_ps (a6, _mm256_mul_ps (_mm256_loadu_ps (r + 48), wt));
            a7 = _mm256_add_ps (a7, _mm256_mul_ps (_mm256_loadu_ps (r + 56), wt));
        }
        storeOrRedo (rows, sw, e, a0, margin, out);
        storeOrRedo (rows, sw, e + 8, a1, margin, out);
        storeOrRedo (rows, sw, e + 16, a2, margin, out);
        storeOrRedo (rows, sw, e + 24, a3, margin, out);
        storeOrRedo (rows, sw, e + 32, a4, margin, out);
        storeOrRedo (rows, sw, e + 40, a5, margin, out);
        storeOrRedo (rows, sw, e + 48, a6, margin, out);
        storeOrRedo (rows, sw, e + 56, a7, margin, out);
    }
    for (; e + 8 <= count; e += 8)
    {
        __m256 a0 = _mm256_setzero_ps();
        for (int t = 0; t < sw.taps; ++t)
            a0 = _mm256_add_ps (a0, _mm256_mul_ps (_mm256_loadu_ps (rows[t] + e), _mm256_set1_ps (sw.w[t])));
        storeOrRedo (rows, sw, e, a0, margin, out);
    }
    return e;
}

// Gives the whole part of sums / counts without a division: multiply by the reciprocal, then
// correct the guess by one either way. The checks are exact while sums and products stay below
// 2^24, where floats hold every whole number.
int boxMeansAvx2 (const int32_t* sums, const float* counts, const float* reciprocals, uint8_t* out, int elements) noexcept
{
    const __m256 unit = _mm256_set1_ps (1.0f);
    // The 256-bit packs work within each half, which leaves the four-byte groups interleaved; this
    // order puts them back in sequence.
    const __m256i order = _mm256_setr_epi32 (0, 4, 1, 5, 2, 6, 3, 7);
    auto mean = [&] (int e)
    {
        const __m256 a = _mm256_cvtepi32_ps (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (sums + e)));
        const __m256 n = _mm256_loadu_ps (counts + e);
        __m256i q = _mm256_cvttps_epi32 (_mm256_mul_ps (a, _mm256_loadu_ps (reciprocals + e)));
        // A true comparison is -1 in each lane, so adding it lowers a guess that is too high, and
        // subtracting the next one raises a guess that is too low. For 21 / 7 a product of 2.9999
        // gives 2; as 3 x 7 <= 21, it becomes 3.
        q = _mm256_add_epi32 (q, _mm256_castps_si256 (_mm256_cmp_ps (_mm256_mul_ps (_mm256_cvtepi32_ps (q), n), a, _CMP_GT_OQ)));
        const __m256 next = _mm256_add_ps (_mm256_cvtepi32_ps (q), unit);
        return _mm256_sub_epi32 (q, _mm256_castps_si256 (_mm256_cmp_ps (_mm256_mul_ps (next, n), a, _CMP_LE_OQ)));
    };
    int e = 0;
    for (; e + 32 <= elements; e += 32)
    {
        const __m256i lo = _mm256_packs_epi32 (mean (e), mean (e + 8));
        const __m256i hi = _mm256_packs_epi32 (mean (e + 16), mean (e + 24));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + e), _mm256_permutevar8x32_epi32 (_mm256_packus_epi16 (lo, hi), order));
    }
    return e;
}

namespace
{
// Slides the window over columns k0 to k1 for four rows, ab holding the running sums of rows 0 and
// 1, cd those of rows 2 and 3, four channels each. Column k enters, k - 2r - 1 leaves and pixel k
// - r is written: with r = 2 and k = 7, column 2 leaves and pixel 5 gets the mean of columns 3 to
// 7. The running floats do not drift while sums stay below 2^24.
template <bool adds, bool subtracts, bool keeps>
inline void walkFourSpan (int k0, int k1, int r, const BoxFourRows& rows, __m256 rowsAB, __m256 rowsCD,
                          const float* columnCounts, __m256& ab, __m256& cd) noexcept
{
    auto sums = [] (const int32_t* c, int x) {
        return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (c + (size_t) x * 4));
    };
    auto pixel = [] (const uint8_t* p, int x) {
        int32_t v;
        // Copies exactly four bytes, so the last pixel of a row is read without running past its
        // end.
        std::memcpy (&v, p + (size_t) x * 4, 4);
        return _mm_cvtepu8_epi32 (_mm_cvtsi32_si128 (v));
    };
    auto pair = [] (__m128i lo, __m128i hi) {
        return _mm256_cvtepi32_ps (_mm256_inserti128_si256 (_mm256_castsi128_si256 (lo), hi, 1));
    };
    const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps (255.0f);
    auto store = [&] (__m256 acc, __m256 counts, int x, uint8_t* first, uint8_t* second) {
        // The divisor is the row's count times the column's, which shrinks near the edges: 3 rows
        // by 2 columns divide by 6, and a sum of 100 gives 16.
        const __m256 n = _mm256_mul_ps (counts, _mm256_set1_ps (columnCounts[x]));
        const __m256i q = _mm256_cvttps_epi32 (_mm256_min_ps (_mm256_max_ps (_mm256_div_ps (acc, n), zero), top));
        __m128i v = _mm_packs_epi32 (_mm256_castsi256_si128 (q), _mm256_extracti128_si256 (q, 1));
        v = _mm_packus_epi16 (v, v);
        const int32_t a = _mm_cvtsi128_si32 (v), b = _mm_extract_epi32 (v, 1);
        std::memcpy (first + (size_t) x * 4, &a, 4);
        std::memcpy (second + (size_t) x * 4, &b, 4);
    };
    // Kept in locals: the stores could otherwise alias them.
    const int32_t* previous = rows.previous;
    const uint8_t *e0 = rows.enter[0], *e1 = rows.enter[1], *e2 = rows.enter[2], *e3 = rows.enter[3];
    const uint8_t *l0 = rows.leave[0], *l1 = rows.leave[1], *l2 = rows.leave[2], *l3 = rows.leave[3];
    int32_t *c0 = rows.cols[0], *c1 = rows.cols[1], *c2 = rows.cols[2], *c3 = rows.cols[3];
    uint8_t *o0 = rows.out[0], *o1 = rows.out[1], *o2 = rows.out[2], *o3 = rows.out[3];
    auto keep = [] (int32_t* c, int x, __m128i v) {
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (c + (size_t) x * 4), v);
    };
    __m256 accAB = ab, accCD = cd;
    for (int k = k0; k < k1; ++k)
    {
        if constexpr (adds)
        {
            // Column k of each row's sums from the row before: one row enters, one leaves.
            const __m128i s0 = _mm_sub_epi32 (_mm_add_epi32 (sums (previous, k), pixel (e0, k)), pixel (l0, k));
            // Each row's sums build on those of the row above, so the four must be formed in this
            // order. Enter and leave rows are read with no null test and must be readable wherever
            // a span adds.
            const __m128i s1 = _mm_sub_epi32 (_mm_add_epi32 (s0, pixel (e1, k)), pixel (l1, k));
            const __m128i s2 = _mm_sub_epi32 (_mm_add_epi32 (s1, pixel (e2, k)), pixel (l2, k));
            const __m128i s3 = _mm_sub_epi32 (_mm_add_epi32 (s2, pixel (e3, k)), pixel (l3, k));
            // Kept because the subtracting step reads these sums again 2r + 1 columns later.
            // Column k of previous is read before these stores, so previous may be the same buffer
            // as cols[3].
            keep (c0, k, s0);
            keep (c1, k, s1);
            keep (c2, k, s2);
            keep (c3, k, s3);
            accAB = _mm256_add_ps (accAB, pair (s0, s1));
            accCD = _mm256_add_ps (accCD, pair (s2, s3));
        }
        if constexpr (subtracts)
        {
            const int t = k - 2 * r - 1;
            accAB = _mm256_sub_ps (accAB, pair (sums (c0, t), sums (c1, t)));
            accCD = _mm256_sub_ps (accCD, pair (sums (c2, t), sums (c3, t)));
        }
        if constexpr (keeps)
        {
            store (accAB, rowsAB, k - r, o0, o1);
            store (accCD, rowsCD, k - r, o2, o3);
        }
    }
    // Handed back so that the next span goes on from this window.
    ab = accAB;
    cd = accCD;
}
} // namespace

void boxWalkFourRowsAvx2 (const BoxFourRows& rows, const float* columnCounts, int w, int r) noexcept
{
    const float* n = rows.rowCounts;
    // Each row's count is repeated over its four channels, matching the layout of the sums.
    const __m256 rowsAB = _mm256_setr_ps (n[0], n[0], n[0], n[0], n[1], n[1], n[1], n[1]);
    const __m256 rowsCD = _mm256_setr_ps (n[2], n[2], n[2], n[2], n[3], n[3], n[3], n[3]);
    __m256 ab = _mm256_setzero_ps(), cd = ab;
    // By kind: bit 2 adds, bit 1 subtracts, bit 0 keeps.
    using Span = void (*) (int, int, int, const BoxFourRows&, __m256, __m256, const float*, __m256&, __m256&) noexcept;
    // The table order must follow the kind bits. For w = 10 and r = 2, the window needs kind 4 for
    // k = 0 to 1, 5 for 2 to 4, 7 for 5 to 9 and 3 for 10 to 11, where no column is left to enter.
    static constexpr Span spans[8] = { walkFourSpan<false, false, false>, walkFourSpan<false, false, true>,
                                       walkFourSpan<false, true, false>,  walkFourSpan<false, true, true>,
                                       walkFourSpan<true, false, false>,  walkFourSpan<true, false, true>,
                                       walkFourSpan<true, true, false>,   walkFourSpan<true, true, true> };
    // The spans have to run from left to right, as ab, cd and the kept column sums carry over from
    // one to the next.
    forEachSlideSpan (w, r, [&] (int k0, int k1, int kind) {
        spans[kind] (k0, k1, r, rows, rowsAB, rowsCD, columnCounts, ab, cd);
    });
}

namespace
{
// Forms next = from + enter - leave for each element, dropping the term whose flag is false, so
// that row's pointer is not read. Each group is loaded before it is stored, so from and next may
// be the same buffer. Up to 31 elements are left over.
template <bool adds, bool subtracts>
int advanceSumsOf (const int32_t* from, int32_t* next, const uint8_t* enter, const uint8_t* leave, int count) noexcept
{
    auto widen = [] (const uint8_t* p) {
        return _mm256_cvtepu8_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)));
    };
    int e = 0;
    for (; e + 32 <= count; e += 32)
        for (int q = 0; q < 32; q += 8)
        {
            __m256i v = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (from + e + q));
            if constexpr (adds)
                v = _mm256_add_epi32 (v, widen (enter + e + q));
            if constexpr (subtracts)
                v = _mm256_sub_epi32 (v, widen (leave + e + q));
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (next + e + q), v);
        }
    return e;
}
} // namespace

int advanceSumsAvx2 (const int32_t* from, int32_t* next, const uint8_t* enter, const uint8_t* leave, int count) noexcept
{
    // The flags come as types, so the choice is made once a call and the loop has no branch on it.
    return forRowsGiven (enter, leave, [&] (auto adds, auto subtracts) {
        return advanceSumsOf<decltype (adds)::value, decltype (subtracts)::value> (from, next, enter, leave, count);
    });
}
} // namespace sx::detail

#else
namespace sx::detail
{
// Zero elements done leaves the whole span to the caller's own loop.
int convolveSpanAvx2 (const float* const*, const BlurSpanWeights&, float, int, uint8_t*) noexcept { return 0; }
int boxMeansAvx2 (const int32_t*, const float*, const float*, uint8_t*, int) noexcept { return 0; }
// Writes nothing and cannot report it, so a build without x86 must take another path for these
// rows.
void boxWalkFourRowsAvx2 (const BoxFourRows&, const float*, int, int) noexcept {}
int advanceSumsAvx2 (const int32_t*, int32_t*, const uint8_t*, const uint8_t*, int) noexcept
{
    return 0;
}
} // namespace sx::detail
#endif
