#include "effects/edges/EmulsionLiftAvx512.h"

#if defined(__x86_64__) || defined(__i386__)
#include "core/SxSimdBytesAvx512.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>

namespace sx::edges::detail
{
namespace
{
using Lanes = __mmask16;

inline __m512 atLeastZero16 (__m512 v) noexcept
{
    // v unless v < 0 (a NaN stays).
    return _mm512_maskz_mov_ps ((Lanes) ~_mm512_cmp_ps_mask (v, _mm512_setzero_ps(), _CMP_LT_OQ), v);
}

inline __m512i byteFloor16 (__m512 v) noexcept
{
    const __m512i capped = _mm512_mask_mov_epi32 (
        _mm512_cvttps_epi32 (v), _mm512_cmp_ps_mask (v, _mm512_set1_ps (255.0f), _CMP_GE_OQ), _mm512_set1_epi32 (255));
    return _mm512_maskz_mov_epi32 (_mm512_cmp_ps_mask (v, _mm512_setzero_ps(), _CMP_GT_OQ), capped);
}

inline __m512 unitClamp16 (__m512 v) noexcept
{
    const __m512 one = _mm512_set1_ps (1.0f);
    const __m512 capped = _mm512_mask_mov_ps (v, _mm512_cmp_ps_mask (v, one, _CMP_GT_OQ), one);
    return _mm512_maskz_mov_ps (_mm512_cmp_ps_mask (v, _mm512_setzero_ps(), _CMP_GT_OQ), capped);
}

inline __m512 channelOf (__m512i words, int shift) noexcept
{
    return _mm512_cvtepi32_ps (
        _mm512_and_si512 (_mm512_srli_epi32 (words, (unsigned) shift), _mm512_set1_epi32 (0xff)));
}

inline int firstLane (__m512i v) noexcept
{
    return _mm_cvtsi128_si32 (_mm512_castsi512_si128 (v));
}

/** What a step reads besides the terms, as vectors. */
struct Constants
{
    const uint8_t* pixels;
    const long long* pairs;
    int sourceW, sourceH;
    size_t rowBytes;
    float cx, cy, insetScale;
    __m512 fw, fh, inset, vcx, vcy, lastX, lastY, shadeGain;
    __m512i lastRow, rowStep, pairStart, evens, odds;

    explicit Constants (const EmulsionPixelConstants& c) noexcept
        : pixels (c.pixels), pairs (reinterpret_cast<const long long*> (c.pixels)), sourceW (c.sourceW),
          sourceH (c.sourceH), rowBytes ((size_t) c.sourceW * 4), cx (c.cx), cy (c.cy), insetScale (c.insetScale),
          fw (_mm512_set1_ps (c.fw)), fh (_mm512_set1_ps (c.fh)), inset (_mm512_set1_ps (c.insetScale)),
          vcx (_mm512_set1_ps (c.cx)), vcy (_mm512_set1_ps (c.cy)), lastX (_mm512_set1_ps ((float) (c.sourceW - 1))),
          lastY (_mm512_set1_ps ((float) (c.sourceH - 1))), shadeGain (_mm512_set1_ps (c.shadeGain)),
          lastRow (_mm512_set1_epi32 (c.sourceH - 1)), rowStep (_mm512_set1_epi32 (c.sourceW)),
          pairStart (_mm512_set1_epi32 (c.sourceW - 2)),
          evens (_mm512_setr_epi32 (0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30)),
          odds (_mm512_setr_epi32 (1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31))
    {}
};

/** Sixteen pixels between their two stages: the bilinear fractions, the
    border fade, the terms the finish reads and the four neighbours' words. */
struct Stage
{
    __m512 fx, fy, t, stretch, shading;
    __m512i w00, w10, w01, w11;
};

/** The source rows of the pixel at column at, fetched ahead: the field
    scatters the reads, and waiting on them is most of the step. */
[[gnu::always_inline]] inline void fetchAhead (const Constants& k, const float* pxs, const float* pys, int at) noexcept
{
    float ax = pxs[at] * k.insetScale + k.cx, ay = pys[at] * k.insetScale + k.cy;
    ax = ax > 0.0f ? (ax < (float) (k.sourceW - 1) ? ax : (float) (k.sourceW - 1)) : 0.0f;
    ay = ay > 0.0f ? (ay < (float) (k.sourceH - 1) ? ay : (float) (k.sourceH - 1)) : 0.0f;
    const int column = (int) ax, row = (int) ay, below = row + 1 < k.sourceH ? row + 1 : row;
    const int middle = column + 16 < k.sourceW ? column + 16 : k.sourceW - 1;
    const int last = column + 31 < k.sourceW ? column + 31 : k.sourceW - 1;
    const uint8_t* upper = k.pixels + (size_t) row * k.rowBytes;
    const uint8_t* lower = k.pixels + (size_t) below * k.rowBytes;
    for (const uint8_t* r : { upper, lower })
    {
        _mm_prefetch (reinterpret_cast<const char*> (r + (size_t) column * 4), _MM_HINT_T0);
        _mm_prefetch (reinterpret_cast<const char*> (r + (size_t) middle * 4), _MM_HINT_T0);
        _mm_prefetch (reinterpret_cast<const char*> (r + (size_t) last * 4), _MM_HINT_T0);
    }
}

/** Pixel pairs at sixteen indices: left words and right words; a lane in
    onRight takes the right word for both. */
[[gnu::always_inline]] inline void pairsAt (const Constants& k, __m512i index, Lanes onRight, __m512i& left,
                                            __m512i& right) noexcept
{
    const __m512i a = _mm512_i32gather_epi64 (_mm512_castsi512_si256 (index), k.pairs, 4);
    const __m512i b = _mm512_i32gather_epi64 (_mm512_extracti64x4_epi64 (index, 1), k.pairs, 4);
    right = _mm512_permutex2var_epi32 (a, k.odds, b);
    left = _mm512_mask_mov_epi32 (_mm512_permutex2var_epi32 (a, k.evens, b), onRight, right);
}

/** The four neighbours' words from a window of 32 columns in each of a few
    source rows: two loads and two permutes a row, each lane taking its own
    rows' runs. False, reading nothing, where the group spans more: past eight rows, gathers are as quick. */
[[gnu::always_inline]] inline bool fromRows (const Constants& k, __m512i x0, __m512i y0, __m512i y1, __m512i& w00,
                                             __m512i& w10, __m512i& w01, __m512i& w11) noexcept
{
    constexpr int mostRows = 8;
    const int lowRow = _mm512_reduce_min_epi32 (y0), highRow = _mm512_reduce_max_epi32 (y1);
    if (highRow - lowRow >= mostRows || k.sourceW < 32)
        return false;
    // The window ends at the last column at most; a lane on the last column
    // takes its own word twice, as its pair read from w - 2 does.
    const int lastOffset = k.sourceW - 1 - std::min (_mm512_reduce_min_epi32 (x0), k.sourceW - 32);
    const int base = k.sourceW - 1 - lastOffset;
    if (std::min (_mm512_reduce_max_epi32 (x0) + 1, k.sourceW - 1) - base > 31)
        return false;
    const __m512i offset = _mm512_sub_epi32 (x0, _mm512_set1_epi32 (base));
    const __m512i next =
        _mm512_min_epi32 (_mm512_add_epi32 (offset, _mm512_set1_epi32 (1)), _mm512_set1_epi32 (lastOffset));
    const uint8_t* run = k.pixels + (size_t) lowRow * k.rowBytes + (size_t) base * 4;
    w00 = w10 = w01 = w11 = _mm512_setzero_si512();
    for (int row = lowRow; row <= highRow; ++row, run += k.rowBytes)
    {
        const __m512i a = _mm512_loadu_si512 (run), b = _mm512_loadu_si512 (run + 64);
        const __m512i at = _mm512_permutex2var_epi32 (a, offset, b);
        const __m512i after = _mm512_permutex2var_epi32 (a, next, b);
        const __m512i r = _mm512_set1_epi32 (row);
        const Lanes upper = _mm512_cmpeq_epi32_mask (y0, r), lower = _mm512_cmpeq_epi32_mask (y1, r);
        w00 = _mm512_mask_mov_epi32 (w00, upper, at);
        w10 = _mm512_mask_mov_epi32 (w10, upper, after);
        w01 = _mm512_mask_mov_epi32 (w01, lower, at);
        w11 = _mm512_mask_mov_epi32 (w11, lower, after);
    }
    return true;
}

[[gnu::always_inline]] inline Stage prepare (const Constants& k, const float* pxs, const float* pys,
                                             const float* stretches, const float* shadings, int x) noexcept
{
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps (1.0f), thirds = _mm512_set1_ps (0.6666667f);
    const __m512 px = _mm512_loadu_ps (pxs + x), py = _mm512_loadu_ps (pys + x);
    const __m512 stretch = _mm512_loadu_ps (stretches + x), shading = _mm512_loadu_ps (shadings + x);

    // The source point, faded where it leaves the frame.
    __m512 sx = _mm512_add_ps (_mm512_mul_ps (px, k.inset), k.vcx);
    __m512 sy = _mm512_add_ps (_mm512_mul_ps (py, k.inset), k.vcy);
    __m512 t = one;
    const Lanes left = _mm512_cmp_ps_mask (sx, zero, _CMP_LT_OQ), above = _mm512_cmp_ps_mask (sy, zero, _CMP_LT_OQ);
    const Lanes right = _mm512_cmp_ps_mask (sx, k.fw, _CMP_GT_OQ), below = _mm512_cmp_ps_mask (sy, k.fh, _CMP_GT_OQ);
    if ((left | above | right | below) != 0)
    {
        t = _mm512_mask_mov_ps (t, left, atLeastZero16 (_mm512_mul_ps (_mm512_add_ps (sx, one), thirds)));
        sx = _mm512_maskz_mov_ps ((Lanes) ~left, sx);
        t = _mm512_mask_mul_ps (t, above, t, atLeastZero16 (_mm512_mul_ps (_mm512_add_ps (sy, one), thirds)));
        sy = _mm512_maskz_mov_ps ((Lanes) ~above, sy);
        // Right and below from the unclamped point: the clamps above change neither.
        t = _mm512_mask_mul_ps (t, right, t,
                                atLeastZero16 (_mm512_mul_ps (_mm512_sub_ps (one, _mm512_sub_ps (sx, k.fw)), thirds)));
        sx = _mm512_mask_mov_ps (sx, right, k.fw);
        t = _mm512_mask_mul_ps (t, below, t,
                                atLeastZero16 (_mm512_mul_ps (_mm512_sub_ps (one, _mm512_sub_ps (sy, k.fh)), thirds)));
        sy = _mm512_mask_mov_ps (sy, below, k.fh);
    }

    // The bilinear taps, clamped into the source, and the four neighbours.
    auto clamped = [zero] (__m512 v, __m512 last) {
        const Lanes outside = _mm512_cmp_ps_mask (v, zero, _CMP_LT_OQ) | _mm512_cmp_ps_mask (v, v, _CMP_UNORD_Q);
        return _mm512_maskz_mov_ps ((Lanes) ~outside,
                                    _mm512_mask_mov_ps (v, _mm512_cmp_ps_mask (last, v, _CMP_LT_OQ), last));
    };
    const __m512 xc = clamped (sx, k.lastX), yc = clamped (sy, k.lastY);
    const __m512i y0 = _mm512_min_epi32 (_mm512_cvttps_epi32 (yc), k.lastRow);
    const __m512i x0 = _mm512_cvttps_epi32 (xc);
    const __m512 fx = _mm512_sub_ps (xc, _mm512_cvtepi32_ps (x0));
    const __m512 fy = _mm512_sub_ps (yc, _mm512_cvtepi32_ps (y0));
    const __m512i y1 = _mm512_mask_add_epi32 (y0, _mm512_cmpgt_epi32_mask (k.lastRow, y0), y0, _mm512_set1_epi32 (1));
    __m512i w00, w10, w01, w11;
    // A smooth field reads the sixteen pixels from one row (or two) and a
    // short run of columns: thirty-two words loaded and permuted in place of
    // gathers. The run stays left of the last column, so x1 = x0 + 1.
    const int row0 = firstLane (y0), base = firstLane (x0);
    const __m512i offset = _mm512_sub_epi32 (x0, _mm512_set1_epi32 (base));
    const int lowRow = row0 - (_mm512_cmplt_epi32_mask (y0, _mm512_set1_epi32 (row0)) != 0);
    const __m512i above0 = _mm512_sub_epi32 (y0, _mm512_set1_epi32 (lowRow));
    const bool oneRow = _mm512_test_epi32_mask (above0, above0) == 0;
    // Two rows need the one below both, inside the picture; there y1 = y0 + 1.
    const bool twoRows =
        ! oneRow && _mm512_test_epi32_mask (above0, _mm512_set1_epi32 (~1)) == 0 && lowRow + 2 <= k.sourceH - 1;
    if ((oneRow || twoRows) && base >= 0 && base + 32 <= k.sourceW
        && _mm512_cmple_epu32_mask (offset, _mm512_set1_epi32 (30)) == 0xffff)
    {
        const __m512i next = _mm512_add_epi32 (offset, _mm512_set1_epi32 (1));
        auto runOf = [&] (const uint8_t* run, __m512i& at, __m512i& after) {
            const __m512i a = _mm512_loadu_si512 (run), b = _mm512_loadu_si512 (run + 64);
            at = _mm512_permutex2var_epi32 (a, offset, b);
            after = _mm512_permutex2var_epi32 (a, next, b);
        };
        const uint8_t* upperRun = k.pixels + (size_t) lowRow * k.rowBytes + (size_t) base * 4;
        if (oneRow)
        {
            runOf (upperRun, w00, w10);
            runOf (upperRun + (size_t) (firstLane (y1) - lowRow) * k.rowBytes, w01, w11);
        }
        else
        {
            const Lanes secondRow = _mm512_cmpeq_epi32_mask (above0, _mm512_set1_epi32 (1));
            __m512i a0, a1, b0, b1, c0, c1;
            runOf (upperRun, a0, a1);
            runOf (upperRun + k.rowBytes, b0, b1);
            runOf (upperRun + 2 * k.rowBytes, c0, c1);
            w00 = _mm512_mask_blend_epi32 (secondRow, a0, b0);
            w10 = _mm512_mask_blend_epi32 (secondRow, a1, b1);
            w01 = _mm512_mask_blend_epi32 (secondRow, b0, c0);
            w11 = _mm512_mask_blend_epi32 (secondRow, b1, c1);
        }
    }
    else if (! fromRows (k, x0, y0, y1, w00, w10, w01, w11))
    {
        // Each neighbour pair in one 64-bit read from min (x0, w - 2); where
        // x0 is the last column the fraction is 0, so the right one does not count.
        const __m512i leftColumn = _mm512_min_epi32 (x0, k.pairStart);
        const __m512i top = _mm512_add_epi32 (_mm512_mullo_epi32 (y0, k.rowStep), leftColumn);
        const __m512i bottom = _mm512_add_epi32 (_mm512_mullo_epi32 (y1, k.rowStep), leftColumn);
        const Lanes onRight = _mm512_cmpgt_epi32_mask (x0, leftColumn);
        pairsAt (k, top, onRight, w00, w10);
        pairsAt (k, bottom, onRight, w01, w11);
    }
    return Stage { fx, fy, t, stretch, shading, w00, w10, w01, w11 };
}

[[gnu::always_inline]] inline void finish (const Constants& k, const Stage& s, uint8_t* out, uint8_t* maskValues,
                                           uint8_t* laid, int o) noexcept
{
    const __m512 one = _mm512_set1_ps (1.0f);
    const __m512 wx0 = _mm512_sub_ps (one, s.fx), wy0 = _mm512_sub_ps (one, s.fy);
    auto sampled = [&] (int shift) {
        // Truncating toward zero as the eight-pixel form's conversion there and back.
        const __m512 upper = _mm512_roundscale_ps (_mm512_add_ps (_mm512_mul_ps (channelOf (s.w00, shift), wx0),
                                                                  _mm512_mul_ps (channelOf (s.w10, shift), s.fx)),
                                                   _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m512 lower = _mm512_roundscale_ps (_mm512_add_ps (_mm512_mul_ps (channelOf (s.w01, shift), wx0),
                                                                  _mm512_mul_ps (channelOf (s.w11, shift), s.fx)),
                                                   _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m512i v = _mm512_cvttps_epi32 (_mm512_add_ps (_mm512_mul_ps (wy0, upper), _mm512_mul_ps (s.fy, lower)));
        return _mm512_min_epi32 (_mm512_max_epi32 (v, _mm512_setzero_si512()), _mm512_set1_epi32 (255));
    };

    const __m512i white = _mm512_set1_epi32 (255);
    const __m512i alpha = byteFloor16 (_mm512_mul_ps (s.t, _mm512_cvtepi32_ps (sampled (0))));
    // A transparent sample gives white.
    const Lanes clear = _mm512_cmpeq_epi32_mask (alpha, _mm512_setzero_si512());
    __m512i red = _mm512_mask_mov_epi32 (sampled (8), clear, white);
    __m512i green = _mm512_mask_mov_epi32 (sampled (16), clear, white);
    __m512i blue = _mm512_mask_mov_epi32 (sampled (24), clear, white);
    const __m512i newAlpha =
        byteFloor16 (_mm512_add_ps (_mm512_mul_ps (_mm512_cvtepi32_ps (alpha), s.stretch), _mm512_set1_ps (0.3f)));
    const __m512 shade = unitClamp16 (_mm512_add_ps (_mm512_mul_ps (k.shadeGain, s.shading), _mm512_set1_ps (0.5f)));
    if (maskValues != nullptr)
    {
        const __m512i values = byteFloor16 (_mm512_mul_ps (shade, _mm512_set1_ps (255.0f)));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (maskValues), _mm512_cvtepi32_epi8 (values));
    }
    else
    {
        red = byteFloor16 (_mm512_mul_ps (_mm512_cvtepi32_ps (red), shade));
        green = byteFloor16 (_mm512_mul_ps (_mm512_cvtepi32_ps (green), shade));
        blue = byteFloor16 (_mm512_mul_ps (_mm512_cvtepi32_ps (blue), shade));
    }
    const __m512i pixels =
        _mm512_or_si512 (_mm512_or_si512 (newAlpha, _mm512_slli_epi32 (red, 8)),
                         _mm512_or_si512 (_mm512_slli_epi32 (green, 16), _mm512_slli_epi32 (blue, 24)));
    _mm512_storeu_si512 (out, pixels);
    if (laid != nullptr)
    {
        const __m512i e =
            o == 255 ? newAlpha : sx::simd::div255Round16 (_mm512_mullo_epi32 (newAlpha, _mm512_set1_epi32 (o)));
        _mm512_storeu_si512 (laid, sx::simd::over16 (_mm512_setzero_si512(), pixels, e));
    }
}
} // namespace

int emulsionPixelsAvx512 (uint8_t* out, uint8_t* maskRow, const float* terms, int width,
                          const EmulsionPixelConstants& c, uint8_t* laid, int o) noexcept
{
    const Constants k (c);
    const size_t w = (size_t) width;
    const float* pxs = terms;
    const float* pys = terms + w;
    const float* stretches = terms + 2 * w;
    const float* shadings = terms + 3 * w;
    constexpr int ahead = 32;
    // The terms stream from memory: their lines are asked for four steps
    // ahead (beyond a row's end, the next plane's or row's).
    constexpr uintptr_t termsAhead = 64 * sizeof (float);
    int x = 0;
    if (width >= 16)
    {
        // Two stages a step apart: the next sixteen pixels' source reads
        // start before this sixteen's sums, so their latency overlaps work.
        Stage current = prepare (k, pxs, pys, stretches, shadings, 0);
        for (; x + 16 <= width; x += 16)
        {
            Stage next = current;
            for (const float* plane : { pxs, pys, stretches, shadings })
                _mm_prefetch (reinterpret_cast<const char*> (reinterpret_cast<uintptr_t> (plane + x) + termsAhead),
                              _MM_HINT_T0);
            if (x + 32 <= width)
            {
                if (x + 16 + ahead < width)
                    fetchAhead (k, pxs, pys, x + 16 + ahead);
                next = prepare (k, pxs, pys, stretches, shadings, x + 16);
            }
            finish (k, current, out + (size_t) x * 4, maskRow != nullptr ? maskRow + x : nullptr,
                    laid != nullptr ? laid + (size_t) x * 4 : nullptr, o);
            current = next;
        }
    }
    return x;
}
} // namespace sx::edges::detail

#else
namespace sx::edges::detail
{
int emulsionPixelsAvx512 (uint8_t*, uint8_t*, const float*, int, const EmulsionPixelConstants&, uint8_t*, int) noexcept
{
    return 0;
}
} // namespace sx::edges::detail
#endif
