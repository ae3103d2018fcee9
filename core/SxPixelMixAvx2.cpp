/*
 * Vector kernels for sharpening bytes against a blurred row and for changing the saturation of
 * 4-byte pixels. Both work in full blocks and return how many items they handled, leaving the tail
 * to the caller. The saturation kernel also lists pixels whose rounding is too close to call, for
 * the caller to compute again. On processors outside the x86 family both report 0 handled.
 */
#include "core/SxPixelMixAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace sx::detail
{
size_t unsharpBytesAvx2 (const uint8_t* s, const uint8_t* b, double amount, uint8_t* out, size_t count) noexcept
{
    const __m256d a = _mm256_set1_pd (amount);
    // Four bytes from both rows through the double steps, truncated; the
    // packs' saturation then gives the clamp to 0..255 (a value in -1..0
    // truncates to 0 as the clamp does).
    auto four = [&] (__m128i sv, __m128i bv) {
        const __m128i si = _mm_cvtepu8_epi32 (sv), bi = _mm_cvtepu8_epi32 (bv);
        // Computes s + (s - b) x amount: s = 100, b = 90 and amount = 1.5 give 115, while s = 250
        // and b = 200 give 325, which the packs below cut to 255.
        return _mm256_cvttpd_epi32 (
            _mm256_add_pd (_mm256_mul_pd (_mm256_cvtepi32_pd (_mm_sub_epi32 (si, bi)), a), _mm256_cvtepi32_pd (si)));
    };
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m128i sv = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + i));
        const __m128i bv = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (b + i));
        const __m128i q0 = four (sv, bv), q1 = four (_mm_srli_si128 (sv, 4), _mm_srli_si128 (bv, 4));
        const __m128i q2 = four (_mm_srli_si128 (sv, 8), _mm_srli_si128 (bv, 8));
        const __m128i q3 = four (_mm_srli_si128 (sv, 12), _mm_srli_si128 (bv, 12));
        // The 128-bit packs keep q0 to q3 in order, so no permute is needed afterwards.
        const __m128i packed = _mm_packus_epi16 (_mm_packs_epi32 (q0, q1), _mm_packs_epi32 (q2, q3));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), packed);
    }
    // A multiple of 16: for count = 40 this is 32, and the last 8 bytes are not written.
    return i;
}

int saturatePixelsFloatAvx2 (const uint8_t* in, uint8_t* out, int count, float amount, const float* weights,
                             float margin, int* redo, int& redoCount) noexcept
{
    const __m256i low = _mm256_set1_epi32 (255);
    const __m256 amount8 = _mm256_set1_ps (amount), spread = _mm256_set1_ps (margin);
    const __m256 lowest = _mm256_set1_ps (0.5f), highest = _mm256_set1_ps (255.5f);
    const __m256 rw = _mm256_set1_ps (weights[0]), gw = _mm256_set1_ps (weights[1]), bw = _mm256_set1_ps (weights[2]);
    // A channel's value in bytes, clamped as the unit value is to 0 .. 1,
    // truncated margin below and above it: equal bytes are the byte.
    auto mix = [&] (__m256 c, __m256 luminance, __m256i& above) {
        // The added 0.5 turns the later truncation into rounding. With c = 200, luminance 100 and
        // amount 1.5, u is 250.5; a margin of 0.01 gives 250 on both sides. At u = 250.005 the
        // sides are 249 and 250, so the pixel is redone.
        __m256 u =
            _mm256_add_ps (_mm256_add_ps (luminance, _mm256_mul_ps (_mm256_sub_ps (c, luminance), amount8)), lowest);
        u = _mm256_min_ps (_mm256_max_ps (u, lowest), highest);
        above = _mm256_cvttps_epi32 (_mm256_add_ps (u, spread));
        return _mm256_cvttps_epi32 (_mm256_sub_ps (u, spread));
    };
    redoCount = 0;
    int x = 0;
    for (; x + 8 <= count; x += 8)
    {
        const __m256i words = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (in + (size_t) x * 4));
        const __m256 r = _mm256_cvtepi32_ps (_mm256_and_si256 (_mm256_srli_epi32 (words, 8), low));
        const __m256 g = _mm256_cvtepi32_ps (_mm256_and_si256 (_mm256_srli_epi32 (words, 16), low));
        const __m256 b = _mm256_cvtepi32_ps (_mm256_srli_epi32 (words, 24));
        const __m256 luminance =
            _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (r, rw), _mm256_mul_ps (g, gw)), _mm256_mul_ps (b, bw));
        __m256i r1, g1, b1;
        const __m256i r0 = mix (r, luminance, r1), g0 = mix (g, luminance, g1), b0 = mix (b, luminance, b1);
        // The low byte is carried over unchanged; the three mixed channels sit in the bytes above
        // it.
        __m256i mixed = _mm256_and_si256 (words, low);
        mixed = _mm256_or_si256 (mixed, _mm256_slli_epi32 (r0, 8));
        mixed = _mm256_or_si256 (mixed, _mm256_slli_epi32 (g0, 16));
        mixed = _mm256_or_si256 (mixed, _mm256_slli_epi32 (b0, 24));
        // A nonzero bit means that some channel truncated differently below and above the margin;
        // one such channel marks the whole pixel.
        const __m256i edge = _mm256_or_si256 (_mm256_or_si256 (_mm256_xor_si256 (r0, r1), _mm256_xor_si256 (g0, g1)),
                                              _mm256_xor_si256 (b0, b1));
        const __m256i near = _mm256_cmpgt_epi32 (edge, _mm256_setzero_si256());
        // A pixel to redo keeps its input, so the redo can read it where out is in.
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + (size_t) x * 4),
                             _mm256_blendv_epi8 (mixed, words, near));
        // Rare: most steps have no lane to redo.
        for (int rest = _mm256_movemask_ps (_mm256_castsi256_ps (near)); rest != 0; rest &= rest - 1)
            redo[redoCount++] = x + __builtin_ctz ((unsigned) rest);
    }
    // Indices in redo are ascending and below this value. The array needs room for as many entries
    // as pixels handled, since a whole block can be marked.
    return x;
}
} // namespace sx::detail

#else
namespace sx::detail
{
size_t unsharpBytesAvx2 (const uint8_t*, const uint8_t*, double, uint8_t*, size_t) noexcept
{
    return 0;
}
int saturatePixelsFloatAvx2 (const uint8_t*, uint8_t*, int, float, const float*, float, int*, int& redoCount) noexcept
{
    // Set even though nothing is handled, so the caller does not walk a stale list.
    redoCount = 0;
    return 0;
}
} // namespace sx::detail
#endif
