/*
 * Turns a picture, given as packed A, R, G, B bytes or as a juce::Image, into a JPEG, JPEG 2000,
 * PNG or TIFF file that carries the photo's EXIF tags. Pixels reach the row-based encoders through
 * a RowSource, while JPEG 2000 cuts its tiles straight from the packed bytes. When a photo is
 * saved, PNG and TIFF get their EXIF block up front and are compressed directly into the output;
 * JPEG and JPEG 2000 are finished in memory and have the tags inserted afterwards. An empty error
 * after a failed lossless encode means the stream refused the data, and the caller supplies the
 * message.
 */
#include "platform/PhotoWriter.h"

#include "platform/AtomicFile.h"
#include "platform/ImmediateExit.h"
#include "platform/PhotoReader.h"
#include "platform/PhotoStreamEncoders.h"
#include "platform/SystemLog.h"

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exiv2/exiv2.hpp>
#include <jpeglib.h>
#include <mutex>
#include <numeric>
#include <openjpeg.h>
#include <png.h>
#include <system_error>
#include <thread>
#include <vector>

namespace sx
{
namespace
{
using photostream::RowSource;

// A null image or one without properties gives a void var, which readNumber then takes as 72.
juce::var property (const juce::Image& image, const char* name)
{
    if (image.isNull())
        return {};
    if (auto* props = image.getProperties())
        return props->getWithDefault (name, juce::var());
    return {};
}

// A missing value counts as 72 and succeeds; only malformed text or a non-finite number fails.
// result may already be overwritten when this returns false.
bool readNumber (const juce::var& v, double& result)
{
    if (v.isVoid() || v.isUndefined())
        result = 72.0;
    else if (v.isString())
    {
        const auto s = v.toString().trim();
        // getDoubleValue stops quietly at the first character it cannot use, so "300 dpi" would
        // pass as 300. Checking the characters first rejects it.
        if (s.isEmpty() || ! s.containsOnly ("0123456789.-+eE"))
            return false;
        result = s.getDoubleValue();
    }
    else
        result = (double) v;
    return std::isfinite (result);
}

// Zero, negative, infinite and NaN resolutions all become 72, so the resolution tags get a
// positive finite number.
double usableDpi (double dpi)
{
    return std::isfinite (dpi) && dpi > 0.0 ? dpi : 72.0;
}

// The returned function holds only a raw pointer to the bitmap. The caller must keep data alive
// until the last row has been read.
RowSource rowsOfImage (const juce::Image& image, std::shared_ptr<juce::Image::BitmapData>& data)
{
    data = std::make_shared<juce::Image::BitmapData> (image, juce::Image::BitmapData::readOnly);
    const int w = image.getWidth();
    return [w, bitmap = data.get()] (int y, uint8_t* row, int channels) {
        for (int x = 0; x < w; ++x)
        {
            // getPixelColour undoes JUCE's premultiplied storage, which gives the straight alpha a
            // RowSource has to deliver.
            const auto c = bitmap->getPixelColour (x, y);
            auto* p = row + (size_t) x * (size_t) channels;
            p[0] = c.getRed();
            p[1] = c.getGreen();
            p[2] = c.getBlue();
            if (channels == 4)
                p[3] = c.getAlpha();
        }
    };
}

// Borrows argb, which must outlive the function and have rows of exactly w * 4 bytes with no
// padding. It only reads shared memory, so threads may call it at once with separate row buffers.
RowSource rowsOfArgb (const uint8_t* argb, int w)
{
    return [argb, w] (int y, uint8_t* row, int channels) {
        // The offset is computed in size_t because int would overflow on large pictures: 30000 x
        // 20000 pixels take 2.4 billion bytes, above the 2147483647 a 32-bit int holds.
        const auto* s = argb + (size_t) y * (size_t) w * 4;
        if (channels == 4)
            for (int x = 0; x < w; ++x, s += 4, row += 4)
            {
                row[0] = s[1];
                row[1] = s[2];
                row[2] = s[3];
                row[3] = s[0];
            }
        else
            for (int x = 0; x < w; ++x, s += 4, row += 3)
            {
                row[0] = s[1];
                row[1] = s[2];
                row[2] = s[3];
            }
    };
}

// Decides whether the file gets an alpha channel. It stops at the first alpha other than 255, so
// an opaque picture is scanned to its end.
bool anyTranslucent (const uint8_t* argb, int w, int h)
{
    const size_t n = (size_t) w * (size_t) h;
    for (size_t i = 0; i < n; ++i)
        if (argb[i * 4] != 255)
            return true;
    return false;
}

//==============================================================================
struct JpegErrors
{
    // Must stay the first member: libjpeg keeps a pointer to mgr alone, and jpegErrorExit casts
    // that pointer back to the whole JpegErrors.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] {};
};

// libjpeg requires this handler not to return, and its default one ends the process. The text is
// formatted before the jump, while the codec's error state is still intact.
void jpegErrorExit (j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*> (info->err);
    info->err->format_message (info, errors->message);
    std::longjmp (errors->jump, 1);
}

// Feeds one row at a time, so memory holds a single raw row plus the compressed file. Rows are
// requested with three channels, so alpha is dropped and a translucent pixel keeps its plain
// colour.
bool encodeJpeg (int w, int h, const RowSource& rows, float quality, std::pair<int, int> density,
                 juce::MemoryBlock& file, juce::String& error)
{
    // Constructed before setjmp, so a jump back does not skip its destructor and it is freed on
    // either return.
    std::vector<uint8_t> row ((size_t) w * 3);
    jpeg_compress_struct info {};
    JpegErrors errors {};
    info.err = jpeg_std_error (&errors.mgr);
    errors.mgr.error_exit = jpegErrorExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;

    // setjmp returns 0 when first called; a libjpeg error in any later call comes back here with
    // 1. info was zeroed, so destroying it works even if jpeg_create_compress is what failed.
    if (setjmp (errors.jump) != 0)
    {
        jpeg_destroy_compress (&info);
        std::free (buffer);
        error = "JPEG encoding failed: " + juce::String (errors.message);
        return false;
    }

    jpeg_create_compress (&info);
    jpeg_mem_dest (&info, &buffer, &size);
    info.image_width = (JDIMENSION) w;
    info.image_height = (JDIMENSION) h;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They also reset quality and
    // density, so those have to follow.
    jpeg_set_defaults (&info);
    jpeg_set_quality (&info, juce::jlimit (0, 100, juce::roundToInt (quality * 100.0f)), TRUE);
    info.write_JFIF_header = TRUE;
    // Unit 1 means dots per inch. jpegDensity yields 1 to 65535, so the casts to 16 bits below
    // lose nothing.
    info.density_unit = 1;
    info.X_density = (UINT16) density.first;
    info.Y_density = (UINT16) density.second;
    jpeg_start_compress (&info, TRUE);

    for (int y = 0; y < h; ++y)
    {
        rows (y, row.data(), 3);
        JSAMPROW rowPointers[] = { row.data() };
        jpeg_write_scanlines (&info, rowPointers, 1);
    }
    jpeg_finish_compress (&info);
    jpeg_destroy_compress (&info);

    // buffer and size are final only after jpeg_finish_compress. The library allocated the buffer
    // with malloc and leaves it to the caller, hence the copy and std::free.
    file.replaceAll (buffer, size);
    std::free (buffer);
    return true;
}

//==============================================================================
struct PngSink
{
    // One sink serves as both libpng's I/O pointer and its error pointer: pngWrite takes the
    // stream from it, and pngError leaves its text there for encodePng to read after the jump.
    juce::OutputStream* out;
    juce::String message;
};

// A refused write is turned into a libpng error, which does not return here but unwinds to the
// setjmp in encodePng.
void pngWrite (png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<PngSink*> (png_get_io_ptr (png));
    if (! sink->out->write (data, length))
        png_error (png, "write failed");
}

// Deliberately empty rather than null: given a null flush function, libpng falls back to its own,
// which treats the I/O pointer as a FILE.
void pngFlush (png_structp) {}

// Must not return to libpng. The message is stored first, because the jump abandons everything
// between here and encodePng.
void pngError (png_structp png, png_const_charp message)
{
    static_cast<PngSink*> (png_get_error_ptr (png))->message = message;
    png_longjmp (png, 1);
}

void pngWarning (png_structp, png_const_charp) {}

// Compressed data goes to out while rows are still being read, so a failure can leave part of a
// PNG in the stream.
bool encodePng (int w, int h, const RowSource& rows, bool alpha, std::pair<unsigned, unsigned> ppm,
                juce::OutputStream& out, juce::String& error)
{
    const int channels = alpha ? 4 : 3;
    std::vector<uint8_t> row ((size_t) w * (size_t) channels);
    PngSink sink { &out, {} };

    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, &sink, pngError, pngWarning);
    if (png == nullptr)
    {
        error = "PNG encoding failed";
        return false;
    }
    png_infop info = png_create_info_struct (png);
    // The null test comes first so that setjmp runs only when both structures exist. Every later
    // libpng error lands in this block, which frees them.
    if (info == nullptr || setjmp (png_jmpbuf (png)) != 0)
    {
        png_destroy_write_struct (&png, info != nullptr ? &info : nullptr);
        error = "PNG encoding failed: " + sink.message;
        return false;
    }

    png_set_write_fn (png, &sink, pngWrite, pngFlush);
    png_set_IHDR (png, info, (png_uint_32) w, (png_uint_32) h, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                  PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs (png, info, ppm.first, ppm.second, PNG_RESOLUTION_METER);
    // Writes the chunks that precede the pixel data, so the header and density must be set by now.
    png_write_info (png, info);
    for (int y = 0; y < h; ++y)
    {
        rows (y, row.data(), channels);
        png_write_row (png, row.data());
    }
    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return true;
}

//==============================================================================
// openjpeg writes JP2 boxes through a seekable stream as well.
struct OpjBuffer
{
    // Its size is the furthest point reached, not the current position, which can move back so
    // that earlier bytes are overwritten.
    std::vector<uint8_t> bytes;
    OPJ_OFF_T position = 0;
};

// Overwrites in place and grows only past the end. With 100 bytes stored and position 40, writing
// 4 leaves the size at 100 and moves the position to 44; at position 98 the size becomes 102.
OPJ_SIZE_T opjWrite (void* data, OPJ_SIZE_T size, void* user)
{
    auto* b = static_cast<OpjBuffer*> (user);
    const auto end = (size_t) b->position + size;
    if (end > b->bytes.size())
        b->bytes.resize (end);
    std::memcpy (b->bytes.data() + b->position, data, size);
    b->position = (OPJ_OFF_T) end;
    return size;
}

// Moves relative to the current position and refuses to go before the start. Skipping past the end
// fills the gap with zeros, so no byte of the file is left undefined.
OPJ_OFF_T opjSkip (OPJ_OFF_T count, void* user)
{
    auto* b = static_cast<OpjBuffer*> (user);
    if (b->position + count < 0)
        return -1;
    b->position += count;
    if ((size_t) b->position > b->bytes.size())
        b->bytes.resize ((size_t) b->position);
    return count;
}

// Takes an absolute offset, unlike opjSkip. Growing the buffer here keeps the position from ever
// lying beyond its end.
OPJ_BOOL opjSeek (OPJ_OFF_T offset, void* user)
{
    auto* b = static_cast<OpjBuffer*> (user);
    if (offset < 0)
        return OPJ_FALSE;
    b->position = offset;
    if ((size_t) offset > b->bytes.size())
        b->bytes.resize ((size_t) offset);
    return OPJ_TRUE;
}

// Only the first message is kept, so the one reported is where the trouble began. trim removes the
// line break that openjpeg puts at the end.
void opjError (const char* message, void* user)
{
    auto* text = static_cast<juce::String*> (user);
    if (text->isEmpty())
        *text = juce::String (message).trim();
}

void opjQuiet (const char*, void*) {}

/** The compression ratio below lossless: 2:1 just under 100, rising
    geometrically to 100:1 at 0. */
float jpeg2000Ratio (float quality)
{
    // Quality 0.75 gives 2 * 50^0.25, about 5.3:1, and 0.5 gives about 14:1. The clamp keeps
    // values outside 0 to 1 within 2:1 and 100:1.
    return 2.0f * std::pow (50.0f, 1.0f - juce::jlimit (0.0f, 1.0f, quality));
}

// Encodes tile by tile, so openjpeg is never given a second whole copy of the raw picture. The
// function takes no resolution; insertExif adds that as tags.
bool encodeJpeg2000 (int w, int h, const uint8_t* argb, bool alpha, float quality, juce::MemoryBlock& file,
                     juce::String& error)
{
    const int numComps = alpha ? 4 : 3;
    const int tileSide = 512;
    // A side shorter than 512 shrinks the tile to fit: a 300 x 2000 picture uses 300 x 512 tiles,
    // one across and four down.
    const int tileW = juce::jmin (tileSide, w), tileH = juce::jmin (tileSide, h);

    opj_cparameters_t params;
    opj_set_default_encoder_parameters (&params);
    params.tcp_numlayers = 1;
    params.cp_disto_alloc = 1;
    const bool lossless = quality >= 1.0f;
    // Lossless needs both settings: the reversible transform and a rate of 0, which tells openjpeg
    // not to discard anything. The colour transform set below covers R, G and B only, leaving
    // alpha as it is.
    params.irreversible = lossless ? 0 : 1;
    params.tcp_rates[0] = lossless ? 0.0f : jpeg2000Ratio (quality);
    params.tcp_mct = 1;
    params.tile_size_on = OPJ_TRUE;
    params.cp_tdx = tileW;
    params.cp_tdy = tileH;
    int levels = 1;
    // Each further resolution halves the tile, so small tiles allow fewer. A shorter side of 10
    // gives 4 (2, 4 and 8 fit, 16 does not), a side of 1 gives 1, and 32 or more reaches the limit
    // of 6.
    while (levels < 6 && (1 << levels) <= juce::jmin (tileW, tileH))
        ++levels;
    params.numresolution = levels;

    opj_image_cmptparm_t comps[4] {};
    for (int c = 0; c < numComps; ++c)
    {
        comps[c].dx = comps[c].dy = 1;
        comps[c].w = (OPJ_UINT32) w;
        comps[c].h = (OPJ_UINT32) h;
        comps[c].prec = 8;
        comps[c].sgnd = 0;
    }
    // This variant allocates no sample planes; the pixels arrive later through opj_write_tile.
    opj_image_t* image = opj_image_tile_create ((OPJ_UINT32) numComps, comps, OPJ_CLRSPC_SRGB);
    if (image == nullptr)
    {
        error = "JPEG 2000 encoding failed: no memory";
        return false;
    }
    image->x0 = image->y0 = 0;
    image->x1 = (OPJ_UINT32) w;
    image->y1 = (OPJ_UINT32) h;
    // Marks the fourth component as opacity, so readers do not take it for another colour.
    if (alpha)
        image->comps[3].alpha = 1;

    // Handed to the codec by address for opjError to fill, so it has to outlive the codec.
    juce::String message;
    opj_codec_t* codec = opj_create_compress (OPJ_CODEC_JP2);
    opj_set_error_handler (codec, opjError, &message);
    opj_set_warning_handler (codec, opjQuiet, nullptr);
    opj_set_info_handler (codec, opjQuiet, nullptr);
    OpjBuffer buffer;
    opj_stream_t* stream = opj_stream_default_create (OPJ_FALSE);
    // No free function is passed because buffer is a local that the stream must not release.
    opj_stream_set_user_data (stream, &buffer, nullptr);
    opj_stream_set_write_function (stream, opjWrite);
    opj_stream_set_skip_function (stream, opjSkip);
    opj_stream_set_seek_function (stream, opjSeek);

    bool ok = opj_setup_encoder (codec, &params, image) == OPJ_TRUE;
    // openjpeg accepts a thread count only between setting up the encoder and starting to
    // compress. The result is ignored since threads change only the speed.
    if (ok)
        opj_codec_set_threads (codec, juce::jmax (1, juce::SystemStats::getNumCpus()));
    ok = ok && opj_start_compress (codec, image, stream) == OPJ_TRUE;

    // Tiles in raster order, each as one plane per component.
    const int tilesX = (w + tileW - 1) / tileW, tilesY = (h + tileH - 1) / tileH;
    // Sized for a full tile and reused; smaller edge tiles fill only the front of it.
    std::vector<uint8_t> tile ((size_t) tileW * (size_t) tileH * (size_t) numComps);
    static const int sourceOffset[] = { 1, 2, 3, 0 }; // R, G, B, A in A, R, G, B
    for (int ty = 0; ty < tilesY && ok; ++ty)
        for (int tx = 0; tx < tilesX && ok; ++tx)
        {
            const int x0 = tx * tileW, y0 = ty * tileH;
            // Tiles at the right and bottom edges are cut short: at width 1000 the second tile is
            // 1000 - 512 = 488 wide. Planes are packed with tw and th rather than the full tile
            // size, because openjpeg expects exactly that many bytes.
            const int tw = juce::jmin (tileW, w - x0), th = juce::jmin (tileH, h - y0);
            const size_t plane = (size_t) tw * (size_t) th;
            for (int y = 0; y < th; ++y)
            {
                const auto* s = argb + ((size_t) (y0 + y) * (size_t) w + (size_t) x0) * 4;
                for (int c = 0; c < numComps; ++c)
                {
                    auto* d = tile.data() + (size_t) c * plane + (size_t) y * (size_t) tw;
                    const auto* p = s + sourceOffset[c];
                    for (int x = 0; x < tw; ++x, p += 4)
                        d[x] = *p;
                }
            }
            ok = opj_write_tile (codec, (OPJ_UINT32) (ty * tilesX + tx), tile.data(),
                                 (OPJ_UINT32) (plane * (size_t) numComps), stream)
                 == OPJ_TRUE;
        }
    // The file is complete only after this call, so buffer must not be used before it. The three
    // objects below are released whether or not encoding succeeded.
    ok = ok && opj_end_compress (codec, stream) == OPJ_TRUE;

    opj_stream_destroy (stream);
    opj_destroy_codec (codec);
    opj_image_destroy (image);
    if (! ok)
    {
        error = "JPEG 2000 encoding failed" + (message.isNotEmpty() ? ": " + message : juce::String());
        return false;
    }
    file.replaceAll (buffer.bytes.data(), buffer.bytes.size());
    return true;
}

//==============================================================================
Exiv2::URational rationalOf (double value)
{
    const auto r = photostream::resolutionRational (value);
    return { r.first, r.second };
}

/** The photo's tags for the new file: the old thumbnail and everything that
    described the old pixels' storage (sizes, strips, compression, the
    profile the reader has already applied) go; the saved size, resolution
    and the upright orientation come in. */
Exiv2::ExifData exifForSavedPhoto (const PhotoWriteSettings& settings, int w, int h)
{
    Exiv2::ExifData exif;
    if (settings.exif.getSize() > 0)
    {
        try
        {
            Exiv2::ExifParser::decode (exif, static_cast<const Exiv2::byte*> (settings.exif.getData()),
                                       (uint32_t) settings.exif.getSize());
        }
        catch (...)
        {
            exif.clear(); // an unreadable block is dropped, the picture still saved
        }
    }
    Exiv2::ExifThumb (exif).erase();

    static const uint16_t storageTags[] = { 0x00FE, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x0111, 0x0115,
                                            0x0116, 0x0117, 0x011C, 0x013D, 0x0142, 0x0143, 0x0144, 0x0145,
                                            0x014A, 0x0152, 0x0153, 0x0201, 0x0202, 0x0211, 0x0212, 0x8773 };
    // erase returns the next valid iterator, so the loop advances by itself only when a tag is
    // kept.
    for (auto it = exif.begin(); it != exif.end();)
    {
        const auto group = it->groupName();
        const bool image = group == "Image"
                           && std::find (std::begin (storageTags), std::end (storageTags), it->tag())
                                  != std::end (storageTags);
        // Storage tags go only from the main image group, so an equal number in another group
        // survives. The rfind test means "starts with", which also catches numbered groups such as
        // SubImage1.
        if (image || group.rfind ("SubImage", 0) == 0 || group == "Thumbnail")
            it = exif.erase (it);
        else
            ++it;
    }

    // Set after the removal loop, which would otherwise delete these values again. With no photo
    // block they are nearly the whole result, which is what a JPEG 2000 file without EXIF
    // receives.
    exif["Exif.Image.XResolution"] = rationalOf (usableDpi (settings.dpiX));
    exif["Exif.Image.YResolution"] = rationalOf (usableDpi (settings.dpiY));
    exif["Exif.Image.ResolutionUnit"] = uint16_t (2);
    // What is saved stands upright (photos are turned when they are opened):
    // the camera's orientation would have viewers turn it a second time.
    exif["Exif.Image.Orientation"] = uint16_t (1);
    exif["Exif.Photo.PixelXDimension"] = uint32_t (w);
    exif["Exif.Photo.PixelYDimension"] = uint32_t (h);
    return exif;
}

/** Puts the EXIF block into the encoded file. A failure keeps the file
    without it (the picture matters more than its tags) and is logged. */
void insertExif (juce::MemoryBlock& file, const PhotoWriteSettings& settings, int w, int h)
{
    // A JPEG without a photo block already has its density in the JFIF header. JPEG 2000 continues
    // regardless, since these tags are the only place its resolution is stored.
    if (settings.exif.getSize() == 0 && settings.type != PhotoFileType::jpeg2000)
        return;
    PhotoReader::initialiseMetadataLibrary();
    try
    {
        auto exif = exifForSavedPhoto (settings, w, h);
        auto image = Exiv2::ImageFactory::open (static_cast<const Exiv2::byte*> (file.getData()), (long) file.getSize());
        if (image.get() == nullptr)
            return;
        // Loads the metadata already in the file, so that writeMetadata puts it back along with
        // the new tags.
        image->readMetadata();
        image->setExifData (exif);
        image->writeMetadata();

        auto& io = image->io();
        if (io.open() != 0)
            return;
        const long size = (long) io.size();
        juce::MemoryBlock result ((size_t) size);
        io.seek (0, Exiv2::BasicIo::beg);
        const long got = io.read (static_cast<Exiv2::byte*> (result.getData()), size);
        io.close();
        // The encoded file is replaced only after the tagged one was read back completely; a short
        // read leaves the untagged file in place.
        if (got == size && size > 0)
            file = std::move (result);
    }
    catch (const std::exception& e)
    {
        logLine (juce::String ("The photo's EXIF data could not be saved: ") + e.what());
    }
}

/** The saved photo's EXIF block in TIFF layout for the formats that carry
    it as such, or empty (no photo block, or one that could not be made,
    which is logged). */
std::vector<uint8_t> exifBlockFor (const PhotoWriteSettings& settings, int w, int h)
{
    if (settings.exif.getSize() == 0)
        return {};
    PhotoReader::initialiseMetadataLibrary();
    try
    {
        Exiv2::Blob blob;
        // Little-endian because writeTiff builds its file around this block and requires that
        // order.
        Exiv2::ExifParser::encode (blob, Exiv2::littleEndian, exifForSavedPhoto (settings, w, h));
        return blob;
    }
    catch (const std::exception& e)
    {
        logLine (juce::String ("The photo's EXIF data could not be saved: ") + e.what());
    }
    return {};
}

// Must agree with the switch in encode: a type listed here has to go through writeLossless,
// because encode then skips insertExif and writeFile skips the in-memory encoding.
bool streamsItself (PhotoFileType type)
{
    return type == PhotoFileType::png || type == PhotoFileType::tiff;
}

/** PNG or TIFF written to out as the rows are compressed, EXIF included.
    A failed write of out leaves error empty. */
bool writeLossless (const uint8_t* argb, int w, int h, const PhotoWriteSettings& settings, juce::OutputStream& out,
                    juce::String& error)
{
    // The channel count goes into the file's header, so the whole picture is examined before any
    // row is written.
    const bool alpha = anyTranslucent (argb, w, h);
    const auto exif = exifBlockFor (settings, w, h);
    const auto rows = rowsOfArgb (argb, w);
    // Collected separately so that error stays untouched when only the stream failed; encode and
    // writeFile rely on that difference to pick their message.
    juce::String failure;
    const bool ok = settings.type == PhotoFileType::tiff
                        ? photostream::writeTiff (w, h, rows, alpha, usableDpi (settings.dpiX), usableDpi (settings.dpiY),
                                                  exif, out, failure)
                        : photostream::writePng (w, h, rows, alpha, PhotoWriter::pngPixelsPerMetre (settings.dpiX, settings.dpiY),
                                                 exif, out, failure);
    if (! ok && failure.isNotEmpty())
        error = juce::String (settings.type == PhotoFileType::tiff ? "TIFF" : "PNG") + " encoding failed: " + failure;
    return ok;
}
} // namespace

//==============================================================================
std::pair<int, int> PhotoWriter::jpegDensity (const juce::var& resX, const juce::var& resY)
{
    // JFIF stores density in 16 bits, so each rounded value must be 1 to 65535. One bad value
    // resets both, which avoids an invented aspect ratio: 299.6 gives 300, but 300 with 0.4 gives
    // 72 and 72.
    double x = 0, y = 0;
    if (! readNumber (resX, x) || ! readNumber (resY, y))
        return { 72, 72 };
    const double rx = std::round (x), ry = std::round (y);
    if (rx < 1 || rx > 65535 || ry < 1 || ry > 65535)
        return { 72, 72 };
    return { (int) rx, (int) ry };
}

std::pair<unsigned, unsigned> PhotoWriter::pngPixelsPerMetre (const juce::var& resX, const juce::var& resY)
{
    double x = 0, y = 0;
    if (! readNumber (resX, x) || ! readNumber (resY, y) || x <= 0 || y <= 0)
        return { 2835u, 2835u };
    // An inch is 1/39.3701 metre, so 72 dpi is 2834.65 and rounds to 2835, the fallback used here;
    // 300 dpi gives 11811. The limit is tested before the cast, because converting a larger double
    // to unsigned is undefined.
    const double px = std::floor (x * 39.3701 + 0.5), py = std::floor (y * 39.3701 + 0.5);
    if (px > 4294967295.0 || py > 4294967295.0)
        return { 2835u, 2835u };
    return { (unsigned) px, (unsigned) py };
}

// A negative quality asks for the default of 0.85. Nothing reaches out unless the whole JPEG was
// encoded, and the error text is discarded, so the caller learns only success or failure.
bool PhotoWriter::writeJpeg (const juce::Image& image, juce::OutputStream& out, float quality)
{
    if (image.isNull())
        return false;
    std::shared_ptr<juce::Image::BitmapData> data;
    juce::MemoryBlock file;
    juce::String error;
    return encodeJpeg (image.getWidth(), image.getHeight(), rowsOfImage (image, data), quality < 0 ? 0.85f : quality,
                       jpegDensity (property (image, "resX"), property (image, "resY")), file, error)
           && out.write (file.getData(), file.getSize());
}

// Alpha follows the image's format, not its pixels, so an opaque image with an alpha channel is
// saved as RGBA, unlike in encode.
bool PhotoWriter::writePng (const juce::Image& image, juce::OutputStream& out)
{
    if (image.isNull())
        return false;
    std::shared_ptr<juce::Image::BitmapData> data;
    juce::String error;
    return encodePng (image.getWidth(), image.getHeight(), rowsOfImage (image, data), image.hasAlphaChannel(),
                      pngPixelsPerMetre (property (image, "resX"), property (image, "resY")), out, error);
}

// On failure file comes back empty and error holds a message; on success file holds the finished
// picture, tags included.
bool PhotoWriter::encode (const uint8_t* argb, int w, int h, const PhotoWriteSettings& settings,
                          juce::MemoryBlock& file, juce::String& error)
{
    file.reset();
    if (argb == nullptr || w < 1 || h < 1)
    {
        error = "There is no picture to save.";
        return false;
    }
    const double dpiX = usableDpi (settings.dpiX), dpiY = usableDpi (settings.dpiY);
    const auto rows = rowsOfArgb (argb, w);
    bool ok = false;
    try
    {
        switch (settings.type)
        {
            case PhotoFileType::jpeg:
                ok = encodeJpeg (w, h, rows, juce::jlimit (0.0f, 1.0f, settings.quality), jpegDensity (dpiX, dpiY),
                                 file, error);
                break;
            case PhotoFileType::jpeg2000:
                // Quality is passed unclamped: 1 and above selects lossless, and jpeg2000Ratio
                // clamps the rest.
                ok = encodeJpeg2000 (w, h, argb, anyTranslucent (argb, w, h), settings.quality, file, error);
                break;
            case PhotoFileType::png:
            case PhotoFileType::tiff:
            {
                // The stream over-allocates file while growing and trims it to the written length
                // when destroyed, so it must end with this scope, before file is used.
                juce::MemoryOutputStream out (file, false);
                ok = writeLossless (argb, w, h, settings, out, error);
                if (! ok && error.isEmpty())
                    error = "There is not enough memory to save the picture.";
                break;
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        error = "There is not enough memory to save the picture.";
        ok = false;
    }
    if (! ok)
    {
        file.reset();
        return false;
    }
    if (! streamsItself (settings.type))
        insertExif (file, settings, w, h);
    return true;
}

bool PhotoWriter::writeFile (const juce::File& target, const uint8_t* argb, int w, int h,
                             const PhotoWriteSettings& settings, juce::String& error, const PhotoFileSink& sink)
{
    if (target == juce::File())
    {
        error = "No file was chosen.";
        return false;
    }
    if (target.isDirectory())
    {
        error = "A folder has that name.";
        return false;
    }
    if (! target.getParentDirectory().isDirectory())
    {
        error = "The folder \"" + target.getParentDirectory().getFullPathName() + "\" does not exist.";
        return false;
    }

    // PNG and TIFF go to the disk as they are compressed; the others are
    // encoded whole first (their libraries and exiv2 work in memory).
    juce::MemoryBlock file;
    const bool streamed = streamsItself (settings.type);
    if (! streamed && ! encode (argb, w, h, settings, file, error))
        return false;
    // encode makes this check for the other types. Streamed ones need it here, before the target
    // is touched, because writeLossless reads the pixels at once.
    if (streamed && (argb == nullptr || w < 1 || h < 1))
    {
        error = "There is no picture to save.";
        return false;
    }

    // Filled by the writer during the save, so that an encoding failure can be told apart from one
    // of the disk.
    juce::String encodeError;
    // Captures this function's locals by reference, so a sink must call it before returning and
    // must not keep it.
    const AtomicWriter writer = [&] (juce::OutputStream& out) {
        if (! streamed)
            return out.write (file.getData(), file.getSize());
        try
        {
            return writeLossless (argb, w, h, settings, out, encodeError);
        }
        catch (const std::bad_alloc&)
        {
            encodeError = "There is not enough memory to save the picture.";
        }
        return false;
    };
    // Cleared so that a code left over from some earlier call is not reported as the reason for
    // this failure.
    errno = 0;
    const bool written = sink ? sink (target, writer) : writeFileAtomically (target, writer);
    if (written)
        return true;
    if (encodeError.isNotEmpty())
    {
        error = encodeError;
        return false;
    }
    // Copied before the message is built, since allocating strings could change errno. A full disk
    // then adds the system's text in brackets; a code of 0 adds nothing.
    const int code = errno;
    error = "The file could not be written"
            + (code != 0 ? " (" + juce::String (std::generic_category().message (code)) + ")." : juce::String ("."));
    return false;
}

// pixelOwner must keep the memory behind argb alive; the thread holds it until the write ends.
// target and settings are copied, so the caller's may go. done runs on the background thread, not
// the caller's.
void PhotoWriter::writeFileInBackground (const juce::File& target, std::shared_ptr<const void> pixelOwner,
                                         const uint8_t* argb, int w, int h, const PhotoWriteSettings& settings,
                                         std::function<void (bool, const juce::String&)> done)
{
    // Counted before the thread exists, so no quit can slip in between.
    auto pending = std::make_unique<PendingWriteScope>();
    std::thread ([target, owner = std::move (pixelOwner), argb, w, h, settings, done = std::move (done),
                  pending = std::move (pending)]() mutable {
        juce::String error;
        const bool ok = writeFile (target, argb, w, h, settings, error);
        // Gives up the pixels before the callback, so a large picture is not held while done runs.
        owner.reset();
        if (done)
            done (ok, error);
        // Released last, so the write still counts as pending while done is running.
        pending.reset();
    }).detach();
}

// Case and leading dots do not matter, so ".JPG" and "jpg" both mean JPEG. An unknown extension
// returns false and leaves type as it was.
bool PhotoWriter::typeForExtension (const juce::String& extension, PhotoFileType& type)
{
    const auto e = extension.trimCharactersAtStart (".").toLowerCase();
    if (e == "jpg" || e == "jpeg")
        type = PhotoFileType::jpeg;
    else if (e == "jp2")
        type = PhotoFileType::jpeg2000;
    else if (e == "png")
        type = PhotoFileType::png;
    else if (e == "tif" || e == "tiff")
        type = PhotoFileType::tiff;
    else
        return false;
    return true;
}
} // namespace sx
