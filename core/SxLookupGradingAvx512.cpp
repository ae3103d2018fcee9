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
} // namespace

int lookupGradeTableWholeRowAvx512 (const uint8_t* source, uint8_t* destination, int count,
                                    const uint8_t* entries) noexcept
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
            const __m512i bytes = _mm512_packus_epi16 (wholeMix (gLo), wholeMix (gHi));
            _mm512_storeu_si512 (destination + (size_t) x * 4, _mm512_mask_blend_epi8 (alphaBytes, bytes, px));
        }
    }
    return x;
}

int lookupGradeGreyTableWholeRowAvx512 (const uint8_t* source, uint8_t* destination, int count,
                                        const uint8_t* entries) noexcept
{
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
        const __m512i v = _mm512_add_epi32 (_mm512_madd_epi16 (n, mixWeights), _mm512_set1_epi32 (127));
        const __m512i k = _mm512_srli_epi32 (
            _mm512_add_epi32 (_mm512_add_epi32 (v, _mm512_set1_epi32 (1)), _mm512_srli_epi32 (v, 8)), 8);
        _mm512_storeu_si512 (destination + (size_t) x * 4,
                             _mm512_mask_blend_epi8 (alphaBytes, _mm512_shuffle_epi8 (k, threeChannels), px));
    }
    return x;
}
} // namespace sx::detail

#else
namespace sx::detail
{
int lookupGradeTableWholeRowAvx512 (const uint8_t*, uint8_t*, int, const uint8_t*) noexcept
{
    return 0;
}
int lookupGradeGreyTableWholeRowAvx512 (const uint8_t*, uint8_t*, int, const uint8_t*) noexcept
{
    return 0;
}
} // namespace sx::detail
#endif
