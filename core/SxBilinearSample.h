#pragma once
// The bilinear sampler behind SxImageRgbaBytes::sampleInterpolated, inline
// for kernels that sample once per pixel: a call per sample was most of
// their time.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace sx
{
/** The four neighbours of a position clamped into a w x h picture, and its fractions. */
struct BilinearTaps
{
    int x0, x1, y0, y1;
    float fx, fy;
};

inline BilinearTaps bilinearTaps (int width, int height, float x, float y) noexcept
{
    const float xc = (x < 0.0f || std::isnan (x)) ? 0.0f : std::min (x, (float) (width - 1));
    const float yc = (y < 0.0f || std::isnan (y)) ? 0.0f : std::min (y, (float) (height - 1));
    const int y0 = std::clamp ((int) yc, 0, height - 1);
    const float fy = yc - (float) y0;
    const int y1 = y0 < height - 1 ? y0 + 1 : y0;
    const int x0 = (int) xc;
    const float fx = xc - (float) x0;
    const int x1 = x0 < width - 1 ? x0 + 1 : x0;
    return { x0, x1, y0, y1, fx, fy };
}

/** The pixel word of a picture of packed rows width wide at the taps, every
    step truncating, the four channels side by side: each product, sum and
    truncation is the single-precision step of the plain form. */
inline uint32_t bilinearWordAt (const uint8_t* pixels, int width, int x0, int x1, int y0, int y1, float fx,
                                float fy) noexcept
{
    auto channels = [pixels, width] (int px, int py) {
        uint32_t word;
        std::memcpy (&word, pixels + ((size_t) py * (size_t) width + (size_t) px) * 4, 4);
        const __m128i zero = _mm_setzero_si128();
        return _mm_cvtepi32_ps (_mm_unpacklo_epi16 (_mm_unpacklo_epi8 (_mm_cvtsi32_si128 ((int) word), zero), zero));
    };
    // Weights are within 0 .. 1, so every sum lies in 0 .. 255 plus rounding
    // and the plain form's clamp after truncating never changes a value.
    auto truncated = [] (__m128 f) {
        return _mm_cvtepi32_ps (_mm_cvttps_epi32 (f));
    };
    const __m128 wx0 = _mm_set1_ps (1.0f - fx), wx1 = _mm_set1_ps (fx);
    const __m128 top = truncated (_mm_add_ps (_mm_mul_ps (channels (x0, y0), wx0), _mm_mul_ps (channels (x1, y0), wx1)));
    const __m128 bottom =
        truncated (_mm_add_ps (_mm_mul_ps (channels (x0, y1), wx0), _mm_mul_ps (channels (x1, y1), wx1)));
    const __m128i r =
        _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (1.0f - fy), top), _mm_mul_ps (_mm_set1_ps (fy), bottom)));
    const __m128i words = _mm_packs_epi32 (r, r);
    return (uint32_t) _mm_cvtsi128_si32 (_mm_packus_epi16 (words, words));
}

/** The pixel word at (x, y) of a non-empty w x h picture of packed rows. */
inline uint32_t sampleBilinearWord (const uint8_t* pixels, int width, int height, float x, float y) noexcept
{
    const auto t = bilinearTaps (width, height, x, y);
    return bilinearWordAt (pixels, width, t.x0, t.x1, t.y0, t.y1, t.fx, t.fy);
}
} // namespace sx
