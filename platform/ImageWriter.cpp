/*
 * Encodes a juce::Image as JPEG through libjpeg or as PNG through libpng and writes the bytes to
 * an output stream. Both writers refuse a null image, turn its "resX" and "resY" properties into
 * the density the format stores, and repack the pixels from RGBA row by row. Errors inside either
 * C library come back by longjmp to a setjmp in the writer, which then returns false. ImageWriter
 * is an alias, so the functions defined here are members of PhotoWriter.
 */
#include "platform/ImageWriter.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <vector>

namespace sx
{
namespace
{
juce::var property (const juce::Image& image, const char* name)
{
    if (image.isNull())
        return {};
    if (auto* props = image.getProperties())
        return props->getWithDefault (name, juce::var());
    return {};
}

// A missing resolution counts as 72, but text that is not purely a number gives false, so "300
// dpi" is refused instead of being read as 300. Infinity and NaN are refused too, so the callers
// can round and compare the result.
bool readNumber (const juce::var& v, double& result)
{
    if (v.isVoid() || v.isUndefined())
        result = 72.0;
    else if (v.isString())
    {
        const auto s = v.toString().trim();
        if (s.isEmpty() || ! s.containsOnly ("0123456789.-+eE"))
            return false;
        result = s.getDoubleValue();
    }
    else
        result = (double) v;
    return std::isfinite (result);
}

// mgr has to stay the first member: libjpeg hands back only a pointer to it, which jpegErrorExit
// casts to the whole struct to reach jump.
struct JpegErrors
{
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jpegErrorExit (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->jump, 1);
}

void pngWrite (png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<juce::OutputStream*> (png_get_io_ptr (png));
    // png_error does not return: it jumps to the setjmp in writePng, so the first failed write
    // ends the encoding.
    if (! out->write (data, length))
        png_error (png, "write failed");
}

// Needed although it does nothing: given a null flush function, libpng would use its own, which
// treats the stream pointer as a FILE.
void pngFlush (png_structp) {}

/** The image as straight (not premultiplied) RGBA rows. */
std::vector<uint8_t> straightRgba (const juce::Image& image)
{
    const int w = image.getWidth(), h = image.getHeight();
    // Multiplied as size_t because int would overflow: 30000 x 30000 pixels need 3,600,000,000
    // bytes.
    std::vector<uint8_t> rows ((size_t) w * (size_t) h * 4);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto c = data.getPixelColour (x, y);
            auto* p = rows.data() + ((size_t) y * (size_t) w + (size_t) x) * 4;
            p[0] = c.getRed();
            p[1] = c.getGreen();
            p[2] = c.getBlue();
            p[3] = c.getAlpha();
        }
    return rows;
}
} // namespace

// One unusable axis resets both, so a real value is not paired with a fallback. Rounding comes
// before the range check: 299.7 gives 300, while 0.4 rounds to 0 and yields 72 x 72.
std::pair<int, int> ImageWriter::jpegDensity (const juce::var& resX, const juce::var& resY)
{
    double x = 0, y = 0;
    if (! readNumber (resX, x) || ! readNumber (resY, y))
        return { 72, 72 };
    const double rx = std::round (x), ry = std::round (y);
    if (rx < 1 || rx > 65535 || ry < 1 || ry > 65535)
        return { 72, 72 };
    return { (int) rx, (int) ry };
}

std::pair<unsigned, unsigned> ImageWriter::pngPixelsPerMetre (const juce::var& resX, const juce::var& resY)
{
    double x = 0, y = 0;
    if (! readNumber (resX, x) || ! readNumber (resY, y) || x <= 0 || y <= 0)
        return { 2835u, 2835u };
    // A metre has 39.3701 inches, so 72 gives 72 * 39.3701 + 0.5 = 2835.1, floored to 2835, the
    // same as the fallback; 300 gives 11811.
    const double px = std::floor (x * 39.3701 + 0.5), py = std::floor (y * 39.3701 + 0.5);
    if (px > 4294967295.0 || py > 4294967295.0)
        return { 2835u, 2835u };
    return { (unsigned) px, (unsigned) py };
}

bool ImageWriter::writeJpeg (const juce::Image& image, juce::OutputStream& out, float quality)
{
    if (image.isNull())
        return false;

    const auto density = jpegDensity (property (image, "resX"), property (image, "resY"));
    const int w = image.getWidth(), h = image.getHeight();
    const auto rgba = straightRgba (image);
    std::vector<uint8_t> row ((size_t) w * 3);

    jpeg_compress_struct info {};
    JpegErrors errors {};
    info.err = jpeg_std_error (&errors.mgr);
    errors.mgr.error_exit = jpegErrorExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;

    if (setjmp (errors.jump) != 0)
    {
        jpeg_destroy_compress (&info);
        std::free (buffer);
        return false;
    }

    jpeg_create_compress (&info);
    // libjpeg allocates this buffer and leaves freeing it to the caller. Encoding to memory first
    // means that a failed encoding puts nothing into out.
    jpeg_mem_dest (&info, &buffer, &size);
    info.image_width = (JDIMENSION) w;
    info.image_height = (JDIMENSION) h;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space to be set and overwrites quality and density, so those two follow it.
    jpeg_set_defaults (&info);
    // A negative quality stands for 0.85; the rest is scaled and clamped, so 0.9 gives 90 and 1.5
    // gives 100.
    jpeg_set_quality (&info, juce::jlimit (0, 100, juce::roundToInt ((quality < 0 ? 0.85f : quality) * 100.0f)), TRUE);
    info.write_JFIF_header = TRUE;
    info.density_unit = 1;
    info.X_density = (UINT16) density.first;
    info.Y_density = (UINT16) density.second;
    jpeg_start_compress (&info, TRUE);

    for (int y = 0; y < h; ++y)
    {
        const auto* src = rgba.data() + (size_t) y * (size_t) w * 4;
        for (int x = 0; x < w; ++x)
        {
            row[(size_t) x * 3 + 0] = src[x * 4 + 0];
            row[(size_t) x * 3 + 1] = src[x * 4 + 1];
            row[(size_t) x * 3 + 2] = src[x * 4 + 2];
        }
        JSAMPROW rows[] = { row.data() };
        jpeg_write_scanlines (&info, rows, 1);
    }
    jpeg_finish_compress (&info);
    jpeg_destroy_compress (&info);

    const bool ok = out.write (buffer, size);
    std::free (buffer);
    return ok;
}

// Unlike writeJpeg, this streams straight into out, so a failure part way can leave the start of a
// PNG there.
bool ImageWriter::writePng (const juce::Image& image, juce::OutputStream& out)
{
    if (image.isNull())
        return false;

    const auto ppm = pngPixelsPerMetre (property (image, "resX"), property (image, "resY"));
    const int w = image.getWidth(), h = image.getHeight();
    const bool alpha = image.hasAlphaChannel();
    const auto rgba = straightRgba (image);
    std::vector<uint8_t> row ((size_t) w * 4);

    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct (png);
    if (info == nullptr || setjmp (png_jmpbuf (png)) != 0)
    {
        png_destroy_write_struct (&png, info != nullptr ? &info : nullptr);
        return false;
    }

    png_set_write_fn (png, &out, pngWrite, pngFlush);
    png_set_IHDR (png, info, (png_uint_32) w, (png_uint_32) h, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                  PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs (png, info, ppm.first, ppm.second, PNG_RESOLUTION_METER);
    png_write_info (png, info);

    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < h; ++y)
    {
        const auto* src = rgba.data() + (size_t) y * (size_t) w * 4;
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                row[(size_t) (x * channels + c)] = src[x * 4 + c];
        png_write_row (png, row.data());
    }
    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return true;
}
} // namespace sx
