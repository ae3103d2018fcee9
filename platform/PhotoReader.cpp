#include "platform/PhotoReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <openjpeg.h>
#include <libraw/libraw.h>
#include <exiv2/exiv2.hpp>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_PSD
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb_image.h>

namespace sx
{
namespace
{
using Bytes = const uint8_t*;

uint16_t be16 (Bytes p) { return (uint16_t) ((p[0] << 8) | p[1]); }
uint32_t be32 (Bytes p) { return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | p[3]; }
uint16_t le16 (Bytes p) { return (uint16_t) (p[0] | (p[1] << 8)); }
uint32_t le32 (Bytes p) { return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24); }

/** The pixel destination of one decode: the caller's allocator or our own block. */
class Target
{
public:
    Target (DecodedPhoto& o, const PixelAllocator& a, const PhotoLimits& l) : out (o), allocate (a), limits (l) {}

    bool fits (juce::int64 w, juce::int64 h, juce::String& error) const
    {
        if (w <= 0 || h <= 0)
        {
            error = "The picture has no pixels.";
            return false;
        }
        if (w > limits.maxSide || h > limits.maxSide || w * h > limits.maxPixels)
        {
            error = "The picture is too large (" + juce::String (w) + " x " + juce::String (h) + ").";
            return false;
        }
        return true;
    }

    /** Checks the declared size, then takes the memory. */
    bool begin (juce::int64 w, juce::int64 h, juce::String& error)
    {
        if (! fits (w, h, error))
            return false;
        uint8_t* p = nullptr;
        try
        {
            if (allocate)
                p = allocate ((int) w, (int) h);
            else
            {
                out.ownedPixels.malloc ((size_t) (w * h * 4));
                p = out.ownedPixels.get();
            }
        }
        catch (const std::bad_alloc&)
        {
            p = nullptr;
        }
        if (p == nullptr)
        {
            out.ownedPixels.free();
            error = "Not enough memory for a picture of " + juce::String (w) + " x " + juce::String (h) + ".";
            return false;
        }
        out.width = (int) w;
        out.height = (int) h;
        out.pixels = p;
        return true;
    }

    uint8_t* row (int y) const { return out.pixels + (size_t) y * (size_t) out.width * 4; }
    size_t bytes() const { return (size_t) out.width * (size_t) out.height * 4; }

    DecodedPhoto& out;

private:
    const PixelAllocator& allocate;
    const PhotoLimits& limits;
};

uint8_t unpremultiply (uint8_t c, uint8_t a) { return (uint8_t) std::min (255, (c * 255) / a); }

//==============================================================================
// Resolution stated by the container itself (JFIF density, pHYs, BMP header).
void setDpi (DecodedPhoto& out, double x, double y)
{
    if (x > 0.0 && y > 0.0 && std::isfinite (x) && std::isfinite (y))
    {
        out.dpiX = x;
        out.dpiY = y;
    }
}

void readJfifDensity (Bytes p, size_t size, DecodedPhoto& out)
{
    // Walk the markers up to the first scan; APP0 "JFIF" carries the density.
    size_t pos = 2;
    while (pos + 4 <= size && p[pos] == 0xFF)
    {
        const uint8_t marker = p[pos + 1];
        if (marker == 0xDA || marker == 0xD9)
            break;
        const size_t len = be16 (p + pos + 2);
        if (len < 2 || pos + 2 + len > size)
            break;
        if (marker == 0xE0 && len >= 16 && std::memcmp (p + pos + 4, "JFIF\0", 5) == 0)
        {
            const int unit = p[pos + 11];
            const double x = be16 (p + pos + 12), y = be16 (p + pos + 14);
            if (unit == 1)
                setDpi (out, x, y);
            else if (unit == 2)
                setDpi (out, x * 2.54, y * 2.54);
            return;
        }
        pos += 2 + len;
    }
}

void readPngDensity (Bytes p, size_t size, DecodedPhoto& out)
{
    size_t pos = 8;
    while (pos + 12 <= size)
    {
        const uint32_t len = be32 (p + pos);
        if (len > size - pos - 12)
            return;
        if (std::memcmp (p + pos + 4, "pHYs", 4) == 0 && len == 9)
        {
            if (p[pos + 16] == 1)
                setDpi (out, be32 (p + pos + 8) * 0.0254, be32 (p + pos + 12) * 0.0254);
            return;
        }
        if (std::memcmp (p + pos + 4, "IDAT", 4) == 0)
            return;
        pos += 12 + (size_t) len;
    }
}

//==============================================================================
bool decodeJpeg (Bytes data, size_t size, Target& t, juce::String& error)
{
    tjhandle tj = tjInitDecompress();
    if (tj == nullptr)
    {
        error = "The JPEG decoder could not start.";
        return false;
    }
    std::unique_ptr<void, int (*) (tjhandle)> guard (tj, tjDestroy);

    int w = 0, h = 0, subsamp = 0, colourspace = 0;
    if (tjDecompressHeader3 (tj, data, (unsigned long) size, &w, &h, &subsamp, &colourspace) != 0)
    {
        error = juce::String ("Not a readable JPEG file: ") + juce::String (tjGetErrorStr2 (tj));
        return false;
    }
    if (! t.begin (w, h, error))
        return false;

    // Any warning (a truncated scan above all) counts as failure: the rest of
    // the picture would be filled with grey.
    if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK)
    {
        // Only CMYK output exists for these; Adobe's files store it inverted.
        const size_t rowBytes = (size_t) w * 4;
        juce::HeapBlock<uint8_t> cmyk;
        try { cmyk.malloc (rowBytes * (size_t) h); }
        catch (const std::bad_alloc&) { error = "Not enough memory."; return false; }
        if (tjDecompress2 (tj, data, (unsigned long) size, cmyk, w, (int) rowBytes, h, TJPF_CMYK, 0) != 0)
        {
            error = juce::String ("The JPEG data is damaged: ") + juce::String (tjGetErrorStr2 (tj));
            return false;
        }
        for (int y = 0; y < h; ++y)
        {
            const uint8_t* s = cmyk + rowBytes * (size_t) y;
            uint8_t* d = t.row (y);
            for (int x = 0; x < w; ++x, s += 4, d += 4)
            {
                d[0] = 255;
                d[1] = (uint8_t) ((s[0] * s[3] + 127) / 255);
                d[2] = (uint8_t) ((s[1] * s[3] + 127) / 255);
                d[3] = (uint8_t) ((s[2] * s[3] + 127) / 255);
            }
        }
    }
    else if (tjDecompress2 (tj, data, (unsigned long) size, t.out.pixels, w, w * 4, h, TJPF_ARGB, 0) != 0)
    {
        error = juce::String ("The JPEG data is damaged: ") + juce::String (tjGetErrorStr2 (tj));
        return false;
    }
    readJfifDensity (data, size, t.out);
    return true;
}

//==============================================================================
bool decodePng (Bytes data, size_t size, Target& t, juce::String& error)
{
    png_image image;
    std::memset (&image, 0, sizeof (image));
    image.version = PNG_IMAGE_VERSION;
    // Without gamma information a 16-bit file would be taken as linear light
    // and brightened on the way to 8 bits; the other decoders keep its values.
    image.flags = PNG_IMAGE_FLAG_16BIT_sRGB;
    if (! png_image_begin_read_from_memory (&image, data, size))
    {
        error = juce::String ("Not a readable PNG file: ") + juce::String (image.message);
        return false;
    }
    // 8-bit output of the simplified reader keeps alpha straight.
    image.format = PNG_FORMAT_ARGB;
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    if (! t.begin (image.width, image.height, error))
    {
        png_image_free (&image);
        return false;
    }
    t.out.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    if (! png_image_finish_read (&image, nullptr, t.out.pixels, (png_int_32) (image.width * 4), nullptr))
    {
        error = juce::String ("The PNG data is damaged: ") + juce::String (image.message);
        png_image_free (&image);
        return false;
    }
    readPngDensity (data, size, t.out);
    return true;
}

//==============================================================================
struct TiffMemory
{
    Bytes data;
    toff_t size;
    toff_t pos = 0;
    juce::String firstError;
};

tmsize_t tiffRead (thandle_t h, void* buf, tmsize_t n)
{
    auto* m = (TiffMemory*) h;
    if (n < 0 || m->pos >= m->size)
        return 0;
    const auto count = (tmsize_t) std::min<toff_t> ((toff_t) n, m->size - m->pos);
    std::memcpy (buf, m->data + m->pos, (size_t) count);
    m->pos += (toff_t) count;
    return count;
}
tmsize_t tiffWrite (thandle_t, void*, tmsize_t) { return 0; }
toff_t tiffSeek (thandle_t h, toff_t off, int whence)
{
    auto* m = (TiffMemory*) h;
    juce::int64 base = whence == SEEK_CUR ? (juce::int64) m->pos : whence == SEEK_END ? (juce::int64) m->size : 0;
    const juce::int64 target = base + (juce::int64) off;
    if (target < 0)
        return (toff_t) -1;
    m->pos = (toff_t) target;
    return m->pos;
}
int tiffClose (thandle_t) { return 0; }
toff_t tiffSize (thandle_t h) { return ((TiffMemory*) h)->size; }
int tiffMap (thandle_t h, void** base, toff_t* size)
{
    auto* m = (TiffMemory*) h;
    *base = (void*) m->data;
    *size = m->size;
    return 1;
}
void tiffUnmap (thandle_t, void*, toff_t) {}

int tiffError (TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    auto* m = (TiffMemory*) user;
    if (m->firstError.isEmpty())
    {
        char text[256];
        std::vsnprintf (text, sizeof (text), fmt, ap);
        m->firstError = juce::String (module != nullptr ? module : "TIFF") + ": " + juce::String (text);
    }
    return 1;
}
int tiffWarning (TIFF*, void*, const char*, const char*, va_list) { return 1; }

bool decodeTiff (Bytes data, size_t size, Target& t, juce::String& error)
{
    TiffMemory mem { data, (toff_t) size, 0, {} };
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR (opts, tiffError, &mem);
    TIFFOpenOptionsSetWarningHandlerExtR (opts, tiffWarning, &mem);
    // A crafted strip or tile size cannot make the library take more than this at once.
    TIFFOpenOptionsSetMaxSingleMemAlloc (opts, (tmsize_t) 1 << 30);
    TIFF* tif = TIFFClientOpenExt ("photo", "rm", (thandle_t) &mem, tiffRead, tiffWrite, tiffSeek,
                                   tiffClose, tiffSize, tiffMap, tiffUnmap, opts);
    TIFFOpenOptionsFree (opts);
    if (tif == nullptr)
    {
        error = "Not a readable TIFF file: " + mem.firstError;
        return false;
    }
    std::unique_ptr<TIFF, void (*) (TIFF*)> guard (tif, TIFFClose);

    uint32_t w = 0, h = 0;
    uint16_t bps = 8, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetField (tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField (tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted (tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted (tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField (tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted (tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted (tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    if (! t.begin (w, h, error))
        return false;

    const bool associated = extraCount > 0 && extraTypes != nullptr && extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
    const bool simple = bps == 8 && planar == PLANARCONFIG_CONTIG && ! TIFFIsTiled (tif)
                        && ((photometric == PHOTOMETRIC_RGB && (spp == 3 || spp == 4))
                            || (photometric == PHOTOMETRIC_MINISBLACK && (spp == 1 || spp == 2)));
    bool anyAlpha = false;

    if (simple)
    {
        // Scanlines as stored, so unassociated alpha stays exact.
        const tmsize_t lineBytes = TIFFScanlineSize (tif);
        if (lineBytes < (tmsize_t) w * spp)
        {
            error = "The TIFF file has inconsistent rows.";
            return false;
        }
        juce::HeapBlock<uint8_t> line ((size_t) lineBytes);
        for (uint32_t y = 0; y < h; ++y)
        {
            if (TIFFReadScanline (tif, line, y, 0) < 0)
            {
                error = "The TIFF data is damaged: " + mem.firstError;
                return false;
            }
            uint8_t* d = t.row ((int) y);
            const uint8_t* s = line;
            for (uint32_t x = 0; x < w; ++x, s += spp, d += 4)
            {
                uint8_t r, g, b, a = 255;
                if (spp >= 3) { r = s[0]; g = s[1]; b = s[2]; if (spp == 4) a = s[3]; }
                else { r = g = b = s[0]; if (spp == 2) a = s[1]; }
                if (associated && a != 255)
                {
                    if (a == 0) r = g = b = 0;
                    else { r = unpremultiply (r, a); g = unpremultiply (g, a); b = unpremultiply (b, a); }
                }
                anyAlpha |= a != 255;
                d[0] = a; d[1] = r; d[2] = g; d[3] = b;
            }
        }
    }
    else
    {
        char message[1024] = {};
        if (! TIFFRGBAImageOK (tif, message))
        {
            error = juce::String ("This kind of TIFF file is not supported: ") + juce::String (message);
            return false;
        }
        // The generic reader delivers packed words, alpha premultiplied.
        auto* raster = (uint32_t*) t.out.pixels;
        if (! TIFFReadRGBAImageOriented (tif, w, h, raster, ORIENTATION_TOPLEFT, 1))
        {
            error = "The TIFF data is damaged: " + mem.firstError;
            return false;
        }
        for (size_t i = 0, n = (size_t) w * h; i < n; ++i)
        {
            const uint32_t v = raster[i];
            uint8_t r = (uint8_t) TIFFGetR (v), g = (uint8_t) TIFFGetG (v), b = (uint8_t) TIFFGetB (v), a = (uint8_t) TIFFGetA (v);
            if (a != 255)
            {
                anyAlpha = true;
                if (a == 0) r = g = b = 0;
                else { r = unpremultiply (r, a); g = unpremultiply (g, a); b = unpremultiply (b, a); }
            }
            uint8_t* d = (uint8_t*) (raster + i);
            d[0] = a; d[1] = r; d[2] = g; d[3] = b;
        }
    }
    if (mem.firstError.isNotEmpty())
    {
        error = "The TIFF data is damaged: " + mem.firstError;
        return false;
    }
    t.out.hasAlpha = anyAlpha;

    float rx = 0, ry = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted (tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField (tif, TIFFTAG_XRESOLUTION, &rx) && TIFFGetField (tif, TIFFTAG_YRESOLUTION, &ry))
    {
        if (unit == RESUNIT_INCH)
            setDpi (t.out, rx, ry);
        else if (unit == RESUNIT_CENTIMETER)
            setDpi (t.out, rx * 2.54, ry * 2.54);
    }
    return true;
}

//==============================================================================
struct J2kMemory
{
    Bytes data;
    OPJ_UINT64 size;
    OPJ_UINT64 pos = 0;
};

OPJ_SIZE_T j2kRead (void* buf, OPJ_SIZE_T n, void* user)
{
    auto* m = (J2kMemory*) user;
    if (m->pos >= m->size)
        return (OPJ_SIZE_T) -1;
    const auto count = (OPJ_SIZE_T) std::min<OPJ_UINT64> (n, m->size - m->pos);
    std::memcpy (buf, m->data + m->pos, count);
    m->pos += count;
    return count;
}
OPJ_OFF_T j2kSkip (OPJ_OFF_T n, void* user)
{
    auto* m = (J2kMemory*) user;
    const auto target = std::clamp<juce::int64> ((juce::int64) m->pos + n, 0, (juce::int64) m->size);
    const auto moved = target - (juce::int64) m->pos;
    m->pos = (OPJ_UINT64) target;
    return (OPJ_OFF_T) moved;
}
OPJ_BOOL j2kSeek (OPJ_OFF_T n, void* user)
{
    auto* m = (J2kMemory*) user;
    if (n < 0 || (OPJ_UINT64) n > m->size)
        return OPJ_FALSE;
    m->pos = (OPJ_UINT64) n;
    return OPJ_TRUE;
}
void j2kQuiet (const char*, void*) {}
void j2kError (const char* msg, void* user)
{
    auto* e = (juce::String*) user;
    if (e->isEmpty())
        *e = juce::String (msg).trim();
}

bool decodeJpeg2000 (Bytes data, size_t size, Target& t, juce::String& error)
{
    const bool raw = size >= 4 && be32 (data) == 0xFF4FFF51u;
    opj_codec_t* codec = opj_create_decompress (raw ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    if (codec == nullptr)
    {
        error = "The JPEG 2000 decoder could not start.";
        return false;
    }
    std::unique_ptr<opj_codec_t, void (*) (opj_codec_t*)> codecGuard (codec, opj_destroy_codec);
    juce::String codecError;
    opj_set_info_handler (codec, j2kQuiet, nullptr);
    opj_set_warning_handler (codec, j2kQuiet, nullptr);
    opj_set_error_handler (codec, j2kError, &codecError);

    opj_dparameters_t params;
    opj_set_default_decoder_parameters (&params);
    if (! opj_setup_decoder (codec, &params))
    {
        error = "The JPEG 2000 decoder could not start.";
        return false;
    }
    // A truncated code stream is an error, not a blurred picture.
    opj_decoder_set_strict_mode (codec, OPJ_TRUE);

    J2kMemory mem { data, (OPJ_UINT64) size, 0 };
    opj_stream_t* stream = opj_stream_default_create (OPJ_TRUE);
    std::unique_ptr<opj_stream_t, void (*) (opj_stream_t*)> streamGuard (stream, opj_stream_destroy);
    opj_stream_set_user_data (stream, &mem, nullptr);
    opj_stream_set_user_data_length (stream, mem.size);
    opj_stream_set_read_function (stream, j2kRead);
    opj_stream_set_skip_function (stream, j2kSkip);
    opj_stream_set_seek_function (stream, j2kSeek);

    opj_image_t* image = nullptr;
    if (! opj_read_header (stream, codec, &image) || image == nullptr)
    {
        error = "Not a readable JPEG 2000 file: " + codecError;
        if (image != nullptr)
            opj_image_destroy (image);
        return false;
    }
    std::unique_ptr<opj_image_t, void (*) (opj_image_t*)> imageGuard (image, opj_image_destroy);

    const juce::int64 w = (juce::int64) image->x1 - image->x0, h = (juce::int64) image->y1 - image->y0;
    if (image->numcomps < 1)
    {
        error = "The JPEG 2000 file has no colour channels.";
        return false;
    }
    if (! t.begin (w, h, error))
        return false;
    if (! opj_decode (codec, stream, image) || ! opj_end_decompress (codec, stream))
    {
        error = "The JPEG 2000 data is damaged: " + codecError;
        return false;
    }

    const int n = (int) std::min<OPJ_UINT32> (image->numcomps, 4);
    for (int c = 0; c < n; ++c)
    {
        const auto& comp = image->comps[c];
        if (comp.data == nullptr || comp.w == 0 || comp.h == 0 || comp.dx == 0 || comp.dy == 0 || comp.prec < 1 || comp.prec > 31)
        {
            error = "The JPEG 2000 file has a damaged channel.";
            return false;
        }
    }
    const bool colour = n >= 3;
    const bool alpha = n == 2 || n == 4;
    const bool ycc = colour && image->color_space == OPJ_CLRSPC_SYCC;

    // Channel values at picture position (x, y), scaled to 8 bits; subsampled
    // channels are read at their own grid.
    auto sample = [&] (int c, int x, int y) -> int {
        const auto& comp = image->comps[c];
        const auto cx = std::min<OPJ_UINT32> ((OPJ_UINT32) x / comp.dx, comp.w - 1);
        const auto cy = std::min<OPJ_UINT32> ((OPJ_UINT32) y / comp.dy, comp.h - 1);
        juce::int64 v = comp.data[(size_t) cy * comp.w + cx];
        if (comp.sgnd)
            v += (juce::int64) 1 << (comp.prec - 1);
        if (comp.prec > 8)
            v >>= (comp.prec - 8);
        else if (comp.prec < 8)
            v = (v * 255) / (((juce::int64) 1 << comp.prec) - 1);
        return (int) std::clamp<juce::int64> (v, 0, 255);
    };

    bool anyAlpha = false;
    for (int y = 0; y < (int) h; ++y)
    {
        uint8_t* d = t.row (y);
        for (int x = 0; x < (int) w; ++x, d += 4)
        {
            int r, g, b;
            if (colour)
            {
                r = sample (0, x, y); g = sample (1, x, y); b = sample (2, x, y);
                if (ycc)
                {
                    const int cb = g - 128, cr = b - 128, yy = r;
                    r = std::clamp (yy + (int) std::lround (1.402 * cr), 0, 255);
                    g = std::clamp (yy - (int) std::lround (0.344136 * cb + 0.714136 * cr), 0, 255);
                    b = std::clamp (yy + (int) std::lround (1.772 * cb), 0, 255);
                }
            }
            else
                r = g = b = sample (0, x, y);
            const int a = alpha ? sample (n - 1, x, y) : 255;
            anyAlpha |= a != 255;
            d[0] = (uint8_t) a; d[1] = (uint8_t) r; d[2] = (uint8_t) g; d[3] = (uint8_t) b;
        }
    }
    t.out.hasAlpha = anyAlpha;
    return true;
}

//==============================================================================
// stb_image reads zeros past the end of the data, so a cut BMP or PSD would
// come back as a picture; the declared data size is checked first.
bool bmpDataComplete (Bytes p, size_t size)
{
    if (size < 54)
        return false;
    const uint32_t offset = le32 (p + 10), headerSize = le32 (p + 14);
    if (headerSize < 40)
        return size > offset; // old OS/2 headers: stb's own checks
    const juce::int64 w = (int32_t) le32 (p + 18), h = std::abs ((juce::int64) (int32_t) le32 (p + 22));
    const int bpp = le16 (p + 28);
    const uint32_t compression = le32 (p + 30);
    if (compression == 1 || compression == 2)
        return size > offset; // RLE: the decoder stops at its end-of-bitmap code
    const juce::int64 rowBytes = ((w * bpp + 31) / 32) * 4;
    return (juce::int64) offset + rowBytes * h <= (juce::int64) size;
}

bool psdDataComplete (Bytes p, size_t size)
{
    if (size < 26)
        return false;
    const int channels = be16 (p + 12);
    const juce::int64 h = be32 (p + 14), w = be32 (p + 18);
    const int depth = be16 (p + 22);
    size_t pos = 26;
    for (int section = 0; section < 3; ++section)
    {
        if (pos + 4 > size)
            return false;
        const juce::int64 len = be32 (p + pos);
        if ((juce::int64) pos + 4 + len > (juce::int64) size)
            return false;
        pos += 4 + (size_t) len;
    }
    if (pos + 2 > size)
        return false;
    const int compression = be16 (p + pos);
    pos += 2;
    const juce::int64 remaining = (juce::int64) size - (juce::int64) pos;
    const juce::int64 rows = h * channels;
    if (compression == 0)
        return rows * w * (depth / 8) <= remaining;
    if (compression == 1)
    {
        if (rows * 2 > remaining)
            return false;
        juce::int64 total = 0;
        for (juce::int64 i = 0; i < rows; ++i)
            total += be16 (p + pos + i * 2);
        return rows * 2 + total <= remaining;
    }
    return false;
}

bool decodeWithStb (Bytes data, size_t size, PhotoFormat format, Target& t, juce::String& error)
{
    if (size > (size_t) std::numeric_limits<int>::max())
    {
        error = "The file is too large.";
        return false;
    }
    int w = 0, h = 0, comps = 0;
    if (! stbi_info_from_memory (data, (int) size, &w, &h, &comps))
    {
        error = juce::String ("Not a readable ") + (format == PhotoFormat::bmp ? "BMP" : "PSD") + " file: " + stbi_failure_reason();
        return false;
    }
    if (! (format == PhotoFormat::bmp ? bmpDataComplete (data, size) : psdDataComplete (data, size)))
    {
        error = "The file is cut short.";
        return false;
    }
    if (! t.begin (w, h, error))
        return false;

    int gotW = 0, gotH = 0;
    stbi_uc* rgba = stbi_load_from_memory (data, (int) size, &gotW, &gotH, &comps, 4);
    if (rgba == nullptr || gotW != w || gotH != h)
    {
        error = juce::String ("The picture data is damaged: ") + (rgba == nullptr ? stbi_failure_reason() : "size changed");
        stbi_image_free (rgba);
        return false;
    }
    bool anyAlpha = false;
    const stbi_uc* s = rgba;
    uint8_t* d = t.out.pixels;
    for (size_t i = 0, n = (size_t) w * (size_t) h; i < n; ++i, s += 4, d += 4)
    {
        d[0] = s[3]; d[1] = s[0]; d[2] = s[1]; d[3] = s[2];
        anyAlpha |= s[3] != 255;
    }
    stbi_image_free (rgba);
    t.out.hasAlpha = anyAlpha;

    if (format == PhotoFormat::bmp && size >= 54 && le32 (data + 14) >= 40)
        setDpi (t.out, (int32_t) le32 (data + 38) * 0.0254, (int32_t) le32 (data + 42) * 0.0254);
    return true;
}

//==============================================================================
bool decodeRaw (Bytes data, size_t size, Target& t, juce::String& error)
{
    std::unique_ptr<LibRaw> raw;
    try { raw = std::make_unique<LibRaw> (LIBRAW_OPTIONS_NONE); }
    catch (const std::bad_alloc&) { error = "Not enough memory."; return false; }

    // Reads past the end of the data land here; the sensor data would be
    // silently short, so they count as failure.
    bool dataError = false;
    raw->set_dataerror_handler ([] (void* flag, const char*, const int) { *static_cast<bool*> (flag) = true; }, &dataError);

    int rc = raw->open_buffer ((void*) data, size);
    if (rc != LIBRAW_SUCCESS)
    {
        error = juce::String ("Not a readable camera-raw file: ") + juce::String (libraw_strerror (rc));
        return false;
    }
    auto& sizes = raw->imgdata.sizes;
    // The picture stays as the sensor saw it; the orientation is reported.
    raw->imgdata.params.user_flip = 0;
    raw->imgdata.params.output_bps = 8;
    raw->imgdata.params.use_camera_wb = 1;
    const int flip = sizes.flip;
    t.out.orientation = flip == 3 ? 3 : flip == 5 ? 8 : flip == 6 ? 6 : 1;

    // The declared size is checked before the sensor data is unpacked.
    if (! t.fits (sizes.width, sizes.height, error))
        return false;
    if ((rc = raw->unpack()) != LIBRAW_SUCCESS || (rc = raw->dcraw_process()) != LIBRAW_SUCCESS)
    {
        error = juce::String ("The camera-raw data is damaged: ") + juce::String (libraw_strerror (rc));
        return false;
    }
    if (dataError)
    {
        error = "The camera-raw data is cut short or damaged.";
        return false;
    }
    int memError = 0;
    libraw_processed_image_t* img = raw->dcraw_make_mem_image (&memError);
    if (img == nullptr)
    {
        error = juce::String ("The camera-raw picture could not be made: ") + juce::String (libraw_strerror (memError));
        return false;
    }
    std::unique_ptr<libraw_processed_image_t, void (*) (libraw_processed_image_t*)> imgGuard (img, LibRaw::dcraw_clear_mem);
    if (img->type != LIBRAW_IMAGE_BITMAP || img->bits != 8 || (img->colors != 3 && img->colors != 1))
    {
        error = "The camera-raw picture has an unexpected layout.";
        return false;
    }
    if (! t.begin (img->width, img->height, error))
        return false;
    const size_t need = (size_t) img->width * img->height * (size_t) img->colors;
    if ((size_t) img->data_size < need)
    {
        error = "The camera-raw picture is incomplete.";
        return false;
    }
    const uint8_t* s = img->data;
    uint8_t* d = t.out.pixels;
    for (size_t i = 0, n = (size_t) img->width * img->height; i < n; ++i, d += 4, s += img->colors)
    {
        d[0] = 255;
        d[1] = s[0];
        d[2] = s[img->colors == 3 ? 1 : 0];
        d[3] = s[img->colors == 3 ? 2 : 0];
    }
    return true;
}

//==============================================================================
void initialiseExiv2()
{
    static std::once_flag once;
    std::call_once (once, [] {
        Exiv2::LogMsg::setLevel (Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

/** EXIF block, orientation and, when the container gave none, resolution. */
void readExif (Bytes data, size_t size, DecodedPhoto& out)
{
    initialiseExiv2();
    try
    {
        auto image = Exiv2::ImageFactory::open (data, (long) size);
        if (image.get() == nullptr)
            return;
        image->readMetadata();
        const auto& exif = image->exifData();
        if (exif.empty())
            return;

        auto find = [&] (const char* key) -> const Exiv2::Exifdatum* {
            auto it = exif.findKey (Exiv2::ExifKey (key));
            return it != exif.end() && it->count() > 0 ? &*it : nullptr;
        };
        if (auto* o = find ("Exif.Image.Orientation"))
        {
            const long v = o->toLong();
            if (v >= 1 && v <= 8)
                out.orientation = (int) v;
        }
        if (out.dpiX <= 0.0)
        {
            auto* rx = find ("Exif.Image.XResolution");
            auto* ry = find ("Exif.Image.YResolution");
            auto* unit = find ("Exif.Image.ResolutionUnit");
            const long u = unit != nullptr ? unit->toLong() : 2;
            if (rx != nullptr && ry != nullptr && (u == 2 || u == 3))
            {
                const double k = u == 3 ? 2.54 : 1.0;
                setDpi (out, rx->toFloat() * k, ry->toFloat() * k);
            }
        }
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode (blob, Exiv2::littleEndian, exif);
        if (! blob.empty())
            out.exif.replaceAll (blob.data(), blob.size());
    }
    catch (...)
    {
        // Unreadable metadata leaves the picture without EXIF; the pixels stand.
    }
}

bool exivKnowsFormat (PhotoFormat f)
{
    return f == PhotoFormat::jpeg || f == PhotoFormat::png || f == PhotoFormat::tiff || f == PhotoFormat::jpeg2000
           || f == PhotoFormat::psd || f == PhotoFormat::cameraRaw;
}

void clearResult (DecodedPhoto& out)
{
    out.width = out.height = 0;
    out.pixels = nullptr;
    out.ownedPixels.free();
    out.hasAlpha = false;
    out.orientation = 1;
    out.dpiX = out.dpiY = 0.0;
    out.exif.reset();
}
} // namespace

//==============================================================================
juce::StringArray PhotoReader::openPanelExtensions()
{
    return { "NEF", "CR2", "jpeg", "jpg", "png", "tiff", "tif", "psd", "bmp", "jp2", "j2k" };
}

bool PhotoReader::isCameraRawPath (const juce::String& path)
{
    const auto ext = juce::File::createFileWithoutCheckingPath (path).getFileExtension();
    return ext.equalsIgnoreCase (".nef") || ext.equalsIgnoreCase (".cr2");
}

PhotoFormat PhotoReader::detectFormat (const void* d, size_t size, const juce::String& path)
{
    if (isCameraRawPath (path))
        return PhotoFormat::cameraRaw;
    auto p = (Bytes) d;
    static const uint8_t pngSig[8] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    static const uint8_t jp2Sig[12] = { 0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A };
    if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        return PhotoFormat::jpeg;
    if (size >= 8 && std::memcmp (p, pngSig, 8) == 0)
        return PhotoFormat::png;
    if (size >= 4 && (std::memcmp (p, "II*\0", 4) == 0 || std::memcmp (p, "MM\0*", 4) == 0
                      || std::memcmp (p, "II+\0", 4) == 0 || std::memcmp (p, "MM\0+", 4) == 0))
        return PhotoFormat::tiff;
    if (size >= 2 && p[0] == 'B' && p[1] == 'M')
        return PhotoFormat::bmp;
    if (size >= 4 && std::memcmp (p, "8BPS", 4) == 0)
        return PhotoFormat::psd;
    if ((size >= 12 && std::memcmp (p, jp2Sig, 12) == 0) || (size >= 4 && be32 (p) == 0xFF4FFF51u))
        return PhotoFormat::jpeg2000;
    return PhotoFormat::unknown;
}

bool PhotoReader::readFile (const juce::File& file, DecodedPhoto& out, juce::String& error,
                            const PixelAllocator& allocate, const PhotoLimits& limits)
{
    clearResult (out);
    if (file.isDirectory())
    {
        error = "\"" + file.getFileName() + "\" is a folder, not a picture.";
        return false;
    }
    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        error = "\"" + file.getFileName() + "\" could not be opened.";
        return false;
    }
    const auto total = in.getTotalLength();
    if (total <= 0)
    {
        error = "\"" + file.getFileName() + "\" is empty.";
        return false;
    }
    if (total > (juce::int64) std::numeric_limits<int>::max())
    {
        error = "\"" + file.getFileName() + "\" is too large.";
        return false;
    }
    juce::HeapBlock<uint8_t> bytes;
    try { bytes.malloc ((size_t) total); }
    catch (const std::bad_alloc&) { error = "Not enough memory to read the file."; return false; }
    if (in.read (bytes, (int) total) != (int) total)
    {
        error = "\"" + file.getFileName() + "\" could not be read.";
        return false;
    }
    return readMemory (bytes, (size_t) total, file.getFullPathName(), out, error, allocate, limits);
}

bool PhotoReader::readMemory (const void* data, size_t size, const juce::String& path, DecodedPhoto& out,
                              juce::String& error, const PixelAllocator& allocate, const PhotoLimits& limits)
{
    clearResult (out);
    if (data == nullptr || size == 0)
    {
        error = "The file is empty.";
        return false;
    }
    const auto format = detectFormat (data, size, path);
    out.format = format;
    Target target (out, allocate, limits);
    auto p = (Bytes) data;
    bool ok = false;
    try
    {
        switch (format)
        {
            case PhotoFormat::jpeg: ok = decodeJpeg (p, size, target, error); break;
            case PhotoFormat::png: ok = decodePng (p, size, target, error); break;
            case PhotoFormat::tiff: ok = decodeTiff (p, size, target, error); break;
            case PhotoFormat::bmp:
            case PhotoFormat::psd: ok = decodeWithStb (p, size, format, target, error); break;
            case PhotoFormat::jpeg2000: ok = decodeJpeg2000 (p, size, target, error); break;
            case PhotoFormat::cameraRaw: ok = decodeRaw (p, size, target, error); break;
            case PhotoFormat::unknown: error = "The file is not a picture in a known format."; break;
        }
    }
    catch (const std::bad_alloc&)
    {
        error = "Not enough memory to decode the picture.";
        ok = false;
    }
    if (! ok)
    {
        clearResult (out);
        out.format = format;
        return false;
    }
    if (exivKnowsFormat (format))
        readExif (p, size, out);
    return true;
}
} // namespace sx
