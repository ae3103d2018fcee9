#include "core/SxSoftenKernels.h"

#include "core/SxBlur.h"
#include "core/SxComposite.h"
#include "core/SxCpu.h"
#include "core/SxParallel.h"
#include "core/SxSoftenAvx2.h"
#include "core/SxSoftenAvx512.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
bool sameSizes (const SxImageRgbaBytes& image, const SxImageRgbaBytes& source, const SxImageAlphaByte& mask)
{
    return image.getPixels() != nullptr && source.getPixels() != nullptr && mask.getValues() != nullptr
        && image.getWidth() == source.getWidth() && image.getHeight() == source.getHeight()
        && image.getWidth() == mask.getWidth() && image.getHeight() == mask.getHeight();
}

int imageWeight (int m, float strength) noexcept
{
    return std::clamp ((int) std::lround ((double) m * (double) strength), 0, 255);
}

inline uint8_t mixByte (int a, int b, int k) noexcept
{
    return (uint8_t) ((a * k + b * (255 - k) + 127) / 255);
}
} // namespace

void alphaWeightedGaussianBlur (SxImageRgbaBytes& image, double sigma)
{
    if (! std::isfinite (sigma) || sigma < 0.5 || image.getPixels() == nullptr)
        return;
    const SxImageRgbaBytes original (image);
    alphaWeightedGaussianBlur (image, original, sigma);
}

namespace
{
// (v x 255 + weight / 2) / weight as a multiply: for numerators below 2^16
// and divisors up to 255, n x (floor (2^32 / d) + 1) / 2^32 truncates to
// the exact quotient.
struct Reciprocals
{
    uint64_t of[256] {};
    Reciprocals()
    {
        for (int d = 1; d < 256; ++d)
            of[d] = ((uint64_t) 1 << 32) / (uint64_t) d + 1;
    }
};
const Reciprocals& reciprocals()
{
    static const Reciprocals r;
    return r;
}

// The colours back from their alpha weights: a blurred pixel p over its
// original o; a pixel no weight reached keeps its colour.
inline void unweightPixel (uint8_t* q, const uint8_t* s) noexcept
{
    const int weight = q[0];
    if (weight > 0)
    {
        const uint64_t m = reciprocals().of[weight];
        for (int k = 1; k < 4; ++k)
            q[k] = (uint8_t) std::min<uint64_t> (255, ((uint64_t) (q[k] * 255 + weight / 2) * m) >> 32);
    }
    else
    {
        q[1] = s[1];
        q[2] = s[2];
        q[3] = s[3];
    }
    q[0] = s[0];
}

// Four blurred pixels b back from their weights over their originals s, as
// unweightPixel does. (c x 255 + w / 2) / w in single precision truncates to
// the exact quotient: the numerator is below 2^16, so the rounded quotient is
// within 2^-9 of the true one, which is whole or at least 1 / 255 from the
// next whole number.
inline __m128i unweightFour (__m128i b, __m128i s) noexcept
{
    const __m128i byte = _mm_set1_epi32 (0xFF);
    const __m128i weight = _mm_and_si128 (b, byte);
    // The weight sits in the low half of each lane, so a 16-bit max keeps
    // the division of the lanes that take their original finite.
    const __m128 divisor = _mm_cvtepi32_ps (_mm_max_epi16 (weight, _mm_set1_epi32 (1)));
    const __m128 half = _mm_cvtepi32_ps (_mm_srli_epi32 (weight, 1));
    const __m128 most = _mm_set1_ps (255.0f);
    __m128i out = _mm_and_si128 (s, byte);
    auto channel = [&] (int shift) {
        const __m128 c = _mm_cvtepi32_ps (_mm_and_si128 (_mm_srli_epi32 (b, shift), byte));
        const __m128 q = _mm_div_ps (_mm_add_ps (_mm_mul_ps (c, most), half), divisor);
        return _mm_slli_epi32 (_mm_cvttps_epi32 (_mm_min_ps (q, most)), shift);
    };
    out = _mm_or_si128 (out, channel (8));
    out = _mm_or_si128 (out, channel (16));
    out = _mm_or_si128 (out, channel (24));
    const __m128i none = _mm_cmpeq_epi32 (weight, _mm_setzero_si128());
    return _mm_or_si128 (_mm_and_si128 (none, s), _mm_andnot_si128 (none, out));
}

void unweightPixels (uint8_t* p, const uint8_t* o, int n) noexcept
{
    const __m128i alpha = _mm_set1_epi32 (0xFF);
    int x = 0;
    for (; x + 4 <= n; x += 4)
    {
        uint8_t* q = p + (size_t) x * 4;
        const uint8_t* s = o + (size_t) x * 4;
        const __m128i b = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (q));
        // Four pixels whose blurred weight is whole keep their blurred colours.
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_and_si128 (b, alpha), alpha)) == 0xFFFF)
        {
            const __m128i a = _mm_and_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (s)), alpha);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (q), _mm_or_si128 (_mm_andnot_si128 (alpha, b), a));
            continue;
        }
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (q),
                          unweightFour (b, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s))));
    }
    for (; x < n; ++x)
        unweightPixel (p + (size_t) x * 4, o + (size_t) x * 4);
}

// Colours of four pixels weighted by alpha, (c x a + 127) / 255, with the
// alpha kept.
inline __m128i weightFour (__m128i v) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_set1_epi32 (0xFF);
    if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_and_si128 (v, alpha), alpha)) == 0xFFFF)
        return v;
    // Per 16-bit lane: c x a + 127, then floor (t / 255) = (t x 0x8081) >> 23.
    const __m128i a = _mm_and_si128 (v, alpha);
    const __m128i aa = _mm_or_si128 (a, _mm_or_si128 (_mm_slli_epi32 (a, 8), _mm_slli_epi32 (a, 16)));
    const __m128i spread = _mm_or_si128 (aa, _mm_slli_epi32 (a, 24)); // a in every byte
    auto weigh = [&] (__m128i c, __m128i s) {
        const __m128i t = _mm_add_epi16 (_mm_mullo_epi16 (c, s), _mm_set1_epi16 (127));
        return _mm_srli_epi16 (_mm_mulhi_epu16 (t, _mm_set1_epi16 ((short) 0x8081)), 7);
    };
    const __m128i lo = weigh (_mm_unpacklo_epi8 (v, zero), _mm_unpacklo_epi8 (spread, zero));
    const __m128i hi = weigh (_mm_unpackhi_epi8 (v, zero), _mm_unpackhi_epi8 (spread, zero));
    return _mm_or_si128 (_mm_andnot_si128 (alpha, _mm_packus_epi16 (lo, hi)), a);
}

inline void weightPixel (const uint8_t* s, uint8_t* p) noexcept
{
    p[0] = s[0];
    for (int k = 1; k < 4; ++k)
        p[k] = (uint8_t) ((s[k] * s[0] + 127) / 255);
}

// The weighted colours as floats for the row pass.
void weightedFloats (const uint8_t* in, float* out, int pixels) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    int x = sx::cpuHasAvx512Vbmi() ? sx::detail::weightedFloatsAvx512 (in, out, pixels) : 0;
    for (; x + 4 <= pixels; x += 4)
    {
        const __m128i v = weightFour (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + (size_t) x * 4)));
        const __m128i lo = _mm_unpacklo_epi8 (v, zero), hi = _mm_unpackhi_epi8 (v, zero);
        float* o = out + (size_t) x * 4;
        _mm_storeu_ps (o, _mm_cvtepi32_ps (_mm_unpacklo_epi16 (lo, zero)));
        _mm_storeu_ps (o + 4, _mm_cvtepi32_ps (_mm_unpackhi_epi16 (lo, zero)));
        _mm_storeu_ps (o + 8, _mm_cvtepi32_ps (_mm_unpacklo_epi16 (hi, zero)));
        _mm_storeu_ps (o + 12, _mm_cvtepi32_ps (_mm_unpackhi_epi16 (hi, zero)));
    }
    for (; x < pixels; ++x)
    {
        uint8_t p[4];
        weightPixel (in + (size_t) x * 4, p);
        for (int k = 0; k < 4; ++k)
            out[(size_t) x * 4 + (size_t) k] = p[k];
    }
}

// The same as bytes, for the box passes of the wide blur.
void weightedBytes (const uint8_t* in, uint8_t* out, int pixels) noexcept
{
    int x = 0;
    for (; x + 4 <= pixels; x += 4)
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + (size_t) x * 4),
                          weightFour (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + (size_t) x * 4))));
    for (; x < pixels; ++x)
        weightPixel (in + (size_t) x * 4, out + (size_t) x * 4);
}

void layRows (SxImageRgbaBytes* laid, const SxImageRgbaBytes& source, const SxImageRgbaBytes& effect, float opacity,
              int y, int x0, int x1)
{
    if (laid == nullptr)
        return;
    const size_t at = (size_t) x0 * 4;
    sx::compositeRowOverOnto (laid->getLinePointer (y) + at, source.getLinePointer (y) + at,
                              effect.getLinePointer (y) + at, x1 - x0, opacity);
}

// Blurred bytes b unweighted into effect (b may be effect itself) and laid
// = source with the effect over it, in one walk. An opaque effect pixel
// over an opaque one at opacity byte o is (d (255 - o) + s o) / 255 on all
// four bytes: the over step's float quotient truncates to that for every
// sum; runs of other pixels take the over step itself.
void unweightAndLay (const uint8_t* b, const uint8_t* source, uint8_t* effect, uint8_t* laid, int n,
                     float opacity) noexcept
{
    const int o = sx::opacityByte (opacity);
    const __m128i alpha = _mm_set1_epi32 (0xFF), zero = _mm_setzero_si128();
    const __m128i keep = _mm_set1_epi16 ((short) (255 - o)), take = _mm_set1_epi16 ((short) o);
    const __m128i quotient = _mm_set1_epi16 ((short) 0x8081);
    auto mix = [&] (__m128i d, __m128i s) {
        const __m128i t = _mm_add_epi16 (_mm_mullo_epi16 (d, keep), _mm_mullo_epi16 (s, take));
        return _mm_srli_epi16 (_mm_mulhi_epu16 (t, quotient), 7);
    };
    // Pixels from run on wait for the over step, laid in one call.
    int run = -1;
    auto layRun = [&] (int end) {
        if (run < 0)
            return;
        const size_t from = (size_t) run * 4;
        sx::compositeRowOverOnto (laid + from, source + from, effect + from, end - run, opacity);
        run = -1;
    };
    // After opaque pixels, eight or sixteen at a time while they stay opaque.
    const bool widest = sx::cpuHasAvx512Vbmi();
    const bool wide = widest || sx::cpuHasAvx2();
    const auto layOpaque = widest ? sx::detail::layOpaqueAvx512 : sx::detail::layOpaqueAvx2;
    bool tryWide = wide;
    int x = 0;
    for (; x + 4 <= n; x += 4)
    {
        if (tryWide)
        {
            const size_t at = (size_t) x * 4;
            const int done = layOpaque (b + at, source + at, effect + at, laid + at, n - x, o);
            tryWide = false;
            if (done > 0)
            {
                layRun (x);
                x += done;
                if (x + 4 > n)
                    break;
            }
        }
        const size_t at = (size_t) x * 4;
        if (widest && x + 16 <= n)
        {
            // Sixteen at once; a group with a clear or partial pixel below
            // joins the run for the over step.
            if (sx::detail::unweightSixteenAvx512 (b + at, source + at, effect + at, laid + at, o))
            {
                layRun (x);
                tryWide = true;
            }
            else if (run < 0)
            {
                run = x;
            }
            x += 12;
            continue;
        }
        const __m128i blurred = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (b + at));
        const __m128i below = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + at));
        const __m128i e = _mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_and_si128 (blurred, alpha), alpha)) == 0xFFFF
                              ? _mm_or_si128 (_mm_andnot_si128 (alpha, blurred), _mm_and_si128 (below, alpha))
                              : unweightFour (blurred, below);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (effect + at), e);
        // The effect keeps the alpha below, so both are opaque together.
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_and_si128 (below, alpha), alpha)) == 0xFFFF)
        {
            layRun (x);
            const __m128i lo = mix (_mm_unpacklo_epi8 (below, zero), _mm_unpacklo_epi8 (e, zero));
            const __m128i hi = mix (_mm_unpackhi_epi8 (below, zero), _mm_unpackhi_epi8 (e, zero));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (laid + at), _mm_packus_epi16 (lo, hi));
            tryWide = wide;
        }
        else if (run < 0)
        {
            run = x;
        }
    }
    const size_t at = (size_t) x * 4, rest = (size_t) (n - x) * 4;
    if (rest > 0)
    {
        std::memmove (effect + at, b + at, rest);
        for (int i = x; i < n; ++i)
            unweightPixel (effect + (size_t) i * 4, source + (size_t) i * 4);
        if (run < 0)
            run = x;
    }
    layRun (n);
}

// The Gaussian below radius 10 of the weighted colours, and each finished
// row of a tile unweighted and laid while it is in the cache.
void softenSmall (SxImageRgbaBytes& dst, const SxImageRgbaBytes& src, double radius, SxImageRgbaBytes* laid,
                  float opacity)
{
    const int h = src.getHeight();
    // A tile's rows are short runs a picture row apart, which the
    // processor's own prefetch follows late: each row asks for the next.
    auto prefetchRow = [] (const uint8_t* p, size_t bytes) {
        for (size_t i = 0; i < bytes; i += 64)
            _mm_prefetch (reinterpret_cast<const char*> (p + i), _MM_HINT_T0);
    };
    sx::detail::gaussianTiles (src.getWidth(), h, radius,
        [&] (int r, int x0, int x1, float* floats) {
            if (r + 1 < h)
                prefetchRow (src.getLinePointer (r + 1) + (size_t) x0 * 4, (size_t) (x1 - x0) * 4);
            weightedFloats (src.getLinePointer (r) + (size_t) x0 * 4, floats, x1 - x0);
        },
        [&] (int y, int x0, int x1, uint8_t* blurred) {
            const size_t at = (size_t) x0 * 4;
            uint8_t* out = dst.getLinePointer (y) + at;
            if (y + 2 < h)
            {
                prefetchRow (dst.getLinePointer (y + 2) + at, (size_t) (x1 - x0) * 4);
                if (laid != nullptr)
                    prefetchRow (laid->getLinePointer (y + 2) + at, (size_t) (x1 - x0) * 4);
            }
            if (laid != nullptr)
            {
                unweightAndLay (blurred, src.getLinePointer (y) + at, out, laid->getLinePointer (y) + at, x1 - x0,
                                opacity);
                return;
            }
            std::memcpy (out, blurred, (size_t) (x1 - x0) * 4);
            unweightPixels (out, src.getLinePointer (y) + at, x1 - x0);
        });
}

void softenWith (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, double sigma, SxImageRgbaBytes* laid,
                 float opacity)
{
    const int w = source.getWidth(), h = source.getHeight();
    if (destination.getWidth() != w || destination.getHeight() != h || source.getPixels() == nullptr
        || destination.getPixels() == nullptr || &destination == &source || w <= 0 || h <= 0)
        return;
    if (laid != nullptr
        && (laid->getWidth() != w || laid->getHeight() != h || laid->getPixels() == nullptr || laid == &source
            || laid == &destination))
        return;
    const size_t rowBytes = (size_t) w * 4;
    if (! std::isfinite (sigma) || sigma < 0.5)
    {
        sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1)
        {
            std::memcpy (destination.getLinePointer (y0), source.getLinePointer (y0), rowBytes * (size_t) (y1 - y0));
            for (int y = y0; y < y1; ++y)
                layRows (laid, source, destination, opacity, y, 0, w);
        });
        return;
    }
    // The core Gaussian of radius r spreads by r + 1 pixels.
    const double radius = std::max (0.0, sigma - 1.0);
    if (radius < 10.0)
    {
        softenSmall (destination, source, radius, laid, opacity);
        return;
    }
    // Colours weighted by alpha; the blurred alpha is then the sum of the
    // weights. Alpha itself stays as it was, as in the GPU blur group. The
    // laid picture, written only at the end, holds them meanwhile.
    std::unique_ptr<SxImageRgbaBytes> own;
    if (laid == nullptr)
        own = std::make_unique<SxImageRgbaBytes> (w, h);
    SxImageRgbaBytes& weighted = laid != nullptr ? *laid : *own;
    sx::parallelRows (0, h, 16, [&] (int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
            weightedBytes (source.getLinePointer (y), weighted.getLinePointer (y), w);
    });
    gaussianBlur (destination, weighted, radius, -1.0);
    sx::parallelRows (0, h, 16, [&] (int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
        {
            uint8_t* out = destination.getLinePointer (y);
            if (laid != nullptr)
                unweightAndLay (out, source.getLinePointer (y), out, laid->getLinePointer (y), w, opacity);
            else
                unweightPixels (out, source.getLinePointer (y), w);
        }
    });
}
} // namespace

void alphaWeightedGaussianBlur (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, double sigma)
{
    softenWith (destination, source, sigma, nullptr, 0.0f);
}

void alphaWeightedGaussianBlur (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, double sigma,
                                SxImageRgbaBytes& laid, float opacity)
{
    softenWith (destination, source, sigma, &laid, opacity);
}

void maskBlend (SxImageRgbaBytes& image, const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                float strength)
{
    if (! sameSizes (image, source, mask) || ! std::isfinite (strength))
        return;
    std::array<int, 256> weights {};
    for (int m = 0; m < 256; ++m)
        weights[(size_t) m] = imageWeight (m, strength);
    const int w = image.getWidth();
    sx::parallelRows (0, image.getHeight(), 16, [&] (int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
        {
            uint8_t* p = image.getPixels() + (size_t) y * (size_t) w * 4;
            const uint8_t* s = source.getPixels() + (size_t) y * (size_t) w * 4;
            const uint8_t* m = mask.getLinePointer (y);
            for (int x = 0; x < w; ++x)
            {
                const int k = weights[m[x]];
                if (k == 255)
                    continue;
                for (int c = 0; c < 4; ++c)
                    p[x * 4 + c] = mixByte (p[x * 4 + c], s[x * 4 + c], k);
            }
        }
    });
}

namespace sx::reference
{
void maskBlend (SxImageRgbaBytes& image, const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                float strength)
{
    if (! sameSizes (image, source, mask) || ! std::isfinite (strength))
        return;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const int k = imageWeight (mask.getLinePointer (y)[x], strength);
            uint8_t* p = image.getPixels() + ((size_t) y * (size_t) image.getWidth() + (size_t) x) * 4;
            const uint8_t* s = source.getPixels() + ((size_t) y * (size_t) image.getWidth() + (size_t) x) * 4;
            for (int c = 0; c < 4; ++c)
                p[c] = mixByte (p[c], s[c], k);
        }
}
} // namespace sx::reference
