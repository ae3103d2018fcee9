/*
 * Sums weighted rows of floats eight lanes at a time in single precision, rounds them, and redoes
 * in double the few elements whose rounding the float error could have changed. The span methods
 * take wide blocks first and narrower ones after, and pass each group of eight sums to one shared
 * step that rounds, stores and picks the lanes to redo. They return how far they got and leave the
 * rest to the caller. A separate kernel blends opaque pixels in 16-bit integers. The usability
 * test has to come before the other calls; on other processors the same names do nothing.
 */
#include "core/SxSoftenAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>

namespace sx::detail
{
namespace
{
// The few elements near a rounding boundary, summed again in double; kept
// out of the hot loops so that their store step stays small enough to inline.
__attribute__ ((noinline, cold)) void redoNear (const float* const* rows, const BlurSpanWeights& sw, int e, int lanes,
                                                float* floats, uint8_t* bytes) noexcept
{
    for (int i = 0; i < 8; ++i)
        if (lanes & (1 << i))
        {
            // The element is summed afresh from rows, so they have to be the window the float sum
            // used. The result is a byte, so a redone element of the row pass is a whole number
            // from 0 to 255 too.
            const uint8_t v = convolveElement (rows, sw.k, sw.taps, sw.sum, e + i);
            if (floats != nullptr)
                floats[e + i] = (float) v;
            else
                bytes[e + i] = v;
        }
}

__attribute__ ((always_inline)) inline void storeOrRedo (const float* const* rows, const BlurSpanWeights& sw, int e,
                                                         __m256 acc, __m256 margin, float* floats, uint8_t* bytes) noexcept
{
    const __m256 r = _mm256_add_ps (acc, _mm256_set1_ps (0.5f));
    const __m256 whole = _mm256_round_ps (r, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m256 frac = _mm256_sub_ps (r, whole);
    const __m256 near = _mm256_or_ps (_mm256_cmp_ps (frac, margin, _CMP_LT_OQ),
                                      _mm256_cmp_ps (frac, _mm256_sub_ps (_mm256_set1_ps (1.0f), margin), _CMP_GT_OQ));
    const int lanes = _mm256_movemask_ps (near);
    if (floats != nullptr)
    {
        _mm256_storeu_ps (floats + e, whole);
    }
    else
    {
        // The values are whole already, so truncation changes nothing. The packs saturate, so a
        // sum slightly outside the byte range, such as -1 or 256, ends at 0 or 255.
        const __m256i ri = _mm256_cvttps_epi32 (whole);
        __m128i v = _mm_packus_epi32 (_mm256_castsi256_si128 (ri), _mm256_extracti128_si256 (ri, 1));
        v = _mm_packus_epi16 (v, v);
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (bytes + e), v);
    }
    // This has to follow the vector store, which wrote the doubtful lanes too. The rows are read
    // again here, so the output must not overlap them.
    if (lanes != 0)
        redoNear (rows, sw, e, lanes, floats, bytes);
}

// The symmetric form needs an odd number of taps and mirrored weights: it takes the middle row
// once and the others in pairs from the outside in. With five taps g is 2 and the pairs are rows 0
// and 4, then 1 and 3. With four taps row 2 would be counted twice.
template <bool symmetric>
inline __m256 sumAt (const float* const* rows, const float* w, int taps, int e) noexcept
{
    if constexpr (symmetric)
    {
        const int g = taps / 2;
        __m256 acc = _mm256_mul_ps (_mm256_loadu_ps (rows[g] + e), _mm256_set1_ps (w[g]));
        for (int t = 0; t < g; ++t)
        {
            const __m256 pair = _mm256_add_ps (_mm256_loadu_ps (rows[t] + e), _mm256_loadu_ps (rows[taps - 1 - t] + e));
            acc = _mm256_fmadd_ps (pair, _mm256_set1_ps (w[t]), acc);
        }
        return acc;
    }
    __m256 acc = _mm256_setzero_ps();
    for (int t = 0; t < taps; ++t)
        acc = _mm256_fmadd_ps (_mm256_loadu_ps (rows[t] + e), _mm256_set1_ps (w[t]), acc);
    return acc;
}

// For 77 elements one block of 64 and one group of eight are done and 72 is returned. Both loops
// add the taps in the same order, so a sum does not depend on which loop an element falls in.
template <bool symmetric>
int spans (const float* const* rows, const BlurSpanWeights& sw, float marginValue, int count, float* floats,
           uint8_t* bytes) noexcept
{
    const __m256 margin = _mm256_set1_ps (marginValue);
    const int taps = sw.taps;
    const float* w = sw.w;
    int e = 0;
    // Eight independent sums in flight hide the latency of the additions and
    // share the loads of the row pointers and weights.
    for (; e + 64 <= count; e += 64)
    {
        __m256 a0, a1, a2, a3, a4, a5, a6, a7;
        if constexpr (symmetric)
        {
            const int g = taps / 2;
            const __m256 wc = _mm256_set1_ps (w[g]);
            const float* c = rows[g] + e;
            a0 = _mm256_mul_ps (_mm256_loadu_ps (c), wc);
            a1 = _mm256_mul_ps (_mm256_loadu_ps (c + 8), wc);
            a2 = _mm256_mul_ps (_mm256_loadu_ps (c + 16), wc);
            a3 = _mm256_mul_ps (_mm256_loadu_ps (c + 24), wc);
            a4 = _mm256_mul_ps (_mm256_loadu_ps (c + 32), wc);
            a5 = _mm256_mul_ps (_mm256_loadu_ps (c + 40), wc);
            a6 = _mm256_mul_ps (_mm256_loadu_ps (c + 48), wc);
            a7 = _mm256_mul_ps (_mm256_loadu_ps (c + 56), wc);
            for (int t = 0; t < g; ++t)
            {
                const __m256 wt = _mm256_set1_ps (w[t]);
                const float* p = rows[t] + e;
                const float* q = rows[taps - 1 - t] + e;
                a0 = _mm256_fmadd_ps (_mm256_add_ps (_mm256_loadu_ps (p), _mm256_loadu_ps (q)), wt, a0);
                a1 = _mm256_fmadd_ps (_mm256_add_ps (_mm256_loadu_ps (p + 8), _mm256_loadu_ps (q + 8)), wt, a1);
                a2 = _mm256_fmadd_ps (_mm256_add_ps (_mm256_loadu_ps (p + 16), _mm256_loadu_ps (q + 16)), wt, a2);
                a3 = _mm256_fmadd_ps (_mm256_add_ps (_mm256_loadu_ps (p + 24), _mm256_loadu_ps (q + 24)), wt, a3);
                a4 = _mm256_fmadd_ps (_mm256_add_ps (_mm256_loadu_ps (p + 32), _mm256_loadu_ps (q + 32)), wt, a4);
                a5 = _mm256_fmadd_ps (_mm256_add_ps (_mm256_loadu_ps (p + 40), _mm256_loadu_ps (q + 40)), wt, a5);
                a6 = _mm256_fmadd_ps (_mm256_add_ps (_mm256_loadu_ps (p + 48), _mm256_loadu_ps (q + 48)), wt, a6);
                a7 = _mm256_fmadd_ps (_mm256_add_ps (_mm256_loadu_ps (p + 56), _mm256_loadu_ps (q + 56)), wt, a7);
            }
        }
        else
        {
            a0 = a1 = a2 = a3 = a4 = a5 = a6 = a7 = _mm256_setzero_ps();
            for (int t = 0; t < taps; ++t)
            {
                const __m256 wt = _mm256_set1_ps (w[t]);
                const float* p = rows[t] + e;
                a0 = _mm256_fmadd_ps (_mm256_loadu_ps (p), wt, a0);
                a1 = _mm256_fmadd_ps (_mm256_loadu_ps (p + 8), wt, a1);
                a2 = _mm256_fmadd_ps (_mm256_loadu_ps (p + 16), wt, a2);
                a3 = _mm256_fmadd_ps (_mm256_loadu_ps (p + 24), wt, a3);
                a4 = _mm256_fmadd_ps (_mm256_loadu_ps (p + 32), wt, a4);
                a5 = _mm256_fmadd_ps (_mm256_loadu_ps (p + 40), wt, a5);
                a6 = _mm256_fmadd_ps (_mm256_loadu_ps (p + 48), wt, a6);
                a7 = _mm256_fmadd_ps (_mm256_loadu_ps (p + 56), wt, a7);
            }
        }
        storeOrRedo (rows, sw, e, a0, margin, floats, bytes);
        storeOrRedo (rows, sw, e + 8, a1, margin, floats, bytes);
        storeOrRedo (rows, sw, e + 16, a2, margin, floats, bytes);
        storeOrRedo (rows, sw, e + 24, a3, margin, floats, bytes);
        storeOrRedo (rows, sw, e + 32, a4, margin, floats, bytes);
        storeOrRedo (rows, sw, e + 40, a5, margin, floats, bytes);
        storeOrRedo (rows, sw, e + 48, a6, margin, floats, bytes);
        storeOrRedo (rows, sw, e + 56, a7, margin, floats, bytes);
    }
    for (; e + 8 <= count; e += 8)
        storeOrRedo (rows, sw, e, sumAt<symmetric> (rows, w, taps, e), margin, floats, bytes);
    return e;
}
} // namespace

// The windows of two neighbouring output rows differ by one row, so one walk serves both. With
// five taps the first row pairs rows 0 and 4, then 1 and 3; the second pairs 1 and 5, then 2 and
// 4. The taps must be odd in number and the weights mirrored.
int softenSpanPairAvx2 (const float* const* rows, const BlurSpanWeights& sw, float marginValue, int count,
                        uint8_t* first, uint8_t* second) noexcept
{
    const __m256 margin = _mm256_set1_ps (marginValue);
    const int taps = sw.taps, g = taps / 2;
    const float* w = sw.w;
    auto sums = [&] (int e, __m256& a0, __m256& a1)
    {
        const __m256 wc = _mm256_set1_ps (w[g]);
        a0 = _mm256_mul_ps (_mm256_loadu_ps (rows[g] + e), wc);
        a1 = _mm256_mul_ps (_mm256_loadu_ps (rows[g + 1] + e), wc);
        // The first row's pair t is rows t and taps - 1 - t, the second's
        // rows t + 1 and taps - t: each row loaded serves one pair of each.
        __m256 lo = _mm256_loadu_ps (rows[0] + e), hi = _mm256_loadu_ps (rows[taps] + e);
        for (int t = 0; t < g; ++t)
        {
            const __m256 wt = _mm256_set1_ps (w[t]);
            const __m256 m = _mm256_loadu_ps (rows[taps - 1 - t] + e), n = _mm256_loadu_ps (rows[t + 1] + e);
            a0 = _mm256_fmadd_ps (_mm256_add_ps (lo, m), wt, a0);
            a1 = _mm256_fmadd_ps (_mm256_add_ps (n, hi), wt, a1);
            // On entry to step t, lo is row t and hi is row taps - t. Handing on n and m keeps
            // that true for the next step, and must come after both sums, which still need the old
            // values.
            lo = n;
            hi = m;
        }
    };
    int e = 0;
    // Three columns of eight for both rows in one walk down the taps: six
    // chains of fused multiply-adds in flight, and the row pointers and
    // weights loaded once for all of them.
    for (; e + 24 <= count; e += 24)
    {
        const __m256 wc = _mm256_set1_ps (w[g]);
        const float* c = rows[g] + e;
        const float* d = rows[g + 1] + e;
        __m256 a0 = _mm256_mul_ps (_mm256_loadu_ps (c), wc), a1 = _mm256_mul_ps (_mm256_loadu_ps (c + 8), wc);
        __m256 a2 = _mm256_mul_ps (_mm256_loadu_ps (c + 16), wc);
        __m256 b0 = _mm256_mul_ps (_mm256_loadu_ps (d), wc), b1 = _mm256_mul_ps (_mm256_loadu_ps (d + 8), wc);
        __m256 b2 = _mm256_mul_ps (_mm256_loadu_ps (d + 16), wc);
        const float* top = rows[0] + e;
        const float* bottom = rows[taps] + e;
        // Six sums and six carried rows take twelve of the sixteen vector registers AVX2 has in
        // 64-bit mode, leaving four for the weight and the loads. A fourth column would need all
        // sixteen for sums and carried rows alone.
        __m256 lo0 = _mm256_loadu_ps (top), lo1 = _mm256_loadu_ps (top + 8), lo2 = _mm256_loadu_ps (top + 16);
        __m256 hi0 = _mm256_loadu_ps (bottom), hi1 = _mm256_loadu_ps (bottom + 8), hi2 = _mm256_loadu_ps (bottom + 16);
        for (int t = 0; t < g; ++t)
        {
            const __m256 wt = _mm256_set1_ps (w[t]);
            const float* pm = rows[taps - 1 - t] + e;
            const float* pn = rows[t + 1] + e;
            const __m256 m0 = _mm256_loadu_ps (pm), n0 = _mm256_loadu_ps (pn);
            a0 = _mm256_fmadd_ps (_mm256_add_ps (lo0, m0), wt, a0);
            b0 = _mm256_fmadd_ps (_mm256_add_ps (n0, hi0), wt, b0);
            lo0 = n0;
            hi0 = m0;
            const __m256 m1 = _mm256_loadu_ps (pm + 8), n1 = _mm256_loadu_ps (pn + 8);
            a1 = _mm256_fmadd_ps (_mm256_add_ps (lo1, m1), wt, a1);
            b1 = _mm256_fmadd_ps (_mm256_add_ps (n1, hi1), wt, b1);
            lo1 = n1;
            hi1 = m1;
            const __m256 m2 = _mm256_loadu_ps (pm + 16), n2 = _mm256_loadu_ps (pn + 16);
            a2 = _mm256_fmadd_ps (_mm256_add_ps (lo2, m2), wt, a2);
            b2 = _mm256_fmadd_ps (_mm256_add_ps (n2, hi2), wt, b2);
            lo2 = n2;
            hi2 = m2;
        }
        storeOrRedo (rows, sw, e, a0, margin, nullptr, first);
        storeOrRedo (rows, sw, e + 8, a1, margin, nullptr, first);
        storeOrRedo (rows, sw, e + 16, a2, margin, nullptr, first);
        // The second row's window starts one row later, so its redo needs rows + 1; with rows, the
        // doubtful elements would get the first row's values.
        storeOrRedo (rows + 1, sw, e, b0, margin, nullptr, second);
        storeOrRedo (rows + 1, sw, e + 8, b1, margin, nullptr, second);
        storeOrRedo (rows + 1, sw, e + 16, b2, margin, nullptr, second);
    }
    // Fewer than 24 columns are left, so this loop and the next run at most once: a count of 45
    // gives 24 and 16 columns, and 40 is returned.
    for (; e + 16 <= count; e += 16)
    {
        // Here the letter tells the column and the digit the row, the reverse of the block above:
        // b0 is the first row's sum at e + 8.
        __m256 a0, a1, b0, b1;
        sums (e, a0, a1);
        sums (e + 8, b0, b1);
        storeOrRedo (rows, sw, e, a0, margin, nullptr, first);
        storeOrRedo (rows + 1, sw, e, a1, margin, nullptr, second);
        storeOrRedo (rows, sw, e + 8, b0, margin, nullptr, first);
        storeOrRedo (rows + 1, sw, e + 8, b1, margin, nullptr, second);
    }
    for (; e + 8 <= count; e += 8)
    {
        __m256 a0, a1;
        sums (e, a0, a1);
        storeOrRedo (rows, sw, e, a0, margin, nullptr, first);
        storeOrRedo (rows + 1, sw, e, a1, margin, nullptr, second);
    }
    return e;
}

// Needs an odd number of taps and mirrored weights. The wide loops read through rows[0] alone, up
// to 4 (taps - 1) floats past the last element summed, so the line has to extend that far. The
// redo and the last group of eight use the other row pointers, which therefore must equal rows[0]
// + 4 t.
int softenRowAvx2 (const float* const* rows, const BlurSpanWeights& sw, float marginValue, int count, float* out) noexcept
{
    const __m256 margin = _mm256_set1_ps (marginValue);
    const int taps = sw.taps, g = taps / 2;
    const float* w = sw.w;
    int e = 0;
    // Four sums in flight, elements e + 8 j two pixels apart: pair t of sum j
    // is the taps t + 2 j and taps - 1 - t + 2 j of the first. The chains of
    // fused multiply-adds are what bounds this pass, not the loads.
    for (; e + 32 <= count; e += 32)
    {
        const float* line = rows[0] + e;
        // A tap is four floats, so tap k + 2 here is tap k of the elements eight further on.
        auto at = [line] (int k) { return _mm256_loadu_ps (line + 4 * k); };
        const __m256 wc = _mm256_set1_ps (w[g]);
        __m256 a0 = _mm256_mul_ps (at (g), wc), a1 = _mm256_mul_ps (at (g + 2), wc);
        __m256 a2 = _mm256_mul_ps (at (g + 4), wc), a3 = _mm256_mul_ps (at (g + 6), wc);
        for (int t = 0; t < g; ++t)
        {
            const __m256 wt = _mm256_set1_ps (w[t]);
            const int d = taps - 1 - t;
            a0 = _mm256_fmadd_ps (_mm256_add_ps (at (t), at (d)), wt, a0);
            a1 = _mm256_fmadd_ps (_mm256_add_ps (at (t + 2), at (d + 2)), wt, a1);
            a2 = _mm256_fmadd_ps (_mm256_add_ps (at (t + 4), at (d + 4)), wt, a2);
            a3 = _mm256_fmadd_ps (_mm256_add_ps (at (t + 6), at (d + 6)), wt, a3);
        }
        storeOrRedo (rows, sw, e, a0, margin, out, nullptr);
        storeOrRedo (rows, sw, e + 8, a1, margin, out, nullptr);
        storeOrRedo (rows, sw, e + 16, a2, margin, out, nullptr);
        storeOrRedo (rows, sw, e + 24, a3, margin, out, nullptr);
    }
    // Elements e and e + 8 two taps apart: the second's pair t is the
    // first's taps t + 2 and taps + 1 - t, loaded two steps later and earlier.
    for (; e + 16 <= count; e += 16)
    {
        const float* line = rows[0] + e;
        auto at = [line] (int k) { return _mm256_loadu_ps (line + 4 * k); };
        const __m256 wc = _mm256_set1_ps (w[g]);
        __m256 a0 = _mm256_mul_ps (at (g), wc), a1 = _mm256_mul_ps (at (g + 2), wc);
        // A value loaded in one step is used again two steps later, hence two variables a side.
        // With five taps, step 0 adds taps 0 and 4 for a0 and 2 and 6 for a1; step 1 adds 1 and 3,
        // then 3 and 5.
        __m256 lo = at (0), loNext = at (1), hi = at (taps + 1), hiNext = at (taps);
        for (int t = 0; t < g; ++t)
        {
            const __m256 wt = _mm256_set1_ps (w[t]);
            const __m256 up = at (t + 2), down = at (taps - 1 - t);
            a0 = _mm256_fmadd_ps (_mm256_add_ps (lo, down), wt, a0);
            a1 = _mm256_fmadd_ps (_mm256_add_ps (up, hi), wt, a1);
            lo = loNext;
            loNext = up;
            hi = hiNext;
            hiNext = down;
        }
        storeOrRedo (rows, sw, e, a0, margin, out, nullptr);
        storeOrRedo (rows, sw, e + 8, a1, margin, out, nullptr);
    }
    for (; e + 8 <= count; e += 8)
        storeOrRedo (rows, sw, e, sumAt<true> (rows, w, taps, e), margin, out, nullptr);
    return e;
}

// Stops at the first group of eight holding a pixel that is not opaque in both pictures and writes
// nothing of that group: if pixel 19 is the first such one, 16 is returned. o has to lie in
// 0..255.
int layOpaqueAvx2 (const uint8_t* b, const uint8_t* below, uint8_t* effect, uint8_t* laid, int n, int o) noexcept
{
    const __m256i alpha = _mm256_set1_epi32 (0xFF), zero = _mm256_setzero_si256();
    const __m256i keep = _mm256_set1_epi16 ((short) (255 - o)), take = _mm256_set1_epi16 ((short) o);
    const __m256i quotient = _mm256_set1_epi16 ((short) 0x8081);
    // The sum t is at most 255 x 255 = 65025 and fits an unsigned 16-bit lane. The high half of t
    // x 0x8081, shifted by 7, is t / 255 rounded down: d = 100, s = 200 and o = 128 give t = 38300
    // and 150. The multiply has to be the unsigned one, since both factors can exceed 32767.
    auto mix = [&] (__m256i d, __m256i s) {
        const __m256i t = _mm256_add_epi16 (_mm256_mullo_epi16 (d, keep), _mm256_mullo_epi16 (s, take));
        return _mm256_srli_epi16 (_mm256_mulhi_epu16 (t, quotient), 7);
    };
    int x = 0;
    for (; x + 8 <= n; x += 8)
    {
        const size_t at = (size_t) x * 4;
        const __m256i blurred = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (b + at));
        const __m256i under = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (below + at));
        const __m256i opaque = _mm256_and_si256 (_mm256_cmpeq_epi32 (_mm256_and_si256 (blurred, alpha), alpha),
                                                 _mm256_cmpeq_epi32 (_mm256_and_si256 (under, alpha), alpha));
        if (_mm256_movemask_epi8 (opaque) != -1)
            break;
        // The blurred alpha is 255 too, so the effect is the blurred pixels.
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (effect + at), blurred);
        // Both inputs were loaded before the store above, so b may be effect. Unpack and pack both
        // work within 128-bit halves, which returns the bytes to their places.
        const __m256i lo = mix (_mm256_unpacklo_epi8 (under, zero), _mm256_unpacklo_epi8 (blurred, zero));
        const __m256i hi = mix (_mm256_unpackhi_epi8 (under, zero), _mm256_unpackhi_epi8 (blurred, zero));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (laid + at), _mm256_packus_epi16 (lo, hi));
    }
    return x;
}

bool softenSpanAvx2Usable() noexcept
{
    // AVX2 does not imply fused multiply-add, so both are tested. The answer is found once, at the
    // first call.
    static const bool usable = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return usable;
}

// Turning the flag into a template argument keeps the test out of the tap loops. The symmetric
// float sums read the weights only up to the middle one.
int softenSpanAvx2 (const float* const* rows, const BlurSpanWeights& sw, bool symmetric, float margin, int count,
                    float* floats, uint8_t* bytes) noexcept
{
    return symmetric ? spans<true> (rows, sw, margin, count, floats, bytes)
                     : spans<false> (rows, sw, margin, count, floats, bytes);
}
} // namespace sx::detail

#else
namespace sx::detail
{
// The kernels report nothing written, so a caller that carries on from the returned count does all
// the work itself.
bool softenSpanAvx2Usable() noexcept { return false; }
int softenSpanPairAvx2 (const float* const*, const BlurSpanWeights&, float, int, uint8_t*, uint8_t*) noexcept { return 0; }
int softenRowAvx2 (const float* const*, const BlurSpanWeights&, float, int, float*) noexcept { return 0; }
int softenSpanAvx2 (const float* const*, const BlurSpanWeights&, bool, float, int, float*, uint8_t*) noexcept { return 0; }
int layOpaqueAvx2 (const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, int, int) noexcept { return 0; }
} // namespace sx::detail
#endif
