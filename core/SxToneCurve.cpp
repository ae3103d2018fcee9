/*
 * Applies a brightness step and then an S-shaped contrast curve to red, green and blue, leaving
 * alpha as it was. Both steps are folded into one 256-entry byte table, which ToneRows spreads
 * into three word tables, so that a pixel is one read, three lookups and one write. The fast
 * applyContrastCurve clips the rectangle, builds one ToneRows and shares it read-only between the
 * row workers. The form in sx::reference evaluates the same formulas with separate tables for each
 * step, so a change to a formula or its rounding has to be made in both places.
 */
#include "core/SxToneCurve.h"

#include "core/SxCpu.h"
#include "core/SxParallel.h"
#include "core/SxToneCurveAvx512.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Values from 1 up become 0.99 and values from -1 down become -0.99, so that 1 / (1 - c) stays
// finite and c + 1 stays above zero when they serve as exponents.
float clampedContrast (float c) noexcept
{
    if (c >= 1.0f)
        c = 0.99f;
    if (c <= -1.0f)
        c = -0.99f;
    return c;
}

int clampByte (double v) noexcept
{
    // Truncation toward zero, then the byte range; NaN counts as 0.
    if (! (v > 0.0))
        return 0;
    return v >= 255.0 ? 255 : (int) v;
}

// The S-curve for exponent p: the lower half below 128, the upper from 128.
std::array<uint8_t, 256> curveTable (float p)
{
    // With p = 2, input 64 gives 0.50196 squared * 127.5 = 32.1, stored as 32, and input 192 gives
    // 1 - 0.5 * 0.49412 squared = 0.878 of 255, stored as 223. An exponent below 1 flattens the
    // middle instead.
    std::array<uint8_t, 256> t {};
    for (int i = 0; i < 256; ++i)
    {
        if (i < 128)
        {
            // This half divides in float and the upper one in double. Truncation makes the bytes
            // sensitive to that, and the reference form divides the same way.
            const float x = (float) i / 255.0f;
            t[(size_t) i] = (uint8_t) clampByte (std::pow ((double) (2.0f * x), (double) p) * 0.5 * 255.0);
        }
        else
        {
            t[(size_t) i] = (uint8_t) clampByte ((1.0 - 0.5 * std::pow (2.0 * (1.0 - i / 255.0), (double) p)) * 255.0);
        }
    }
    return t;
}

std::array<uint8_t, 256> brightnessTable (float a)
{
    std::array<uint8_t, 256> t {};
    for (int i = 0; i < 256; ++i)
    {
        // Negative a scales toward black (-0.5 takes 200 to 100); positive a adds that share of
        // the distance to white (0.5 takes 100 to 177.5, cut to 177).
        const float v = a < 0.0f ? (float) i * (1.0f + a)
                                 : (1.0f - (float) i / 255.0f) * a * 255.0f + (float) i;
        // Only the low byte is kept; the clamp only keeps the conversion defined.
        t[(size_t) i] = (uint8_t) (int) std::clamp (v, -1.0e6f, 1.0e6f);
    }
    return t;
}

// The span is limited by both images, so a smaller out is not written past its edge. Its x1 and y1
// are inclusive.
SxPixelSpan curveSpan (const SxImageRgbaBytes& out, const SxImageRgbaBytes& in, const SxKernelRect* rect)
{
    const int w = in.getWidth(), h = in.getHeight();
    if (w <= 0 || h <= 0)
        return {};
    SxKernelRect r = rect != nullptr ? *rect : SxKernelRect::unset();
    clipRectToBounds (r, SxKernelRect::ofSize (w, h));
    return kernelSpan (r, std::min (w, out.getWidth()), std::min (h, out.getHeight()));
}
} // namespace

namespace sx
{
std::array<uint8_t, 256> toneCurveTable (float brightness, float contrast)
{
    const float c = clampedContrast (contrast);
    const auto bright = brightnessTable (brightness);
    std::array<uint8_t, 256> curve {};
    // Contrast -0.5 gives exponent 0.5 and contrast 0.5 gives exponent 2. At zero contrast the
    // curve stays unfilled, and the loop below skips it.
    if (c < 0.0f)
        curve = curveTable (c + 1.0f);
    else if (c > 0.0f)
        curve = curveTable (1.0f / (1.0f - c));

    std::array<uint8_t, 256> t {};
    for (int i = 0; i < 256; ++i)
    {
        int v = brightness != 0.0f ? bright[(size_t) i] : i;
        if (c != 0.0f)
            v = curve[(size_t) v];
        t[(size_t) i] = (uint8_t) v;
    }
    return t;
}

ToneRows::ToneRows (float brightness, float contrast)
    : table (toneCurveTable (brightness, contrast)), vector (cpuHasAvx512Vbmi())
{
    // Each shift matches the place apply takes the channel from, so the three words and the alpha
    // byte join with a plain or.
    for (size_t i = 0; i < 256; ++i)
    {
        red[i] = (uint32_t) table[i] << 8;
        green[i] = (uint32_t) table[i] << 16;
        blue[i] = (uint32_t) table[i] << 24;
    }
}

void ToneRows::apply (const uint8_t* in, uint8_t* out, int count) const noexcept
{
    // Sixteen pixels a step where the processor has the byte permutes.
    const int done = vector ? sx::detail::toneBytesAvx512 (in, out, count, table.data()) : 0;
    in += (size_t) done * 4;
    out += (size_t) done * 4;
    // Takes what the vector step left: the whole row without it, or the last 4 of 20 pixels with
    // it.
    for (int x = done; x < count; ++x, in += 4, out += 4)
    {
        // memcpy makes no demand on alignment, and the whole pixel is held before the write, so
        // out may be in.
        uint32_t word;
        std::memcpy (&word, in, 4);
        word = (word & 0xFFu) | red[(word >> 8) & 0xFFu] | green[(word >> 16) & 0xFFu] | blue[word >> 24];
        std::memcpy (out, &word, 4);
    }
}
} // namespace sx

void applyContrastCurve (SxImageRgbaBytes& out, const SxImageRgbaBytes& in, const SxKernelRect* rect,
                         float brightness, float contrast)
{
    const auto span = curveSpan (out, in, rect);
    if (span.empty())
        return;
    const sx::ToneRows tone (brightness, contrast);
    // The row range is half-open while the span is inclusive, hence the + 1.
    sx::parallelRows (span.y0, span.y1 + 1, sx::rowsForPixels (span.width()), [&] (int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            tone.apply (in.getLinePointer (y) + (size_t) span.x0 * 4, out.getLinePointer (y) + (size_t) span.x0 * 4,
                        span.width());
    });
}

namespace sx::reference
{
void applyContrastCurve (SxImageRgbaBytes& out, const SxImageRgbaBytes& in, const SxKernelRect* rect,
                         float brightness, float contrast)
{
    const auto span = curveSpan (out, in, rect);
    if (span.empty())
        return;
    float c = contrast;
    if (c >= 1.0f)
        c = 0.99f;
    if (c <= -1.0f)
        c = -0.99f;
    // Both exponents are tabulated whatever the sign of c; the pixel loop picks the pair by that
    // sign and the half by the value after brightness.
    const float pDown = c + 1.0f;
    const float pUp = 1.0f / (1.0f - c);

    uint8_t lowerDown[256], upperDown[256], lowerUp[256], upperUp[256], bright[256];
    for (int i = 0; i < 256; ++i)
    {
        float x = (float) i / 255.0f;
        lowerDown[i] = (uint8_t) clampByte (std::pow ((double) (2.0f * x), (double) pDown) * 0.5 * 255.0);
        lowerUp[i] = (uint8_t) clampByte (std::pow ((double) (2.0f * x), (double) pUp) * 0.5 * 255.0);
        upperDown[i] = (uint8_t) clampByte ((1.0 - 0.5 * std::pow (2.0 * (1.0 - i / 255.0), (double) pDown)) * 255.0);
        upperUp[i] = (uint8_t) clampByte ((1.0 - 0.5 * std::pow (2.0 * (1.0 - i / 255.0), (double) pUp)) * 255.0);
        float v = brightness < 0.0f ? (float) i * (1.0f + brightness)
                                    : (1.0f - (float) i / 255.0f) * brightness * 255.0f + (float) i;
        bright[i] = (uint8_t) (int) std::clamp (v, -1.0e6f, 1.0e6f);
    }

    for (int x = span.x0; x <= span.x1; ++x)
        for (int y = span.y0; y <= span.y1; ++y)
        {
            uint32_t word = 0;
            in.readPixel (word, x, y);
            int ch[3] = { wordRed (word), wordGreen (word), wordBlue (word) };
            for (int& v : ch)
            {
                if (brightness != 0.0f)
                    v = bright[v];
                if (c < 0.0f)
                    v = v < 128 ? lowerDown[v] : upperDown[v];
                else if (c > 0.0f)
                    v = v < 128 ? lowerUp[v] : upperUp[v];
            }
            out.setPixel (makePixelWord (wordAlpha (word), (uint8_t) ch[0], (uint8_t) ch[1], (uint8_t) ch[2]), x, y);
        }
}
} // namespace sx::reference
