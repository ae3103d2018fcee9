#include "core/SxLookupGradingAvx512.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace sx::detail
{
namespace
{
/** The bytes of a colour table entry and of a grey one (see the AVX2 form). */
constexpr int entryBytes = 12, greyEntryBytes = 4;

/** How far ahead of its loads a row asks for its source: the stream's own
    prefetch left the loads waiting, most where the picture was not in the
    cache. */
constexpr int sourceAhead = 1024;

/** Each pixel's alpha byte. */
constexpr __mmask64 alphaBytes = 0x1111111111111111ull;

/** The same 16 bytes in every 128-bit lane. */
inline __m512i everyLane (__m128i bytes) noexcept
{
    alignas (16) int words[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (words), bytes);
    return _mm512_set4_epi32 (words[3], words[2], words[1], words[0]);
}

/** The sampler's 8-bit step a + ((b - a) w + 128) >> 8 from the weights' 128 w. */
inline __m512i lerp16 (__m512i a, __m512i b, __m512i w) noexcept
{
    return _mm512_add_epi16 (a, _mm512_mulhrs_epi16 (_mm512_sub_epi16 (b, a), w));
}

/** A red or green byte's first texel floor (21 v / 85) and its weight
    (256 r + 42) / 85 of the rest r as 128 w; 255 samples texel 62 at weight
    256 (32767). (x + 1) 771 >> 16 is x / 85 for x below 65535. */
inline void axisSteps (__m512i v, __m512i& first, __m512i& weight) noexcept
{
    const __m512i by85 = _mm512_set1_epi16 (771);
    const __m512i x = _mm512_mullo_epi16 (v, _mm512_set1_epi16 (21));
    const __m512i q = _mm512_mulhi_epu16 (_mm512_add_epi16 (x, _mm512_set1_epi16 (1)), by85);
    const __m512i rest = _mm512_sub_epi16 (x, _mm512_mullo_epi16 (q, _mm512_set1_epi16 (85)));
    const __m512i w = _mm512_mulhi_epu16 (_mm512_add_epi16 (_mm512_slli_epi16 (rest, 8), _mm512_set1_epi16 (43)), by85);
    const __mmask32 top = _mm512_cmpeq_epi16_mask (v, _mm512_set1_epi16 (255));
    first = _mm512_mask_sub_epi16 (q, top, q, _mm512_set1_epi16 (1));
    weight = _mm512_mask_mov_epi16 (_mm512_slli_epi16 (w, 7), top, _mm512_set1_epi16 (32767));
}

/** floor (x / 255) in 16-bit lanes, for x up to 65152. */
inline __m512i divide255 (__m512i x) noexcept
{
    return _mm512_srli_epi16 (_mm512_add_epi16 (_mm512_add_epi16 (x, _mm512_set1_epi16 (1)), _mm512_srli_epi16 (x, 8)),
                              8);
}

/** Sixteen pixels' steps, pixel i in 32-bit lane i: its entry's byte offset,
    and in the upper half of each lane its green weight and its blue byte's
    mix m (63 b = 255 k + m: tiles k and k + 1). */
struct TableSteps
{
    __m512i offset, weight, mix;
};

template <int bytes>
inline TableSteps tableSteps (__m512i px) noexcept
{
    const __m512i alphaGreen = _mm512_and_si512 (px, _mm512_set1_epi16 (0xFF));
    const __m512i redBlue = _mm512_srli_epi16 (px, 8);
    __m512i first, weight;
    axisSteps (alphaGreen, first, weight);
    const __m512i x = _mm512_mullo_epi16 (redBlue, _mm512_set1_epi16 (63));
    const __m512i k = divide255 (x);
    const __m512i m = _mm512_sub_epi16 (x, _mm512_sub_epi16 (_mm512_slli_epi16 (k, 8), k));
    // The entry is red + 256 (64 k + first green row).
    const __m512i rows = _mm512_add_epi16 (first, _mm512_slli_epi16 (k, 6));
    const __m512i offset = _mm512_madd_epi16 (_mm512_mask_blend_epi16 ((__mmask32) 0xAAAAAAAAu, redBlue, rows),
                                              _mm512_set1_epi32 ((256 * bytes) << 16 | bytes));
    return { offset, weight, m };
}

/** pshufb picks in each 128-bit lane: the upper 16 bits of 32-bit lane i,
    repeated n times (n = 8), or four times for lane i and four for i + 1. */
inline __m512i repeatUpper (int i, int n) noexcept
{
    alignas (16) char b[16];
    for (int k = 0; k < 16; k += 2)
    {
        const int lane = n == 8 ? i : (k < 8 ? i : i + 1);
        b[k] = (char) (4 * lane + 2);
        b[k + 1] = (char) (4 * lane + 3);
    }
    return everyLane (_mm_load_si128 (reinterpret_cast<const __m128i*> (b)));
}

/** The 16 bytes at each of the four addresses, one per 128-bit lane. */
inline __m512i loadFour (const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d) noexcept
{
    const auto* e = reinterpret_cast<const __m128i*> (a);
    const __m512i first = _mm512_castsi128_si512 (_mm_loadu_si128 (e));
    const __m512i ab = _mm512_inserti32x4 (first, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (b)), 1);
    const __m512i abc = _mm512_inserti32x4 (ab, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (c)), 2);
    return _mm512_inserti32x4 (abc, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (d)), 3);
}

/** 255 n1 + (n2 - n1) m in 16-bit lanes, exactly (at most 65025). */
inline __m512i gradedTimes255 (__m512i n1, __m512i n2, __m512i m) noexcept
{
    return _mm512_add_epi16 (_mm512_sub_epi16 (_mm512_slli_epi16 (n1, 8), n1),
                             _mm512_mullo_epi16 (_mm512_sub_epi16 (n2, n1), m));
}

/** At strength 1 the mix + 0.5, truncated: floor ((g + 127) / 255). */
inline __m512i wholeMix (__m512i g) noexcept
{
    return divide255 (_mm512_add_epi16 (g, _mm512_set1_epi16 (127)));
}

/** Quarter q of sixteen pixels' 16-bit lanes (lo: pixels 0, 1 of each
    lane's four; hi: 2, 3) in 32-bit lanes: pixel q of each lane's four. */
template <int q>
inline __m512i widened (__m512i lo, __m512i hi) noexcept
{
    const __m512i v = q < 2 ? lo : hi, zero = _mm512_setzero_si512();
    return (q & 1) != 0 ? _mm512_unpackhi_epi16 (v, zero) : _mm512_unpacklo_epi16 (v, zero);
}

/** The samples n1Lo, n1Hi, n2Lo, n2Hi, in the byte unpacks' order. */
struct Samples
{
    __m512i n1Lo, n1Hi, n2Lo, n2Hi;
};

/** byte / 255 in double, correctly rounded, as the AVX2 form forms it. */
inline __m256d unitOf (__m128i bytes) noexcept
{
    const __m256d n = _mm256_cvtepi32_pd (bytes);
    return _mm256_add_pd (_mm256_mul_pd (n, _mm256_set1_pd (0x1.0101010101000p-8)),
                          _mm256_mul_pd (n, _mm256_set1_pd (0x1.0101010101010p-56)));
}

/** Quarter q's channels (pixel q of each lane's four) through the plain
    form's double steps where near marks them, a pixel at a time as the AVX2
    form redoes them (its four-lane doubles; rare, so through memory). */
template <int q>
inline __m512i exactWhereNear (const Samples& n, __m512i cLo, __m512i cHi, __m512i k, __mmask16 near,
                               const double* unitMixes, const uint8_t* p, __m256d s) noexcept
{
    alignas (64) int32_t a[16], b[16], c[16], exact[16];
    _mm512_store_si512 (a, widened<q> (n.n1Lo, n.n1Hi));
    _mm512_store_si512 (b, widened<q> (n.n2Lo, n.n2Hi));
    _mm512_store_si512 (c, widened<q> (cLo, cHi));
    auto at = [] (const int32_t* v) {
        return _mm_load_si128 (reinterpret_cast<const __m128i*> (v));
    };
    for (int lane = 0; lane < 4; ++lane)
    {
        const int i = 4 * lane;
        const __m256d u1 = unitOf (at (a + i)), u2 = unitOf (at (b + i)), uc = unitOf (at (c + i));
        const __m256d f = _mm256_set1_pd (unitMixes[p[(4 * lane + q) * 4 + 3]]);
        const __m256d graded = _mm256_add_pd (u1, _mm256_mul_pd (_mm256_sub_pd (u2, u1), f));
        const __m256d v = _mm256_add_pd (uc, _mm256_mul_pd (_mm256_sub_pd (graded, uc), s));
        const __m256d clamped = _mm256_min_pd (_mm256_max_pd (v, _mm256_setzero_pd()), _mm256_set1_pd (1.0));
        _mm_store_si128 (reinterpret_cast<__m128i*> (exact + i),
                         _mm256_cvttpd_epi32 (
                             _mm256_add_pd (_mm256_mul_pd (clamped, _mm256_set1_pd (255.0)), _mm256_set1_pd (0.5))));
    }
    return _mm512_mask_mov_epi32 (k, near, _mm512_load_si512 (exact));
}

/** The mixed channels of sixteen pixels with those near a rounding edge
    redone. Kept apart from the row loop: rare, except at strengths such as
    1/2 whose mixes often tie. */
[[gnu::noinline]] __m512i redoNear (const Samples& n, __m512i cLo, __m512i cHi, const __m512i* k, const __mmask16* near,
                                    const double* unitMixes, const uint8_t* p, double strength) noexcept
{
    const __m256d s = _mm256_set1_pd (strength);
    const __m512i k0 = exactWhereNear<0> (n, cLo, cHi, k[0], near[0], unitMixes, p, s);
    const __m512i k1 = exactWhereNear<1> (n, cLo, cHi, k[1], near[1], unitMixes, p, s);
    const __m512i k2 = exactWhereNear<2> (n, cLo, cHi, k[2], near[2], unitMixes, p, s);
    const __m512i k3 = exactWhereNear<3> (n, cLo, cHi, k[3], near[3], unitMixes, p, s);
    return _mm512_packus_epi16 (_mm512_packus_epi32 (k0, k1), _mm512_packus_epi32 (k2, k3));
}

/** Below strength 1 the AVX2 form's mix of sixteen pixels px (at p) from
    255 times their graded values (the byte unpacks' order), in its order of
    steps: c + (g / 255 - c) s + 0.5, truncated, single precision, and the
    channels within its margin of a whole number redone from the samples,
    which samples () gives only then. The alpha bytes are any. */
template <typename SamplesOf>
inline __m512i partMixes (__m512i gLo, __m512i gHi, __m512i px, float strength, const double* unitMixes,
                          const uint8_t* p, SamplesOf&& samples) noexcept
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i cLo = _mm512_unpacklo_epi8 (px, zero), cHi = _mm512_unpackhi_epi8 (px, zero);
    const __m512 s = _mm512_set1_ps (strength), margin = _mm512_set1_ps (1.0f / 8192.0f);
    __m512i k[4];
    __mmask16 near[4];
    auto quarter = [&] (__m512i g, __m512i c, __mmask16& close) {
        const __m512 graded = _mm512_mul_ps (_mm512_cvtepi32_ps (g), _mm512_set1_ps (1.0f / 255.0f));
        const __m512 own = _mm512_cvtepi32_ps (c);
        const __m512 v =
            _mm512_add_ps (_mm512_add_ps (own, _mm512_mul_ps (_mm512_sub_ps (graded, own), s)), _mm512_set1_ps (0.5f));
        const __m512 offset =
            _mm512_sub_ps (v, _mm512_roundscale_ps (v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
        // The alpha lanes (each pixel's first) are the source's, whatever their mix.
        close = _mm512_mask_cmp_ps_mask ((__mmask16) 0xEEEE, _mm512_abs_ps (offset), margin, _CMP_LT_OQ);
        return _mm512_cvttps_epi32 (v);
    };
    k[0] = quarter (widened<0> (gLo, gHi), widened<0> (cLo, cHi), near[0]);
    k[1] = quarter (widened<1> (gLo, gHi), widened<1> (cLo, cHi), near[1]);
    k[2] = quarter (widened<2> (gLo, gHi), widened<2> (cLo, cHi), near[2]);
    k[3] = quarter (widened<3> (gLo, gHi), widened<3> (cLo, cHi), near[3]);
    if ((near[0] | near[1] | near[2] | near[3]) == 0)
        return _mm512_packus_epi16 (_mm512_packus_epi32 (k[0], k[1]), _mm512_packus_epi32 (k[2], k[3]));
    return redoNear (samples(), cLo, cHi, k, near, unitMixes, p, (double) strength);
}
} // namespace

namespace
{
template <bool whole>
int tableRows (const double* unitMixes, const uint8_t* source, uint8_t* destination, int count, const uint8_t* entries,
               float strength) noexcept
{
    const char z = (char) 0x80;
    // An entry's row y steps of both tiles and its row y + 1 steps, as 16-bit channels with a zero first.
    const __m512i upper = everyLane (_mm_setr_epi8 (z, z, 0, z, 1, z, 2, z, z, z, 3, z, 4, z, 5, z));
    const __m512i lower = everyLane (_mm_setr_epi8 (z, z, 6, z, 7, z, 8, z, z, z, 9, z, 10, z, 11, z));
    const __m512i weightOf[4] = { repeatUpper (0, 8), repeatUpper (1, 8), repeatUpper (2, 8), repeatUpper (3, 8) };
    const __m512i mixLo = repeatUpper (0, 4), mixHi = repeatUpper (2, 4);
    // The steps of a run of blocks first, then the samples, as the AVX2 form.
    constexpr int run = 16;
    alignas (64) TableSteps steps[run];
    alignas (64) uint32_t offsetsOf[run][16];
    int x = 0;
    while (x + 16 <= count)
    {
        const int blocks = (count - x) / 16 < run ? (count - x) / 16 : run;
        for (int b = 0; b < blocks; ++b)
        {
            _mm_prefetch (reinterpret_cast<const char*> (source + (size_t) (x + 16 * b) * 4 + sourceAhead),
                          _MM_HINT_T0);
            steps[b] = tableSteps<entryBytes> (_mm512_loadu_si512 (source + (size_t) (x + 16 * b) * 4));
            _mm512_store_si512 (offsetsOf[b], steps[b].offset);
        }
        for (int b = 0; b < blocks; ++b, x += 16)
        {
            // The entries of a block further on asked for now: they are seldom all in the cache.
            constexpr int ahead = 4;
            if (b + ahead < blocks)
                for (int i = 0; i < 16; ++i)
                    _mm_prefetch (reinterpret_cast<const char*> (entries + offsetsOf[b + ahead][i]), _MM_HINT_T0);
            const TableSteps& step = steps[b];
            const uint32_t* offsets = offsetsOf[b];
            // Per lane L pixels j + 4 L, then regrouped as the byte unpacks have them.
            __m512i samples[4];
            for (int j = 0; j < 4; ++j)
            {
                const __m512i e = loadFour (entries + offsets[j], entries + offsets[j + 4], entries + offsets[j + 8],
                                            entries + offsets[j + 12]);
                samples[j] = lerp16 (_mm512_shuffle_epi8 (e, upper), _mm512_shuffle_epi8 (e, lower),
                                     _mm512_shuffle_epi8 (step.weight, weightOf[j]));
            }
            const __m512i n1Lo = _mm512_unpacklo_epi64 (samples[0], samples[1]);
            const __m512i n2Lo = _mm512_unpackhi_epi64 (samples[0], samples[1]);
            const __m512i n1Hi = _mm512_unpacklo_epi64 (samples[2], samples[3]);
            const __m512i n2Hi = _mm512_unpackhi_epi64 (samples[2], samples[3]);
            const __m512i gLo = gradedTimes255 (n1Lo, n2Lo, _mm512_shuffle_epi8 (step.mix, mixLo));
            const __m512i gHi = gradedTimes255 (n1Hi, n2Hi, _mm512_shuffle_epi8 (step.mix, mixHi));
            const __m512i px = _mm512_loadu_si512 (source + (size_t) x * 4);
            const __m512i bytes = whole ? _mm512_packus_epi16 (wholeMix (gLo), wholeMix (gHi))
                                        : partMixes (gLo, gHi, px, strength, unitMixes, source + (size_t) x * 4, [&] {
                                              return Samples { n1Lo, n1Hi, n2Lo, n2Hi };
                                          });
            _mm512_storeu_si512 (destination + (size_t) x * 4, _mm512_mask_blend_epi8 (alphaBytes, bytes, px));
        }
    }
    return x;
}

/** pshufb picks in each 128-bit lane: bytes b and b + 1 of 32-bit lanes i
    and i + 1, each four times (a pixel's value over its four channels, in
    the order the byte unpacks have pixels). */
inline __m512i overChannels (int i, int b) noexcept
{
    alignas (16) char picks[16];
    for (int k = 0; k < 16; k += 2)
    {
        picks[k] = (char) (4 * (i + k / 8) + b);
        picks[k + 1] = (char) (4 * (i + k / 8) + b + 1);
    }
    return everyLane (_mm_load_si128 (reinterpret_cast<const __m128i*> (picks)));
}

template <bool whole>
int greyTableRows (const double* unitMixes, const uint8_t* source, uint8_t* destination, int count,
                   const uint8_t* entries, float strength) noexcept
{
    const __m512i lo = overChannels (0, 0), hi = overChannels (2, 0), lo2 = overChannels (0, 2),
                  hi2 = overChannels (2, 2);
    const char z = (char) 0x80;
    // Per pixel the entry's row y steps (a, c) and row y + 1 steps (b, d) as 16-bit pairs.
    const __m512i rowAbove = everyLane (_mm_setr_epi8 (0, z, 1, z, 4, z, 5, z, 8, z, 9, z, 12, z, 13, z));
    const __m512i rowBelow = everyLane (_mm_setr_epi8 (2, z, 3, z, 6, z, 7, z, 10, z, 11, z, 14, z, 15, z));
    const __m512i bothHalves = everyLane (_mm_setr_epi8 (2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15));
    const __m512i threeChannels = everyLane (_mm_setr_epi8 (z, 0, 0, 0, z, 4, 4, 4, z, 8, 8, 8, z, 12, 12, 12));
    int x = 0;
    for (; x + 16 <= count; x += 16)
    {
        _mm_prefetch (reinterpret_cast<const char*> (source + (size_t) x * 4 + sourceAhead), _MM_HINT_T0);
        const __m512i px = _mm512_loadu_si512 (source + (size_t) x * 4);
        const TableSteps step = tableSteps<greyEntryBytes> (px);
        const __m512i e = _mm512_i32gather_epi32 (step.offset, entries, 1);
        // n1 (tile k) in the lower half of each lane, n2 (tile k + 1) in the upper.
        const __m512i n = lerp16 (_mm512_shuffle_epi8 (e, rowAbove), _mm512_shuffle_epi8 (e, rowBelow),
                                  _mm512_shuffle_epi8 (step.weight, bothHalves));
        // 255 n1 + (n2 - n1) m as n1 (255 - m) + n2 m, exactly; then floor ((g + 127) / 255).
        const __m512i m = _mm512_srli_epi32 (step.mix, 16);
        const __m512i mixWeights =
            _mm512_sub_epi32 (_mm512_add_epi32 (_mm512_slli_epi32 (m, 16), _mm512_set1_epi32 (255)), m);
        const __m512i g = _mm512_madd_epi16 (n, mixWeights);
        __m512i bytes;
        if (whole)
        {
            const __m512i v = _mm512_add_epi32 (g, _mm512_set1_epi32 (127));
            const __m512i k = _mm512_srli_epi32 (
                _mm512_add_epi32 (_mm512_add_epi32 (v, _mm512_set1_epi32 (1)), _mm512_srli_epi32 (v, 8)), 8);
            bytes = _mm512_shuffle_epi8 (k, threeChannels);
        }
        else
            bytes = partMixes (_mm512_shuffle_epi8 (g, lo), _mm512_shuffle_epi8 (g, hi), px, strength, unitMixes,
                               source + (size_t) x * 4, [&] {
                                   return Samples { _mm512_shuffle_epi8 (n, lo), _mm512_shuffle_epi8 (n, hi),
                                                    _mm512_shuffle_epi8 (n, lo2), _mm512_shuffle_epi8 (n, hi2) };
                               });
        _mm512_storeu_si512 (destination + (size_t) x * 4, _mm512_mask_blend_epi8 (alphaBytes, bytes, px));
    }
    return x;
}
} // namespace

int lookupGradeTableRowAvx512 (const double* unitMixes, const uint8_t* source, uint8_t* destination, int count,
                               const uint8_t* table, float strength) noexcept
{
    return strength == 1.0f ? tableRows<true> (unitMixes, source, destination, count, table, strength)
                            : tableRows<false> (unitMixes, source, destination, count, table, strength);
}

int lookupGradeGreyTableRowAvx512 (const double* unitMixes, const uint8_t* source, uint8_t* destination, int count,
                                   const uint8_t* table, float strength) noexcept
{
    return strength == 1.0f ? greyTableRows<true> (unitMixes, source, destination, count, table, strength)
                            : greyTableRows<false> (unitMixes, source, destination, count, table, strength);
}
} // namespace sx::detail

#else
namespace sx::detail
{
int lookupGradeTableRowAvx512 (const double*, const uint8_t*, uint8_t*, int, const uint8_t*, float) noexcept
{
    return 0;
}
int lookupGradeGreyTableRowAvx512 (const double*, const uint8_t*, uint8_t*, int, const uint8_t*, float) noexcept
{
    return 0;
}
} // namespace sx::detail
#endif
