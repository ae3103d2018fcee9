/*
 * Moves 8-bit mask values by plain copy, by scaled drawing in several resampling modes, or one
 * value at a time. The two drawing functions cut their rectangles to whole numbers, return early
 * for empty masks, clip with inclusive right and bottom ends, and then pick a path. A scaled draw
 * between equal sizes becomes a copy, and a resize is a scaled draw into a fresh mask whose block
 * then replaces the old one. The resamplers read through an unchecked accessor, so their clamping
 * is what keeps the reads in bounds.
 */
#include "core/SxMaskResample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
// Float coordinates far outside any mask are pinned before the int
// conversion, which is undefined for values an int cannot hold.
inline int truncToInt (float v) noexcept
{
    // NaN is tested first because std::clamp would pass it through to the conversion. The limit
    // 1e9 is exact as a float and fits an int.
    return std::isnan (v) ? 0 : (int) std::clamp (v, -1.0e9f, 1.0e9f);
}

// Cuts toward zero: 2.9 becomes 2, -2.9 becomes -2, and positive infinity becomes 1e9.
inline float truncated (float v) noexcept
{
    return (float) truncToInt (v);
}

bool finite (const SxKernelRect& r) noexcept
{
    return std::isfinite (r.left) && std::isfinite (r.top) && std::isfinite (r.right) && std::isfinite (r.bottom);
}

// Guards the edge clamps as well as the pointer: with a width of 0, clamping to 0..width - 1 would
// have its bounds reversed, which std::clamp does not allow.
bool hasValues (const SxImageAlphaByte& m) noexcept
{
    return m.values != nullptr && m.width > 0 && m.height > 0;
}

// No bounds check here: x and y must already lie inside the mask. The casts come before the
// product so that a large mask cannot overflow int.
inline int at (const SxImageAlphaByte& m, int x, int y) noexcept
{
    return m.values[(size_t) y * (size_t) m.width + (size_t) x];
}

// The 8-bit-weight bilinear value. A coordinate whose truncation falls
// outside the mask is first pinned to the edge: the weights would otherwise
// extrapolate and wrap the byte.
int bilinear8 (const SxImageAlphaByte& m, float fx, float fy) noexcept
{
    if (std::isnan (fx))
        fx = 0.0f;
    if (std::isnan (fy))
        fy = 0.0f;
    fx = std::clamp (fx, 0.0f, (float) (m.width - 1));
    fy = std::clamp (fy, 0.0f, (float) (m.height - 1));
    // The integer clamp is still needed after the float one: for sizes beyond 2^24 the float form
    // of height - 1 can round up to a row that does not exist.
    const int r0 = std::clamp ((int) fy, 0, m.height - 1);
    const float ty = fy - (float) r0;
    const int r1 = r0 < m.height - 1 ? r0 + 1 : r0;
    const int c0 = std::clamp ((int) fx, 0, m.width - 1);
    const int c1 = c0 < m.width - 1 ? c0 + 1 : c0;
    // Weights are in 256ths. Values 100 and 200 sampled halfway give wx = 128 and (100 x 128 + 200
    // x 128 + 127) >> 8 = 150. The two weights sum to 256, so the result cannot exceed 255.
    const int wx = (int) ((fx - (float) c0) * 256.0f);
    const int wy = (int) (ty * 256.0f);
    const int top = ((at (m, c0, r0) * (256 - wx) + at (m, c1, r0) * wx + 127) >> 8) & 0xff;
    const int bottom = ((at (m, c0, r1) * (256 - wx) + at (m, c1, r1) * wx + 127) >> 8) & 0xff;
    return (top * (256 - wy) + bottom * wy + 127) >> 8;
}

// Catmull-Rom weight for a sample at distance d, meant for distances up to 2. It is 1 at 0 and 0
// at 1 and 2, so whole coordinates return the stored value. Halfway between samples the four
// weights are -0.0625, 0.5625, 0.5625 and -0.0625, which sum to 1.
inline float cubicWeight (float d) noexcept
{
    const float t = std::fabs (d);
    if (t < 1.0f)
        return 1.5f * t * t * t - 2.5f * t * t + 1.0f;
    return -0.5f * t * t * t + 2.5f * t * t - 4.0f * t + 2.0f;
}

int bicubic (const SxImageAlphaByte& m, float x, float y) noexcept
{
    if (std::isnan (x))
        x = 0.0f;
    if (std::isnan (y))
        y = 0.0f;
    // Pinning before the int conversion keeps it defined; the small range beyond the edges reads
    // repeated border values through the clamps below.
    x = std::clamp (x, -2.0f, (float) m.width + 2.0f);
    y = std::clamp (y, -2.0f, (float) m.height + 2.0f);
    const int ix = (int) x, iy = (int) y;
    const float fx = x - (float) ix, fy = y - (float) iy;
    uint8_t block[16];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            block[j * 4 + i] = (uint8_t) at (m, std::clamp (ix - 1 + i, 0, m.width - 1), std::clamp (iy - 1 + j, 0, m.height - 1));
    const float wxs[4] = { cubicWeight (fx + 1.0f), cubicWeight (fx), cubicWeight (1.0f - fx), cubicWeight (2.0f - fx) };
    const float wys[4] = { cubicWeight (fy + 1.0f), cubicWeight (fy), cubicWeight (1.0f - fy), cubicWeight (2.0f - fy) };
    float sum = 0.0f;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            sum += (float) block[j * 4 + i] * wxs[i] * wys[j];
    const float v = sum + 0.5f;
    // The negative weights can push the sum below 0 or above 255 next to a sharp edge, so both
    // ends are cut before the value becomes a byte.
    if (! (v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : (int) v;
}

// Area average for one destination pixel span; positions outside the source
// count but add nothing, as in the colour twin.
int areaMean (const SxImageAlphaByte& m, int r0, float rowEnd, int c0, float colEnd) noexcept
{
    float sum = 0.0f;
    int count = 0;
    // The ends are exclusive and must not exceed the source size, because only the lower side is
    // checked inside the loop. Starting at r0 = 2 with rowEnd = 5.0 visits rows 2, 3 and 4, with
    // equal weight even where the span covers part of a row.
    for (int r = r0; (float) r < rowEnd; ++r)
        for (int c = c0; (float) c < colEnd; ++c)
        {
            ++count;
            if (r >= 0 && c >= 0)
                sum += (float) at (m, c, r);
        }
    if (count == 0)
        return 0;
    return (int) (sum * (1.0f / (float) count)) & 0xff;
}
} // namespace

//==============================================================================
void copyAlphaImageRegion (SxImageAlphaByte& destination, const SxImageAlphaByte& source, SxKernelRect& region,
                           juce::Point<float> position)
{
    // Done before the early return, so the caller's rectangle is truncated even when nothing is
    // copied.
    region.left = truncated (region.left);
    region.top = truncated (region.top);
    region.right = truncated (region.right);
    region.bottom = truncated (region.bottom);
    if (! hasValues (destination) || ! hasValues (source) || std::isnan (position.x) || std::isnan (position.y))
        return;

    // 64-bit because a sum such as dx + source.width can pass the int range after pinning at 1e9.
    const int64_t r = truncToInt (region.right), b = truncToInt (region.bottom);
    const int64_t px = truncToInt (position.x), py = truncToInt (position.y);
    // dx and dy map destination to source: source column = destination column - dx. A region
    // starting at 10 placed at 4 gives dx = -6, so destination column 4 reads source column 10.
    const int64_t dx = truncToInt (position.x - region.left), dy = truncToInt (position.y - region.top);

    // The lower bound dx is where source column 0 lands, so the clip covers both masks at once.
    const int64_t x0 = std::max ({ px, (int64_t) 0, dx });
    const int64_t x1 = std::min ({ r + dx, (int64_t) destination.width - 1, dx + source.width - 1 });
    const int64_t y0 = std::max ({ py, (int64_t) 0, dy });
    const int64_t y1 = std::min ({ b + dy, (int64_t) destination.height - 1, dy + source.height - 1 });
    if (x1 < x0 || y1 < y0)
        return;
    // Within one mask a downward shift walks the rows from the bottom.
    const bool upward = &destination == &source && dy > 0;
    // With dy = 1, row 5 reads row 4; walking down, row 4 would already have been overwritten with
    // row 3. Overlap inside a single row is handled by memmove.
    for (int64_t i = 0; i <= y1 - y0; ++i)
    {
        const int64_t y = upward ? y1 - i : y0 + i;
        std::memmove (destination.getLinePointer ((int) y) + x0, source.getLinePointer ((int) (y - dy)) + (x0 - dx),
                      (size_t) (x1 - x0 + 1));
    }
}

void copyAlphaImageRegion (SxImageAlphaByte& destination, const SxImageAlphaByte& source, const SxKernelRect& region,
                           juce::Point<float> position)
{
    // The modifiable copy selects the truncating overload and leaves the caller's rectangle alone;
    // passing region itself would call this function again without end.
    SxKernelRect r = region;
    copyAlphaImageRegion (destination, source, r, position);
}

void drawAlphaImageScaled (SxImageAlphaByte& destination, const SxImageAlphaByte& source, SxKernelRect& s,
                           SxKernelRect& d, unsigned mode)
{
    for (float* v : { &s.left, &s.top, &s.right, &s.bottom, &d.left, &d.top, &d.right, &d.bottom })
        *v = truncated (*v);
    if (! hasValues (destination) || ! hasValues (source) || ! finite (s) || ! finite (d))
        return;

    const float sw = s.right - s.left, sh = s.bottom - s.top;
    const float dw = d.right - d.left, dh = d.bottom - d.top;
    // This comes before the mode is looked at, so equal sizes copy whatever the mode. The region
    // end is inclusive: 0..100 on a mask 100 wide is clipped to column 99.
    if ((int) sw == (int) dw && (int) sh == (int) dh)
    {
        SxKernelRect region { s.left, s.top, s.left + (float) (int) sw, s.top + (float) (int) sh };
        copyAlphaImageRegion (destination, source, region, { d.left, d.top });
        return;
    }

    const int x0 = std::max ((int) d.left, 0), x1 = std::min ((int) d.right, destination.width - 1);
    const int y0 = std::max ((int) d.top, 0), y1 = std::min ((int) d.bottom, destination.height - 1);
    if (x1 < x0 || y1 < y0)
        return;

    // Width alone decides: 100 to 50 columns uses the area mean, 100 to 200 uses bilinear,
    // whatever happens to the height.
    if (mode == sx::maskAreaOrBilinear)
        mode = dw <= sw ? sx::maskArea : sx::maskBilinear;
    if (mode > sx::maskArea)
        return;

    // Drawing a mask into itself at another scale reads from a copy.
    std::unique_ptr<SxImageAlphaByte> copy;
    if (&source == &destination)
        copy = std::make_unique<SxImageAlphaByte> (source);
    const SxImageAlphaByte& from = copy != nullptr ? *copy : source;

    // A reversed rectangle has already failed the clip test, so the floor of 1 matters for a zero
    // size, which still covers one column or row and would divide by zero.
    const int DW = std::max ((int) dw, 1), DH = std::max ((int) dh, 1);
    switch (mode)
    {
        case sx::maskNearest:
            for (int y = y0; y <= y1; ++y)
            {
                // Maps top-left corners without a half-pixel shift: 4 rows drawn into 8 read rows
                // 0, 0, 1, 1, 2, 2, 3, 3.
                const int row = std::clamp (truncToInt (sh * ((float) y - d.top) / (float) DH + s.top), 0, from.height - 1);
                uint8_t* out = destination.getLinePointer (y);
                for (int x = x0; x <= x1; ++x)
                    out[x] = (uint8_t) at (from, std::clamp (truncToInt (sw * ((float) x - d.left) / (float) DW + s.left), 0, from.width - 1), row);
            }
            return;

        case sx::maskBilinear:
        case sx::maskBicubic:
        {
            const float ix = 1.0f / (float) DW, iy = 1.0f / (float) DH;
            for (int y = y0; y <= y1; ++y)
            {
                const float fy = sh * ((float) y - d.top) * iy + s.top;
                uint8_t* out = destination.getLinePointer (y);
                for (int x = x0; x <= x1; ++x)
                {
                    const float fx = sw * ((float) x - d.left) * ix + s.left;
                    out[x] = (uint8_t) (mode == sx::maskBilinear ? bilinear8 (from, fx, fy) : bicubic (from, fx, fy));
                }
            }
            return;
        }

        case sx::maskArea:
        {
            // A zero-size destination span has no defined area: treat it as one pixel.
            const float fdw = dw == 0.0f ? 1.0f : dw, fdh = dh == 0.0f ? 1.0f : dh;
            const float ix = 1.0f / fdw, iy = 1.0f / fdh;
            for (int y = y0; y <= y1; ++y)
            {
                // The source span of one destination row. Shrinking 100 rows to 40, row 1 spans
                // 2.5 to 5.0 and averages rows 2, 3 and 4. A span that does not grow is replaced
                // by one a single row long.
                const float sy0 = sh * ((float) y - d.top) * iy + s.top;
                const float sy1 = sh * ((float) (y + 1) - d.top) * iy + s.top;
                const float rowEnd = std::min (sy0 < sy1 ? sy1 : sy0 + 1.0f, (float) from.height);
                const int r0 = truncToInt (sy0);
                // A row whose span starts past the source bottom keeps its old bytes, whereas a
                // column past the right edge is written as 0 by areaMean.
                if ((float) r0 >= rowEnd)
                    continue;
                uint8_t* out = destination.getLinePointer (y);
                for (int x = x0; x <= x1; ++x)
                {
                    const float sx0 = sw * ((float) x - d.left) * ix + s.left;
                    const float sx1 = sw * ((float) (x + 1) - d.left) * ix + s.left;
                    const float colEnd = std::min (sx0 < sx1 ? sx1 : sx0 + 1.0f, (float) from.width);
                    out[x] = (uint8_t) areaMean (from, r0, rowEnd, truncToInt (sx0), colEnd);
                }
            }
            return;
        }

        default:
            return;
    }
}

void drawAlphaImageScaled (SxImageAlphaByte& destination, const SxImageAlphaByte& source, const SxKernelRect& sourceRect,
                           const SxKernelRect& destRect, unsigned mode)
{
    // Named modifiable copies pick the truncating overload, as in the copy function above.
    SxKernelRect s = sourceRect, d = destRect;
    drawAlphaImageScaled (destination, source, s, d, mode);
}

void resizeAlphaImage (SxImageAlphaByte& mask, int newWidth, int newHeight, unsigned mode)
{
    if (newWidth < 0 || newHeight < 0)
        return;
    SxImageAlphaByte resized (newWidth, newHeight);
    if (mode != sx::maskNoResample)
        drawAlphaImageScaled (resized, mask, SxKernelRect { 0.0f, 0.0f, (float) mask.width, (float) mask.height },
                              SxKernelRect { 0.0f, 0.0f, (float) newWidth, (float) newHeight }, mode);
    // Must follow the draw, which still reads the old values. The block passes to mask, and
    // resized then drops its pointer and size so that the two do not both hold it.
    mask.adoptValues (resized.values, newWidth, newHeight);
    resized.values = nullptr;
    resized.width = resized.height = 0;
}

int sampleAlphaImage (const SxImageAlphaByte& mask, int kind, float x, float y)
{
    if (! hasValues (mask))
        return 0;
    switch (kind)
    {
        case 0:
        {
            const float index = y * (float) mask.width + x;
            const int64_t last = (int64_t) mask.width * mask.height - 1;
            const int64_t i = std::isnan (index) ? 0 : (int64_t) std::clamp (index, 0.0f, (float) last);
            // The integer minimum catches float rounding: a last index of 16777219 becomes
            // 16777220 as a float, one past the end.
            return mask.values[std::min (i, last)];
        }
        case 1: return bilinear8 (mask, x, y);
        case 2: return bicubic (mask, x, y);
        case 3:
        {
            const int ix = std::clamp (truncToInt (x), 0, mask.width - 1), iy = std::clamp (truncToInt (y), 0, mask.height - 1);
            auto v = [&] (int dx, int dy)
            {
                return at (mask, std::clamp (ix + dx, 0, mask.width - 1), std::clamp (iy + dy, 0, mask.height - 1));
            };
            // The centre counts 4 of 8 and + 4 rounds halves up: centre 100 with neighbours 100,
            // 100, 100 and 200 gives 904 / 8 = 113. At a border the clamp repeats the edge value.
            return (4 * v (0, 0) + v (-1, 0) + v (1, 0) + v (0, -1) + v (0, 1) + 4) / 8;
        }
        default: return 0;
    }
}
