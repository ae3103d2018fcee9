#include "core/SxSoftenAvx512.h"

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>

namespace sx::detail
{
namespace
{
// The few elements near a rounding boundary, summed again in double; kept
// out of the hot loops so that their store step stays small enough to inline.
__attribute__ ((noinline, cold)) void redoNear (const float* const* rows, const BlurSpanWeights& sw, int e,
                                                unsigned lanes, float* floats, uint8_t* bytes) noexcept
{
    for (int i = 0; i < 16; ++i)
        if (lanes & (1u << i))
        {
            const uint8_t v = convolveElement (rows, sw.k, sw.taps, sw.sum, e + i);
            if (floats != nullptr)
                floats[e + i] = (float) v;
            else
                bytes[e + i] = v;
        }
}

/** The margin below a whole number and 1 - margin, as the AVX2 step forms them. */
struct Edges
{
    __m512 low, high;
};

__attribute__ ((always_inline)) inline void storeOrRedo (const float* const* rows, const BlurSpanWeights& sw, int e,
                                                         __m512 acc, Edges edges, __mmask16 keep, float* floats,
                                                         uint8_t* bytes) noexcept
{
    const __m512 r = _mm512_add_ps (acc, _mm512_set1_ps (0.5f));
    const __m512 whole = _mm512_roundscale_ps (r, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512 frac = _mm512_sub_ps (r, whole);
    const __mmask16 near = (__mmask16) (keep & (_mm512_cmp_ps_mask (frac, edges.low, _CMP_LT_OQ)
                                                | _mm512_cmp_ps_mask (frac, edges.high, _CMP_GT_OQ)));
    if (floats != nullptr)
        _mm512_mask_storeu_ps (floats + e, keep, whole);
    else
        _mm512_mask_cvtusepi32_storeu_epi8 (bytes + e, keep, _mm512_cvttps_epi32 (whole));
    if (near != 0)
        redoNear (rows, sw, e, near, floats, bytes);
}

Edges edgesOf (float margin) noexcept
{
    return { _mm512_set1_ps (margin), _mm512_set1_ps (1.0f - margin) };
}

__mmask16 firstLanes (int n) noexcept
{
    return (__mmask16) ((1u << n) - 1u);
}

/** The lanes of a vector whose first n elements are there (none to all). */
__mmask16 lanesUpTo (int n) noexcept
{
    return n >= 16 ? (__mmask16) 0xFFFF : n <= 0 ? (__mmask16) 0 : firstLanes (n);
}

/** Sixteen floats at p, or only the lanes of keep (the rest zero) when masked. */
template <bool masked>
__attribute__ ((always_inline)) inline __m512 loadLanes (const float* p, __mmask16 keep) noexcept
{
    if constexpr (masked)
        return _mm512_maskz_loadu_ps (keep, p);
    else
        return _mm512_loadu_ps (p);
}

/** Sixteen floats from lo on, and the same shifted on by one, two and three
    pixels into hi. */
struct Phases
{
    __m512 p0, p1, p2, p3;
};

inline Phases phasesOf (__m512 lo, __m512 hi) noexcept
{
    const __m512i a = _mm512_castps_si512 (lo), b = _mm512_castps_si512 (hi);
    return { lo, _mm512_castsi512_ps (_mm512_alignr_epi32 (b, a, 4)), _mm512_castsi512_ps (_mm512_alignr_epi32 (b, a, 8)),
             _mm512_castsi512_ps (_mm512_alignr_epi32 (b, a, 12)) };
}

/** An opaque effect over opaque pixels below at opacity byte o:
    (below x (255 - o) + effect x o) / 255 on all bytes, t / 255 as
    (t x 0x8081) >> 23. */
inline __m512i overOpaque (__m512i below, __m512i effect, int o) noexcept
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i keep = _mm512_set1_epi16 ((short) (255 - o)), take = _mm512_set1_epi16 ((short) o);
    auto mix = [&] (__m512i d, __m512i s) {
        const __m512i t = _mm512_add_epi16 (_mm512_mullo_epi16 (d, keep), _mm512_mullo_epi16 (s, take));
        return _mm512_srli_epi16 (_mm512_mulhi_epu16 (t, _mm512_set1_epi16 ((short) 0x8081)), 7);
    };
    const __m512i lo = mix (_mm512_unpacklo_epi8 (below, zero), _mm512_unpacklo_epi8 (effect, zero));
    const __m512i hi = mix (_mm512_unpackhi_epi8 (below, zero), _mm512_unpackhi_epi8 (effect, zero));
    return _mm512_packus_epi16 (lo, hi);
}

/** The colour byte at shift of sixteen blurred pixels over their weights:
    (c x 255 + half) / divisor truncated, at most 255, back at shift. */
template <int shift>
inline __m512i unweightChannel (__m512i blurred, __m512 half, __m512 divisor) noexcept
{
    const __m512 most = _mm512_set1_ps (255.0f);
    const __m512 c = _mm512_cvtepi32_ps (_mm512_and_si512 (_mm512_srli_epi32 (blurred, shift), _mm512_set1_epi32 (0xFF)));
    const __m512 q = _mm512_div_ps (_mm512_add_ps (_mm512_mul_ps (c, most), half), divisor);
    return _mm512_slli_epi32 (_mm512_cvttps_epi32 (_mm512_min_ps (q, most)), shift);
}

/** Four sums of the row pass at e, e + 16, e + 32, e + 48 from whole blocks
    of sixteen floats, the taps in fours with the weights padded (see
    softenRowAvx512); masked, blocks and sums past reach and count are cut. */
template <bool masked>
__attribute__ ((always_inline)) inline void rowBlocks (const float* const* rows, const BlurSpanWeights& sw,
                                                       const float* padded, Edges edges, int e, int count, int reach,
                                                       float* out) noexcept
{
    const int blocks = (sw.taps + 3) / 4;
    const float* line = rows[0] + e;
    auto block = [line, e, reach] (int b) { return loadLanes<masked> (line + 16 * b, lanesUpTo (reach - e - 16 * b)); };
    const __m512 q0 = block (0), q1 = block (1), q2 = block (2), q3 = block (3);
    __m512 last = block (4);
    Phases s0 = phasesOf (q0, q1), s1 = phasesOf (q1, q2), s2 = phasesOf (q2, q3), s3 = phasesOf (q3, last);
    const __m512 zero = _mm512_setzero_ps();
    __m512 a0 = zero, a1 = zero, a2 = zero, a3 = zero, b0 = zero, b1 = zero, b2 = zero, b3 = zero;
    for (int q = 0; q < blocks; ++q)
    {
        const float* wq = padded + 4 * q;
        const __m512 w0 = _mm512_set1_ps (wq[0]), w1 = _mm512_set1_ps (wq[1]);
        const __m512 w2 = _mm512_set1_ps (wq[2]), w3 = _mm512_set1_ps (wq[3]);
        a0 = _mm512_fmadd_ps (s0.p0, w0, a0);
        b0 = _mm512_fmadd_ps (s0.p1, w1, b0);
        a1 = _mm512_fmadd_ps (s1.p0, w0, a1);
        b1 = _mm512_fmadd_ps (s1.p1, w1, b1);
        a2 = _mm512_fmadd_ps (s2.p0, w0, a2);
        b2 = _mm512_fmadd_ps (s2.p1, w1, b2);
        a3 = _mm512_fmadd_ps (s3.p0, w0, a3);
        b3 = _mm512_fmadd_ps (s3.p1, w1, b3);
        a0 = _mm512_fmadd_ps (s0.p2, w2, a0);
        b0 = _mm512_fmadd_ps (s0.p3, w3, b0);
        a1 = _mm512_fmadd_ps (s1.p2, w2, a1);
        b1 = _mm512_fmadd_ps (s1.p3, w3, b1);
        a2 = _mm512_fmadd_ps (s2.p2, w2, a2);
        b2 = _mm512_fmadd_ps (s2.p3, w3, b2);
        a3 = _mm512_fmadd_ps (s3.p2, w2, a3);
        b3 = _mm512_fmadd_ps (s3.p3, w3, b3);
        s0 = s1;
        s1 = s2;
        s2 = s3;
        const __m512 next = block (q + 5);
        s3 = phasesOf (last, next);
        last = next;
    }
    const __mmask16 all = 0xFFFF;
    storeOrRedo (rows, sw, e, _mm512_add_ps (a0, b0), edges, masked ? lanesUpTo (count - e) : all, out, nullptr);
    storeOrRedo (rows, sw, e + 16, _mm512_add_ps (a1, b1), edges, masked ? lanesUpTo (count - e - 16) : all, out,
                 nullptr);
    storeOrRedo (rows, sw, e + 32, _mm512_add_ps (a2, b2), edges, masked ? lanesUpTo (count - e - 32) : all, out,
                 nullptr);
    storeOrRedo (rows, sw, e + 48, _mm512_add_ps (a3, b3), edges, masked ? lanesUpTo (count - e - 48) : all, out,
                 nullptr);
}

/** Four columns of sixteen of both rows of softenSpanPairAvx512 at e in one
    walk down the taps: eight chains of fused multiply-adds in flight. The
    first row's pair t is rows t and taps - 1 - t, the second's rows t + 1 and
    taps - t: each row loaded serves one pair of each. Masked, the columns
    past count read and write nothing. */
template <bool masked>
__attribute__ ((always_inline)) inline void pairColumns (const float* const* rows, const BlurSpanWeights& sw,
                                                         Edges edges, int e, int count, uint8_t* first,
                                                         uint8_t* second) noexcept
{
    const int taps = sw.taps, g = taps / 2;
    const float* w = sw.w;
    const __mmask16 k0 = masked ? lanesUpTo (count - e) : 0xFFFF, k1 = masked ? lanesUpTo (count - e - 16) : 0xFFFF;
    const __mmask16 k2 = masked ? lanesUpTo (count - e - 32) : 0xFFFF, k3 = masked ? lanesUpTo (count - e - 48) : 0xFFFF;
    auto four = [&] (const float* p, __m512& v0, __m512& v1, __m512& v2, __m512& v3) {
        v0 = loadLanes<masked> (p, k0);
        v1 = loadLanes<masked> (p + 16, k1);
        v2 = loadLanes<masked> (p + 32, k2);
        v3 = loadLanes<masked> (p + 48, k3);
    };
    const __m512 wc = _mm512_set1_ps (w[g]);
    __m512 a0, a1, a2, a3, b0, b1, b2, b3, lo0, lo1, lo2, lo3, hi0, hi1, hi2, hi3;
    four (rows[g] + e, a0, a1, a2, a3);
    four (rows[g + 1] + e, b0, b1, b2, b3);
    a0 = _mm512_mul_ps (a0, wc);
    a1 = _mm512_mul_ps (a1, wc);
    a2 = _mm512_mul_ps (a2, wc);
    a3 = _mm512_mul_ps (a3, wc);
    b0 = _mm512_mul_ps (b0, wc);
    b1 = _mm512_mul_ps (b1, wc);
    b2 = _mm512_mul_ps (b2, wc);
    b3 = _mm512_mul_ps (b3, wc);
    four (rows[0] + e, lo0, lo1, lo2, lo3);
    four (rows[taps] + e, hi0, hi1, hi2, hi3);
    for (int t = 0; t < g; ++t)
    {
        const __m512 wt = _mm512_set1_ps (w[t]);
        const float* pm = rows[taps - 1 - t] + e;
        const float* pn = rows[t + 1] + e;
        auto pair = [&] (int at, __mmask16 k, __m512& a, __m512& b, __m512& lo, __m512& hi) {
            const __m512 m = loadLanes<masked> (pm + at, k), n = loadLanes<masked> (pn + at, k);
            a = _mm512_fmadd_ps (_mm512_add_ps (lo, m), wt, a);
            b = _mm512_fmadd_ps (_mm512_add_ps (n, hi), wt, b);
            lo = n;
            hi = m;
        };
        pair (0, k0, a0, b0, lo0, hi0);
        pair (16, k1, a1, b1, lo1, hi1);
        pair (32, k2, a2, b2, lo2, hi2);
        pair (48, k3, a3, b3, lo3, hi3);
    }
    storeOrRedo (rows, sw, e, a0, edges, k0, nullptr, first);
    storeOrRedo (rows, sw, e + 16, a1, edges, k1, nullptr, first);
    storeOrRedo (rows, sw, e + 32, a2, edges, k2, nullptr, first);
    storeOrRedo (rows, sw, e + 48, a3, edges, k3, nullptr, first);
    storeOrRedo (rows + 1, sw, e, b0, edges, k0, nullptr, second);
    storeOrRedo (rows + 1, sw, e + 16, b1, edges, k1, nullptr, second);
    storeOrRedo (rows + 1, sw, e + 32, b2, edges, k2, nullptr, second);
    storeOrRedo (rows + 1, sw, e + 48, b3, edges, k3, nullptr, second);
}
} // namespace

void softenRowAvx512 (const float* const* rows, const BlurSpanWeights& sw, float marginValue, int count,
                      float* out) noexcept
{
    const Edges edges = edgesOf (marginValue);
    const int taps = sw.taps;
    int e = 0;
    // Four sums in flight, elements e + 16 j four pixels (one block of
    // sixteen floats) apart, the taps in fours: each block is loaded once and
    // its shifts by one to three pixels formed in registers, where loads four
    // floats off a block would straddle two cache lines. The weights past the
    // last tap are zero. Two chains a sum (taps 4 q, 4 q + 2 and 4 q + 1,
    // 4 q + 3) added at the end: one rounding a tap and one more, within the
    // margin.
    const int blocks = (taps + 3) / 4, reach = count + 4 * (taps - 1);
    float padded[softenRowWideTaps] = {};
    for (int t = 0; t < taps && t < softenRowWideTaps; ++t)
        padded[t] = sw.w[t];
    for (; e + 64 <= count && e + 16 * (blocks + 5) <= reach; e += 64)
        rowBlocks<false> (rows, sw, padded, edges, e, count, reach, out);
    // The rest the same way through masks: lanes past the reach read nothing
    // and meet only zero weights or elements past the count.
    for (; e < count; e += 64)
        rowBlocks<true> (rows, sw, padded, edges, e, count, reach, out);
}

void softenSpanPairAvx512 (const float* const* rows, const BlurSpanWeights& sw, float marginValue, int count,
                           uint8_t* first, uint8_t* second) noexcept
{
    const Edges edges = edgesOf (marginValue);
    // Four columns of sixteen for both rows at a time, the last ones through masks.
    int e = 0;
    for (; e + 64 <= count; e += 64)
        pairColumns<false> (rows, sw, edges, e, count, first, second);
    if (e < count)
        pairColumns<true> (rows, sw, edges, e, count, first, second);
}

int weightedFloatsAvx512 (const uint8_t* in, float* out, int pixels) noexcept
{
    const __m512i alpha = _mm512_set1_epi32 (0xFF), zero = _mm512_setzero_si512();
    const __m512i round = _mm512_set1_epi16 (127), quotient = _mm512_set1_epi16 ((short) 0x8081);
    // Per 16-bit lane: c x a + 127, then floor (t / 255) = (t x 0x8081) >> 23.
    auto weigh = [&] (__m512i c, __m512i s) {
        const __m512i t = _mm512_add_epi16 (_mm512_mullo_epi16 (c, s), round);
        return _mm512_srli_epi16 (_mm512_mulhi_epu16 (t, quotient), 7);
    };
    int x = 0;
    for (; x + 16 <= pixels; x += 16)
    {
        __m512i v = _mm512_loadu_si512 (in + (size_t) x * 4);
        const __m512i a = _mm512_and_si512 (v, alpha);
        // Opaque pixels keep their colours.
        if (_mm512_cmpneq_epi32_mask (a, alpha) != 0)
        {
            const __m512i spread = _mm512_mullo_epi32 (a, _mm512_set1_epi32 (0x01010101)); // a in every byte
            const __m512i lo = weigh (_mm512_unpacklo_epi8 (v, zero), _mm512_unpacklo_epi8 (spread, zero));
            const __m512i hi = weigh (_mm512_unpackhi_epi8 (v, zero), _mm512_unpackhi_epi8 (spread, zero));
            v = _mm512_or_si512 (_mm512_andnot_si512 (alpha, _mm512_packus_epi16 (lo, hi)), a);
        }
        float* o = out + (size_t) x * 4;
        _mm512_storeu_ps (o, _mm512_cvtepi32_ps (_mm512_cvtepu8_epi32 (_mm512_extracti32x4_epi32 (v, 0))));
        _mm512_storeu_ps (o + 16, _mm512_cvtepi32_ps (_mm512_cvtepu8_epi32 (_mm512_extracti32x4_epi32 (v, 1))));
        _mm512_storeu_ps (o + 32, _mm512_cvtepi32_ps (_mm512_cvtepu8_epi32 (_mm512_extracti32x4_epi32 (v, 2))));
        _mm512_storeu_ps (o + 48, _mm512_cvtepi32_ps (_mm512_cvtepu8_epi32 (_mm512_extracti32x4_epi32 (v, 3))));
    }
    return x;
}

int layOpaqueAvx512 (const uint8_t* b, const uint8_t* below, uint8_t* effect, uint8_t* laid, int n, int o) noexcept
{
    const __m512i alpha = _mm512_set1_epi32 (0xFF);
    int x = 0;
    for (; x + 16 <= n; x += 16)
    {
        const size_t at = (size_t) x * 4;
        const __m512i blurred = _mm512_loadu_si512 (b + at);
        const __m512i under = _mm512_loadu_si512 (below + at);
        if (_mm512_cmpneq_epi32_mask (_mm512_and_si512 (_mm512_and_si512 (blurred, under), alpha), alpha) != 0)
            break;
        // The blurred alpha is 255 too, so the effect is the blurred pixels.
        _mm512_storeu_si512 (effect + at, blurred);
        _mm512_storeu_si512 (laid + at, overOpaque (under, blurred, o));
    }
    return x;
}

// GCC 12 takes the undefined vectors its own AVX-512 headers pass through
// for uninitialised values here.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wuninitialized"
#endif
bool unweightSixteenAvx512 (const uint8_t* b, const uint8_t* below, uint8_t* effect, uint8_t* laid, int o) noexcept
{
    const __m512i byte = _mm512_set1_epi32 (0xFF), zero = _mm512_setzero_si512();
    const __m512i blurred = _mm512_loadu_si512 (b), under = _mm512_loadu_si512 (below);
    const __m512i weight = _mm512_and_si512 (blurred, byte);
    // The steps of the four-pixel form: a single-precision quotient of a
    // numerator below 2^16 truncates to the exact one.
    const __m512 divisor = _mm512_cvtepi32_ps (_mm512_max_epi32 (weight, _mm512_set1_epi32 (1)));
    const __m512 half = _mm512_cvtepi32_ps (_mm512_srli_epi32 (weight, 1));
    __m512i e = _mm512_or_si512 (_mm512_and_si512 (under, byte), unweightChannel<8> (blurred, half, divisor));
    e = _mm512_or_si512 (e, _mm512_or_si512 (unweightChannel<16> (blurred, half, divisor),
                                             unweightChannel<24> (blurred, half, divisor)));
    // A pixel no weight reached keeps the one below.
    e = _mm512_mask_mov_epi32 (e, _mm512_cmpeq_epi32_mask (weight, zero), under);
    _mm512_storeu_si512 (effect, e);
    if (_mm512_cmpneq_epi32_mask (_mm512_and_si512 (under, byte), byte) != 0)
        return false;
    _mm512_storeu_si512 (laid, overOpaque (under, e, o));
    return true;
}
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic pop
#endif
} // namespace sx::detail

#else
namespace sx::detail
{
void softenRowAvx512 (const float* const*, const BlurSpanWeights&, float, int, float*) noexcept {}
void softenSpanPairAvx512 (const float* const*, const BlurSpanWeights&, float, int, uint8_t*, uint8_t*) noexcept {}
int weightedFloatsAvx512 (const uint8_t*, float*, int) noexcept { return 0; }
int layOpaqueAvx512 (const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, int, int) noexcept { return 0; }
bool unweightSixteenAvx512 (const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, int) noexcept { return false; }
} // namespace sx::detail
#endif
