#include "core/SxLookupGradingAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace sx::detail
{
namespace
{
/** Two 8-byte loads in one register. */
inline __m128i loadPair (const void* low, const void* high) noexcept
{
    const __m128i l = _mm_loadl_epi64 (static_cast<const __m128i*> (low));
    return _mm_castpd_si128 (_mm_loadh_pd (_mm_castsi128_pd (l), static_cast<const double*> (high)));
}

/** The 8 bytes at a, b | c, d as the two lanes of one register. */
inline __m256i loadQuad (const void* a, const void* b, const void* c, const void* d) noexcept
{
    return _mm256_inserti128_si256 (_mm256_castsi128_si256 (loadPair (a, b)), loadPair (c, d), 1);
}

/** The sampler's 8-bit step a (256 - w) + b w, rounded, in 16-bit lanes as
    a + ((b - a) w + 128) >> 8, from the weights' 128 w. */
inline __m256i lerp16 (__m256i a, __m256i b, __m256i w) noexcept
{
    return _mm256_add_epi16 (a, _mm256_mulhrs_epi16 (_mm256_sub_epi16 (b, a), w));
}

struct Weights
{
    __m256i xLo, xHi, yLo, yHi;
};

/** The bilinear samples of eight pixels whose top-left texels are at the
    indices, in 16-bit lanes: lo holds pixels 0, 1, 4, 5 and hi 2, 3, 6, 7,
    as the byte unpacks give. The texel right of each is next to it, the one
    below a row further. Inlined in both forms of the row, as a call would
    spill every register. */
[[gnu::always_inline]] inline void sample (const uint32_t* texels, const uint32_t* index, const Weights& w, __m256i* lo,
                                           __m256i* hi) noexcept
{
    const __m256i zero = _mm256_setzero_si256();
    auto pairs = [&] (int row, int a, int b, int c, int d) {
        const uint32_t* t = texels + row * 512;
        return _mm256_castsi256_ps (loadQuad (t + index[a], t + index[b], t + index[c], t + index[d]));
    };
    // Each pair is a left and a right texel: the shuffles part them.
    __m256i across[2][2];
#pragma GCC unroll 2
    for (int row = 0; row < 2; ++row)
    {
        const __m256 p0 = pairs (row, 0, 1, 4, 5), p1 = pairs (row, 2, 3, 6, 7);
        const __m256i left = _mm256_castps_si256 (_mm256_shuffle_ps (p0, p1, _MM_SHUFFLE (2, 0, 2, 0)));
        const __m256i right = _mm256_castps_si256 (_mm256_shuffle_ps (p0, p1, _MM_SHUFFLE (3, 1, 3, 1)));
        across[row][0] = lerp16 (_mm256_unpacklo_epi8 (left, zero), _mm256_unpacklo_epi8 (right, zero), w.xLo);
        across[row][1] = lerp16 (_mm256_unpackhi_epi8 (left, zero), _mm256_unpackhi_epi8 (right, zero), w.xHi);
    }
    *lo = lerp16 (across[0][0], across[1][0], w.yLo);
    *hi = lerp16 (across[0][1], across[1][1], w.yHi);
}

/** Two pixels' mix (16-bit channels widened to 32-bit lanes) in units of a
    byte: c + (n1 + (n2 - n1) f - c) s + 0.5, truncated; near marks the lanes
    within margin of a whole number. At strength 1 the exact value is
    n1 + (n2 - n1) f + 0.5, with fewer steps to round. */
template <bool whole>
inline __m256i mixed (__m256i n1, __m256i n2, __m256i c, __m256 f, __m256 s, __m256 margin, __m256& near) noexcept
{
    const __m256 a = _mm256_cvtepi32_ps (n1), b = _mm256_cvtepi32_ps (n2);
    const __m256 graded = _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (b, a), f));
    __m256 v = graded;
    if (! whole)
    {
        const __m256 p = _mm256_cvtepi32_ps (c);
        v = _mm256_add_ps (p, _mm256_mul_ps (_mm256_sub_ps (graded, p), s));
    }
    v = _mm256_add_ps (v, _mm256_set1_ps (0.5f));
    const __m256 offset = _mm256_sub_ps (v, _mm256_round_ps (v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    near = _mm256_cmp_ps (_mm256_andnot_ps (_mm256_set1_ps (-0.0f), offset), margin, _CMP_LT_OQ);
    return _mm256_cvttps_epi32 (v);
}

/** The mixes of the quarter of eight pixels holding pixels q and q + 4. */
inline __m256 quarterMix (const float* mixes, const uint8_t* p, int q) noexcept
{
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_load_ps (mixes + 4 * p[q * 4 + 3])),
                                 _mm_load_ps (mixes + 4 * p[q * 4 + 19]), 1);
}

/** Quarter q of eight pixels' 16-bit lanes (lo: pixels 0, 1, 4, 5; hi: 2, 3,
    6, 7) in 32-bit lanes: pixels q and q + 4. */
template <int q>
inline __m256i widened (__m256i lo, __m256i hi) noexcept
{
    const __m256i v = q < 2 ? lo : hi, zero = _mm256_setzero_si256();
    return (q & 1) != 0 ? _mm256_unpackhi_epi16 (v, zero) : _mm256_unpacklo_epi16 (v, zero);
}

/** The mix of quarter q of eight pixels, with their blue bytes' mixes. */
template <bool whole, int q>
inline __m256i mixedQuarter (__m256i n1Lo, __m256i n1Hi, __m256i n2Lo, __m256i n2Hi, __m256i cLo, __m256i cHi,
                             const float* mixes, const uint8_t* p, __m256 s, __m256 margin, __m256& near) noexcept
{
    return mixed<whole> (widened<q> (n1Lo, n1Hi), widened<q> (n2Lo, n2Hi), widened<q> (cLo, cHi),
                         quarterMix (mixes, p, q), s, margin, near);
}

/** Eight pixels' samples, own channels and mixes, for redoing the few. */
struct Mixes
{
    __m256i n1Lo, n1Hi, n2Lo, n2Hi, cLo, cHi;
    __m256i k[4];
    __m256 near[4];
};

/** byte / 255 in double, correctly rounded as the division is, from two
    products: the upper 45 bits of 1 / 255 times a byte are exact, the rest's
    product only rounds their sum (checked for every byte; no fused
    multiply-add may join them). */
inline __m256d unitOf (__m128i bytes) noexcept
{
    const __m256d n = _mm256_cvtepi32_pd (bytes);
    return _mm256_add_pd (_mm256_mul_pd (n, _mm256_set1_pd (0x1.0101010101000p-8)),
                          _mm256_mul_pd (n, _mm256_set1_pd (0x1.0101010101010p-56)));
}

/** Quarter q's mixes through the plain form's own double steps where near
    marks them. */
template <int q>
inline __m256i exactWhereNear (const Mixes& m, const double* unitMixes, const uint8_t* p, __m256d s) noexcept
{
    const __m256i a = widened<q> (m.n1Lo, m.n1Hi), b = widened<q> (m.n2Lo, m.n2Hi), c = widened<q> (m.cLo, m.cHi);
    auto pixel = [s] (__m128i n1, __m128i n2, __m128i own, double f) {
        const __m256d scale = _mm256_set1_pd (255.0);
        const __m256d u1 = unitOf (n1), u2 = unitOf (n2), uc = unitOf (own);
        const __m256d graded = _mm256_add_pd (u1, _mm256_mul_pd (_mm256_sub_pd (u2, u1), _mm256_set1_pd (f)));
        const __m256d v = _mm256_add_pd (uc, _mm256_mul_pd (_mm256_sub_pd (graded, uc), s));
        const __m256d clamped = _mm256_min_pd (_mm256_max_pd (v, _mm256_setzero_pd()), _mm256_set1_pd (1.0));
        return _mm256_cvttpd_epi32 (_mm256_add_pd (_mm256_mul_pd (clamped, scale), _mm256_set1_pd (0.5)));
    };
    const __m128i first = pixel (_mm256_castsi256_si128 (a), _mm256_castsi256_si128 (b), _mm256_castsi256_si128 (c),
                                 unitMixes[p[q * 4 + 3]]);
    const __m128i second = pixel (_mm256_extracti128_si256 (a, 1), _mm256_extracti128_si256 (b, 1),
                                  _mm256_extracti128_si256 (c, 1), unitMixes[p[q * 4 + 19]]);
    const __m256i exact = _mm256_inserti128_si256 (_mm256_castsi128_si256 (first), second, 1);
    return _mm256_blendv_epi8 (m.k[q], exact, _mm256_castps_si256 (m.near[q]));
}

/** The mixed channels of eight pixels with those that came within margin of
    a rounding edge redone. Kept apart from the row loop: rare, except at
    strengths such as 1/2 whose mixes often tie. */
[[gnu::noinline]] __m256i redoNear (const Mixes& m, const double* unitMixes, const uint8_t* p, double strength) noexcept
{
    const __m256d s = _mm256_set1_pd (strength);
    const __m256i k0 = exactWhereNear<0> (m, unitMixes, p, s), k1 = exactWhereNear<1> (m, unitMixes, p, s);
    const __m256i k2 = exactWhereNear<2> (m, unitMixes, p, s), k3 = exactWhereNear<3> (m, unitMixes, p, s);
    return _mm256_packus_epi16 (_mm256_packus_epi32 (k0, k1), _mm256_packus_epi32 (k2, k3));
}

template <bool whole>
int gradeRows (const LookupGradeTables& tables, const uint8_t* source, uint8_t* destination, int count,
               const uint32_t* lookup, float strength) noexcept
{
    const __m256i byteMask = _mm256_set1_epi32 (0xFF), zero = _mm256_setzero_si256();
    const __m256 s = _mm256_set1_ps (strength), margin = _mm256_set1_ps (1.0f / 8192.0f);
    const __m256 channels = _mm256_castsi256_ps (_mm256_setr_epi32 (0, -1, -1, -1, 0, -1, -1, -1));
    int x = 0;
    for (; x + 8 <= count; x += 8)
    {
        const uint8_t* p = source + (size_t) x * 4;
        // The addresses in scalar registers, where the loads want them.
        uint32_t low[8], high[8];
        for (int i = 0; i < 8; ++i)
        {
            const uint32_t at = tables.columns[p[i * 4 + 1]] + tables.rows[p[i * 4 + 2]];
            low[i] = tables.lowTiles[p[i * 4 + 3]] + at;
            high[i] = tables.highTiles[p[i * 4 + 3]] + at;
        }
        auto weights = [&] (int channel, int a, int b, int c, int d) {
            return loadQuad (tables.weights + p[a * 4 + channel], tables.weights + p[b * 4 + channel],
                             tables.weights + p[c * 4 + channel], tables.weights + p[d * 4 + channel]);
        };
        const Weights w { weights (1, 0, 1, 4, 5), weights (1, 2, 3, 6, 7), weights (2, 0, 1, 4, 5),
                          weights (2, 2, 3, 6, 7) };
        __m256i n1Lo, n1Hi, n2Lo, n2Hi;
        // Both tiles' samples in one loop, so the step is inlined once.
#pragma GCC unroll 2
        for (int tile = 0; tile < 2; ++tile)
            sample (lookup, tile == 0 ? low : high, w, tile == 0 ? &n1Lo : &n2Lo, tile == 0 ? &n1Hi : &n2Hi);

        const __m256i px = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p));
        const __m256i cLo = _mm256_unpacklo_epi8 (px, zero), cHi = _mm256_unpackhi_epi8 (px, zero);
        __m256 near0, near1, near2, near3;
        const __m256i k0 = mixedQuarter<whole, 0> (n1Lo, n1Hi, n2Lo, n2Hi, cLo, cHi, tables.mixes, p, s, margin, near0);
        const __m256i k1 = mixedQuarter<whole, 1> (n1Lo, n1Hi, n2Lo, n2Hi, cLo, cHi, tables.mixes, p, s, margin, near1);
        const __m256i k2 = mixedQuarter<whole, 2> (n1Lo, n1Hi, n2Lo, n2Hi, cLo, cHi, tables.mixes, p, s, margin, near2);
        const __m256i k3 = mixedQuarter<whole, 3> (n1Lo, n1Hi, n2Lo, n2Hi, cLo, cHi, tables.mixes, p, s, margin, near3);
        const __m256i bytes = _mm256_packus_epi16 (_mm256_packus_epi32 (k0, k1), _mm256_packus_epi32 (k2, k3));
        const __m256i out = _mm256_or_si256 (_mm256_andnot_si256 (byteMask, bytes), _mm256_and_si256 (px, byteMask));

        uint8_t* o = destination + (size_t) x * 4;
        // The alpha lanes (0 and 4 of each quarter) are the source's, whatever their mix.
        const __m256 anyNear = _mm256_or_ps (_mm256_or_ps (near0, near1), _mm256_or_ps (near2, near3));
        if (_mm256_testz_ps (anyNear, channels))
        {
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (o), out);
            continue;
        }
        const Mixes m { n1Lo, n1Hi, n2Lo, n2Hi, cLo, cHi, { k0, k1, k2, k3 }, { near0, near1, near2, near3 } };
        const __m256i redone = redoNear (m, tables.unitMixes, p, (double) strength);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (o),
                             _mm256_or_si256 (_mm256_andnot_si256 (byteMask, redone), _mm256_and_si256 (px, byteMask)));
    }
    return x;
}

/** A red or green byte's texel column (row) in its tile and its weight as
    the plain form has them, in each 16-bit lane (bytes 0..255): the first
    texel floor (21 v / 85) and the weight (256 r + 42) / 85 of the rest r,
    kept as 128 w; 255 samples texel 62 at weight 256 (32767), as the wide
    row does. (x + 1) 771 >> 16 is x / 85 for x below 65535. */
inline void axisSteps (__m256i v, __m256i& first, __m256i& weight) noexcept
{
    const __m256i by85 = _mm256_set1_epi16 (771);
    const __m256i x = _mm256_mullo_epi16 (v, _mm256_set1_epi16 (21));
    const __m256i q = _mm256_mulhi_epu16 (_mm256_add_epi16 (x, _mm256_set1_epi16 (1)), by85);
    const __m256i rest = _mm256_sub_epi16 (x, _mm256_mullo_epi16 (q, _mm256_set1_epi16 (85)));
    const __m256i w = _mm256_mulhi_epu16 (_mm256_add_epi16 (_mm256_slli_epi16 (rest, 8), _mm256_set1_epi16 (43)), by85);
    const __m256i top = _mm256_cmpeq_epi16 (v, _mm256_set1_epi16 (255));
    first = _mm256_add_epi16 (q, top);
    weight = _mm256_or_si256 (_mm256_slli_epi16 (w, 7), _mm256_and_si256 (top, _mm256_set1_epi16 (32767)));
}

/** floor (x / 255) in 16-bit lanes, for x up to 65152. */
inline __m256i divide255 (__m256i x) noexcept
{
    return _mm256_srli_epi16 (_mm256_add_epi16 (_mm256_add_epi16 (x, _mm256_set1_epi16 (1)), _mm256_srli_epi16 (x, 8)),
                              8);
}

/** The bytes of one table entry: for red byte r on texel row y of tile k
    the red steps on row y of tile k (a), of tile k + 1 (c), and on row y + 1
    of each (b, d), three channels each, in the order a, c, b, d. A grey
    lookup's entry holds one channel of each, the same order. */
constexpr int entryBytes = 12, greyEntryBytes = 4;

/** Eight pixels' steps for the table, pixel i in 32-bit lane i: its
    entry's byte offset, and in the upper half of each lane its green weight
    and its blue byte's mix m (63 b = 255 k + m: tiles k and k + 1). */
struct TableSteps
{
    __m256i offset, weight, mix;
};

template <int bytes = entryBytes>
inline TableSteps tableSteps (__m256i px) noexcept
{
    // Per pixel (alpha, green) and (red, blue) in 16-bit lanes.
    const __m256i alphaGreen = _mm256_and_si256 (px, _mm256_set1_epi16 (0xFF));
    const __m256i redBlue = _mm256_srli_epi16 (px, 8);
    __m256i first, weight;
    axisSteps (alphaGreen, first, weight);
    const __m256i x = _mm256_mullo_epi16 (redBlue, _mm256_set1_epi16 (63));
    const __m256i k = divide255 (x);
    const __m256i m = _mm256_sub_epi16 (x, _mm256_sub_epi16 (_mm256_slli_epi16 (k, 8), k));
    // The entry is red + 256 (64 k + first green row).
    const __m256i rows = _mm256_add_epi16 (first, _mm256_slli_epi16 (k, 6));
    const __m256i offset =
        _mm256_madd_epi16 (_mm256_blend_epi16 (redBlue, rows, 0xAA), _mm256_set1_epi32 ((256 * bytes) << 16 | bytes));
    return { offset, weight, m };
}

/** pshufb picks in each 128-bit lane: the upper 16 bits of 32-bit lane i,
    repeated n times, for each i of the list in turn. */
inline __m256i repeatUpper (int i, int n) noexcept
{
    alignas (16) char b[16];
    for (int k = 0; k < 16; k += 2)
    {
        const int lane = n == 8 ? i : (k < 8 ? i : i + 1);
        b[k] = (char) (4 * lane + 2);
        b[k + 1] = (char) (4 * lane + 3);
    }
    return _mm256_broadcastsi128_si256 (_mm_load_si128 (reinterpret_cast<const __m128i*> (b)));
}

/** Two pixels' samples of both tiles (one pixel per lane) from their
    entries at their green weights: per lane n1 (tile k) then n2 (k + 1),
    each as four 16-bit channels with a zero first. */
inline __m256i tableSample (const uint8_t* entries, const uint32_t* offsets, int a, int b, __m256i weight) noexcept
{
    const __m256i e = _mm256_inserti128_si256 (
        _mm256_castsi128_si256 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (entries + offsets[a]))),
        _mm_loadu_si128 (reinterpret_cast<const __m128i*> (entries + offsets[b])), 1);
    const char z = (char) 0x80;
    const __m256i upper = _mm256_broadcastsi128_si256 (_mm_setr_epi8 (z, z, 0, z, 1, z, 2, z, z, z, 3, z, 4, z, 5, z));
    const __m256i lower =
        _mm256_broadcastsi128_si256 (_mm_setr_epi8 (z, z, 6, z, 7, z, 8, z, z, z, 9, z, 10, z, 11, z));
    return lerp16 (_mm256_shuffle_epi8 (e, upper), _mm256_shuffle_epi8 (e, lower), weight);
}

/** 255 n1 + (n2 - n1) m in 16-bit lanes: 255 times the plain form's n1 +
    (n2 - n1) f, exactly (f is m / 255 within 1e-9); at most 65025, its
    products wrap alike. */
inline __m256i gradedTimes255 (__m256i n1, __m256i n2, __m256i m) noexcept
{
    return _mm256_add_epi16 (_mm256_sub_epi16 (_mm256_slli_epi16 (n1, 8), n1),
                             _mm256_mullo_epi16 (_mm256_sub_epi16 (n2, n1), m));
}

/** At strength 1 the plain form's graded value + 0.5, truncated, is
    floor ((g + 127) / 255) for g = gradedTimes255: 2 g + 255 is odd, never a
    multiple of 510, so no value lies within 1 / 510 of a rounding edge. */
inline __m256i wholeMix (__m256i g) noexcept
{
    return divide255 (_mm256_add_epi16 (g, _mm256_set1_epi16 (127)));
}

/** Quarter q's mix below strength 1 (pixels q and q + 4 in 32-bit lanes):
    c + (g / 255 - c) s + 0.5, truncated. g / 255 is within 2^-15 of its
    exact value, the four steps after it round by at most 2^-17 each, so
    the result is within 2^-14 of the exact; near marks the lanes within
    margin of a whole number. */
template <int q>
inline __m256i partMix (__m256i gLo, __m256i gHi, __m256i cLo, __m256i cHi, __m256 s, __m256 margin,
                        __m256& near) noexcept
{
    const __m256 graded = _mm256_mul_ps (_mm256_cvtepi32_ps (widened<q> (gLo, gHi)), _mm256_set1_ps (1.0f / 255.0f));
    const __m256 p = _mm256_cvtepi32_ps (widened<q> (cLo, cHi));
    const __m256 v =
        _mm256_add_ps (_mm256_add_ps (p, _mm256_mul_ps (_mm256_sub_ps (graded, p), s)), _mm256_set1_ps (0.5f));
    const __m256 offset = _mm256_sub_ps (v, _mm256_round_ps (v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    near = _mm256_cmp_ps (_mm256_andnot_ps (_mm256_set1_ps (-0.0f), offset), margin, _CMP_LT_OQ);
    return _mm256_cvttps_epi32 (v);
}

/** The samples n1Lo, n1Hi, n2Lo, n2Hi, in the byte unpacks' order. */
struct Samples
{
    __m256i n1Lo, n1Hi, n2Lo, n2Hi;
};

/** The table forms' mix below strength 1 of the eight pixels px from 255
    times their graded values (gLo, gHi: the byte unpacks' order), the
    channels near a rounding edge redone from the samples, which samples ()
    gives only then. The alpha bytes are any. */
template <typename SamplesOf>
inline __m256i partMixes (__m256i gLo, __m256i gHi, __m256i px, float strength, const double* unitMixes,
                          const uint8_t* p, SamplesOf&& samples) noexcept
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256 s = _mm256_set1_ps (strength), margin = _mm256_set1_ps (1.0f / 8192.0f);
    const __m256 channels = _mm256_castsi256_ps (_mm256_setr_epi32 (0, -1, -1, -1, 0, -1, -1, -1));
    const __m256i cLo = _mm256_unpacklo_epi8 (px, zero), cHi = _mm256_unpackhi_epi8 (px, zero);
    __m256 near0, near1, near2, near3;
    const __m256i k0 = partMix<0> (gLo, gHi, cLo, cHi, s, margin, near0);
    const __m256i k1 = partMix<1> (gLo, gHi, cLo, cHi, s, margin, near1);
    const __m256i k2 = partMix<2> (gLo, gHi, cLo, cHi, s, margin, near2);
    const __m256i k3 = partMix<3> (gLo, gHi, cLo, cHi, s, margin, near3);
    const __m256 anyNear = _mm256_or_ps (_mm256_or_ps (near0, near1), _mm256_or_ps (near2, near3));
    if (_mm256_testz_ps (anyNear, channels))
        return _mm256_packus_epi16 (_mm256_packus_epi32 (k0, k1), _mm256_packus_epi32 (k2, k3));
    const Samples n = samples();
    return redoNear ({ n.n1Lo, n.n1Hi, n.n2Lo, n.n2Hi, cLo, cHi, { k0, k1, k2, k3 }, { near0, near1, near2, near3 } },
                     unitMixes, p, (double) strength);
}

template <bool whole>
int tableRows (const double* unitMixes, const uint8_t* source, uint8_t* destination, int count, const uint8_t* entries,
               float strength) noexcept
{
    const __m256i byteMask = _mm256_set1_epi32 (0xFF);
    // The steps of a run of eight-pixel blocks first, then the samples: the
    // entries' loads then wait on no arithmetic and come many at a time.
    constexpr int run = 32;
    alignas (32) TableSteps steps[run];
    // Green weights over a sample's lanes for pixels j | j + 4; mixes over
    // the byte unpacks' pixels 0, 1 | 4, 5 and 2, 3 | 6, 7.
    const __m256i weightOf[4] = { repeatUpper (0, 8), repeatUpper (1, 8), repeatUpper (2, 8), repeatUpper (3, 8) };
    const __m256i mixLo = repeatUpper (0, 4), mixHi = repeatUpper (2, 4);
    int x = 0;
    while (x + 8 <= count)
    {
        const int blocks = (count - x) / 8 < run ? (count - x) / 8 : run;
        for (int b = 0; b < blocks; ++b)
        {
            steps[b] =
                tableSteps (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (source + (size_t) (x + 8 * b) * 4)));
        }
        for (int b = 0; b < blocks; ++b, x += 8)
        {
            const uint8_t* p = source + (size_t) x * 4;
            // The entries of a block further on asked for now: they are seldom all in the cache.
            constexpr int ahead = 8;
            if (b + ahead < blocks)
            {
                const auto* later = reinterpret_cast<const uint32_t*> (&steps[b + ahead].offset);
                for (int i = 0; i < 8; ++i)
                    _mm_prefetch (reinterpret_cast<const char*> (entries + later[i]), _MM_HINT_T0);
            }
            const TableSteps& step = steps[b];
            const auto* offsets = reinterpret_cast<const uint32_t*> (&step.offset);
            // Pixels j and j + 4 side by side, then regrouped as the byte unpacks have them.
            __m256i samples[4];
            for (int j = 0; j < 4; ++j)
                samples[j] = tableSample (entries, offsets, j, j + 4, _mm256_shuffle_epi8 (step.weight, weightOf[j]));
            const __m256i n1Lo = _mm256_unpacklo_epi64 (samples[0], samples[1]);
            const __m256i n2Lo = _mm256_unpackhi_epi64 (samples[0], samples[1]);
            const __m256i n1Hi = _mm256_unpacklo_epi64 (samples[2], samples[3]);
            const __m256i n2Hi = _mm256_unpackhi_epi64 (samples[2], samples[3]);
            const __m256i gLo = gradedTimes255 (n1Lo, n2Lo, _mm256_shuffle_epi8 (step.mix, mixLo));
            const __m256i gHi = gradedTimes255 (n1Hi, n2Hi, _mm256_shuffle_epi8 (step.mix, mixHi));

            const __m256i px = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p));
            auto* o = reinterpret_cast<__m256i*> (destination + (size_t) x * 4);
            if (whole)
            {
                _mm256_storeu_si256 (
                    o, _mm256_blendv_epi8 (_mm256_packus_epi16 (wholeMix (gLo), wholeMix (gHi)), px, byteMask));
                continue;
            }
            const __m256i bytes = partMixes (gLo, gHi, px, strength, unitMixes, p, [&] {
                return Samples { n1Lo, n1Hi, n2Lo, n2Hi };
            });
            _mm256_storeu_si256 (o, _mm256_blendv_epi8 (bytes, px, byteMask));
        }
    }
    return x;
}

/** pshufb picks in each 128-bit lane: bytes b and b + 1 of 32-bit lanes i
    and i + 1, each four times (a pixel's value over its four channels, in
    the order the byte unpacks have pixels). */
inline __m256i overChannels (int i, int b) noexcept
{
    alignas (16) char picks[16];
    for (int k = 0; k < 16; k += 2)
    {
        picks[k] = (char) (4 * (i + k / 8) + b);
        picks[k + 1] = (char) (4 * (i + k / 8) + b + 1);
    }
    return _mm256_broadcastsi128_si256 (_mm_load_si128 (reinterpret_cast<const __m128i*> (picks)));
}

/** The table form for a grey lookup (every texel's three channels alike):
    all three channels of a sample are one value, formed by the same steps
    once per pixel, eight pixels in 32-bit lanes from one gather. */
template <bool whole>
int greyTableRows (const double* unitMixes, const uint8_t* source, uint8_t* destination, int count,
                   const uint8_t* entries, float strength) noexcept
{
    const __m256i byteMask = _mm256_set1_epi32 (0xFF);
    const char z = (char) 0x80;
    // Per pixel the entry's row y steps (a, c) and row y + 1 steps (b, d) as 16-bit pairs.
    const __m256i rowAbove =
        _mm256_broadcastsi128_si256 (_mm_setr_epi8 (0, z, 1, z, 4, z, 5, z, 8, z, 9, z, 12, z, 13, z));
    const __m256i rowBelow =
        _mm256_broadcastsi128_si256 (_mm_setr_epi8 (2, z, 3, z, 6, z, 7, z, 10, z, 11, z, 14, z, 15, z));
    // The green weight (upper half of each lane) in both halves.
    const __m256i bothHalves =
        _mm256_broadcastsi128_si256 (_mm_setr_epi8 (2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15));
    // One value as a pixel's three channels, the alpha byte left clear.
    const __m256i threeChannels =
        _mm256_broadcastsi128_si256 (_mm_setr_epi8 (z, 0, 0, 0, z, 4, 4, 4, z, 8, 8, 8, z, 12, 12, 12));
    const __m256i lo = overChannels (0, 0), hi = overChannels (2, 0);
    const __m256i lo2 = overChannels (0, 2), hi2 = overChannels (2, 2);
    int x = 0;
    for (; x + 8 <= count; x += 8)
    {
        const uint8_t* p = source + (size_t) x * 4;
        const __m256i px = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p));
        const TableSteps step = tableSteps<greyEntryBytes> (px);
        const __m256i e = _mm256_i32gather_epi32 (reinterpret_cast<const int*> (entries), step.offset, 1);
        // n1 (tile k) in the lower half of each lane, n2 (tile k + 1) in the upper.
        const __m256i n = lerp16 (_mm256_shuffle_epi8 (e, rowAbove), _mm256_shuffle_epi8 (e, rowBelow),
                                  _mm256_shuffle_epi8 (step.weight, bothHalves));
        // 255 n1 + (n2 - n1) m as n1 (255 - m) + n2 m, exactly.
        const __m256i m = _mm256_srli_epi32 (step.mix, 16);
        const __m256i mixWeights =
            _mm256_sub_epi32 (_mm256_add_epi32 (_mm256_slli_epi32 (m, 16), _mm256_set1_epi32 (255)), m);
        const __m256i g = _mm256_madd_epi16 (n, mixWeights);
        auto* o = reinterpret_cast<__m256i*> (destination + (size_t) x * 4);
        if (whole)
        {
            // wholeMix in 32-bit lanes: floor ((g + 127) / 255).
            const __m256i v = _mm256_add_epi32 (g, _mm256_set1_epi32 (127));
            const __m256i k = _mm256_srli_epi32 (
                _mm256_add_epi32 (_mm256_add_epi32 (v, _mm256_set1_epi32 (1)), _mm256_srli_epi32 (v, 8)), 8);
            _mm256_storeu_si256 (
                o, _mm256_or_si256 (_mm256_shuffle_epi8 (k, threeChannels), _mm256_and_si256 (px, byteMask)));
            continue;
        }
        const __m256i gLo = _mm256_shuffle_epi8 (g, lo), gHi = _mm256_shuffle_epi8 (g, hi);
        const __m256i bytes = partMixes (gLo, gHi, px, strength, unitMixes, p, [&] {
            return Samples { _mm256_shuffle_epi8 (n, lo), _mm256_shuffle_epi8 (n, hi), _mm256_shuffle_epi8 (n, lo2),
                             _mm256_shuffle_epi8 (n, hi2) };
        });
        _mm256_storeu_si256 (o, _mm256_blendv_epi8 (bytes, px, byteMask));
    }
    return x;
}

/** The red bytes' weights as acrossRow takes them, octet by octet: bytes
    r, r + 1 | r + 4, r + 5 and r + 2, r + 3 | r + 6, r + 7, each over four lanes. */
struct RedWeights
{
    __m256i lo[32], hi[32];
    int first[256];

    RedWeights() noexcept
    {
        for (int v = 0; v < 256; ++v)
            first[v] = v == 255 ? 62 : 21 * v / 85;
        for (int r = 0; r < 256; r += 8)
        {
            const __m256i bytes = _mm256_setr_epi16 (r, r, r, r, r + 1, r + 1, r + 1, r + 1, r + 4, r + 4, r + 4, r + 4,
                                                     r + 5, r + 5, r + 5, r + 5);
            __m256i unused;
            axisSteps (bytes, unused, lo[r / 8]);
            axisSteps (_mm256_add_epi16 (bytes, _mm256_set1_epi16 (2)), unused, hi[r / 8]);
        }
    }
};

/** The red steps of all 256 red bytes along one texel row of a tile, eight
    bytes' 4-byte steps in red order per vector. */
inline void acrossRow (const uint32_t* row, const RedWeights& w, __m256i* out) noexcept
{
    const __m256i zero = _mm256_setzero_si256();
    for (int r = 0; r < 256; r += 8)
    {
        auto pairs = [&] (int a, int b, int c, int d) {
            return _mm256_castsi256_ps (
                loadQuad (row + w.first[r + a], row + w.first[r + b], row + w.first[r + c], row + w.first[r + d]));
        };
        const __m256 p0 = pairs (0, 1, 4, 5), p1 = pairs (2, 3, 6, 7);
        const __m256i left = _mm256_castps_si256 (_mm256_shuffle_ps (p0, p1, _MM_SHUFFLE (2, 0, 2, 0)));
        const __m256i right = _mm256_castps_si256 (_mm256_shuffle_ps (p0, p1, _MM_SHUFFLE (3, 1, 3, 1)));
        const __m256i lo = lerp16 (_mm256_unpacklo_epi8 (left, zero), _mm256_unpacklo_epi8 (right, zero), w.lo[r / 8]);
        const __m256i hi = lerp16 (_mm256_unpackhi_epi8 (left, zero), _mm256_unpackhi_epi8 (right, zero), w.hi[r / 8]);
        out[r / 8] = _mm256_packus_epi16 (lo, hi);
    }
}

/** Walks tiles firstTile .. endTile - 1 in the table's order, handing put
    each octet of red bytes' steps on a texel row of tile k (a) and of tile
    k + 1 (c), and on the row below in each (b, d), with the index of the
    octet's first entry. Row 63 is never read: its row below is any. */
template <typename Put>
void forEachOctet (const uint32_t* lookup, int firstTile, int endTile, Put&& put) noexcept
{
    const RedWeights weights;
    auto texelRow = [lookup] (int tile, int row) {
        return lookup + (size_t) ((tile >> 3) * 64 + row) * 512 + (size_t) (tile & 7) * 64;
    };
    // Each texel row's steps in tiles k and k + 1, kept for the row above it.
    __m256i rows[2][2][32];
    for (int tile = firstTile; tile < endTile; ++tile)
    {
        const int next = tile < 63 ? tile + 1 : 63;
        acrossRow (texelRow (tile, 0), weights, rows[0][0]);
        acrossRow (texelRow (next, 0), weights, rows[0][1]);
        for (int row = 0; row < 64; ++row)
        {
            auto& here = rows[row & 1];
            auto& below = rows[(row + 1) & 1];
            if (row < 63)
            {
                acrossRow (texelRow (tile, row + 1), weights, below[0]);
                acrossRow (texelRow (next, row + 1), weights, below[1]);
            }
            for (int octet = 0; octet < 32; ++octet)
                put (((size_t) tile * 64 + (size_t) row) * 256 + (size_t) octet * 8, here[0][octet], here[1][octet],
                     below[0][octet], below[1][octet]);
        }
    }
}
} // namespace

int lookupGradeRowAvx2 (const LookupGradeTables& tables, const uint8_t* source, uint8_t* destination, int count,
                        const uint32_t* lookup, float strength) noexcept
{
    return strength == 1.0f ? gradeRows<true> (tables, source, destination, count, lookup, strength)
                            : gradeRows<false> (tables, source, destination, count, lookup, strength);
}
int lookupGradeTableRowAvx2 (const double* unitMixes, const uint8_t* source, uint8_t* destination, int count,
                             const uint8_t* table, float strength) noexcept
{
    return strength == 1.0f ? tableRows<true> (unitMixes, source, destination, count, table, strength)
                            : tableRows<false> (unitMixes, source, destination, count, table, strength);
}

int lookupGradeGreyTableRowAvx2 (const double* unitMixes, const uint8_t* source, uint8_t* destination, int count,
                                 const uint8_t* table, float strength) noexcept
{
    return strength == 1.0f ? greyTableRows<true> (unitMixes, source, destination, count, table, strength)
                            : greyTableRows<false> (unitMixes, source, destination, count, table, strength);
}

void layOutLookupTableAvx2 (const uint32_t* lookup, uint8_t* table, int firstTile, int endTile) noexcept
{
    // Each entry's 12 bytes from its four 4-byte steps, the first of each left out.
    const __m128i pack = _mm_setr_epi8 (1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
    forEachOctet (lookup, firstTile, endTile, [table, pack] (size_t entry, __m256i a, __m256i c, __m256i b, __m256i d) {
        uint8_t* out = table + entry * entryBytes;
        const __m256i acLo = _mm256_unpacklo_epi32 (a, c), acHi = _mm256_unpackhi_epi32 (a, c);
        const __m256i bdLo = _mm256_unpacklo_epi32 (b, d), bdHi = _mm256_unpackhi_epi32 (b, d);
        // Entries r + i | r + 4 + i for i = 0 .. 3.
        const __m256i e[4] = { _mm256_unpacklo_epi64 (acLo, bdLo), _mm256_unpackhi_epi64 (acLo, bdLo),
                               _mm256_unpacklo_epi64 (acHi, bdHi), _mm256_unpackhi_epi64 (acHi, bdHi) };
        // In order, each store's last four bytes overwritten by the next entry's; the
        // eighth stores its twelve alone, as the next octet may be another strip's.
        for (int i = 0; i < 8; ++i)
        {
            const __m128i bytes =
                _mm_shuffle_epi8 (i < 4 ? _mm256_castsi256_si128 (e[i]) : _mm256_extracti128_si256 (e[i - 4], 1), pack);
            uint8_t* at = out + i * entryBytes;
            if (i < 7)
            {
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (at), bytes);
                continue;
            }
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (at), bytes);
            const int last = _mm_extract_epi32 (bytes, 2);
            __builtin_memcpy (at + 8, &last, 4);
        }
    });
}

void layOutGreyLookupTableAvx2 (const uint32_t* lookup, uint8_t* table, int firstTile, int endTile) noexcept
{
    const __m256i low = _mm256_set1_epi32 (0xFF), second = _mm256_set1_epi32 (0xFF00);
    forEachOctet (lookup, firstTile, endTile, [=] (size_t entry, __m256i a, __m256i c, __m256i b, __m256i d) {
        // The red channel of each step (the others are the same): a, c, b, d in bytes 0 .. 3.
        const __m256i ac =
            _mm256_or_si256 (_mm256_and_si256 (_mm256_srli_epi32 (a, 8), low), _mm256_and_si256 (c, second));
        const __m256i bd =
            _mm256_or_si256 (_mm256_and_si256 (_mm256_srli_epi32 (b, 8), low), _mm256_and_si256 (d, second));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (table + entry * greyEntryBytes),
                             _mm256_or_si256 (ac, _mm256_slli_epi32 (bd, 16)));
    });
}
} // namespace sx::detail

#else
namespace sx::detail
{
int lookupGradeRowAvx2 (const LookupGradeTables&, const uint8_t*, uint8_t*, int, const uint32_t*, float) noexcept
{
    return 0;
}
int lookupGradeTableRowAvx2 (const double*, const uint8_t*, uint8_t*, int, const uint8_t*, float) noexcept
{
    return 0;
}
int lookupGradeGreyTableRowAvx2 (const double*, const uint8_t*, uint8_t*, int, const uint8_t*, float) noexcept
{
    return 0;
}
void layOutLookupTableAvx2 (const uint32_t*, uint8_t*, int, int) noexcept {}
void layOutGreyLookupTableAvx2 (const uint32_t*, uint8_t*, int, int) noexcept {}
} // namespace sx::detail
#endif
