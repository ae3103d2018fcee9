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

/** Quarter q's mixes through the plain form's own double steps (byte / 255
    exactly by division) where near marks them. */
template <int q>
inline __m256i exactWhereNear (const Mixes& m, const double* unitMixes, const uint8_t* p, __m256d s) noexcept
{
    const __m256i a = widened<q> (m.n1Lo, m.n1Hi), b = widened<q> (m.n2Lo, m.n2Hi), c = widened<q> (m.cLo, m.cHi);
    auto pixel = [s] (__m128i n1, __m128i n2, __m128i own, double f) {
        const __m256d scale = _mm256_set1_pd (255.0);
        const __m256d u1 = _mm256_div_pd (_mm256_cvtepi32_pd (n1), scale);
        const __m256d u2 = _mm256_div_pd (_mm256_cvtepi32_pd (n2), scale);
        const __m256d uc = _mm256_div_pd (_mm256_cvtepi32_pd (own), scale);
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
} // namespace

int lookupGradeRowAvx2 (const LookupGradeTables& tables, const uint8_t* source, uint8_t* destination, int count,
                        const uint32_t* lookup, float strength) noexcept
{
    return strength == 1.0f ? gradeRows<true> (tables, source, destination, count, lookup, strength)
                            : gradeRows<false> (tables, source, destination, count, lookup, strength);
}
} // namespace sx::detail

#else
namespace sx::detail
{
int lookupGradeRowAvx2 (const LookupGradeTables&, const uint8_t*, uint8_t*, int, const uint32_t*, float) noexcept
{
    return 0;
}
} // namespace sx::detail
#endif
