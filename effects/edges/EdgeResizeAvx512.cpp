/*
 * Resizes, merges and turns rows of bytes sixty-four at a time. findNearBlocks prepares the taps
 * of a row once, and interpolateBlocksAvx512 then reads rows through them, handing blocks it can't
 * read in one step to interpolateNearAvx512, which hands single groups to the AVX2 form. The
 * return value is how far the output is filled, and the caller finishes from there. On other
 * processors than x86 the same functions do nothing and return 0 where they return a count.
 */
#include "effects/edges/EdgeResizeAvx512.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <algorithm>

// GCC 12 takes the undefined vectors its own AVX-512 headers pass through
// for uninitialised values.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
namespace sx::edges::detail
{
namespace
{
/** The first n (at most 64) bytes of a row. */
inline __mmask64 firstBytes (int n) noexcept
{
    // A shift by 64 is undefined in C++, so a full mask is a case of its own. n must not be
    // negative; 3 gives binary 111 and 0 gives an empty mask.
    return n >= 64 ? ~(__mmask64) 0 : (((__mmask64) 1 << n) - 1);
}

/** Four sixteen-byte loads, one in each quarter. */
inline __m512i load4 (const void* q0, const void* q1, const void* q2, const void* q3) noexcept
{
    // The cast leaves the upper three quarters undefined until the inserts fill them. The loads
    // are unaligned, so the pointers may fall on any byte.
    __m512i v = _mm512_castsi128_si512 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (q0)));
    v = _mm512_inserti32x4 (v, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (q1)), 1);
    v = _mm512_inserti32x4 (v, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (q2)), 2);
    return _mm512_inserti32x4 (v, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (q3)), 3);
}

/** (x (256 - wt) + y wt + 127) >> 8 per sixteen-bit lane, as the AVX2 forms. */
inline __m512i blendWords (__m512i x, __m512i y, __m512i wt) noexcept
{
    const __m512i i256 = _mm512_set1_epi16 (256), i127 = _mm512_set1_epi16 (127);
    // For weights 0 to 256 the sum reaches at most 255 * 256 + 127 = 65407, which fits sixteen
    // bits only as unsigned, hence the logical shift. With x = 100, y = 200, wt = 64: 19200 +
    // 12800 + 127 = 32127, and >> 8 gives 125.
    return _mm512_srli_epi16 (
        _mm512_add_epi16 (
            _mm512_add_epi16 (_mm512_mullo_epi16 (x, _mm512_sub_epi16 (i256, wt)), _mm512_mullo_epi16 (y, wt)), i127),
        8);
}
} // namespace

int interpolateNearAvx512 (const uint8_t* picture, int pictureBytes, int base, const NearColumns* groups,
                           int groupCount, const int32_t* at0, const int32_t* at1, const int32_t* weight,
                           uint8_t* out) noexcept
{
    const __m512i zero = _mm512_setzero_si512();
    // Byte k of quarter q reads quarter q of the low loads (k < 8) or of the high ones.
    const __m512i quarterOf =
        _mm512_set_epi64 (0x7070707070707070ll, 0x3030303030303030ll, 0x6060606060606060ll, 0x2020202020202020ll,
                          0x5050505050505050ll, 0x1010101010101010ll, 0x4040404040404040ll, 0);
    auto readable = [&] (const NearColumns& group) {
        // Each load takes sixteen bytes whatever the taps need, so the later of the two must still
        // end inside the picture: with pictureBytes = 100 the last start allowed is 84.
        return group.near && std::max (base + group.start[0], base + group.start[1]) + 16 <= pictureBytes;
    };
    const uint8_t* row = picture + base;
    for (int g = 0; g < groupCount;)
    {
        const NearColumns* q = groups + g;
        // The count is tested first, so q[1] to q[3] are not touched past the end of the groups.
        if (g + 4 > groupCount || ! readable (q[0]) || ! readable (q[1]) || ! readable (q[2]) || ! readable (q[3]))
        {
            const int first = g * 16;
            interpolateNearAvx2 (picture, pictureBytes, base, q, 1, at0 + first, at1 + first, weight + first,
                                 out + first);
            // Stepping by one group rather than four lets the next four be tried together: if only
            // group 0 is unreadable, groups 1 to 4 still go in one step.
            ++g;
            continue;
        }
        // Four near groups, one in each quarter: the low half of a group's
        // values from its first load, the high half from its second.
        const __m512i low = load4 (row + q[0].start[0], row + q[1].start[0], row + q[2].start[0], row + q[3].start[0]);
        const __m512i high = load4 (row + q[0].start[1], row + q[1].start[1], row + q[2].start[1], row + q[3].start[1]);
        auto take = [&] (__m512i index) {
            // Offsets are below 16, so adding the quarter's base can't carry into its bits. Byte 9
            // of quarter 2 with offset 5 becomes 0x65 = 101, which is byte 37 of high: byte 5 of
            // that quarter's load.
            return _mm512_permutex2var_epi8 (low, _mm512_add_epi8 (index, quarterOf), high);
        };
        const __m512i a = take (load4 (q[0].at0, q[1].at0, q[2].at0, q[3].at0));
        const __m512i b = take (load4 (q[0].at1, q[1].at1, q[2].at1, q[3].at1));
        const __m512i wLo = load4 (q[0].weight, q[1].weight, q[2].weight, q[3].weight);
        const __m512i wHi = load4 (q[0].weight + 8, q[1].weight + 8, q[2].weight + 8, q[3].weight + 8);
        // The unpacks widen within each quarter and the pack narrows within the same quarters, so
        // the values return to their places without a permute. wLo must hold each group's first
        // eight weights, because those are the values unpacklo takes.
        const __m512i lo = blendWords (_mm512_unpacklo_epi8 (a, zero), _mm512_unpacklo_epi8 (b, zero), wLo);
        const __m512i hi = blendWords (_mm512_unpackhi_epi8 (a, zero), _mm512_unpackhi_epi8 (b, zero), wHi);
        _mm512_storeu_si512 (out + g * 16, _mm512_packus_epi16 (lo, hi));
        g += 4;
    }
    return groupCount * 16;
}

// Finds the lowest and highest of the 128 offsets a block reads, then stores each offset relative
// to the lowest. The arrays must hold blockCount * 64 taps.
void findNearBlocks (const int32_t* at0, const int32_t* at1, const int32_t* weight, int blockCount,
                     NearBlock* blocks) noexcept
{
    for (int b = 0; b < blockCount; ++b)
    {
        NearBlock& block = blocks[b];
        const int first = b * 64;
        int32_t low = at0[first], high = at0[first];
        for (int i = first; i < first + 64; ++i)
        {
            low = at0[i] < low ? at0[i] : low;
            low = at1[i] < low ? at1[i] : low;
            high = at0[i] > high ? at0[i] : high;
            high = at1[i] > high ? at1[i] : high;
        }
        block.start = low;
        // A permute over two 64-byte registers has seven index bits, so offsets from low may reach
        // 127: low 300 with high 427 is near, with high 428 it is not.
        block.near = low >= 0 && high - low < 128;
        // The offsets and weights of such a block are left as they were, so near must be checked
        // before they are used.
        if (! block.near)
            continue;
        for (int i = 0; i < 64; ++i)
        {
            block.at0[i] = (uint8_t) (at0[first + i] - low);
            block.at1[i] = (uint8_t) (at1[first + i] - low);
            // The weights follow the order of the unpacks: value 21 is the sixth of the second
            // sixteen and goes to weight[0][13], value 27 is the twelfth and goes to
            // weight[1][11].
            block.weight[i % 16 / 8][i / 16 * 8 + i % 8] = (int16_t) weight[first + i];
        }
    }
}

// Block b stands for groups 4b to 4b + 3, so blocks and groups must come from the same taps. With
// 120 columns there are 1 block and 7 groups: the block gives 64 values, the three groups after it
// 48, and the last 8 are the caller's.
int interpolateBlocksAvx512 (const uint8_t* picture, int pictureBytes, int base, const NearBlock* blocks,
                             int blockCount, const NearColumns* groups, int groupCount, const int32_t* at0,
                             const int32_t* at1, const int32_t* weight, uint8_t* out) noexcept
{
    const __m512i zero = _mm512_setzero_si512();
    auto throughGroups = [&] (int g, int count) {
        const int first = g * 16;
        interpolateNearAvx512 (picture, pictureBytes, base, groups + g, count, at0 + first, at1 + first, weight + first,
                               out + first);
    };
    const int whole = std::min (blockCount, groupCount / 4);
    for (int b = 0; b < whole; ++b)
    {
        const NearBlock& block = blocks[b];
        // The bytes past the picture's end are left out of the loads; no tap reads them.
        const int from = base + block.start, readable = pictureBytes - from;
        // This also keeps the count given to firstBytes below from being zero or negative for the
        // first load.
        if (! block.near || readable <= 0)
        {
            throughGroups (b * 4, 4);
            continue;
        }
        __m512i t0, t1;
        if (readable >= 128)
        {
            t0 = _mm512_loadu_si512 (picture + from);
            t1 = _mm512_loadu_si512 (picture + from + 64);
        }
        else
        {
            // Bytes masked off are not accessed and read as zero. With 100 readable bytes the
            // first load takes 64 and the second 36; with 40 the second takes none.
            t0 = _mm512_maskz_loadu_epi8 (firstBytes (readable), picture + from);
            t1 = _mm512_maskz_loadu_epi8 (firstBytes (std::max (readable - 64, 0)), picture + from + 64);
        }
        // Bit 6 of an offset selects the register: offset 70 reads byte 6 of t1.
        const __m512i a = _mm512_permutex2var_epi8 (t0, _mm512_loadu_si512 (block.at0), t1);
        const __m512i b2 = _mm512_permutex2var_epi8 (t0, _mm512_loadu_si512 (block.at1), t1);
        const __m512i lo = blendWords (_mm512_unpacklo_epi8 (a, zero), _mm512_unpacklo_epi8 (b2, zero),
                                       _mm512_loadu_si512 (block.weight[0]));
        const __m512i hi = blendWords (_mm512_unpackhi_epi8 (a, zero), _mm512_unpackhi_epi8 (b2, zero),
                                       _mm512_loadu_si512 (block.weight[1]));
        _mm512_storeu_si512 (out + b * 64, _mm512_packus_epi16 (lo, hi));
    }
    if (whole * 4 < groupCount)
        throughGroups (whole * 4, groupCount - whole * 4);
    return std::max (groupCount, 0) * 16;
}

// Widens, merges and narrows by rule. Both inputs of a step are loaded before its result is
// stored, which is what lets out be a.
int mergeRowAvx512 (int rule, uint8_t* out, const uint8_t* a, const uint8_t* b, int count) noexcept
{
    // The rules' numbers: screen, multiply, subtract, subtract the inverse.
    if (rule < 0 || rule > 3)
        return 0;
    const __m512i zero = _mm512_setzero_si512(), full = _mm512_set1_epi8 ((char) 255);
    const __m512i full16 = _mm512_set1_epi16 (255), one16 = _mm512_set1_epi16 (1);
    const __m512 f255 = _mm512_set1_ps (255.0f);
    // The packs work within quarters; the permute puts the sixteens back in order.
    const __m512i order = _mm512_setr_epi32 (0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    // x / 255 for x up to 255 * 255 is (x + 1 + (x >> 8)) >> 8.
    auto screenHalf = [&] (__m512i x, __m512i y) {
        // The product is at most 65025, and the sum below at most 65280, so neither overflows.
        // With x = 100, y = 200: p = 31000, q = (31000 + 1 + 121) >> 8 = 121, and the result is
        // 221.
        const __m512i p = _mm512_mullo_epi16 (y, _mm512_sub_epi16 (full16, x));
        const __m512i q =
            _mm512_srli_epi16 (_mm512_add_epi16 (_mm512_add_epi16 (p, one16), _mm512_srli_epi16 (p, 8)), 8);
        return _mm512_add_epi16 (x, q);
    };
    auto merged = [&] (__m512i x, __m512i y) {
        if (rule == 1)
        {
            // The single-precision quotient and product of the plain form, sixteen values a step.
            auto product = [&] (__m128i xs, __m128i ys) {
                const __m512 xf = _mm512_cvtepi32_ps (_mm512_cvtepu8_epi32 (xs));
                const __m512 yf = _mm512_cvtepi32_ps (_mm512_cvtepu8_epi32 (ys));
                // Dividing first, then multiplying, then truncating has to stay in this order:
                // another order can round differently and change a byte. With x = 100, y = 200 the
                // product is about 78.43 and gives 78.
                return _mm512_cvttps_epi32 (_mm512_mul_ps (_mm512_div_ps (yf, f255), xf));
            };
            const __m512i lanes[4] = {
                product (_mm512_castsi512_si128 (x), _mm512_castsi512_si128 (y)),
                product (_mm512_extracti32x4_epi32 (x, 1), _mm512_extracti32x4_epi32 (y, 1)),
                product (_mm512_extracti32x4_epi32 (x, 2), _mm512_extracti32x4_epi32 (y, 2)),
                product (_mm512_extracti32x4_epi32 (x, 3), _mm512_extracti32x4_epi32 (y, 3)),
            };
            // After the packs each quarter holds four values from each of the four lanes, so
            // values 4 to 7 sit in the fifth 32-bit element; order brings them back to the second.
            const __m512i words = _mm512_packus_epi32 (lanes[0], lanes[1]),
                          words2 = _mm512_packus_epi32 (lanes[2], lanes[3]);
            return _mm512_permutexvar_epi32 (order, _mm512_packus_epi16 (words, words2));
        }
        if (rule == 0)
            return _mm512_packus_epi16 (screenHalf (_mm512_unpacklo_epi8 (x, zero), _mm512_unpacklo_epi8 (y, zero)),
                                        screenHalf (_mm512_unpackhi_epi8 (x, zero), _mm512_unpackhi_epi8 (y, zero)));
        if (rule == 2)
            return _mm512_subs_epu8 (x, y);
        // The saturating subtraction stops at 0: x = 200, y = 100 gives 200 - 155 = 45, while x =
        // 100, y = 100 gives 0.
        return _mm512_subs_epu8 (x, _mm512_sub_epi8 (full, y));
    };
    int i = 0;
    for (; i + 64 <= count; i += 64)
        _mm512_storeu_si512 (out + i, merged (_mm512_loadu_si512 (a + i), _mm512_loadu_si512 (b + i)));
    if (i < count)
    {
        // The mask guards the loads and the store alike, so nothing past count is read or written:
        // a count of 70 is one whole step and then 6 bytes.
        const __mmask64 m = firstBytes (count - i);
        _mm512_mask_storeu_epi8 (out + i, m,
                                 merged (_mm512_maskz_loadu_epi8 (m, a + i), _mm512_maskz_loadu_epi8 (m, b + i)));
    }
    return std::max (count, 0);
}

int blendRowsAvx512 (const uint8_t* top, const uint8_t* bottom, int weight, int count, uint8_t* out) noexcept
{
    // Every sum fits sixteen bits: 255 * 256 + 127.
    const __m512i wt = _mm512_set1_epi16 ((short) weight), zero = _mm512_setzero_si512();
    // A weight of 0 gives top back unchanged, since the added 127 is lost in the shift; 256 gives
    // bottom.
    auto blended = [&] (__m512i t, __m512i b) {
        const __m512i lo = blendWords (_mm512_unpacklo_epi8 (t, zero), _mm512_unpacklo_epi8 (b, zero), wt);
        const __m512i hi = blendWords (_mm512_unpackhi_epi8 (t, zero), _mm512_unpackhi_epi8 (b, zero), wt);
        return _mm512_packus_epi16 (lo, hi);
    };
    int i = 0;
    for (; i + 64 <= count; i += 64)
        _mm512_storeu_si512 (out + i, blended (_mm512_loadu_si512 (top + i), _mm512_loadu_si512 (bottom + i)));
    if (i < count)
    {
        const __mmask64 m = firstBytes (count - i);
        _mm512_mask_storeu_epi8 (
            out + i, m, blended (_mm512_maskz_loadu_epi8 (m, top + i), _mm512_maskz_loadu_epi8 (m, bottom + i)));
    }
    return std::max (count, 0);
}

// Each source position is read sixteen bytes wide, so those must be readable from first + c * step
// for every column c taken. step may be negative, which walks the source backwards.
int turnIntoRowsAvx512 (const uint8_t* first, ptrdiff_t step, int count, uint8_t* const* rows) noexcept
{
    int c = 0;
    for (; c + 64 <= count; c += 64)
    {
        // Quarter q of v[i] holds column c + 16 q + i; four rounds of
        // interleaving v[j] with v[j + 8] turn the four 16 x 16 blocks at once.
        __m512i v[16];
        for (int i = 0; i < 16; ++i)
        {
            const uint8_t* at = first + (ptrdiff_t) (c + i) * step;
            v[i] = load4 (at, at + 16 * step, at + 32 * step, at + 48 * step);
        }
        // Each round moves the top bit of a byte's place into its row number and the row's top bit
        // into its place, so four rounds swap the two. Byte 5 of v[3] passes through rows 6, 13
        // and 10 and ends as byte 3 of v[5].
        for (int round = 0; round < 4; ++round)
        {
            // The results need an array of their own, as writing 2 * j in place would overwrite
            // rows that later steps still read.
            __m512i t[16];
            for (int j = 0; j < 8; ++j)
            {
                t[2 * j] = _mm512_unpacklo_epi8 (v[j], v[j + 8]);
                t[2 * j + 1] = _mm512_unpackhi_epi8 (v[j], v[j + 8]);
            }
            for (int j = 0; j < 16; ++j)
                v[j] = t[j];
        }
        for (int k = 0; k < 16; ++k)
            _mm512_storeu_si512 (rows[k] + c, v[k]);
    }
    // Columns after the last whole sixty-four are left to the caller; a count below 64 writes
    // nothing and returns 0.
    return c;
}
} // namespace sx::edges::detail
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic pop
#endif

#else
namespace sx::edges::detail
{
// A return of 0 says that no value was written, so a caller that continues from the returned count
// forms the whole row itself.
int interpolateNearAvx512 (const uint8_t*, int, int, const NearColumns*, int, const int32_t*, const int32_t*,
                           const int32_t*, uint8_t*) noexcept
{
    return 0;
}

// The blocks keep their initial state, in which near is false.
void findNearBlocks (const int32_t*, const int32_t*, const int32_t*, int, NearBlock*) noexcept {}

int interpolateBlocksAvx512 (const uint8_t*, int, int, const NearBlock*, int, const NearColumns*, int, const int32_t*,
                             const int32_t*, const int32_t*, uint8_t*) noexcept
{
    return 0;
}

int mergeRowAvx512 (int, uint8_t*, const uint8_t*, const uint8_t*, int) noexcept
{
    return 0;
}

int blendRowsAvx512 (const uint8_t*, const uint8_t*, int, int, uint8_t*) noexcept
{
    return 0;
}

int turnIntoRowsAvx512 (const uint8_t*, ptrdiff_t, int, uint8_t* const*) noexcept
{
    return 0;
}
} // namespace sx::edges::detail
#endif
