// The SSE2 paths compute exactly the scalar steps, four pixels at a time
// (1.0f / a equals (float) (1.0 / a) for every a in 1..255).
#include "core/SxComposite.h"

#include "core/SxCompositeAvx2.h"
#include "core/SxCompositeAvx512.h"
#include "core/SxCpu.h"
#include "core/SxParallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/SxSimdBytes.h"

namespace
{
// The copy allows any alignment. On a little-endian machine byte 0, the alpha, lands in the low
// eight bits and the colour bytes at shifts 8, 16 and 24, which the steps below rely on.
inline uint32_t loadWord (const uint8_t* p) noexcept
{
    uint32_t w;
    std::memcpy (&w, p, 4);
    return w;
}
inline void storeWord (uint8_t* p, uint32_t w) noexcept { std::memcpy (p, &w, 4); }

// The shared 8-bit over step: colour (sR, sG, sB) with effective alpha e in
// 1..254 over destination word d.
inline uint32_t overStep (uint32_t d, uint32_t src, int e) noexcept
{
    // Over an opaque destination with e = 128, m is 127 and a is 255. A channel going from 0
    // toward 200 gets (0 x 127 + 200 x 128) / 255 = 100.39, stored as 100.
    const int dA = (int) (d & 0xFF);
    // The part of the destination's alpha that still shows through. The colours are not
    // premultiplied, so each is weighted by its own share, m or e, and divided by their sum a.
    const int m = div255Round (dA * (255 - e));
    const int a = e + m;
    // e is at least 1, so a is too and the division is finite; callers must sort out e = 0 before
    // coming here.
    const float r = (float) (1.0 / (double) a);
    uint32_t out = (uint32_t) a;
    for (int shift = 8; shift < 32; shift += 8)
    {
        const int dC = (int) ((d >> shift) & 0xFF), sC = (int) ((src >> shift) & 0xFF);
        out |= ((uint32_t) (int) ((float) (dC * m + sC * e) * r) & 0xFF) << shift;
    }
    return out;
}

// Opacity as the kernels take it: clamped to 0..1, times 255, truncated.
// e = div255Round (sA x o); 0 leaves the pixel, 255 copies the source word.
// src over under into dst; under is dst or a row that shares no byte with it.
template <bool scaled>
inline void overRowScalar (uint8_t* dst, const uint8_t* under, const uint8_t* src, int n, int o) noexcept
{
    // In place, a pixel with nothing laid over it already holds its result. With a separate dst it
    // must be copied from under, or dst would keep whatever it held before.
    const bool apart = under != dst;
    for (int i = 0; i < n; ++i, dst += 4, under += 4, src += 4)
    {
        const uint32_t s = loadWord (src);
        // A source alpha of 128 at o = 128 gives 16384 / 255, so e = 64. Without scaling, o is not
        // read.
        const int e = scaled ? div255Round ((int) (s & 0xFF) * o) : (int) (s & 0xFF);
        if (e == 0)
        {
            if (apart)
                storeWord (dst, loadWord (under));
            continue;
        }
        storeWord (dst, e == 255 ? s : overStep (loadWord (under), s, e));
    }
}

#if defined(__SSE2__)
using sx::simd::mulSmall;
using sx::simd::select;

// Four pixels of the over step with effective alphas e (32-bit lanes).
inline __m128i overStepSse (__m128i d, __m128i s, __m128i e) noexcept
{
    const __m128i byteMask = _mm_set1_epi32 (0xFF);
    const __m128i dA = _mm_and_si128 (d, byteMask);
    // Same steps as overStep, with the 255 - e of each lane taken from the byte mask, which is
    // also 255.
    const __m128i m = sx::simd::div255Round (mulSmall (dA, _mm_sub_epi32 (byteMask, e)));
    __m128i a = _mm_add_epi32 (e, m);
    // Lanes with a = 0 are thrown away by the caller; keep the division finite.
    const __m128i aSafe = _mm_or_si128 (a, _mm_and_si128 (_mm_cmpeq_epi32 (a, _mm_setzero_si128()), _mm_set1_epi32 (1)));
    const __m128 r = _mm_div_ps (_mm_set1_ps (1.0f), _mm_cvtepi32_ps (aSafe));

    __m128i out = a;
    const __m128i dR = _mm_and_si128 (_mm_srli_epi32 (d, 8), byteMask), sR = _mm_and_si128 (_mm_srli_epi32 (s, 8), byteMask);
    const __m128i dG = _mm_and_si128 (_mm_srli_epi32 (d, 16), byteMask), sG = _mm_and_si128 (_mm_srli_epi32 (s, 16), byteMask);
    // The top byte needs no mask, because the logical shift fills with zeros.
    const __m128i dB = _mm_srli_epi32 (d, 24), sB = _mm_srli_epi32 (s, 24);
    auto channel = [&] (__m128i dC, __m128i sC) {
        const __m128i sum = _mm_add_epi32 (mulSmall (dC, m), mulSmall (sC, e));
        return _mm_cvttps_epi32 (_mm_mul_ps (_mm_cvtepi32_ps (sum), r));
    };
    // Each channel is a mean of two bytes whose weights add up to a, so it cannot reach 256 and
    // spill into its neighbour; hence no mask here.
    out = _mm_or_si128 (out, _mm_slli_epi32 (channel (dR, sR), 8));
    out = _mm_or_si128 (out, _mm_slli_epi32 (channel (dG, sG), 16));
    out = _mm_or_si128 (out, _mm_slli_epi32 (channel (dB, sB), 24));
    return out;
}

// Takes the widest form the processor has, then hands what is left to the next narrower one, down
// to single pixels. Which form treats a pixel depends on the row length and the processor, so all
// of them must give the same bytes.
template <bool scaled>
void overRow (uint8_t* dst, const uint8_t* under, const uint8_t* src, int n, int o) noexcept
{
    const __m128i byteMask = _mm_set1_epi32 (0xFF);
    const __m128i full = _mm_set1_epi32 (255);
    const __m128i oo = _mm_set1_epi32 (o);
    const bool apart = under != dst;
    int i = 0;
    // The kernel returns how many leading pixels it did. i and the three pointers must advance
    // together by that count, or the next form would start at the wrong pixel.
    if (sx::cpuHasAvx512Vbmi())
    {
        i = sx::detail::overRowAvx512 (dst, under, src, n, o, scaled);
        dst += i * 4;
        under += i * 4;
        src += i * 4;
    }
    if (sx::cpuHasAvx2())
    {
        const int done = sx::detail::overRowAvx2 (dst, under, src, n - i, o, scaled);
        i += done;
        dst += done * 4;
        under += done * 4;
        src += done * 4;
    }
    for (; i + 4 <= n; i += 4, dst += 16, under += 16, src += 16)
    {
        const __m128i s = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src));
        __m128i e = _mm_and_si128 (s, byteMask);
        if (scaled)
            e = sx::simd::div255Round (mulSmall (e, oo));
        const __m128i isZero = _mm_cmpeq_epi32 (e, _mm_setzero_si128());
        const __m128i isFull = _mm_cmpeq_epi32 (e, full);
        // Four bits per pixel, so 0xFFFF means that the condition holds for all four.
        const int zeroBits = _mm_movemask_epi8 (isZero), fullBits = _mm_movemask_epi8 (isFull);
        if (zeroBits == 0xFFFF)
        {
            if (apart)
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (dst),
                                  _mm_loadu_si128 (reinterpret_cast<const __m128i*> (under)));
            continue;
        }
        // Four opaque pixels are copied without reading under at all.
        if (fullBits == 0xFFFF)
        {
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (dst), s);
            continue;
        }
        const __m128i d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (under));
        // Where the four pixels are a mix of zero and full only, the selects below replace every
        // lane, so d is a mere placeholder and the division is saved.
        __m128i out = (zeroBits | fullBits) == 0xFFFF ? d : overStepSse (d, s, e);
        // Needed after the arithmetic too: a destination with alpha 0 under e = 0 would come out
        // of overStepSse as an all-zero word and lose its colour bytes.
        out = select (isFull, s, select (isZero, d, out));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dst), out);
    }
    // At most three pixels are left for the scalar form.
    overRowScalar<scaled> (dst, under, src, n - i, o);
}
#else
template <bool scaled>
void overRow (uint8_t* dst, const uint8_t* under, const uint8_t* src, int n, int o) noexcept
{
    overRowScalar<scaled> (dst, under, src, n, o);
}
#endif

// The in-place form: src over dst.
template <bool scaled>
inline void overRow (uint8_t* dst, const uint8_t* src, int n, int o) noexcept
{
    // Passing dst as under is what marks the row as in place and lets untouched pixels be skipped.
    overRow<scaled> (dst, dst, src, n, o);
}

// The span a kernel walks: the rectangle (whole destination when none), cut to
// what every buffer involved covers.
SxPixelSpan spanFor (const SxKernelRect* rect, int w, int h) noexcept
{
    return kernelSpan (rect != nullptr ? *rect : SxKernelRect::ofSize (w, h), w, h);
}

// Splits the rows of a span across the strip pool when there is enough work.
template <class RowFn>
void forRows (const SxPixelSpan& span, RowFn&& row)
{
    if (span.empty())
        return;
    // The last row of a span is inclusive, hence the + 1. Strips may run at the same time, so a
    // row function may write its own row and nothing that another row reads or writes.
    sx::parallelRows (span.y0, span.y1 + 1, sx::rowsForPixels (span.width()), [&] (int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            row (y);
    });
}
} // namespace

namespace sx
{
// Works on the part both images cover, counted from the top left corner; pixels of image beyond it
// stay as they are.
void compositeOver (SxImageRgbaBytes& image, const SxImageRgbaBytes& source, const SxKernelRect* rect) noexcept
{
    if (image.getPixels() == nullptr || source.getPixels() == nullptr)
        return;
    const auto span = spanFor (rect, std::min (image.getWidth(), source.getWidth()), std::min (image.getHeight(), source.getHeight()));
    forRows (span, [&] (int y) {
        overRow<false> (image.getLinePointer (y) + span.x0 * 4, source.getLinePointer (y) + span.x0 * 4, span.width(), 255);
    });
}

void compositeOverWithOpacity (SxImageRgbaBytes& image, const SxImageRgbaBytes& source, const SxKernelRect* rect,
                               float opacity) noexcept
{
    // An opacity of 0.5 gives 127, as 127.5 is truncated. Anything that comes to 0 changes
    // nothing, so the function returns before starting any rows.
    const int o = sx::opacityByte (opacity);
    if (image.getPixels() == nullptr || source.getPixels() == nullptr || o == 0)
        return;
    const auto span = spanFor (rect, std::min (image.getWidth(), source.getWidth()), std::min (image.getHeight(), source.getHeight()));
    forRows (span, [&] (int y) {
        uint8_t* d = image.getLinePointer (y) + span.x0 * 4;
        const uint8_t* s = source.getLinePointer (y) + span.x0 * 4;
        // Scaling by 255 would give each alpha back unchanged, so the form without that
        // multiplication is used.
        if (o == 255)
            overRow<false> (d, s, span.width(), 255);
        else
            overRow<true> (d, s, span.width(), o);
    });
}

void compositeRowOverWithOpacity (uint8_t* dst, const uint8_t* src, int n, float opacity) noexcept
{
    const int o = sx::opacityByte (opacity);
    if (dst == nullptr || src == nullptr || n <= 0 || o == 0)
        return;
    if (o == 255)
        overRow<false> (dst, src, n, 255);
    else
        overRow<true> (dst, src, n, o);
}

// Unlike the in-place version, an opacity of 0 still has work to do: dst must end up holding
// under.
void compositeRowOverOnto (uint8_t* dst, const uint8_t* under, const uint8_t* src, int n, float opacity) noexcept
{
    if (dst == nullptr || under == nullptr || src == nullptr || n <= 0)
        return;
    const int o = sx::opacityByte (opacity);
    if (o == 0)
    {
        // memcpy does not allow its ranges to overlap, and with dst equal to under the result is
        // already there.
        if (dst != under)
            std::memcpy (dst, under, (size_t) n * 4);
    }
    else if (o == 255)
        overRow<false> (dst, under, src, n, 255);
    else
        overRow<true> (dst, under, src, n, o);
}

// Lays one colour over the image with the mask as its coverage. The mask scales the colour's own
// alpha, so a half-transparent colour stays at most half-transparent even where the mask is 255.
void fillColourThroughMask (SxImageRgbaBytes& image, uint32_t word, const SxImageAlphaByte& mask, const SxKernelRect* rect) noexcept
{
    if (image.getPixels() == nullptr || mask.values == nullptr)
        return;
    const float alphaScale = (float) (word & 0xFF) / 255.0f;
    const uint32_t opaque = (word & 0xFFFFFF00u) | 0xFFu;
    const auto span = spanFor (rect, std::min (image.getWidth(), mask.width), std::min (image.getHeight(), mask.height));
    forRows (span, [&] (int y) {
        uint8_t* d = image.getLinePointer (y) + span.x0 * 4;
        const uint8_t* v = mask.getLinePointer (y) + span.x0;
        for (int x = span.x0; x <= span.x1; ++x, d += 4, ++v)
        {
            // Truncated, not rounded: a colour alpha of 128 under a mask value of 200 gives
            // 100.39, so e = 100. Where e comes to 0 the pixel is left alone, which also keeps 0
            // away from the division in overStep.
            const int e = (int) ((float) *v * alphaScale);
            if (e == 0)
                continue;
            storeWord (d, e >= 255 ? opaque : overStep (loadWord (d), word, e));
        }
    });
}

// Puts the colour behind the image, so the roles are turned round: the pixel already there is the
// source and word is the destination. An opaque word makes every pixel opaque, since a is then pA
// + (255 - pA).
void flattenOntoColour (SxImageRgbaBytes& image, uint32_t word) noexcept
{
    if (image.getPixels() == nullptr)
        return;
    const int cA = (int) (word & 0xFF);
    const int w = image.getWidth(), h = image.getHeight();
    const SxPixelSpan span = kernelSpan (SxKernelRect::ofSize (w, h), w, h);
    forRows (span, [&] (int y) {
        uint8_t* p = image.getLinePointer (y);
        for (int x = 0; x < w; ++x, p += 4)
        {
            const uint32_t px = loadWord (p);
            const int pA = (int) (px & 0xFF);
            if (pA == 255)
                continue;
            // The whole word is stored, its alpha included, so a translucent colour leaves a
            // translucent pixel.
            if (pA == 0)
            {
                storeWord (p, word);
                continue;
            }
            // With pA = 100 over an opaque colour, m = 155 and a = 255. A pixel channel of 200
            // over a colour channel of 50 gives (50 x 155 + 200 x 100) / 255 = 108.8, stored as
            // 108.
            const int m = div255Round (cA * (255 - pA));
            const int a = pA + m;
            const float r = (float) (1.0 / (double) a);
            uint32_t out = (uint32_t) a;
            for (int shift = 8; shift < 32; shift += 8)
            {
                const int cC = (int) ((word >> shift) & 0xFF), pC = (int) ((px >> shift) & 0xFF);
                out |= ((uint32_t) (int) ((float) (cC * m + pC * pA) * r) & 0xFF) << shift;
            }
            storeWord (p, out);
        }
    });
}

// Its arithmetic differs from the shared over step: the result alpha is kept as a fraction in
// double, and colours are rounded while alpha is truncated. Routing it through overStep would
// change bytes.
void compositeThroughMask (SxImageRgbaBytes& image, const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                           const SxKernelRect* rect) noexcept
{
    if (image.getPixels() == nullptr || source.getPixels() == nullptr || mask.values == nullptr)
        return;
    const int w = std::min ({ image.getWidth(), source.getWidth(), mask.width });
    const int h = std::min ({ image.getHeight(), source.getHeight(), mask.height });
    const auto span = spanFor (rect, w, h);
    // Truncates first and clamps after, so callers that want rounding add 0.5 themselves.
    auto clampByte = [] (double v) { return (uint32_t) std::clamp ((int) v, 0, 255); };
    forRows (span, [&] (int y) {
        uint8_t* d = image.getLinePointer (y) + span.x0 * 4;
        const uint8_t* s = source.getLinePointer (y) + span.x0 * 4;
        const uint8_t* v = mask.getLinePointer (y) + span.x0;
        for (int x = span.x0; x <= span.x1; ++x, d += 4, s += 4, ++v)
        {
            const uint32_t sw = loadWord (s);
            const int product = (int) *v * (int) (sw & 0xFF);
            // Below 255 the whole-number division would give e = 0. Skipping here also keeps a
            // above zero where the destination is transparent.
            if (product < 255)
                continue;
            const int e = product / 255;
            const uint32_t dw = loadWord (d);
            const int dA = (int) (dw & 0xFF);
            // With dA = 100 and e = 128, a is 100 + 155 x 128 / 255 = 177.80. The stored alpha is
            // 177, while the colours below are divided by the unrounded value.
            const double a = dA + (double) ((255 - dA) * e) / 255.0;
            const double inv = 1.0 / a;
            uint32_t out = clampByte (a);
            for (int shift = 8; shift < 32; shift += 8)
            {
                const int dC = (int) ((dw >> shift) & 0xFF), sC = (int) ((sw >> shift) & 0xFF);
                // a - e equals dA x (255 - e) / 255, the destination's remaining share. Continuing
                // the example, channels of 50 and 200 give (50 x 49.80 + 200 x 128) / 177.80 =
                // 157.98, rounded to 158.
                out |= clampByte (inv * ((double) dC * (a - e) + (double) (sC * e)) + 0.5) << shift;
            }
            storeWord (d, out);
        }
    });
}

void multiplyAlphaByMask (SxImageRgbaBytes& image, const SxImageAlphaByte& mask) noexcept
{
    if (image.getPixels() == nullptr || mask.values == nullptr)
        return;
    // Equal sizes walk both in one linear order; otherwise only the part both cover.
    const int w = image.getWidth(), h = image.getHeight();
    // The rectangle starts at the corner, so the loop below can start at x = 0. Pixels the mask
    // does not reach keep their alpha and are not cleared.
    const auto span = kernelSpan (SxKernelRect::ofSize (w, h), std::min (w, mask.width), std::min (h, mask.height));
    forRows (span, [&] (int y) {
        uint8_t* p = image.getLinePointer (y);
        const uint8_t* v = mask.getLinePointer (y);
        // Alpha alone changes, as the colour bytes are not premultiplied: 200 under a mask value
        // of 128 becomes 100.39, stored as 100.
        for (int x = 0; x <= span.x1; ++x, p += 4)
            p[0] = (uint8_t) (int) ((float) p[0] * ((float) v[x] / 255.0f));
    });
}

void multiplyAlphaByImageAlpha (SxImageRgbaBytes& image, const SxImageRgbaBytes& other, const SxKernelRect* rect) noexcept
{
    if (image.getPixels() == nullptr || other.getPixels() == nullptr || image.getWidth() <= 0 || image.getHeight() <= 0)
        return;
    SxKernelRect r = rect != nullptr ? *rect : SxKernelRect::ofSize (image.getWidth(), image.getHeight());
    // The rectangle is cut to the image first, then kernelSpan gets the size that both images
    // cover. Alpha outside that span is left as it was.
    clipRectToBounds (r, SxKernelRect::ofSize (image.getWidth(), image.getHeight()));
    const auto span = kernelSpan (r, std::min (image.getWidth(), other.getWidth()), std::min (image.getHeight(), other.getHeight()));
    forRows (span, [&] (int y) {
        uint8_t* p = image.getLinePointer (y) + span.x0 * 4;
        const uint8_t* q = other.getLinePointer (y) + span.x0 * 4;
        for (int x = span.x0; x <= span.x1; ++x, p += 4, q += 4)
            p[0] = (uint8_t) (int) ((float) p[0] * ((float) q[0] / 255.0f));
    });
}
namespace
{
/** The word after fillColourUnder's alpha multiply, per mask value. */
void maskedColourWords (uint32_t word, uint32_t* masked) noexcept
{
    // Uses the same float expression and truncation as multiplyAlphaByMask, so a lookup gives the
    // same word as filling and then multiplying. The colour bytes survive even at v = 0, where
    // alpha is 0. masked must have room for 256 words.
    const int alpha = (int) (word & 0xFFu);
    for (int v = 0; v < 256; ++v)
        masked[v] = (word & 0xFFFFFF00u) | (uint32_t) (uint8_t) (int) ((float) alpha * ((float) v / 255.0f));
}
} // namespace

// What image held before is discarded: it ends up as the masked colour with source laid over it.
void fillColourUnder (SxImageRgbaBytes& image, uint32_t word, const SxImageAlphaByte& mask,
                      const SxImageRgbaBytes& source) noexcept
{
    const int w = image.getWidth(), h = image.getHeight();
    // The single walk indexes all three buffers with the same x and y and without cutting, so
    // their sizes must match. source must also be another image, since each row is filled before
    // source is read.
    const bool oneWalk = image.getPixels() != nullptr && source.getPixels() != nullptr && mask.values != nullptr
                         && &source != &image && source.getWidth() == w && source.getHeight() == h && mask.width == w
                         && mask.height == h;
    // Other sizes go through three separate passes, each with its own cutting. Where the mask does
    // not reach, the colour keeps its full alpha.
    if (! oneWalk)
    {
        image.fill (word);
        multiplyAlphaByMask (image, mask);
        compositeOver (image, source);
        return;
    }
    uint32_t masked[256];
    maskedColourWords (word, masked);
    // Each row is filled and composited in turn, so image needs no second pass and no extra
    // buffer.
    forRows (spanFor (nullptr, w, h), [&] (int y) {
        uint8_t* row = image.getLinePointer (y);
        const uint8_t* v = mask.getLinePointer (y);
        for (int x = 0; x < w; ++x)
            storeWord (row + (size_t) x * 4, masked[v[x]]);
        overRow<false> (row, source.getLinePointer (y), w, 255);
    });
}

// For each pixel of the rectangle, lays source over the masked colour, then lays that result over
// source again at the given opacity, and writes it to output. Pixels outside the rectangle are not
// written. Returns false before writing anything if a buffer is absent, the sizes differ or source
// is output, so the caller can take another way.
bool fillColourUnderOnto (SxImageRgbaBytes& output, uint32_t word, const SxImageAlphaByte& mask,
                          const SxImageRgbaBytes& source, const SxKernelRect& rect, float opacity)
{
    const int w = output.getWidth(), h = output.getHeight();
    if (output.getPixels() == nullptr || source.getPixels() == nullptr || mask.values == nullptr || &source == &output
        || source.getWidth() != w || source.getHeight() != h || mask.width != w || mask.height != h)
        return false;
    auto area = rect;
    clipRectToBounds (area, SxKernelRect::ofSize (w, h));
    const auto span = kernelSpan (area, w, h);
    uint32_t masked[256];
    maskedColourWords (word, masked);
    const bool wide = sx::cpuHasAvx512Vbmi();
    // The low byte of each table word is its alpha. The AVX-512 kernel takes the colour and these
    // alphas instead of the full words.
    uint8_t maskedAlphas[256];
    for (int v = 0; v < 256; ++v)
        maskedAlphas[v] = (uint8_t) masked[v];
    const size_t x0 = (size_t) span.x0;
    const int n = span.width();
    // At full opacity an opaque source pixel covers the colour and is laid
    // over itself as it is: runs of them are copied. Shorter runs go with
    // the pixels around them.
    const bool copiesOpaque = sx::opacityByte (opacity) == 255;
    constexpr int shortestCopy = 32;
    // The filled row is made where the next step reads it, never kept.
    sx::parallelRows (
        span.empty() ? 0 : span.y0, span.empty() ? 0 : span.y1 + 1, sx::rowsForPixels (n), [&] (int y0, int y1) {
            // One row of scratch space per strip, so strips running at the same time do not share
            // it.
            std::vector<uint8_t> filled ((size_t) n * 4);
            for (int y = y0; y < y1; ++y)
            {
                const uint8_t* v = mask.getLinePointer (y) + x0;
                const uint8_t* under = source.getLinePointer (y) + x0 * 4;
                uint8_t* out = output.getLinePointer (y) + x0 * 4;
                // Does the pixels [from, end) of the row, counted from the left edge of the span.
                // The filled words must be complete before source goes over them, and that result
                // before it is laid over source into out.
                auto lay = [&] (int from, int end) {
                    if (wide)
                        sx::detail::maskedWordsAvx512 (filled.data() + (size_t) from * 4, v + from, end - from, word,
                                                       maskedAlphas);
                    else
                        for (int x = from; x < end; ++x)
                            storeWord (filled.data() + (size_t) x * 4, masked[v[x]]);
                    const size_t at = (size_t) from * 4;
                    overRow<false> (filled.data() + at, under + at, end - from, 255);
                    compositeRowOverOnto (out + at, under + at, filled.data() + at, end - from, opacity);
                };
                if (! copiesOpaque)
                {
                    lay (0, n);
                    continue;
                }
                // The first pixel from x on that is (opaque) or is not (! opaque) opaque, or n.
                auto edge = [&] (int x, bool opaque) {
                    if (wide)
                        return sx::detail::nextAlphaRunEdgeAvx512 (under, x, n, opaque);
                    // The test stops at the first pixel whose opaqueness equals the one asked for;
                    // the bound on x comes first so that nothing is read at n.
                    while (x < n && (under[(size_t) x * 4] == 255) != opaque)
                        ++x;
                    return x;
                };
                int mixed = 0; // where the pixels not copied yet begin
                // With n = 100 and opaque runs at 10 to 19 and 40 to 89, the first run is too
                // short and is passed over. At the second, lay does 0 to 39, the run is copied,
                // mixed becomes 90 and the last ten pixels are laid after the loop.
                for (int x = edge (0, true); x < n; x = edge (x, true))
                {
                    // Pixel x is known to be opaque, so the search for the end of its run starts
                    // one further on.
                    const int end = edge (x + 1, false);
                    if (end - x >= shortestCopy)
                    {
                        if (x > mixed)
                            lay (mixed, x);
                        std::memcpy (out + (size_t) x * 4, under + (size_t) x * 4, (size_t) (end - x) * 4);
                        mixed = end;
                    }
                    x = end;
                }
                // Also covers a row without any long opaque run: mixed is still 0 and the whole
                // row is laid in one piece.
                if (mixed < n)
                    lay (mixed, n);
            }
        });
    return true;
}
} // namespace sx
