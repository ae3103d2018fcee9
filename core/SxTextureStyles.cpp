#include "core/SxTextureStyles.h"

#include "core/SxCpu.h"
#include "core/SxParallel.h"
#include "core/SxPixelWord.h"
#include "core/SxTextureStylesAvx2.h"
#include "core/SxTextureStylesAvx512.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
inline int clampByte (int v) noexcept { return std::clamp (v, 0, 255); }

// Every value floored below is a finite sum of non-negative products (the
// strength is clamped first), where truncation is the floor; a plain
// x86-64 build would otherwise call floor for each channel.
inline int floorOfNonNegative (float v) noexcept { return (int) v; }

// Mask style: alpha a faded by mask value m at strength k.
inline int fadedAlpha (int m, int a, float k) noexcept
{
    return clampByte ((int) floorOfNonNegative ((float) a * ((float) m / 255.0f * k + (1.0f - k))));
}

// The coverage styles: how much of the style mask value m lets through alpha a.
inline int coverageOf (int m, int a, float k) noexcept
{
    return (int) floorOfNonNegative ((float) (255 - m) * ((float) a / 255.0f * k));
}

inline int flipTowards (int x, float l) noexcept
{
    return clampByte ((int) floorOfNonNegative ((float) (255 - x) * (1.0f - l) + (float) x * l));
}

/** The quotients the styles take per pixel, made once per walk from the
    same float and double expressions, so each is looked up, not divided. */
struct StyleQuotients
{
    float overByte[256];     ///< a / 255
    float alphaStrength[256]; ///< a / 255 x k
    float lightness[766];    ///< 1 - s / 765
    float reciprocal[511];   ///< 1 / s, in double, then float

    explicit StyleQuotients (float k) noexcept
    {
        for (int a = 0; a < 256; ++a)
        {
            overByte[a] = (float) a / 255.0f;
            alphaStrength[a] = overByte[a] * k;
        }
        for (int v = 0; v < 766; ++v)
            lightness[v] = 1.0f - (float) v / 765.0f;
        reciprocal[0] = 0.0f;
        for (int v = 1; v < 511; ++v)
            reciprocal[v] = (float) (1.0 / (double) v);
    }
};

/** One pixel (A, R, G, B in p[0..3]) of the coverage styles 2 to 6, whose
    coverage t comes from the mask and the alpha. */
void coverPixel (uint8_t* p, int style, int t, const StyleQuotients& q, const int* c) noexcept
{
    if (t <= 0)
        return;
    const int a0 = p[0];
    const int r = p[1], g = p[2], b = p[3];
    int n[3] {};
    switch (style)
    {
        case 2: n[0] = 255 - r; n[1] = 255 - g; n[2] = 255 - b; break;
        case 3:
        {
            const float l = q.lightness[(255 - r) + (255 - g) + (255 - b)];
            n[0] = flipTowards (r, l); n[1] = flipTowards (g, l); n[2] = flipTowards (b, l);
            break;
        }
        case 4:
        {
            const float l = q.lightness[r + g + b];
            n[0] = flipTowards (r, l); n[1] = flipTowards (g, l); n[2] = flipTowards (b, l);
            break;
        }
        case 5: n[0] = clampByte (r - c[0]); n[1] = clampByte (g - c[1]); n[2] = clampByte (b - c[2]); break;
        default: n[0] = clampByte (255 - r + c[0]); n[1] = clampByte (255 - g + c[1]); n[2] = clampByte (255 - b + c[2]); break;
    }
    if (t >= 255)
    {
        p[0] = 255;
        for (int i = 0; i < 3; ++i)
            p[1 + i] = (uint8_t) n[i];
        return;
    }
    const int x = a0 * (255 - t);
    const int a = (x + 128 + ((x + 128) >> 8)) >> 8;
    const float w = q.reciprocal[t + a];
    p[0] = (uint8_t) (t + a);
    for (int i = 0; i < 3; ++i)
        p[1 + i] = (uint8_t) clampByte ((int) floorOfNonNegative ((float) (n[i] * t + p[1 + i] * a) * w));
}
} // namespace

TextureStyleTables::TextureStyleTables() = default;
TextureStyleTables::~TextureStyleTables() = default;

const uint8_t* TextureStyleTables::pairsFor (int style, float k)
{
    const int wanted = style == 0 ? 0 : 2;
    uint32_t bits = 0;
    std::memcpy (&bits, &k, sizeof bits);
    if (values != nullptr && kind == wanted && strengthBits == bits)
        return values.get();
    if (values == nullptr)
        values = std::make_unique<uint8_t[]> (256 * 256);
    // A byte for each pair of mask value m and alpha a, at m x 256 + a: what
    // the style makes of them, from the same float expression the pixel took.
    // Mask style: the new alpha; the coverage styles: the coverage t.
    uint8_t* table = values.get();
    sx::parallelRows (0, 256, 32, [&] (int m0, int m1) {
        for (int m = m0; m < m1; ++m)
            for (int a = 0; a < 256; ++a)
                table[m * 256 + a] = (uint8_t) (wanted == 0 ? fadedAlpha (m, a, k) : coverageOf (m, a, k));
    });
    kind = wanted;
    strengthBits = bits;
    return table;
}

namespace
{
/** Color style over one pixel: (1 - d) x channel + d x target per channel,
    four channels in one register, the same float steps as one at a time. */
inline void tintPixel (uint8_t* p, float d, __m128 target) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    uint32_t word;
    std::memcpy (&word, p, 4);
    const __m128i bytes = _mm_cvtsi32_si128 ((int) word);
    const __m128 v = _mm_cvtepi32_ps (_mm_unpacklo_epi16 (_mm_unpacklo_epi8 (bytes, zero), zero));
    const __m128 dv = _mm_set1_ps (d);
    const __m128 mixed = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (_mm_set1_ps (1.0f), dv), v), _mm_mul_ps (dv, target));
    // The sum is never negative, so truncation floors; packing clamps to 0..255.
    const __m128i n = _mm_cvttps_epi32 (mixed);
    const __m128i packed = _mm_packus_epi16 (_mm_packs_epi32 (n, n), zero);
    word = (uint32_t) _mm_cvtsi128_si32 (packed);
    std::memcpy (p, &word, 4);
}

/** The style over image's rows; with a source, each row is read from it
    and written to image in the same walk. */
void styleRows (const SxImageRgbaBytes* source, SxImageRgbaBytes& image, const SxImageAlphaByte& mask, int style,
                float strength, uint32_t colour, float colourStrength, TextureStyleTables& kept)
{
    const float k = std::isfinite (strength) ? std::clamp (strength, 0.0f, 1.0f) : 0.0f;
    const float cs = std::isfinite (colourStrength) ? std::clamp (colourStrength, 0.0f, 1.0f) : 1.0f;
    const int c[3] = { sx::wordRed (colour), sx::wordGreen (colour), sx::wordBlue (colour) };
    const float target[4] = { (float) (int) floorOfNonNegative (cs * 255.0f), (float) c[0], (float) c[1], (float) c[2] };
    const int w = image.getWidth();
    const bool wide = sx::cpuHasAvx2();
    const bool wider = wide && sx::cpuHasAvx512Vbmi();
    const StyleQuotients q (k);
    float fade[256];
    for (int m = 0; m < 256; ++m)
        fade[m] = ((float) (255 - m) / 255.0f) * k;
    // The vector forms, and the plain steps after their last whole eight,
    // work the pairs out as they go.
    const uint8_t* pairs = style != 1 && ! wide ? kept.pairsFor (style, k) : nullptr;
    const __m128 targetVector = _mm_loadu_ps (target);

    sx::parallelRows (0, image.getHeight(), 16, [&] (int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
        {
            uint8_t* p = image.getPixels() + (size_t) y * (size_t) w * 4;
            const uint8_t* from = source != nullptr ? source->getPixels() + (size_t) y * (size_t) w * 4 : p;
            const uint8_t* mrow = mask.getLinePointer (y);
            int x = 0;
            if (wider && style != 0)
                x = style == 1 ? sx::detail::tintRowAvx512 (p, from, mrow, w, k, target)
                               : sx::detail::coverRowAvx512 (p, from, mrow, w, style, k, c);
            if (wide)
            {
                const size_t at = (size_t) x * 4;
                x += style == 0   ? sx::detail::fadeAlphaRowAvx2 (p + at, from + at, mrow + x, w - x, k)
                     : style == 1 ? sx::detail::tintRowAvx2 (p + at, from + at, mrow + x, w - x, k, target)
                                  : sx::detail::coverRowAvx2 (p + at, from + at, mrow + x, w - x, style, k, c);
            }
            p += (size_t) x * 4;
            if (source != nullptr)
                std::memcpy (p, from + (size_t) x * 4, (size_t) (w - x) * 4);
            if (style == 0)
            {
                for (; x < w; ++x, p += 4)
                    p[0] = wide ? (uint8_t) fadedAlpha (mrow[x], p[0], k) : pairs[mrow[x] * 256 + p[0]];
            }
            else if (style == 1)
            {
                for (; x < w; ++x, p += 4)
                    tintPixel (p, fade[mrow[x]] * q.overByte[p[0]], targetVector);
            }
            else
            {
                for (; x < w; ++x, p += 4)
                    coverPixel (p, style,
                                wide ? coverageOf (mrow[x], p[0], k) : pairs[mrow[x] * 256 + p[0]],
                                q, c);
            }
        }
    });
}

bool styles (const SxImageRgbaBytes& image, const SxImageAlphaByte& mask, int style) noexcept
{
    return style >= 0 && style <= 6 && image.getPixels() != nullptr && mask.getValues() != nullptr
           && image.getWidth() == mask.getWidth() && image.getHeight() == mask.getHeight();
}
} // namespace

void applyTextureStyle (SxImageRgbaBytes& image, const SxImageAlphaByte& mask, int style, float strength,
                        uint32_t colour, float colourStrength)
{
    TextureStyleTables tables;
    if (styles (image, mask, style))
        styleRows (nullptr, image, mask, style, strength, colour, colourStrength, tables);
}

void applyTextureStyle (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, const SxImageAlphaByte& mask, int style,
                        float strength, uint32_t colour, float colourStrength)
{
    TextureStyleTables tables;
    applyTextureStyle (source, image, mask, style, strength, colour, colourStrength, tables);
}

void applyTextureStyle (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, const SxImageAlphaByte& mask,
                        int style, float strength, uint32_t colour, float colourStrength, TextureStyleTables& kept)
{
    const bool oneWalk = &source != &image && source.getPixels() != nullptr && source.getWidth() == image.getWidth()
                         && source.getHeight() == image.getHeight() && styles (image, mask, style);
    if (! oneWalk)
    {
        image.copyPixelsFrom (source);
        if (styles (image, mask, style))
            styleRows (nullptr, image, mask, style, strength, colour, colourStrength, kept);
        return;
    }
    styleRows (&source, image, mask, style, strength, colour, colourStrength, kept);
}
