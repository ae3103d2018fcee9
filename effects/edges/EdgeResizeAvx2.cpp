/*
 * Resamples, blends, merges and turns rows of byte values with AVX2. The interpolating functions
 * share one formula, (a (256 - w) + b w + 127) >> 8, in 32-bit lanes where values are gathered and
 * in 16-bit lanes where they are loaded side by side; the near-column form falls back on the
 * gathering one, and then on plain code, for groups it cannot load. Nothing is kept between calls.
 * The functions return how much they wrote, and apart from the near-column form, which finishes
 * all its groups, they leave the tail of an incomplete group to the caller.
 */
#include "effects/edges/EdgeResizeAvx2.h"

#include <immintrin.h>

#include <algorithm>

namespace sx::edges::detail
{
// Column i mixes the values at base + at0[i] and base + at1[i], with weight[i] of 256 going to the
// second. The offsets must land inside the picture and the weights within 0 .. 256. Whole groups
// of eight are written.
int interpolateAlongAvx2 (const uint8_t* picture, int pictureBytes, int base, const int32_t* at0, const int32_t* at1,
                          const int32_t* weight, int count, uint8_t* out) noexcept
{
    // The smallest read is a four-byte word, which such a picture cannot supply.
    if (pictureBytes < 4)
        return 0;
    // Each value is gathered as the four bytes from it on; the last three
    // of the picture are read from the word ending there and shifted down.
    const __m256i offset = _mm256_set1_epi32 (base), lastWord = _mm256_set1_epi32 (pictureBytes - 4);
    const __m256i bytes = _mm256_set1_epi32 (0xff), i256 = _mm256_set1_epi32 (256), i127 = _mm256_set1_epi32 (127);
    // Within each half, bytes 0, 4, 8 and 12 are the low bytes of its four lanes; -1 clears the
    // rest.
    const __m256i lowBytes = _mm256_setr_epi8 (0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12,
                                               -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const auto* p = reinterpret_cast<const int*> (picture);
    auto valueAt = [&] (const int32_t* at) {
        const __m256i index = _mm256_add_epi32 (offset, _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (at)));
        // With 100 picture bytes, index 98 is read from word 96 and shifted right by (98 - 96) x 8
        // = 16 bits, which brings byte 98 to the bottom. For indices up to 96 the shift is 0.
        const __m256i word = _mm256_min_epi32 (index, lastWord);
        const __m256i shift = _mm256_slli_epi32 (_mm256_sub_epi32 (index, word), 3);
        const __m256i v = _mm256_i32gather_epi32 (p, word, 1);
        return _mm256_and_si256 (_mm256_srlv_epi32 (v, shift), bytes);
    };
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256i a = valueAt (at0 + i), b = valueAt (at1 + i);
        const __m256i wt = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (weight + i));
        const __m256i sum = _mm256_add_epi32 (
            _mm256_add_epi32 (_mm256_mullo_epi32 (a, _mm256_sub_epi32 (i256, wt)), _mm256_mullo_epi32 (b, wt)), i127);
        const __m256i packed = _mm256_shuffle_epi8 (_mm256_srli_epi32 (sum, 8), lowBytes);
        // The shuffle cannot cross halves, so the two fours are taken out separately and joined
        // into the eight bytes stored.
        const int low = _mm_cvtsi128_si32 (_mm256_castsi256_si128 (packed));
        const int high = _mm_cvtsi128_si32 (_mm256_extracti128_si256 (packed, 1));
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (out + i), _mm_set_epi32 (0, 0, high, low));
    }
    return i;
}

// Each group covers sixteen columns: the first eight take both their values from the sixteen bytes
// at start[0], the last eight from those at start[1]. at0, at1 and weight serve the groups that
// cannot be loaded that way, so they must describe the same columns as the groups. out needs room
// for groupCount x 16 bytes.
int interpolateNearAvx2 (const uint8_t* picture, int pictureBytes, int base, const NearColumns* groups, int groupCount,
                         const int32_t* at0, const int32_t* at1, const int32_t* weight, uint8_t* out) noexcept
{
    const __m128i zero = _mm_setzero_si128(), i127 = _mm_set1_epi16 (127), i256 = _mm_set1_epi16 (256);
    const __m256i zero2 = _mm256_setzero_si256(), i127x2 = _mm256_set1_epi16 (127), i256x2 = _mm256_set1_epi16 (256);
    // Both loads take a full sixteen bytes whatever the columns use, so the farther one has to end
    // within the picture.
    auto readable = [&] (const NearColumns& group) {
        return group.near && std::max (base + group.start[0], base + group.start[1]) + 16 <= pictureBytes;
    };
    // The argument order is high half first: second lands in the upper 128 bits, first in the
    // lower.
    auto load2 = [] (const void* second, const void* first) {
        return _mm256_inserti128_si256 (
            _mm256_castsi128_si256 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (first))),
            _mm_loadu_si128 (reinterpret_cast<const __m128i*> (second)), 1);
    };
    // One group of sixteen: read with two loads where near, else through the offsets.
    auto interpolateGroup = [&] (int g) {
        const auto& group = groups[g];
        uint8_t* to = out + g * 16;
        const int from = base + group.start[0], fromHigh = base + group.start[1];
        if (! readable (group))
        {
            // The gathering form returns either 16 or, for a picture under four bytes, 0; in that
            // case the plain loop does the same sum one column at a time.
            const int first = g * 16;
            if (interpolateAlongAvx2 (picture, pictureBytes, base, at0 + first, at1 + first, weight + first, 16, to)
                != 16)
                for (int i = first; i < first + 16; ++i)
                {
                    const uint8_t* row = picture + base;
                    out[i] = (uint8_t) ((row[at0[i]] * (256 - weight[i]) + row[at1[i]] * weight[i] + 127) >> 8);
                }
            return;
        }
        const __m128i low = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (picture + from));
        const __m128i high = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (picture + fromHigh));
        // The lower eight indices pick from low. The upper eight are first moved down to pick from
        // high, and the unpack then joins the two results in column order.
        auto take = [&] (const uint8_t* at) {
            const __m128i index = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (at));
            return _mm_unpacklo_epi64 (_mm_shuffle_epi8 (low, index),
                                       _mm_shuffle_epi8 (high, _mm_unpackhi_epi64 (index, index)));
        };
        const __m128i a = take (group.at0), b = take (group.at1);
        const __m128i wLo = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (group.weight));
        const __m128i wHi = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (group.weight + 8));
        // Sixteen bits are enough: at most 255 x 256 + 127 = 65407, and the logical shift treats
        // the top bit as value, not sign.
        auto half = [&] (__m128i aa, __m128i bb, __m128i wt) {
            return _mm_srli_epi16 (
                _mm_add_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (aa, _mm_sub_epi16 (i256, wt)), _mm_mullo_epi16 (bb, wt)),
                               i127),
                8);
        };
        const __m128i lo = half (_mm_unpacklo_epi8 (a, zero), _mm_unpacklo_epi8 (b, zero), wLo);
        const __m128i hi = half (_mm_unpackhi_epi8 (a, zero), _mm_unpackhi_epi8 (b, zero), wHi);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (to), _mm_packus_epi16 (lo, hi));
    };
    for (int g = 0; g < groupCount;)
    {
        // A group is done alone when it is the last one or when it or its successor cannot be
        // loaded. Stepping by one then lets the next group still pair with the one after it.
        if (g + 1 >= groupCount || ! readable (groups[g]) || ! readable (groups[g + 1]))
        {
            interpolateGroup (g);
            ++g;
            continue;
        }
        // Two near groups side by side, one in each half of the registers.
        const auto &one = groups[g], &two = groups[g + 1];
        const __m256i low = load2 (picture + base + two.start[0], picture + base + one.start[0]);
        const __m256i high = load2 (picture + base + two.start[1], picture + base + one.start[1]);
        // The shuffles and unpacks act on each half separately, so the two groups never mix and
        // the final pack leaves all 32 bytes in order without a permute.
        auto take = [&] (const uint8_t* atTwo, const uint8_t* atOne) {
            const __m256i index = load2 (atTwo, atOne);
            return _mm256_unpacklo_epi64 (_mm256_shuffle_epi8 (low, index),
                                          _mm256_shuffle_epi8 (high, _mm256_unpackhi_epi64 (index, index)));
        };
        const __m256i a = take (two.at0, one.at0), b = take (two.at1, one.at1);
        const __m256i wLo = load2 (two.weight, one.weight), wHi = load2 (two.weight + 8, one.weight + 8);
        auto half = [&] (__m256i aa, __m256i bb, __m256i wt) {
            return _mm256_srli_epi16 (
                _mm256_add_epi16 (_mm256_add_epi16 (_mm256_mullo_epi16 (aa, _mm256_sub_epi16 (i256x2, wt)),
                                                    _mm256_mullo_epi16 (bb, wt)),
                                  i127x2),
                8);
        };
        const __m256i lo = half (_mm256_unpacklo_epi8 (a, zero2), _mm256_unpacklo_epi8 (b, zero2), wLo);
        const __m256i hi = half (_mm256_unpackhi_epi8 (a, zero2), _mm256_unpackhi_epi8 (b, zero2), wHi);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + g * 16), _mm256_packus_epi16 (lo, hi));
        g += 2;
    }
    return groupCount * 16;
}

// Whole groups of 32 are merged and their count returned; an unknown rule writes nothing and
// returns 0. The store follows all loads of its group, so out may be a or b itself.
int mergeRowAvx2 (int rule, uint8_t* out, const uint8_t* a, const uint8_t* b, int count) noexcept
{
    // The rules' numbers: screen, multiply, subtract, subtract the inverse.
    if (rule < 0 || rule > 3)
        return 0;
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi8 ((char) 255);
    const __m256i full16 = _mm256_set1_epi16 (255), one16 = _mm256_set1_epi16 (1);
    const __m256 f255 = _mm256_set1_ps (255.0f);
    // After the two packs the low half holds the first four bytes of each of the four lanes and
    // the high half their last four. This order pairs them up again.
    const __m256i order = _mm256_setr_epi32 (0, 4, 1, 5, 2, 6, 3, 7);
    // x / 255 for x up to 255 * 255 is (x + 1 + (x >> 8)) >> 8.
    auto screenHalf = [&] (__m256i x, __m256i y) {
        const __m256i p = _mm256_mullo_epi16 (y, _mm256_sub_epi16 (full16, x));
        const __m256i q =
            _mm256_srli_epi16 (_mm256_add_epi16 (_mm256_add_epi16 (p, one16), _mm256_srli_epi16 (p, 8)), 8);
        return _mm256_add_epi16 (x, q);
    };
    int i = 0;
    for (; i + 32 <= count; i += 32)
    {
        const __m256i x = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (a + i));
        const __m256i y = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (b + i));
        __m256i v;
        if (rule == 1)
        {
            // The single-precision quotient and product of the plain form, eight values a step.
            __m256i lanes[4];
            for (int k = 0; k < 4; ++k)
            {
                const __m256 xf = _mm256_cvtepi32_ps (
                    _mm256_cvtepu8_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (a + i + 8 * k))));
                const __m256 yf = _mm256_cvtepi32_ps (
                    _mm256_cvtepu8_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (b + i + 8 * k))));
                // For a = 100 and b = 128 this is 0.50196 x 100 = 50.196, truncated to 50.
                lanes[k] = _mm256_cvttps_epi32 (_mm256_mul_ps (_mm256_div_ps (yf, f255), xf));
            }
            // The packs work within halves; the permute puts the eights back in order.
            const __m256i words = _mm256_packus_epi32 (lanes[0], lanes[1]),
                          words2 = _mm256_packus_epi32 (lanes[2], lanes[3]);
            v = _mm256_permutevar8x32_epi32 (_mm256_packus_epi16 (words, words2), order);
        }
        else if (rule == 0)
            v = _mm256_packus_epi16 (screenHalf (_mm256_unpacklo_epi8 (x, zero), _mm256_unpacklo_epi8 (y, zero)),
                                     screenHalf (_mm256_unpackhi_epi8 (x, zero), _mm256_unpackhi_epi8 (y, zero)));
        else if (rule == 2)
            v = _mm256_subs_epu8 (x, y);
        else
            v = _mm256_subs_epu8 (x, _mm256_sub_epi8 (full, y));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + i), v);
    }
    return i;
}

// weight is the share of bottom in 256ths and must be 0 .. 256: 0 returns top unchanged, 256
// returns bottom. An exact half rounds down: 10 and 11 at weight 128 give (2688 + 127) >> 8 = 10.
int blendRowsAvx2 (const uint8_t* top, const uint8_t* bottom, int weight, int count, uint8_t* out) noexcept
{
    // Every sum fits sixteen bits: 255 * 256 + 127.
    const __m256i wt = _mm256_set1_epi16 ((short) weight), wa = _mm256_set1_epi16 ((short) (256 - weight));
    const __m256i i127 = _mm256_set1_epi16 (127), zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 32 <= count; i += 32)
    {
        const __m256i t = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (top + i));
        const __m256i b = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (bottom + i));
        auto half = [&] (__m256i tt, __m256i bb) {
            return _mm256_srli_epi16 (
                _mm256_add_epi16 (_mm256_add_epi16 (_mm256_mullo_epi16 (tt, wa), _mm256_mullo_epi16 (bb, wt)), i127),
                8);
        };
        // Unpack and pack both work within halves, so the bytes come back in their original order.
        const __m256i lo = half (_mm256_unpacklo_epi8 (t, zero), _mm256_unpacklo_epi8 (b, zero));
        const __m256i hi = half (_mm256_unpackhi_epi8 (t, zero), _mm256_unpackhi_epi8 (b, zero));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + i), _mm256_packus_epi16 (lo, hi));
    }
    return i;
}

// The sixteen columns lie one after another, h bytes each; sixteen bytes go to the start of each
// output row, with rows w bytes apart. w must be at least 16 or a row would overwrite the start of
// the next. Returns the rows done, a multiple of 32.
int columnsIntoRowsAvx2 (const uint8_t* columns, int h, uint8_t* out, int w) noexcept
{
    int y = 0;
    for (; y + 32 <= h; y += 32)
    {
        // Each lane holds sixteen values of the sixteen columns: the low one
        // rows y .. y + 15, the high one the next sixteen. Four rounds of
        // interleaving row j with row j + 8 turn both lanes at once.
        __m256i v[16];
        for (int k = 0; k < 16; ++k)
            v[k] =
                _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (columns + (size_t) k * (size_t) h + (size_t) y));
        // Write a value's place as register and byte, four bits each: a round rotates those eight
        // bits left by one, so four rounds swap the two. Column 5, row 3 goes from 0x53 through
        // 0xa6, 0x4d and 0x9a to 0x35: register 3, byte 5.
        for (int round = 0; round < 4; ++round)
        {
            // The round needs its own array: writing v[1] at j = 0 would destroy the input of j =
            // 1.
            __m256i t[16];
            for (int j = 0; j < 8; ++j)
            {
                t[2 * j] = _mm256_unpacklo_epi8 (v[j], v[j + 8]);
                t[2 * j + 1] = _mm256_unpackhi_epi8 (v[j], v[j + 8]);
            }
            for (int j = 0; j < 16; ++j)
                v[j] = t[j];
        }
        for (int i = 0; i < 16; ++i)
        {
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + (size_t) (y + i) * (size_t) w),
                              _mm256_castsi256_si128 (v[i]));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + (size_t) (y + 16 + i) * (size_t) w),
                              _mm256_extracti128_si256 (v[i], 1));
        }
    }
    return y;
}
} // namespace sx::edges::detail
