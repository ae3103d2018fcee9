/*
 * Sharpens and saturates pixel bytes in 512-bit blocks. Both kernels do whole blocks, return how
 * many elements they finished and leave the tail to the caller. The saturation also hands back a
 * list of pixels whose single-precision result lies too close to a byte's edge, and the caller
 * forms those itself. On processors other than x86 the same functions return 0, so the whole run
 * falls to the caller.
 */
#include "core/SxPixelMixAvx512.h"

#if defined(__x86_64__) || defined(__i386__)
#include "core/SxSimdBytesAvx512.h"

#include <immintrin.h>

namespace sx::detail
{
size_t unsharpBytesFloorsAvx512 (const uint8_t* s, const uint8_t* b, float amount, uint8_t* out, size_t count) noexcept
{
    const __m512 a = _mm512_set1_ps (amount);
    // The floor is taken of the product alone. Since s is whole, s plus the floor equals the floor
    // of the full sum: s = 10, b = 13 and amount 0.5 give -1.5, floored to -2, so 8, as 8.5
    // truncates. Truncating the product would give 9.
    auto floors = [&] (__m256i d) {
        const __m512 product = _mm512_mul_ps (_mm512_cvtepi32_ps (_mm512_cvtepi16_epi32 (d)), a);
        return _mm512_cvtps_epi32 (_mm512_roundscale_ps (product, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    };
    const __m512i zero = _mm512_setzero_si512();
    size_t i = 0;
    // A count of 70 runs two blocks and returns 64.
    for (; i + 32 <= count; i += 32)
    {
        const __m512i s16 = _mm512_cvtepu8_epi16 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (s + i)));
        const __m512i b16 = _mm512_cvtepu8_epi16 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (b + i)));
        const __m512i d = _mm512_sub_epi16 (s16, b16);
        // The AVX2 form's saturating packs, in order.
        const __m512i k =
            _mm512_inserti64x4 (_mm512_castsi256_si512 (_mm512_cvtsepi32_epi16 (floors (_mm512_castsi512_si256 (d)))),
                                _mm512_cvtsepi32_epi16 (floors (_mm512_extracti64x4_epi64 (d, 1))), 1);
        // Negative sums must become 0 here, because the narrowing below reads its lanes as
        // unsigned and would turn -1 into 255.
        const __m512i sum = _mm512_max_epi16 (_mm512_adds_epi16 (s16, k), zero);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + i), _mm512_cvtusepi16_epi8 (sum));
    }
    return i;
}

int saturatePixelsFloatAvx512 (const uint8_t* in, uint8_t* out, int count, float amount, const float* weights,
                               float margin, int* redo, int& redoCount) noexcept
{
    const __m512i low = _mm512_set1_epi32 (255);
    const __m512 amount16 = _mm512_set1_ps (amount), spread = _mm512_set1_ps (margin);
    const __m512 lowest = _mm512_set1_ps (0.5f), highest = _mm512_set1_ps (255.5f);
    const __m512 rw = _mm512_set1_ps (weights[0]), gw = _mm512_set1_ps (weights[1]), bw = _mm512_set1_ps (weights[2]);
    // The added 0.5 makes truncation round to nearest. With a margin of 0.01, u = 100.995
    // truncates to 101 above and 100 below, so the pixel is marked; u = 100.5 gives 100 both ways
    // and is kept.
    auto mix = [&] (__m512 c, __m512 luminance, __mmask16& near) {
        __m512 u =
            _mm512_add_ps (_mm512_add_ps (luminance, _mm512_mul_ps (_mm512_sub_ps (c, luminance), amount16)), lowest);
        u = _mm512_min_ps (_mm512_max_ps (u, lowest), highest);
        const __m512i above = _mm512_cvttps_epi32 (_mm512_add_ps (u, spread));
        const __m512i below = _mm512_cvttps_epi32 (_mm512_sub_ps (u, spread));
        // The bits gather over the three channels, so one doubtful channel marks the pixel.
        near |= _mm512_cmpneq_epi32_mask (above, below);
        return below;
    };
    redoCount = 0;
    int x = 0;
    for (; x + 16 <= count; x += 16)
    {
        const __m512i words = _mm512_loadu_si512 (in + (size_t) x * 4);
        const __m512 r = _mm512_cvtepi32_ps (_mm512_and_si512 (_mm512_srli_epi32 (words, 8), low));
        const __m512 g = _mm512_cvtepi32_ps (_mm512_and_si512 (_mm512_srli_epi32 (words, 16), low));
        // Blue is the top byte, and the logical shift already clears the rest, so it needs no
        // mask.
        const __m512 b = _mm512_cvtepi32_ps (_mm512_srli_epi32 (words, 24));
        const __m512 luminance =
            _mm512_add_ps (_mm512_add_ps (_mm512_mul_ps (r, rw), _mm512_mul_ps (g, gw)), _mm512_mul_ps (b, bw));
        __mmask16 near = 0;
        const __m512i r0 = mix (r, luminance, near), g0 = mix (g, luminance, near), b0 = mix (b, luminance, near);
        // A pixel to redo keeps its input, so the redo can read it where out is in.
        _mm512_storeu_si512 (out + (size_t) x * 4,
                             _mm512_mask_blend_epi32 (near, sx::simd::pixelsOf (words, r0, g0, b0), words));
        sx::simd::appendLanes (near, x, redo, redoCount);
    }
    return x;
}
} // namespace sx::detail

#else
namespace sx::detail
{
size_t unsharpBytesFloorsAvx512 (const uint8_t*, const uint8_t*, float, uint8_t*, size_t) noexcept
{
    return 0;
}
int saturatePixelsFloatAvx512 (const uint8_t*, uint8_t*, int, float, const float*, float, int*, int& redoCount) noexcept
{
    // Set even though nothing is done, so the caller's redo loop has a count to read.
    redoCount = 0;
    return 0;
}
} // namespace sx::detail
#endif
