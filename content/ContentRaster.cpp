/*
 * Resamples byte images, encodes them as PNG or JPEG in memory, and draws anti-aliased marks into
 * a float darkness map. The encoders rely on rows without padding and treat one channel as grey
 * and other counts as RGB, so a colour image must hold three bytes per pixel. Both answer an
 * encoder error with an empty block. Strokes and discs visit just the pixels of their clipped
 * bounding box and hand each coverage above zero to add, which keeps the larger value.
 */
#include "content/ContentRaster.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>

namespace sx::content
{
// Each output pixel covers sx by sy source pixels. If either axis grows, both go through the
// bilinear branch; otherwise the covered pixels are averaged by overlap. From 5 columns to 2, sx
// is 2.5: output 0 takes columns 0 and 1 whole and half of 2, output 1 the other half of 2 plus 3
// and 4.
ContentImage resizeImage (const ContentImage& source, int w, int h)
{
    ContentImage out (w, h, source.channels);
    const int c = source.channels;
    const double sx = (double) source.width / w, sy = (double) source.height / h;
    std::vector<double> sum ((size_t) c);
    for (int y = 0; y < h; ++y)
    {
        const double y0 = y * sy, y1 = y0 + sy;
        for (int x = 0; x < w; ++x)
        {
            const double x0 = x * sx, x1 = x0 + sx;
            std::fill (sum.begin(), sum.end(), 0.0);
            double area = 0;
            if (sx < 1.0 || sy < 1.0)
            {
                // Growing: bilinear between source pixel centres.
                const double fx = std::clamp ((x + 0.5) * sx - 0.5, 0.0, source.width - 1.0);
                // The clamp keeps border pixels inside the source: growing 2 rows to 4, y = 0
                // gives -0.25 and becomes 0, while y = 1 gives 0.25, a quarter of the way to row
                // 1.
                const double fy = std::clamp ((y + 0.5) * sy - 0.5, 0.0, source.height - 1.0);
                const int ix = (int) fx, iy = (int) fy, jx = std::min (ix + 1, source.width - 1), jy = std::min (iy + 1, source.height - 1);
                const double ax = fx - ix, ay = fy - iy;
                for (int k = 0; k < c; ++k)
                {
                    const double top = source.row (iy)[ix * c + k] * (1 - ax) + source.row (iy)[jx * c + k] * ax;
                    const double bottom = source.row (jy)[ix * c + k] * (1 - ax) + source.row (jy)[jx * c + k] * ax;
                    out.row (y)[x * c + k] = (uint8_t) std::lround (top * (1 - ay) + bottom * ay);
                }
                continue;
            }
            // Rounding can push y1 just past the last row, so the end is capped at the source
            // height.
            for (int py = (int) y0; py < std::min ((int) std::ceil (y1), source.height); ++py)
            {
                const double wy = std::min (y1, py + 1.0) - std::max (y0, (double) py);
                const uint8_t* r = source.row (py);
                for (int px = (int) x0; px < std::min ((int) std::ceil (x1), source.width); ++px)
                {
                    const double wgt = wy * (std::min (x1, px + 1.0) - std::max (x0, (double) px));
                    area += wgt;
                    for (int k = 0; k < c; ++k)
                        sum[(size_t) k] += wgt * r[px * c + k];
                }
            }
            // Dividing by the weight actually gathered keeps flat areas at their value even when
            // the cap trims a sliver.
            for (int k = 0; k < c; ++k)
                out.row (y)[x * c + k] = (uint8_t) std::clamp (std::lround (sum[(size_t) k] / area), 0L, 255L);
        }
    }
    return out;
}

namespace
{
void appendBytes (png_structp png, png_bytep data, png_size_t length)
{
    static_cast<juce::MemoryOutputStream*> (png_get_io_ptr (png))->write (data, length);
}
// The stream needs no flushing, but libpng would fall back to its stdio flush, which expects a
// FILE pointer, if it were given none.
void noFlush (png_structp) {}
} // namespace

juce::MemoryBlock encodePng (const ContentImage& image)
{
    juce::MemoryOutputStream out;
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct (png);
    // libpng reports errors by jumping back here, so a failure in any later call lands in this
    // branch.
    if (setjmp (png_jmpbuf (png)))
    {
        png_destroy_write_struct (&png, &info);
        return {};
    }
    png_set_write_fn (png, &out, appendBytes, noFlush);
    // Level 2 with the Paeth and Up filters: near level 6 in size on these
    // mostly flat pictures, several times faster.
    png_set_compression_level (png, 2);
    png_set_filter (png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP | PNG_FILTER_PAETH);
    png_set_IHDR (png, info, (png_uint_32) image.width, (png_uint_32) image.height, 8,
                  image.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                  PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info (png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row (png, const_cast<png_bytep> (image.row (y)));
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return out.getMemoryBlock();
}

juce::MemoryBlock encodeJpeg (const ContentImage& image, int quality)
{
    tjhandle handle = tjInitCompress();
    // A null buffer lets TurboJPEG allocate one; it has to be copied into the block before tjFree
    // releases it.
    unsigned char* data = nullptr;
    unsigned long size = 0;
    const bool grey = image.channels == 1;
    const int ok = tjCompress2 (handle, image.pixels.data(), image.width, 0, image.height, grey ? TJPF_GRAY : TJPF_RGB,
                                &data, &size, grey ? TJSAMP_GRAY : TJSAMP_444, quality, TJFLAG_ACCURATEDCT);
    juce::MemoryBlock block;
    if (ok == 0)
        block.append (data, size);
    tjFree (data);
    tjDestroy (handle);
    return block;
}

void MarkCanvas::segment (float ax, float ay, float bx, float by, float radius, float strength)
{
    const float pad = radius + 1.0f;
    const int x0 = std::max (0, (int) std::floor (std::min (ax, bx) - pad)), x1 = std::min (width - 1, (int) std::ceil (std::max (ax, bx) + pad));
    const int y0 = std::max (0, (int) std::floor (std::min (ay, by) - pad)), y1 = std::min (height - 1, (int) std::ceil (std::max (ay, by) + pad));
    // The floor on len2 avoids a division by zero, so a stroke whose ends coincide becomes a round
    // dot.
    const float dx = bx - ax, dy = by - ay, len2 = std::max (1e-6f, dx * dx + dy * dy);
    // Thin strokes keep their darkness as coverage instead of vanishing.
    const float coverageScale = radius < 0.5f ? radius * 2.0f : 1.0f;
    // A radius of 0.25 is drawn as 0.5 at half strength.
    const float r = std::max (radius, 0.5f);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            const float px = (float) x + 0.5f - ax, py = (float) y + 0.5f - ay;
            const float t = std::clamp ((px * dx + py * dy) / len2, 0.0f, 1.0f);
            const float ex = px - t * dx, ey = py - t * dy;
            const float d = std::sqrt (ex * ex + ey * ey);
            // Coverage falls over one pixel around the rim: with r = 2 it is 1 at distance 1.5,
            // 0.5 at 2 and 0 at 2.5.
            const float a = std::clamp (r + 0.5f - d, 0.0f, 1.0f) * coverageScale * strength;
            if (a > 0.0f)
                add (x, y, a);
        }
}

void MarkCanvas::disc (float cx, float cy, float radius, float softness, float strength)
{
    const float pad = radius + softness + 1.0f;
    const int x0 = std::max (0, (int) std::floor (cx - pad)), x1 = std::min (width - 1, (int) std::ceil (cx + pad));
    const int y0 = std::max (0, (int) std::floor (cy - pad)), y1 = std::min (height - 1, (int) std::ceil (cy + pad));
    // At least half a pixel of fade keeps the rim smooth and the division below valid.
    const float soft = std::max (softness, 0.5f);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            const float d = std::hypot ((float) x + 0.5f - cx, (float) y + 0.5f - cy);
            const float a = std::clamp ((radius + soft - d) / soft, 0.0f, 1.0f) * strength;
            if (a > 0.0f)
                add (x, y, a);
        }
}
} // namespace sx::content
