/*
 * Applies the texture styles to a row of A, R, G, B pixels in whole groups of eight and returns
 * how many pixels were written, so that the caller finishes the rest with its plain steps. Each
 * loop loads pixels and mask bytes, widens them to 32-bit lanes, works in single precision and
 * joins the four bytes again before storing. The order of the float steps matters: one row can be
 * part vector and part plain, and a different rounding would show where they meet. On processors
 * other than x86 the functions write nothing and return 0, which leaves the row to the caller.
 */
#include "core/SxTextureStylesAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace sx::detail
{
namespace
{
// Reads exactly eight bytes, so the loops' bound i + 8 <= n also keeps the mask read inside the
// row.
inline __m256i maskValues8 (const uint8_t* mask) noexcept
{
    return _mm256_cvtepu8_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (mask)));
}

// Channel byte k of each of the eight pixels as a float.
template <int k>
inline __m256 channelOf (__m256i s) noexcept
{
    // Pixels lie in memory as A, R, G, B, so on little-endian x86 k = 0 is alpha and k = 3 is
    // blue.
    const __m256i byteMask = _mm256_set1_epi32 (0xFF);
    return _mm256_cvtepi32_ps (_mm256_and_si256 (_mm256_srli_epi32 (s, 8 * k), byteMask));
}

// The result sits in byte k of its lane with all other bits zero, so the four channels can be
// joined by a plain OR.
template <int k>
inline __m256i tintChannel (__m256i s, __m256 keep, __m256 d, __m256 target) noexcept
{
    // Multiply and add stay separate steps; a fused form would round once instead of twice and
    // could give another byte than the plain walk.
    const __m256 mixed = _mm256_add_ps (_mm256_mul_ps (keep, channelOf<k> (s)), _mm256_mul_ps (d, target));
    // Truncation of a sum that is never negative floors; the clamp is the plain form's saturating pack.
    const __m256i v = _mm256_min_epi32 (_mm256_max_epi32 (_mm256_cvttps_epi32 (mixed), _mm256_setzero_si256()),
                                        _mm256_set1_epi32 (255));
    return _mm256_slli_epi32 (v, 8 * k);
}
inline __m256i clampByte8 (__m256i v) noexcept
{
    return _mm256_min_epi32 (_mm256_max_epi32 (v, _mm256_setzero_si256()), _mm256_set1_epi32 (255));
}

// The shift count travels in a register, so here k may be a run-time value.
inline __m256i channelInt (__m256i s, int k) noexcept
{
    return _mm256_and_si256 (_mm256_srl_epi32 (s, _mm_cvtsi32_si128 (8 * k)), _mm256_set1_epi32 (0xFF));
}

// trunc ((255 - x) x (1 - l) + x x l), clamped: a channel flipped towards its contrary.
inline __m256i flipTowards8 (__m256i x, __m256 l) noexcept
{
    // With l = 1 the channel stays as it is, with l = 0 it becomes 255 - x. For x = 200 and l =
    // 0.25 the sum is 55 x 0.75 + 200 x 0.25 = 91.25, which gives 91.
    const __m256 xf = _mm256_cvtepi32_ps (x);
    const __m256 back = _mm256_cvtepi32_ps (_mm256_sub_epi32 (_mm256_set1_epi32 (255), x));
    const __m256 mixed =
        _mm256_add_ps (_mm256_mul_ps (back, _mm256_sub_ps (_mm256_set1_ps (1.0f), l)), _mm256_mul_ps (xf, l));
    return clampByte8 (_mm256_cvttps_epi32 (mixed));
}

// (float) (1.0 / v) for eight lanes, through double as the plain form's table.
inline __m256 reciprocal8 (__m256i v) noexcept
{
    // Eight doubles need two registers, so each half is divided and narrowed by itself. A lane of
    // 0 would give infinity; the caller raises its lanes to at least 1.
    const __m256d one = _mm256_set1_pd (1.0);
    const __m128 lo = _mm256_cvtpd_ps (_mm256_div_pd (one, _mm256_cvtepi32_pd (_mm256_castsi256_si128 (v))));
    const __m128 hi = _mm256_cvtpd_ps (_mm256_div_pd (one, _mm256_cvtepi32_pd (_mm256_extracti128_si256 (v, 1))));
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (lo), hi, 1);
}
} // namespace

// Works out the partly covered and the fully covered result for every lane, then picks by coverage
// t: below 1 the source pixel, from 255 the style's colour at full alpha, otherwise the mix. k
// must already be within 0..1, which keeps t within 0..255.
int coverRowAvx2 (uint8_t* dst, const uint8_t* src, const uint8_t* mask, int n, int style, float k,
                  const int* colour) noexcept
{
    const __m256i full = _mm256_set1_epi32 (255), zero = _mm256_setzero_si256(), one = _mm256_set1_epi32 (1);
    const __m256 by255 = _mm256_set1_ps (255.0f), by765 = _mm256_set1_ps (765.0f), kv = _mm256_set1_ps (k);
    const __m256i cv[3] = { _mm256_set1_epi32 (colour[0]), _mm256_set1_epi32 (colour[1]),
                            _mm256_set1_epi32 (colour[2]) };
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256i s = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (src + (size_t) i * 4));
        const __m256i a0 = channelInt (s, 0);
        const __m256 alphaK = _mm256_mul_ps (_mm256_div_ps (_mm256_cvtepi32_ps (a0), by255), kv);
        // Mask 55 under alpha 255 at k = 0.5 gives trunc (200 x 0.5) = 100. A transparent pixel
        // gets t = 0 whatever the mask says.
        const __m256i t = _mm256_cvttps_epi32 (
            _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_sub_epi32 (full, maskValues8 (mask + i))), alphaK));
        const __m256i c[3] = { channelInt (s, 1), channelInt (s, 2), channelInt (s, 3) };
        __m256i nc[3];
        if (style == 2)
            for (int j = 0; j < 3; ++j)
                nc[j] = _mm256_sub_epi32 (full, c[j]);
        else if (style == 3 || style == 4)
        {
            // Style 3 measures the distance from white, style 4 the distance from black. So style
            // 3 leaves white alone and turns black to white, while style 4 leaves black alone and
            // turns white to black.
            __m256i sum = _mm256_add_epi32 (_mm256_add_epi32 (c[0], c[1]), c[2]);
            if (style == 3)
                sum = _mm256_sub_epi32 (_mm256_set1_epi32 (765), sum);
            const __m256 l = _mm256_sub_ps (_mm256_set1_ps (1.0f), _mm256_div_ps (_mm256_cvtepi32_ps (sum), by765));
            for (int j = 0; j < 3; ++j)
                nc[j] = flipTowards8 (c[j], l);
        }
        else if (style == 5)
            for (int j = 0; j < 3; ++j)
                nc[j] = clampByte8 (_mm256_sub_epi32 (c[j], cv[j]));
        else
            for (int j = 0; j < 3; ++j)
                nc[j] = clampByte8 (_mm256_add_epi32 (_mm256_sub_epi32 (full, c[j]), cv[j]));

        // Partial coverage: the alpha below scaled by 255 - t, rounded as div255Round, then the weighted mix.
        const __m256i x =
            _mm256_add_epi32 (_mm256_mullo_epi32 (a0, _mm256_sub_epi32 (full, t)), _mm256_set1_epi32 (128));
        // Alpha 200 under t = 100: 200 x 155 + 128 = 31128, plus 31128 >> 8 = 121 makes 31249, and
        // >> 8 gives 122. As a is at most 255 - t, total never passes 255 and needs no clamp
        // before it becomes the alpha byte.
        const __m256i a = _mm256_srli_epi32 (_mm256_add_epi32 (x, _mm256_srli_epi32 (x, 8)), 8);
        const __m256i total = _mm256_add_epi32 (t, a);
        // Lanes of no coverage keep the pixel; keep their division finite.
        const __m256 w = reciprocal8 (_mm256_max_epi32 (total, one));
        __m256i mixed = total;
        __m256i opaque = full;
        for (int j = 0; j < 3; ++j)
        {
            // At most 255 x 255 = 65025, which a float holds exactly. Continuing with t = 100 and
            // a = 122, a style colour of 50 over 200 sums to 29400, and divided by 222 gives 132.
            const __m256i sum = _mm256_add_epi32 (_mm256_mullo_epi32 (nc[j], t), _mm256_mullo_epi32 (c[j], a));
            const __m256i v = clampByte8 (_mm256_cvttps_epi32 (_mm256_mul_ps (_mm256_cvtepi32_ps (sum), w)));
            mixed = _mm256_or_si256 (mixed, _mm256_slli_epi32 (v, 8 * (j + 1)));
            opaque = _mm256_or_si256 (opaque, _mm256_slli_epi32 (nc[j], 8 * (j + 1)));
        }
        __m256i out = _mm256_blendv_epi8 (mixed, opaque, _mm256_cmpgt_epi32 (t, _mm256_set1_epi32 (254)));
        // Needed for transparent pixels above all: with t and a both 0 the mix is zero in every
        // byte, so their stored colour would be lost.
        out = _mm256_blendv_epi8 (out, s, _mm256_cmpgt_epi32 (one, t));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dst + (size_t) i * 4), out);
    }
    return i;
}

// Only the alpha byte changes, and a low mask value fades it most: mask 0 at k = 0.25 keeps 0.75,
// so alpha 201 becomes trunc (150.75) = 150.
int fadeAlphaRowAvx2 (uint8_t* dst, const uint8_t* src, const uint8_t* mask, int n, float k) noexcept
{
    const __m256i byteMask = _mm256_set1_epi32 (0xFF);
    const __m256 by255 = _mm256_set1_ps (255.0f), kv = _mm256_set1_ps (k), rest = _mm256_set1_ps (1.0f - k);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256i s = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (src + (size_t) i * 4));
        const __m256 m = _mm256_cvtepi32_ps (maskValues8 (mask + i));
        const __m256 keep = _mm256_add_ps (_mm256_mul_ps (_mm256_div_ps (m, by255), kv), rest);
        const __m256i a = _mm256_cvttps_epi32 (_mm256_mul_ps (channelOf<0> (s), keep));
        const __m256i alpha = _mm256_min_epi32 (_mm256_max_epi32 (a, _mm256_setzero_si256()), byteMask);
        // The clamp above holds alpha to its own byte, so the OR cannot spill into red.
        const __m256i out = _mm256_or_si256 (_mm256_andnot_si256 (byteMask, s), alpha);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dst + (size_t) i * 4), out);
    }
    return i;
}

// Moves all four channels, alpha included, towards target by the share d. Mask 0, alpha 255 and k
// = 0.5 give d = 0.5, so a channel of 100 with target 200 becomes 150. At alpha 0, d is 0 and the
// pixel stays as it is.
int tintRowAvx2 (uint8_t* dst, const uint8_t* src, const uint8_t* mask, int n, float k, const float* target) noexcept
{
    const __m256 by255 = _mm256_set1_ps (255.0f), kv = _mm256_set1_ps (k), one = _mm256_set1_ps (1.0f);
    const __m256 tA = _mm256_set1_ps (target[0]), tR = _mm256_set1_ps (target[1]), tG = _mm256_set1_ps (target[2]),
                 tB = _mm256_set1_ps (target[3]);
    const __m256i full = _mm256_set1_epi32 (255);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256i s = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (src + (size_t) i * 4));
        // Mask and strength are multiplied first and the alpha quotient after, in the order of the
        // plain form's fade table times its a / 255 table.
        const __m256 fade = _mm256_mul_ps (
            _mm256_div_ps (_mm256_cvtepi32_ps (_mm256_sub_epi32 (full, maskValues8 (mask + i))), by255), kv);
        const __m256 d = _mm256_mul_ps (fade, _mm256_div_ps (channelOf<0> (s), by255));
        const __m256 keep = _mm256_sub_ps (one, d);
        // Each channel is taken from s, and d was made from the old alpha, so the new alpha in out
        // does not affect the colours.
        __m256i out = tintChannel<0> (s, keep, d, tA);
        out = _mm256_or_si256 (out, tintChannel<1> (s, keep, d, tR));
        out = _mm256_or_si256 (out, tintChannel<2> (s, keep, d, tG));
        out = _mm256_or_si256 (out, tintChannel<3> (s, keep, d, tB));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dst + (size_t) i * 4), out);
    }
    return i;
}
} // namespace sx::detail

#else
namespace sx::detail
{
// The row walk calls these functions without a platform test, so they must be defined here too for
// the program to link.
int fadeAlphaRowAvx2 (uint8_t*, const uint8_t*, const uint8_t*, int, float) noexcept
{
    return 0;
}
int tintRowAvx2 (uint8_t*, const uint8_t*, const uint8_t*, int, float, const float*) noexcept
{
    return 0;
}
int coverRowAvx2 (uint8_t*, const uint8_t*, const uint8_t*, int, int, float, const int*) noexcept
{
    return 0;
}
} // namespace sx::detail
#endif
