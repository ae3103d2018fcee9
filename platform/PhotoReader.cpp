/*
 * Turns a picture file, or its bytes in memory, into 8-bit pixels stored as alpha, red, green,
 * blue, together with orientation, resolution, EXIF block and colour profile. The format comes
 * from the path's extension for camera raw and otherwise from the first bytes, and readMemory
 * hands the data to the matching decoder. Decoders test the declared size against the limits, take
 * the pixel memory through a shared Target and write the rows; orientation is reported, not
 * applied. A decoder that fails returns false with a message, and readMemory then empties the
 * result but keeps the detected format.
 */
#include "platform/PhotoReader.h"

#include "platform/PhotoReaderColour.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <openjpeg.h>
#include <libraw/libraw.h>
#include <exiv2/exiv2.hpp>
#include <zlib.h>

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

// These four build numbers byte by byte, so p needs no alignment and the host's byte order does
// not matter. They check no length: the caller makes sure that the two or four bytes exist. The
// casts before the shift by 24 matter, as a byte of 128 or more would otherwise be shifted into
// the sign bit of an int.
uint16_t be16 (Bytes p) { return (uint16_t) ((p[0] << 8) | p[1]); }
uint32_t be32 (Bytes p) { return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | p[3]; }
uint16_t le16 (Bytes p) { return (uint16_t) (p[0] | (p[1] << 8)); }
uint32_t le32 (Bytes p) { return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24); }

/** The pixel destination of one decode: the caller's allocator or our own block. */
class Target
{
public:
    // Keeps references to the caller's result, allocator and limits, so a Target must not outlive
    // the call that made it.
    Target (DecodedPhoto& o, const PixelAllocator& a, const PhotoLimits& l) : out (o), allocate (a), limits (l) {}

    bool fits (juce::int64 w, juce::int64 h, juce::String& error) const
    {
        if (w <= 0 || h <= 0)
        {
            error = "The picture has no pixels.";
            return false;
        }
        // The product comes last, so it is formed only once both sides are known to be within
        // maxSide. A picture of exactly maxSide or maxPixels still passes.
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
        // Memory can be refused by a null pointer or by std::bad_alloc; both end in the same
        // message below.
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
        // runJpeg stores the full size beforehand when it may deliver a reduced picture, and that
        // is kept. Otherwise it is still zero from clearResult and becomes the decoded size.
        if (out.fullWidth == 0)
        {
            out.fullWidth = out.width;
            out.fullHeight = out.height;
        }
        out.pixels = p;
        return true;
    }

    // Rows lie width * 4 bytes apart without padding; the casts keep the product from overflowing
    // an int. Valid only after begin() has succeeded.
    uint8_t* row (int y) const { return out.pixels + (size_t) y * (size_t) out.width * 4; }
    int threads() const { return limits.maxThreads; }
    const PhotoLimits& getLimits() const { return limits; }
    size_t bytes() const { return (size_t) out.width * (size_t) out.height * 4; }

    DecodedPhoto& out;

private:
    const PixelAllocator& allocate;
    const PhotoLimits& limits;
};

// a is the divisor and must not be 0; callers set the colour to 0 themselves in that case. The
// clamp covers colour greater than its alpha: c = 64 with a = 128 gives 127, while c = 200 with a
// = 100 gives 510 and is cut to 255.
uint8_t unpremultiply (uint8_t c, uint8_t a) { return (uint8_t) std::min (255, (c * 255) / a); }

//==============================================================================
// Resolution stated by the container itself (JFIF density, pHYs, BMP header).
void setDpi (DecodedPhoto& out, double x, double y)
{
    // Both values must be usable or neither is stored. A zero, negative or infinite density
    // therefore leaves dpiX as it was, and 0 there means that no resolution is known yet.
    if (x > 0.0 && y > 0.0 && std::isfinite (x) && std::isfinite (y))
    {
        out.dpiX = x;
        out.dpiY = y;
    }
}

//==============================================================================
// The first IFD of an EXIF block (TIFF layout, either byte order): orientation
// and, when the container gave none, resolution. Every offset is checked
// against the block.
void readExifIfd0 (Bytes p, size_t size, DecodedPhoto& out)
{
    if (size < 8)
        return;
    bool little;
    if (p[0] == 'I' && p[1] == 'I')
        little = true;
    else if (p[0] == 'M' && p[1] == 'M')
        little = false;
    else
        return;
    auto u16 = [&] (size_t at) { return little ? le16 (p + at) : be16 (p + at); };
    auto u32 = [&] (size_t at) { return little ? le32 (p + at) : be32 (p + at); };
    if (u16 (2) != 42)
        return;
    const size_t ifd = u32 (4);
    if (ifd < 8 || ifd > size - 2)
        return;
    const size_t count = u16 (ifd);

    // Values for absent tags: orientation 0 fails the range test below and leaves the result
    // alone, and unit 2 means inches, which TIFF assumes when no unit is given.
    long orientation = 0, unit = 2;
    double res[2] = { 0.0, 0.0 };
    for (size_t i = 0; i < count; ++i)
    {
        const size_t e = ifd + 2 + i * 12;
        if (e > size - 12)
            break;
        const int tag = u16 (e), type = u16 (e + 2);
        if (u32 (e + 4) < 1)
            continue;
        // A SHORT (type 3) fills the first two of the four value bytes in either byte order, so it
        // is read as 16 bits; read as 32 bits, a 6 in a big-endian block would become 393216.
        // Other types give -1, which the tests below reject.
        auto integer = [&]() -> long { return type == 3 ? (long) u16 (e + 8) : type == 4 ? (long) u32 (e + 8) : -1; };
        // A RATIONAL (type 5) does not fit into the entry, which holds the offset of two 32-bit
        // numbers instead. A wrong type, an offset outside the block or a zero denominator gives
        // 0.0, which setDpi ignores. For example, 3000000 / 10000 gives 300.
        auto rational = [&]() -> double {
            const size_t at = u32 (e + 8);
            if (type != 5 || at < 8 || at > size - 8)
                return 0.0;
            const uint32_t num = u32 (at), den = u32 (at + 4);
            return den != 0 ? (double) num / (double) den : 0.0;
        };
        if (tag == 0x0112)
            orientation = integer();
        else if (tag == 0x011A)
            res[0] = rational();
        else if (tag == 0x011B)
            res[1] = rational();
        else if (tag == 0x0128)
            unit = integer();
    }
    if (orientation >= 1 && orientation <= 8)
        out.orientation = (int) orientation;
    // The container's own density wins, so readJpegMarkers has to store the JFIF density before it
    // calls this. Unit 3 is dots per centimetre: 118 becomes 299.72 per inch.
    if (out.dpiX <= 0.0 && (unit == 2 || unit == 3))
    {
        const double k = unit == 3 ? 2.54 : 1.0;
        setDpi (out, res[0] * k, res[1] * k);
    }
}

//==============================================================================
// JPEG through the libjpeg interface, so the markers it reads anyway give the
// density, EXIF block and colour profile without a second pass over the file.
struct JpegFailure
{
    // Must stay the first member: libjpeg only hands back a pointer to the manager, and jpegFail
    // casts that to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which would end the process. It jumps to the setjmp in
// runJpeg and does not return, so nothing called between the two may hold an object that needs its
// destructor.
void jpegFail (j_common_ptr c)
{
    auto* f = reinterpret_cast<JpegFailure*> (c->err);
    c->err->format_message (c, f->message);
    std::longjmp (f->jump, 1);
}

// Any warning (a truncated scan above all) counts as failure: the rest of the
// picture would be filled with grey.
void jpegMessage (j_common_ptr c, int level)
{
    // libjpeg passes -1 for warnings about damaged data and 0 or more for trace messages, which
    // are dropped here.
    if (level < 0)
        jpegFail (c);
}

/** The profile of the APP2 "ICC_PROFILE" chunks joined in their order; false
    when the chunks are present but do not make one profile. */
bool joinIccChunks (const jpeg_decompress_struct& cinfo, juce::MemoryBlock& profile)
{
    const jpeg_saved_marker_ptr first = cinfo.marker_list;
    int total = 0;
    // The first pass learns the number of pieces. Byte 13, behind the 12-byte signature and the
    // piece's own number, holds the total, and the pieces must agree on it.
    for (auto m = first; m != nullptr; m = m->next)
        if (m->marker == JPEG_APP0 + 2 && m->data_length >= 14 && std::memcmp (m->data, "ICC_PROFILE\0", 12) == 0)
        {
            if (total != 0 && total != m->data[13])
                return false;
            total = m->data[13];
        }
    if (total == 0)
        return true;
    // Pieces are numbered from 1 and may lie in any order in the file, so each number is searched
    // for on its own. A missing or doubled number fails. profile may then already hold some
    // pieces, so the caller must not use it after false.
    for (int seq = 1; seq <= total; ++seq)
    {
        const jpeg_marker_struct* found = nullptr;
        for (auto m = first; m != nullptr; m = m->next)
            if (m->marker == JPEG_APP0 + 2 && m->data_length >= 14 && std::memcmp (m->data, "ICC_PROFILE\0", 12) == 0
                && m->data[12] == seq)
            {
                if (found != nullptr)
                    return false;
                found = m;
            }
        if (found == nullptr)
            return false;
        profile.append (found->data + 14, found->data_length - 14);
    }
    return true;
}

// The state of one JPEG decode. It lives in decodeJpeg's frame, outside the function that calls
// setjmp, so cmykBand and colour are still destroyed properly after an error jumps out of the
// decoding.
struct JpegJob
{
    Bytes data;
    size_t size;
    Target& t;
    juce::String& error;
    const juce::String& name;

    jpeg_decompress_struct cinfo;
    JpegFailure failure;
    juce::HeapBlock<uint8_t> cmykBand;
    std::unique_ptr<PhotoReaderColour> colour;
};

constexpr int jpegBandRows = 16;

// Must run after jpeg_read_header, which collects the saved markers, and before runJpeg picks a
// scale, because the orientation found here is passed to that choice.
void readJpegMarkers (JpegJob& job)
{
    auto& cinfo = job.cinfo;
    auto& out = job.t.out;
    if (cinfo.saw_JFIF_marker)
    {
        if (cinfo.density_unit == 1)
            setDpi (out, cinfo.X_density, cinfo.Y_density);
        else if (cinfo.density_unit == 2)
            setDpi (out, cinfo.X_density * 2.54, cinfo.Y_density * 2.54);
    }
    // XMP packets use the same APP1 marker, so the six signature bytes decide. They are cut off
    // because EXIF offsets count from the TIFF header behind them. The first matching block is
    // used and later ones are ignored.
    for (auto m = cinfo.marker_list; m != nullptr; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 + 8 && std::memcmp (m->data, "Exif\0\0", 6) == 0)
        {
            // Kept as stored, for a later save to carry over whole.
            out.exif.replaceAll (m->data + 6, m->data_length - 6);
            readExifIfd0 (m->data + 6, m->data_length - 6, out);
            break;
        }

    juce::MemoryBlock profile;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // An Adobe marker means that the ink values are stored inverted, so the profile conversion is
    // told which form the rows come in.
    const auto source = cmyk ? (cinfo.saw_Adobe_marker ? PhotoReaderColour::Source::cmykInverted : PhotoReaderColour::Source::cmyk)
                        : cinfo.jpeg_color_space == JCS_GRAYSCALE ? PhotoReaderColour::Source::grey
                                                                  : PhotoReaderColour::Source::rgb;
    if (! joinIccChunks (cinfo, profile))
    {
        juce::Logger::writeToLog (job.name + ": the embedded colour profile is not used (its pieces are incomplete); the colours are taken as sRGB.");
        return;
    }
    if (profile.isEmpty())
        return;
    // The profile is kept even when no conversion can be made from it; colourConverted, set in
    // decodeJpeg, tells whether the pixels have been converted.
    out.iccProfile = profile;
    job.colour = std::make_unique<PhotoReaderColour> (profile.getData(), profile.getSize(), source, job.name);
}

/** Pixel rows of a JPEG written straight into the target (CMYK through a
    band of rows). Returns false with the message in job.error. */
bool runJpeg (JpegJob& job)
{
    auto& cinfo = job.cinfo;
    auto& t = job.t;
    // A libjpeg error further down comes back here as a second return from setjmp, and the
    // decompressor is released. Locals changed after setjmp would have indeterminate values at
    // this point, so the branch uses only job and the references set before it.
    if (setjmp (job.failure.jump) != 0)
    {
        if (job.error.isEmpty())
            job.error = juce::String ("The JPEG data is damaged: ") + juce::String (job.failure.message);
        jpeg_destroy_decompress (&cinfo);
        return false;
    }
    jpeg_create_decompress (&cinfo);
    jpeg_mem_src (&cinfo, job.data, (unsigned long) job.size);
    // Has to be requested before the header is read, as libjpeg skips these markers otherwise.
    // 0xFFFF keeps them whole, since a marker's length field has 16 bits.
    jpeg_save_markers (&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers (&cinfo, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header (&cinfo, TRUE) != JPEG_HEADER_OK)
    {
        job.error = "Not a readable JPEG file.";
        jpeg_destroy_decompress (&cinfo);
        return false;
    }
    const int w = (int) cinfo.image_width, h = (int) cinfo.image_height;
    if (! t.fits (w, h, job.error))
    {
        jpeg_destroy_decompress (&cinfo);
        return false;
    }
    // Every block of a Huffman-coded stream costs at least one bit, so a
    // file too short for its declared size is refused before any memory is
    // taken for it.
    if (! cinfo.arith_code)
    {
        // An example with halved chroma: 8000 x 8000 pixels make 1000 x 1000 blocks of brightness
        // and twice 500 x 500 of colour. That is 1500000 blocks, so a file of fewer than 187500
        // bytes is refused.
        juce::int64 blocks = 0;
        for (int c = 0; c < cinfo.num_components; ++c)
            blocks += (juce::int64) cinfo.comp_info[c].width_in_blocks * cinfo.comp_info[c].height_in_blocks;
        if (blocks / 8 > (juce::int64) job.size)
        {
            job.error = "The JPEG data is cut short (too little data for " + juce::String (w) + " x " + juce::String (h) + ").";
            jpeg_destroy_decompress (&cinfo);
            return false;
        }
    }
    readJpegMarkers (job);

    // Only CMYK output exists for these; Adobe's files store it inverted.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // JCS_EXT_ARGB is an output order of libjpeg-turbo that matches the target's bytes, with alpha
    // at 255, so rows can be decoded straight into the picture.
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_ARGB;
    // Set before begin(), which would otherwise record the reduced size as the full one.
    t.out.fullWidth = w;
    t.out.fullHeight = h;
    const auto& acceptReduced = t.getLimits().acceptReduced;
    // Offers an eighth, a quarter and a half in turn, so the smallest size the caller accepts
    // wins: 6000 x 4000 is offered as 750 x 500, 1500 x 1000 and 3000 x 2000. Each refusal resets
    // the divisor, so the loop runs out at full size. Without a callback nothing is offered.
    for (unsigned int denom = 8; acceptReduced && denom >= 2; denom /= 2)
    {
        cinfo.scale_num = 1;
        cinfo.scale_denom = denom;
        jpeg_calc_output_dimensions (&cinfo);
        if (acceptReduced ((int) cinfo.output_width, (int) cinfo.output_height, w, h, t.out.orientation))
            break;
        cinfo.scale_denom = 1;
    }
    // Rounds up as libjpeg does: 1001 pixels at an eighth give (1001 + 7) / 8 = 126. The result is
    // compared with libjpeg's own size after the start, because the target's rows are laid out by
    // it.
    const int ow = (int) (w + cinfo.scale_denom - 1) / (int) cinfo.scale_denom;
    const int oh = (int) (h + cinfo.scale_denom - 1) / (int) cinfo.scale_denom;
    // Progressive files are read whole here, so a cut one fails before the
    // picture's memory is taken.
    jpeg_start_decompress (&cinfo);
    if (cinfo.output_width != (JDIMENSION) ow || cinfo.output_height != (JDIMENSION) oh
        || ! t.begin (ow, oh, job.error))
    {
        if (job.error.isEmpty())
            job.error = "The JPEG file has an unexpected layout.";
        jpeg_destroy_decompress (&cinfo);
        return false;
    }
    const size_t rowBytes = (size_t) ow * 4;
    if (cmyk)
        job.cmykBand.malloc (rowBytes * jpegBandRows);
    const bool cmykProfile = cmyk && job.colour != nullptr && job.colour->isActive();

    JSAMPROW rows[jpegBandRows];
    while (cinfo.output_scanline < cinfo.output_height)
    {
        const int y0 = (int) cinfo.output_scanline;
        const int n = std::min (jpegBandRows, oh - y0);
        // Ordinary rows are decoded in place. CMYK goes to the band first, since its four ink
        // bytes must be turned into colours before they can share a pixel with alpha.
        for (int i = 0; i < n; ++i)
            rows[i] = cmyk ? job.cmykBand + rowBytes * (size_t) i : t.row (y0 + i);
        // libjpeg may deliver fewer rows than asked for, so the request is repeated for the rest.
        // Data that ends early raises a warning, which jpegMessage turns into a jump out of this
        // loop.
        int got = 0;
        while (got < n)
            got += (int) jpeg_read_scanlines (&cinfo, rows + got, (JDIMENSION) (n - got));
        if (! cmyk)
            continue;
        for (int i = 0; i < n; ++i)
        {
            const uint8_t* s = rows[i];
            uint8_t* d = t.row (y0 + i);
            if (cmykProfile)
            {
                for (int x = 0; x < ow; ++x)
                    d[x * 4] = 255;
                job.colour->convertCmyk (s, d, (size_t) ow);
                continue;
            }
            // With inverted inks 255 means no ink, so a colour is its value times the black value
            // over 255, with 127 added for rounding. 200 with black at 128 gives (25600 + 127) /
            // 255 = 100.
            for (int x = 0; x < ow; ++x, s += 4, d += 4)
            {
                d[0] = 255;
                d[1] = (uint8_t) ((s[0] * s[3] + 127) / 255);
                d[2] = (uint8_t) ((s[1] * s[3] + 127) / 255);
                d[3] = (uint8_t) ((s[2] * s[3] + 127) / 255);
            }
        }
    }
    jpeg_finish_decompress (&cinfo);
    jpeg_destroy_decompress (&cinfo);
    return true;
}

bool decodeJpeg (Bytes data, size_t size, Target& t, juce::String& error, const juce::String& name)
{
    JpegJob job { data, size, t, error, name, {}, {}, {}, {} };
    // The error manager must be in place before runJpeg creates the decompressor, since creating
    // it can already fail.
    job.cinfo.err = jpeg_std_error (&job.failure.manager);
    job.failure.manager.error_exit = jpegFail;
    job.failure.manager.emit_message = jpegMessage;
    job.failure.message[0] = 0;
    if (! runJpeg (job))
        return false;
    // CMYK rows met their profile band by band in runJpeg; RGB and grey are converted here, once
    // the whole picture is there.
    if (job.colour != nullptr && ! (job.cinfo.jpeg_color_space == JCS_CMYK || job.cinfo.jpeg_color_space == JCS_YCCK))
        job.colour->convertPicture (t.out.pixels, t.out.width, t.out.height, t.threads());
    t.out.colourConverted = job.colour != nullptr && job.colour->isActive();
    return true;
}

//==============================================================================
/** What the PNG chunks before the pixels say: density, colour profile, and
    how much compressed pixel data there is. */
struct PngChunks
{
    juce::MemoryBlock iccProfile;
    bool iccDamaged = false;
    juce::uint64 idatBytes = 0;
};

/** A zlib stream inflated into out, refused past limit bytes. */
bool inflateAll (Bytes p, size_t size, juce::MemoryBlock& out, size_t limit)
{
    z_stream z {};
    if (inflateInit (&z) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*> (p);
    z.avail_in = (uInt) size;
    uint8_t chunk[16384];
    int rc = Z_OK;
    // Inflating 16 KiB at a time lets the limit be tested as the output grows, so a small stream
    // that unpacks to something huge is stopped on the way.
    while (rc == Z_OK)
    {
        z.next_out = chunk;
        z.avail_out = sizeof (chunk);
        rc = inflate (&z, Z_NO_FLUSH);
        out.append (chunk, sizeof (chunk) - z.avail_out);
        if (out.getSize() > limit || (rc == Z_BUF_ERROR && z.avail_in == 0))
            break;
    }
    inflateEnd (&z);
    // Only a stream that reached its own end counts. Input that runs out gives Z_BUF_ERROR and a
    // stop at the limit in mid-stream leaves Z_OK, so both return false.
    return rc == Z_STREAM_END;
}

// Walks the chunks by hand, because the simplified libpng interface used in decodePng does not
// hand out the profile, the density or the amount of data. It reports no failure of its own: a
// file that breaks off ends the walk with what was found so far.
PngChunks readPngChunks (Bytes p, size_t size, DecodedPhoto& out)
{
    PngChunks chunks;
    size_t pos = 8;
    while (pos + 12 <= size)
    {
        const uint32_t len = be32 (p + pos);
        // pos + 12 <= size holds here, so the subtraction cannot wrap. A body that runs past the
        // end stops the walk, but if it is pixel data, the part that is present still counts.
        if (len > size - pos - 12)
        {
            chunks.idatBytes += std::memcmp (p + pos + 4, "IDAT", 4) == 0 ? size - pos - 12 : 0;
            break;
        }
        Bytes body = p + pos + 8;
        // A unit byte of 1 means pixels per metre: 2835 becomes 72.009 per inch. Any other unit
        // gives only an aspect ratio and is ignored.
        if (std::memcmp (p + pos + 4, "pHYs", 4) == 0 && len == 9 && body[8] == 1)
            setDpi (out, be32 (body) * 0.0254, be32 (body + 4) * 0.0254);
        else if (std::memcmp (p + pos + 4, "iCCP", 4) == 0 && chunks.iccProfile.isEmpty())
        {
            // Name (1-79 bytes), a zero, method 0, then the zlib stream.
            const auto* zero = (Bytes) std::memchr (body, 0, std::min<size_t> (len, 80));
            // For a profile named sRGB the zero is at 4, the method byte at 5 and the stream at 6.
            // When no zero is found, at becomes len + 1, and the test below fails before body[at -
            // 1] is read.
            const size_t at = zero != nullptr ? (size_t) (zero - body) + 2 : len + 1;
            chunks.iccDamaged = at > len || body[at - 1] != 0
                                || ! inflateAll (body + at, len - at, chunks.iccProfile, (size_t) 64 << 20);
            if (chunks.iccDamaged)
                chunks.iccProfile.reset();
        }
        else if (std::memcmp (p + pos + 4, "IDAT", 4) == 0)
            chunks.idatBytes += len;
        else if (std::memcmp (p + pos + 4, "IEND", 4) == 0)
            break;
        pos += 12 + (size_t) len;
    }
    return chunks;
}

bool anyAlphaBelowOpaque (const uint8_t* argb, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i)
        if (argb[i * 4] != 255)
            return true;
    return false;
}

bool decodePng (Bytes data, size_t size, Target& t, juce::String& error, const juce::String& name)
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
    // Both flags describe the file, so they are taken before image.format is overwritten with the
    // wanted output.
    const bool alphaChannel = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    const bool colourFile = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
    // 8-bit output of the simplified reader keeps alpha straight.
    image.format = PNG_FORMAT_ARGB;
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    if (! t.fits (image.width, image.height, error))
    {
        png_image_free (&image);
        return false;
    }
    // Deflate packs at most about 1032 bytes into one, so a file with less
    // compressed data than its size needs is cut short or lying.
    const auto chunks = readPngChunks (data, size, t.out);
    // Depth and colour type are bytes 24 and 25 of the file, behind the signature, the IHDR
    // chunk's header and the two sides. Grey (type 0) and palette (type 3) pictures have one
    // channel.
    const int depth = size > 24 ? data[24] : 8, type = size > 25 ? data[25] : 6;
    const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    // Rows are rounded up to whole bytes. 1000 x 1000 pixels of 8-bit RGBA make 4000000 bytes and
    // so need at least 3872 bytes of compressed data to pass.
    const juce::uint64 rawBytes = (juce::uint64) image.height * (((juce::uint64) image.width * (juce::uint64) (channels * depth) + 7) / 8);
    if (chunks.idatBytes * 1032 + 4096 < rawBytes)
    {
        error = "The PNG data is cut short (too little data for " + juce::String (image.width) + " x " + juce::String (image.height) + ").";
        png_image_free (&image);
        return false;
    }
    if (! t.begin (image.width, image.height, error))
    {
        png_image_free (&image);
        return false;
    }
    // The output keeps its alpha, so no background colour is given. libpng releases its own state
    // when this succeeds, which is why only the failing ways out call png_image_free.
    if (! png_image_finish_read (&image, nullptr, t.out.pixels, (png_int_32) (image.width * 4), nullptr))
    {
        error = juce::String ("The PNG data is damaged: ") + juce::String (image.message);
        png_image_free (&image);
        return false;
    }
    // An alpha channel or tRNS shows as alpha in the format; only pixels
    // below opaque make the picture one with alpha.
    t.out.hasAlpha = alphaChannel && anyAlphaBelowOpaque (t.out.pixels, t.bytes() / 4);

    if (chunks.iccDamaged)
        juce::Logger::writeToLog (name + ": the embedded colour profile is not used (it is damaged); the colours are taken as sRGB.");
    if (chunks.iccProfile.getSize() > 0)
    {
        t.out.iccProfile = chunks.iccProfile;
        // libpng has widened a grey picture to three equal channels, but its profile still
        // describes grey, so the source follows the file and not the output.
        PhotoReaderColour colour (chunks.iccProfile.getData(), chunks.iccProfile.getSize(),
                                  colourFile ? PhotoReaderColour::Source::rgb : PhotoReaderColour::Source::grey, name);
        colour.convertPicture (t.out.pixels, t.out.width, t.out.height, t.threads());
        t.out.colourConverted = colour.isActive();
    }
    return true;
}

// Plays the file for libtiff: the callbacks below get a pointer to it and move pos. tiffError gets
// the same pointer and leaves its first message here.
struct TiffMemory
{
    Bytes data;
    toff_t size;
    toff_t pos = 0;
    juce::String firstError;
};

// Copies at most what is left, so a read across the end comes back short. tiffSeek can leave pos
// beyond the end, so that is tested first; the unsigned subtraction would wrap otherwise.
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
// A backward step arrives as a huge unsigned offset, which the signed sum turns back into a
// negative one. A target before the start is refused; one beyond the end is kept, and tiffRead
// then returns 0.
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

// Keeps the first message only. Returning 1 tells libtiff that the message has been dealt with, so
// its process-wide handler is not called. A message stored here also makes decodeTiff fail at its
// last check.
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


//==============================================================================
/** How a TIFF stores its samples, for reading them in the file's own order. */
struct TiffLayout
{
    uint32_t w = 0, h = 0;
    uint16_t bps = 8, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    int colours = 1;     // 1 grey, 3 RGB, 4 CMYK
    int alphaIndex = -1; // the sample holding alpha, or none
    bool associated = false;
    bool tiled = false;
    // Rows held in memory at a time: 1 for interleaved strips, a strip's rows for separate planes,
    // the tile height for tiles.
    uint32_t bandRows = 1, tileW = 0;

    // With separate planes each sample has strips or tiles of its own. A row of 100 pixels in
    // 16-bit RGB is one plane of 600 bytes when interleaved, or three planes of 200 bytes.
    int planes() const { return planar == PLANARCONFIG_SEPARATE ? spp : 1; }
    int samplesPerPlane() const { return planar == PLANARCONFIG_SEPARATE ? 1 : spp; }
    size_t sampleBytes() const { return bps / 8; }
    size_t planeRowBytes() const { return (size_t) w * (size_t) samplesPerPlane() * sampleBytes(); }
    size_t planeBandBytes() const { return planeRowBytes() * bandRows; }
};

/** Reads the band of rows from y0 (one scanline, a strip per plane, or a row
    of tiles) into band, planes one after another. */
bool readTiffBand (TIFF* tif, const TiffLayout& l, uint32_t y0, uint8_t* band, uint8_t* tile)
{
    // The last band may have fewer rows, yet its planes still start a full band's height apart,
    // which is where the row converters look for them.
    const uint32_t rows = std::min (l.bandRows, l.h - y0);
    const size_t rowBytes = l.planeRowBytes();
    if (! l.tiled && l.planar == PLANARCONFIG_CONTIG)
        return TIFFReadScanline (tif, band, y0, 0) >= 0;
    for (int p = 0; p < l.planes(); ++p)
    {
        uint8_t* plane = band + l.planeBandBytes() * (size_t) p;
        if (! l.tiled)
        {
            // A strip that decodes to fewer bytes than its rows need counts as damage, since the
            // rest of the band would hold rows of an earlier strip or unset memory.
            const tmsize_t need = (tmsize_t) (rowBytes * rows);
            if (TIFFReadEncodedStrip (tif, TIFFComputeStrip (tif, y0, (uint16_t) p), plane, need) < need)
                return false;
            continue;
        }
        const size_t pixelBytes = (size_t) l.samplesPerPlane() * l.sampleBytes();
        const size_t tileRowBytes = (size_t) l.tileW * pixelBytes;
        // Edge tiles are stored at full size, so each tile is decoded into its own buffer and only
        // the part inside the picture is copied. With 1000 pixels and tiles of 256, the last tile
        // starts at 768 and gives 232 pixels.
        for (uint32_t x0 = 0; x0 < l.w; x0 += l.tileW)
        {
            if (TIFFReadEncodedTile (tif, TIFFComputeTile (tif, x0, y0, 0, (uint16_t) p), tile, (tmsize_t) (tileRowBytes * l.bandRows)) < 0)
                return false;
            const size_t take = (size_t) std::min (l.tileW, l.w - x0) * pixelBytes;
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy (plane + rowBytes * r + (size_t) x0 * pixelBytes, tile + tileRowBytes * r, take);
        }
    }
    return true;
}

/** Row r of a band to straight A, R, G, B. Associated alpha is divided out
    at the file's own depth, before 16 bits become 8, so colour at low alpha
    survives; CMYK goes to cmyk (when given, for the profile) or through the
    plain ink formula. */
template <typename Sample>
void convertTiffRow (const TiffLayout& l, const uint8_t* band, uint32_t r, uint8_t* d, uint8_t* cmyk, bool& anyAlpha)
{
    constexpr unsigned maxV = sizeof (Sample) == 1 ? 255u : 65535u;
    const bool separate = l.planar == PLANARCONFIG_SEPARATE;
    const auto* contig = reinterpret_cast<const Sample*> (band + l.planeRowBytes() * r);
    auto sample = [&] (uint32_t x, int s) -> unsigned {
        if (separate)
            return reinterpret_cast<const Sample*> (band + l.planeBandBytes() * (size_t) s + l.planeRowBytes() * r)[x];
        return contig[(size_t) x * l.spp + (size_t) s];
    };
    // Scales with rounding instead of dropping the low byte: 32768 gives (32768 * 255 + 32767) /
    // 65535 = 128.
    auto to8 = [] (unsigned v) -> uint8_t { return sizeof (Sample) == 1 ? (uint8_t) v : (uint8_t) ((v * 255u + 32767u) / 65535u); };

    for (uint32_t x = 0; x < l.w; ++x, d += 4)
    {
        unsigned c[4] = { 0, 0, 0, 0 };
        for (int i = 0; i < l.colours; ++i)
            c[i] = sample (x, i);
        // Zero is white in this kind of file, so an 8-bit 30 becomes 225.
        if (l.photometric == PHOTOMETRIC_MINISWHITE)
            c[0] = maxV - c[0];
        const unsigned a = l.alphaIndex >= 0 ? sample (x, l.alphaIndex) : maxV;
        // At 16 bits, colour 100 with alpha 200 gives (6553500 + 100) / 200 = 32768, which ends as
        // 128. Cut to 8 bits first, the two would be 0 and 1 and the colour lost. The sum cannot
        // overflow, since 65535 * 65535 + 32767 is below 2^32.
        if (l.associated && a != maxV)
            for (int i = 0; i < l.colours; ++i)
            {
                if (a == 0)
                    c[i] = 0;
                else if (sizeof (Sample) == 1)
                    c[i] = unpremultiply ((uint8_t) c[i], (uint8_t) a);
                else
                    c[i] = std::min (maxV, (c[i] * 65535u + a / 2) / a);
            }
        d[0] = to8 (a);
        // Judged after the cut to 8 bits, so a 16-bit alpha of 65534, which rounds to 255, counts
        // as opaque.
        anyAlpha |= d[0] != 255;
        if (l.colours == 1)
            d[1] = d[2] = d[3] = to8 (c[0]);
        else if (l.colours == 3)
        {
            d[1] = to8 (c[0]); d[2] = to8 (c[1]); d[3] = to8 (c[2]);
        }
        else if (cmyk != nullptr)
        {
            // Only gathers the inks of the row; decodeTiff hands them to convertCmyk when the row
            // is complete.
            for (int i = 0; i < 4; ++i)
                cmyk[x * 4 + (uint32_t) i] = to8 (c[i]);
        }
        else
        {
            // Each colour is what its ink and the black let through: cyan 51 with black 51 gives
            // 204 * 204 / 255 = 163.
            const int k = 255 - to8 (c[3]);
            d[1] = (uint8_t) (k * (255 - to8 (c[0])) / 255);
            d[2] = (uint8_t) (k * (255 - to8 (c[1])) / 255);
            d[3] = (uint8_t) (k * (255 - to8 (c[2])) / 255);
        }
    }
}

/** An IEEE half (sign, 5 exponent bits, 10 mantissa bits) as a float. */
float halfToFloat (uint16_t h)
{
    const uint32_t sign = (uint32_t) (h & 0x8000u) << 16;
    const uint32_t exponent = (h >> 10) & 0x1Fu, mantissa = h & 0x3FFu;
    float v;
    // A normal number has a hidden leading bit, 0x400, and an exponent offset by 15; the other 10
    // of the 25 undo reading the mantissa as a whole number. 0x3C00 has exponent 15 and mantissa
    // 0, so it gives 1024 * 2^-10 = 1.
    if (exponent == 0)
        v = std::ldexp ((float) mantissa, -24); // zero and subnormals
    else if (exponent == 31)
        v = mantissa != 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else
        v = std::ldexp ((float) (mantissa | 0x400u), (int) exponent - 25);
    return sign != 0 ? -v : v;
}

/** 0..1 to a byte, as an 8-bit display shows it: beyond the range clips,
    and a sample that is not a number counts as 0. */
uint8_t floatToByte (float v)
{
    // Written as a negated test so that a NaN, for which every comparison is false, ends here too.
    // Infinity is caught by the next test, before lround would have to convert it. 0.5 gives 128.
    if (! (v > 0.0f))
        return 0;
    return v >= 1.0f ? 255 : (uint8_t) std::lround (v * 255.0f);
}

/** Row r of a band of 32-bit or half floats to straight A, R, G, B: associated
    alpha divided out and the profile applied in float, clipped to bytes last.
    in and rgb hold three floats per pixel of the row. */
void convertFloatTiffRow (const TiffLayout& l, const uint8_t* band, uint32_t r, uint8_t* d,
                          const PhotoReaderColour* colour, float* in, float* rgb, bool& anyAlpha)
{
    const bool separate = l.planar == PLANARCONFIG_SEPARATE;
    const size_t bytes = l.sampleBytes();
    auto sample = [&] (uint32_t x, int s) -> float {
        const uint8_t* p = separate ? band + l.planeBandBytes() * (size_t) s + l.planeRowBytes() * r + (size_t) x * bytes
                                    : band + l.planeRowBytes() * r + ((size_t) x * l.spp + (size_t) s) * bytes;
        if (bytes == 4)
        {
            float v;
            std::memcpy (&v, p, 4);
            return v;
        }
        uint16_t h;
        std::memcpy (&h, p, 2);
        return halfToFloat (h);
    };
    // Grey is handed to a profile as one float per pixel. RGB, and grey without a profile object,
    // are written as three, so that in can serve directly as the output.
    const int stride = l.colours == 1 && colour != nullptr ? 1 : 3;
    for (uint32_t x = 0; x < l.w; ++x)
    {
        float c[3];
        for (int i = 0; i < l.colours; ++i)
            c[i] = sample (x, i);
        if (l.photometric == PHOTOMETRIC_MINISWHITE)
            c[0] = 1.0f - c[0];
        const float a = l.alphaIndex >= 0 ? sample (x, l.alphaIndex) : 1.0f;
        // There is no clamp here, unlike in the integer version: values above 1 reach the profile
        // and are cut only at the end. An alpha that is zero, negative or NaN gives colour 0.
        if (l.associated && a != 1.0f)
            for (int i = 0; i < l.colours; ++i)
                c[i] = a > 0.0f ? c[i] / a : 0.0f;
        if (l.colours == 1)
            c[1] = c[2] = c[0];
        for (int i = 0; i < stride; ++i)
            in[(size_t) x * (size_t) stride + (size_t) i] = c[i];
        d[(size_t) x * 4] = floatToByte (a);
        anyAlpha |= d[(size_t) x * 4] != 255;
    }
    const float* out = in;
    // A working profile leaves its result in rgb. If the profile object exists but is not active,
    // grey was still packed as one float per pixel and has to be widened here. In the remaining
    // cases in already holds three per pixel.
    if (colour != nullptr && colour->isActive())
    {
        colour->convertFloat (in, rgb, l.w);
        out = rgb;
    }
    else if (stride == 1)
    {
        for (uint32_t x = 0; x < l.w; ++x)
            rgb[x * 3] = rgb[x * 3 + 1] = rgb[x * 3 + 2] = in[x];
        out = rgb;
    }
    for (uint32_t x = 0; x < l.w; ++x)
        for (int i = 0; i < 3; ++i)
            d[(size_t) x * 4 + 1 + (size_t) i] = floatToByte (out[(size_t) x * 3 + (size_t) i]);
}

/** The compressed pixel data the directory points at, as far as the file
    holds it. */
juce::uint64 tiffDataBytes (TIFF* tif, toff_t fileSize)
{
    const bool tiled = TIFFIsTiled (tif) != 0;
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (! TIFFGetField (tif, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets)
        || ! TIFFGetField (tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts)
        || offsets == nullptr || counts == nullptr)
        return 0;
    // Counts are clipped to the file: 5000 bytes declared at offset 8000 of a 10000-byte file
    // count as 2000, and a piece that starts beyond the end counts nothing.
    juce::uint64 total = 0;
    for (uint32_t i = 0, n = TIFFNumberOfStrips (tif); i < n; ++i)
        if (offsets[i] < fileSize)
            total += std::min<juce::uint64> (counts[i], fileSize - offsets[i]);
    return total;
}

bool decodeTiff (Bytes data, size_t size, Target& t, juce::String& error, const juce::String& name)
{
    // Has to outlive the TIFF handle, being both its file and its error store. guard is declared
    // later, so it closes the handle first.
    TiffMemory mem { data, (toff_t) size, 0, {} };
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR (opts, tiffError, &mem);
    TIFFOpenOptionsSetWarningHandlerExtR (opts, tiffWarning, &mem);
    // A crafted strip or tile size cannot make the library take more than this at once.
    TIFFOpenOptionsSetMaxSingleMemAlloc (opts, (tmsize_t) 1 << 30);
    // The m in the mode turns memory mapping off, so libtiff fetches the data through tiffRead,
    // which stops at the end of it.
    TIFF* tif = TIFFClientOpenExt ("photo", "rm", (thandle_t) &mem, tiffRead, tiffWrite, tiffSeek,
                                   tiffClose, tiffSize, tiffMap, tiffUnmap, opts);
    TIFFOpenOptionsFree (opts);
    if (tif == nullptr)
    {
        error = "Not a readable TIFF file: " + mem.firstError;
        return false;
    }
    std::unique_ptr<TIFF, void (*) (TIFF*)> guard (tif, TIFFClose);

    TiffLayout l;
    uint16_t extraCount = 0, sampleFormat = SAMPLEFORMAT_UINT, inkSet = INKSET_CMYK, compression = COMPRESSION_NONE;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint16_t* extraTypes = nullptr;
    // TIFFGetField leaves the variable alone when the tag is absent, so a missing width or height
    // stays 0 and is refused by fits().
    TIFFGetField (tif, TIFFTAG_IMAGEWIDTH, &l.w);
    TIFFGetField (tif, TIFFTAG_IMAGELENGTH, &l.h);
    TIFFGetFieldDefaulted (tif, TIFFTAG_BITSPERSAMPLE, &l.bps);
    TIFFGetFieldDefaulted (tif, TIFFTAG_SAMPLESPERPIXEL, &l.spp);
    TIFFGetField (tif, TIFFTAG_PHOTOMETRIC, &l.photometric);
    TIFFGetFieldDefaulted (tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted (tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    TIFFGetFieldDefaulted (tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted (tif, TIFFTAG_INKSET, &inkSet);
    TIFFGetFieldDefaulted (tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted (tif, TIFFTAG_ORIENTATION, &orientation);
    if (! t.fits (l.w, l.h, error))
        return false;
    if (orientation >= 1 && orientation <= 8)
        t.out.orientation = orientation;

    // The data must be able to hold the declared picture: all of it when
    // stored plainly, and these codecs pack no more than a few thousand to
    // one (others, and bilevel pictures, can go far beyond).
    const juce::uint64 rawBytes = (juce::uint64) l.h * (juce::uint64) std::max<tmsize_t> (0, TIFFScanlineSize (tif))
                                  * (juce::uint64) (l.planar == PLANARCONFIG_SEPARATE ? l.spp : 1);
    const juce::uint64 dataBytes = tiffDataBytes (tif, (toff_t) size);
    const bool boundedCodec = compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE
                              || compression == COMPRESSION_DEFLATE || compression == COMPRESSION_PACKBITS
                              || compression == COMPRESSION_JPEG;
    // For example, 10000 x 10000 pixels of 8-bit RGB make 300000000 bytes. Stored plainly, all of
    // them must be there; with LZW at least 73227 bytes must be. Depths below 8 bits and codecs
    // outside the list are not judged here.
    if (l.bps >= 8 && (compression == COMPRESSION_NONE ? dataBytes < rawBytes
                                                       : boundedCodec && dataBytes * 4096 + 65536 < rawBytes))
    {
        error = "The TIFF data is cut short (too little data for " + juce::String (l.w) + " x " + juce::String (l.h) + ").";
        return false;
    }

    // JPEG-compressed YCbCr comes out as RGB from the codec itself.
    if (compression == COMPRESSION_JPEG && l.photometric == PHOTOMETRIC_YCBCR)
    {
        TIFFSetField (tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        l.photometric = PHOTOMETRIC_RGB;
    }
    // Palettes and other kinds also get 1 here. That does no harm, because ownReader stays false
    // for them and the generic reader makes their colours.
    l.colours = l.photometric == PHOTOMETRIC_RGB ? 3 : l.photometric == PHOTOMETRIC_SEPARATED ? 4 : 1;
    // HDR merges and scientific cameras write floats, which the generic reader refuses.
    const bool floatSamples = sampleFormat == SAMPLEFORMAT_IEEEFP && (l.bps == 32 || l.bps == 16)
                              && l.photometric != PHOTOMETRIC_SEPARATED;
    // Direct reading divides alpha at the file's own depth and lets CMYK meet its profile.
    // Whatever fails one of these conditions, such as a palette or bilevel picture, goes through
    // libtiff's generic RGBA reader instead.
    const bool ownReader = (((l.bps == 8 || l.bps == 16) && sampleFormat == SAMPLEFORMAT_UINT) || floatSamples)
                           && l.spp >= l.colours
                           && (l.photometric == PHOTOMETRIC_RGB || l.photometric == PHOTOMETRIC_MINISBLACK
                               || l.photometric == PHOTOMETRIC_MINISWHITE
                               || (l.photometric == PHOTOMETRIC_SEPARATED && inkSet == INKSET_CMYK))
                           && compression != COMPRESSION_OJPEG;
    // The first sample behind the colours is read as alpha even when its type is not declared; the
    // colours are divided by it only when it is declared as associated.
    if (l.spp > l.colours)
    {
        l.alphaIndex = l.colours;
        l.associated = extraCount > 0 && extraTypes != nullptr && extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
    }

    juce::MemoryBlock profile;
    {
        uint32_t iccSize = 0;
        void* icc = nullptr;
        if (TIFFGetField (tif, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc != nullptr && iccSize > 0)
            profile.replaceAll (icc, iccSize);
    }
    const bool grey = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    const auto source = l.colours == 4 ? PhotoReaderColour::Source::cmyk
                        : grey ? PhotoReaderColour::Source::grey : PhotoReaderColour::Source::rgb;
    std::unique_ptr<PhotoReaderColour> colour;
    if (profile.getSize() > 0)
        t.out.iccProfile = profile;
    // CMYK the generic reader turned into RGB has lost what the profile describes.
    if (profile.getSize() > 0 && (ownReader || l.colours != 4))
        colour = std::make_unique<PhotoReaderColour> (profile.getData(), profile.getSize(), source, name,
                                                      ownReader && floatSamples);

    bool anyAlpha = false;
    if (ownReader)
    {
        l.tiled = TIFFIsTiled (tif) != 0;
        uint32_t rowsPerStrip = l.h, tileH = 0;
        if (l.tiled)
        {
            TIFFGetField (tif, TIFFTAG_TILEWIDTH, &l.tileW);
            TIFFGetField (tif, TIFFTAG_TILELENGTH, &tileH);
            if (l.tileW == 0 || tileH == 0)
            {
                error = "The TIFF file has inconsistent tiles.";
                return false;
            }
            l.bandRows = tileH;
        }
        else
        {
            // This tag's default, 2^32 - 1, means one strip for the whole picture, and the clamp
            // brings it down to the height. It also turns a stored 0 into 1, without which the
            // loop over the bands would not advance.
            TIFFGetFieldDefaulted (tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
            l.bandRows = l.planar == PLANARCONFIG_CONTIG ? 1 : std::clamp<uint32_t> (rowsPerStrip, 1, l.h);
        }
        const tmsize_t lineBytes = l.tiled ? TIFFTileRowSize (tif) : TIFFScanlineSize (tif);
        // libtiff's row size must cover what the layout works out from the tags. If it were
        // smaller, the converters would take samples that were never decoded.
        if (lineBytes < (tmsize_t) ((l.tiled ? l.tileW : l.w) * (size_t) l.samplesPerPlane() * l.sampleBytes()))
        {
            error = "The TIFF file has inconsistent rows.";
            return false;
        }
        if (! t.begin (l.w, l.h, error))
            return false;
        // Holds the planes of one band, or one row of libtiff's own size if that is larger, since
        // TIFFReadScanline writes a whole such row.
        juce::HeapBlock<uint8_t> band (std::max<size_t> (l.planeBandBytes() * (size_t) l.planes(), (size_t) lineBytes));
        juce::HeapBlock<uint8_t> tile;
        if (l.tiled)
            tile.malloc ((size_t) std::max<tmsize_t> (TIFFTileSize (tif), (tmsize_t) ((size_t) l.tileW * tileH * l.samplesPerPlane() * l.sampleBytes())));
        const bool cmykProfile = l.colours == 4 && colour != nullptr && colour->isActive();
        juce::HeapBlock<uint8_t> cmyk;
        if (cmykProfile)
            cmyk.malloc ((size_t) l.w * 4);
        juce::HeapBlock<float> floatIn, floatRgb;
        if (floatSamples)
        {
            floatIn.malloc ((size_t) l.w * 3);
            floatRgb.malloc ((size_t) l.w * 3);
        }

        for (uint32_t y0 = 0; y0 < l.h; y0 += l.bandRows)
        {
            if (! readTiffBand (tif, l, y0, band, tile))
            {
                error = "The TIFF data is damaged: " + mem.firstError;
                return false;
            }
            // r counts within the band and y0 + r within the picture; the second condition leaves
            // out rows of a tile or strip that reach below the last line.
            for (uint32_t r = 0; r < l.bandRows && y0 + r < l.h; ++r)
            {
                uint8_t* d = t.row ((int) (y0 + r));
                if (floatSamples)
                    convertFloatTiffRow (l, band, r, d, colour.get(), floatIn, floatRgb, anyAlpha);
                else if (l.bps == 8)
                    convertTiffRow<uint8_t> (l, band, r, d, cmykProfile ? cmyk.get() : nullptr, anyAlpha);
                else
                    convertTiffRow<uint16_t> (l, band, r, d, cmykProfile ? cmyk.get() : nullptr, anyAlpha);
                if (cmykProfile)
                    colour->convertCmyk (cmyk, d, l.w);
            }
        }
    }
    else
    {
        if (! t.begin (l.w, l.h, error))
            return false;
        char message[1024] = {};
        TIFFRGBAImage img;
        // The 0 lets the generic reader carry on after a bad strip or tile; an error reported
        // meanwhile is stored by tiffError and refuses the picture below.
        if (! TIFFRGBAImageOK (tif, message) || ! TIFFRGBAImageBegin (&img, tif, 0, message))
        {
            error = juce::String ("This kind of TIFF file is not supported: ") + juce::String (message);
            return false;
        }
        // Asking for the file's own orientation keeps the rows and columns as
        // stored; the orientation is only reported.
        img.req_orientation = img.orientation;
        auto* raster = (uint32_t*) t.out.pixels;
        const int got = TIFFRGBAImageGet (&img, raster, l.w, l.h);
        TIFFRGBAImageEnd (&img);
        if (! got)
        {
            error = "The TIFF data is damaged: " + mem.firstError;
            return false;
        }
        // The generic reader delivers packed words, alpha premultiplied.
        for (size_t i = 0, n = (size_t) l.w * l.h; i < n; ++i)
        {
            // Copied out before any byte is written, because d points at this same word.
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
    // libtiff can report an error and still return success from the call, so the stored message is
    // tested as well.
    if (mem.firstError.isNotEmpty())
    {
        error = "The TIFF data is damaged: " + mem.firstError;
        return false;
    }
    t.out.hasAlpha = anyAlpha;
    // Floats met their profile before they were clipped to bytes.
    if (colour != nullptr && l.colours != 4 && ! (ownReader && floatSamples))
        colour->convertPicture (t.out.pixels, t.out.width, t.out.height, t.threads());
    t.out.colourConverted = colour != nullptr && colour->isActive();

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

// OpenJPEG expects -1 at the end of the data, where libtiff's callback returns 0.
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
// Stays within the data and returns how far it really moved, so a skip past the end shows as a
// shorter step.
OPJ_OFF_T j2kSkip (OPJ_OFF_T n, void* user)
{
    auto* m = (J2kMemory*) user;
    const auto target = std::clamp<juce::int64> ((juce::int64) m->pos + n, 0, (juce::int64) m->size);
    const auto moved = target - (juce::int64) m->pos;
    m->pos = (OPJ_UINT64) target;
    return (OPJ_OFF_T) moved;
}
// Unlike j2kSkip, this refuses a target outside the data and leaves the position unchanged; the
// end itself is allowed.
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

bool decodeJpeg2000 (Bytes data, size_t size, Target& t, juce::String& error, const juce::String& name)
{
    // A bare code stream starts with the markers FF4F and FF51; the other form that detectFormat
    // accepts is the JP2 container.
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

    // The picture is the area between two corners on the reference grid, and its origin need not
    // be 0. The step to 64 bits comes first, so reversed corners give a negative size, which
    // begin() refuses.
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

    // The number of channels decides their meaning: one is grey, two grey with alpha, three
    // colour, four colour with alpha. Channels beyond the fourth are not used.
    const int n = (int) std::min<OPJ_UINT32> (image->numcomps, 4);
    for (int c = 0; c < n; ++c)
    {
        const auto& comp = image->comps[c];
        // Protects the arithmetic in sample: dx and dy are divisors, w - 1 and h - 1 need at least
        // one column and row, and prec sets the width of the shifts.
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
        // With dx = 2, picture columns 6 and 7 both read channel column 3. The clamp covers a
        // channel with fewer columns or rows than the division asks for.
        const auto cx = std::min<OPJ_UINT32> ((OPJ_UINT32) x / comp.dx, comp.w - 1);
        const auto cy = std::min<OPJ_UINT32> ((OPJ_UINT32) y / comp.dy, comp.h - 1);
        juce::int64 v = comp.data[(size_t) cy * comp.w + cx];
        // Signed samples are centred on 0; adding half the range makes them unsigned, so at 8 bits
        // -128 becomes 0 and 0 becomes 128.
        if (comp.sgnd)
            v += (juce::int64) 1 << (comp.prec - 1);
        // Deeper samples lose their low bits, so a 12-bit 4095 gives 255. Shallower ones are
        // stretched over the whole range: a 4-bit 8 gives 2040 / 15 = 136.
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
                    // r, g and b still hold brightness and the two colour differences here, so
                    // they are saved before being overwritten. Brightness 100 with differences 128
                    // and 178 gives red 100 + 70 = 170, green 100 - 36 = 64 and blue 100.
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

    if (image->icc_profile_buf != nullptr && image->icc_profile_len > 0)
    {
        t.out.iccProfile.replaceAll (image->icc_profile_buf, image->icc_profile_len);
        PhotoReaderColour profile (image->icc_profile_buf, image->icc_profile_len,
                                   colour ? PhotoReaderColour::Source::rgb : PhotoReaderColour::Source::grey, name);
        profile.convertPicture (t.out.pixels, t.out.width, t.out.height, t.threads());
        t.out.colourConverted = profile.isActive();
    }
    return true;
}

//==============================================================================
// stb_image reads zeros past the end of the data, so a cut BMP or PSD would
// come back as a picture; the declared data size is checked first. The
// header's sizes and depth are bounded before any arithmetic on them.
bool withinLimits (juce::int64 w, juce::int64 h, const PhotoLimits& limits)
{
    return w > 0 && h > 0 && w <= limits.maxSide && h <= limits.maxSide && w * h <= limits.maxPixels;
}

bool bmpDataComplete (Bytes p, size_t size, const PhotoLimits& limits)
{
    if (size < 54)
        return false;
    const uint32_t offset = le32 (p + 10), headerSize = le32 (p + 14);
    if (headerSize < 40)
        return size > offset; // old OS/2 headers: stb's own checks
    // A negative height means rows stored from the top down; only its size matters here. The step
    // to 64 bits comes before abs, as the lowest 32-bit value has no positive counterpart.
    const juce::int64 w = (int32_t) le32 (p + 18), h = std::abs ((juce::int64) (int32_t) le32 (p + 22));
    const int bpp = le16 (p + 28);
    const uint32_t compression = le32 (p + 30);
    if (! withinLimits (w, h, limits) || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
        return false;
    if (compression == 1 || compression == 2)
        return size > offset; // RLE: the decoder stops at its end-of-bitmap code
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, which take 4 words or 16
    // bytes.
    const juce::int64 rowBytes = ((w * bpp + 31) / 32) * 4;
    return (juce::int64) offset + rowBytes * h <= (juce::int64) size;
}

bool psdDataComplete (Bytes p, size_t size, const PhotoLimits& limits)
{
    if (size < 26)
        return false;
    const int channels = be16 (p + 12);
    const juce::int64 h = be32 (p + 14), w = be32 (p + 18);
    const int depth = be16 (p + 22);
    if (! withinLimits (w, h, limits) || channels < 1 || channels > 56 || (depth != 1 && depth != 8 && depth != 16 && depth != 32))
        return false;
    // Three sections follow the 26-byte header: colour mode data, image resources and layers, each
    // led by its length. They are only stepped over to reach the merged picture. The sums are made
    // in 64 bits, so a length near 2^32 cannot wrap.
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
        // The RLE form begins with a 2-byte length for each row of each channel: 3 channels of
        // 1000 rows make a table of 6000 bytes. The table must be there in full before it is added
        // up.
        if (rows * 2 > remaining)
            return false;
        juce::int64 total = 0;
        for (juce::int64 i = 0; i < rows; ++i)
            total += be16 (p + pos + i * 2);
        return rows * 2 + total <= remaining;
    }
    // stb_image decodes only the two forms above, so other compression codes are refused.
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
    // Reads only the header, so the limits and the length check come before any pixels are
    // decoded.
    if (! stbi_info_from_memory (data, (int) size, &w, &h, &comps))
    {
        error = juce::String ("Not a readable ") + (format == PhotoFormat::bmp ? "BMP" : "PSD") + " file: " + stbi_failure_reason();
        return false;
    }
    if (! t.fits (w, h, error))
        return false;
    if (! (format == PhotoFormat::bmp ? bmpDataComplete (data, size, t.getLimits()) : psdDataComplete (data, size, t.getLimits())))
    {
        error = "The file is cut short.";
        return false;
    }
    if (! t.begin (w, h, error))
        return false;

    int gotW = 0, gotH = 0;
    // stb_image returns a buffer of its own, so the picture is in memory twice until it is freed
    // below. Its size must match the first reading, because the target was made for that one.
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

    // Bytes 38 and 42 hold pixels per metre and exist only in headers of at least 40 bytes. Zero
    // or negative values are dropped by setDpi.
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
    // LibRaw's codes 3, 5 and 6 are a half turn, a quarter turn counter-clockwise and a quarter
    // turn clockwise, which EXIF numbers 3, 8 and 6. Any other code is reported as upright.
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
    // unpack() and dcraw_process() can return success although the handler was called, so the flag
    // is tested on its own.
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
    // The block was allocated by LibRaw and has to go back through LibRaw's own function.
    std::unique_ptr<libraw_processed_image_t, void (*) (libraw_processed_image_t*)> imgGuard (img, LibRaw::dcraw_clear_mem);
    if (img->type != LIBRAW_IMAGE_BITMAP || img->bits != 8 || (img->colors != 3 && img->colors != 1))
    {
        error = "The camera-raw picture has an unexpected layout.";
        return false;
    }
    // The limits are tested again, now on the size of the finished image instead of the declared
    // one.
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
    PhotoReader::initialiseMetadataLibrary();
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

        // Gives null for a missing key and for one without values, so the conversions below only
        // run on a value that exists.
        auto find = [&] (const char* key) -> const Exiv2::Exifdatum* {
            auto it = exif.findKey (Exiv2::ExifKey (key));
            return it != exif.end() && it->count() > 0 ? &*it : nullptr;
        };
        // A valid EXIF orientation replaces the one the decoder stored, for instance from the TIFF
        // tag or LibRaw; a value outside 1 to 8 leaves that one in place.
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
        // The block is built anew in little-endian order from the parsed tags, whereas JPEG keeps
        // the stored bytes.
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

// JPEG metadata comes from the markers the decoder has read already.
bool exivKnowsFormat (PhotoFormat f)
{
    return f == PhotoFormat::png || f == PhotoFormat::tiff || f == PhotoFormat::jpeg2000
           || f == PhotoFormat::psd || f == PhotoFormat::cameraRaw;
}

// Leaves format alone, which readMemory sets itself. ownedPixels is freed, but memory from the
// caller's allocator is not: only the pointer to it is dropped, and its release stays with the
// caller.
void clearResult (DecodedPhoto& out)
{
    out.width = out.height = 0;
    out.fullWidth = out.fullHeight = 0;
    out.pixels = nullptr;
    out.ownedPixels.free();
    out.hasAlpha = false;
    out.orientation = 1;
    out.dpiX = out.dpiY = 0.0;
    out.exif.reset();
    out.iccProfile.reset();
    out.colourConverted = false;
}
} // namespace

//==============================================================================
void PhotoReader::initialiseMetadataLibrary()
{
    // Setting up Exiv2's XMP parser is not thread-safe. With call_once the first caller does the
    // work and others arriving meanwhile wait for it.
    static std::once_flag once;
    std::call_once (once, [] {
        Exiv2::LogMsg::setLevel (Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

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
    // Comes before the signature tests, since NEF and CR2 files begin like a TIFF and would be
    // taken for one.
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
    // The stream's read() takes its count as an int, so a larger file could not be asked for in
    // one call.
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
    // bytes is freed on return, so nothing in the result may point into it; the decoders write
    // pixels to the target and copy the metadata.
    return readMemory (bytes, (size_t) total, file.getFullPathName(), out, error, allocate, limits);
}

bool PhotoReader::readMemory (const void* data, size_t size, const juce::String& path, DecodedPhoto& out,
                              juce::String& error, const PixelAllocator& allocate, const PhotoLimits& limits)
{
    // Repeated here because readMemory can be called directly. Target::begin() relies on it, as it
    // fills in the full size only while that is 0.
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
            case PhotoFormat::jpeg: ok = decodeJpeg (p, size, target, error, path); break;
            case PhotoFormat::png: ok = decodePng (p, size, target, error, path); break;
            case PhotoFormat::tiff: ok = decodeTiff (p, size, target, error, path); break;
            case PhotoFormat::bmp:
            case PhotoFormat::psd: ok = decodeWithStb (p, size, format, target, error); break;
            case PhotoFormat::jpeg2000: ok = decodeJpeg2000 (p, size, target, error, path); break;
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
        // A decoder can fail after begin() has already set size and pixels, so the partial picture
        // is dropped. The format is put back so that the caller can still tell what kind of file
        // it was.
        clearResult (out);
        out.format = format;
        return false;
    }
    // Runs after the decoder because readExif fills in the resolution only if none was found.
    // Metadata that cannot be read does not turn success into failure.
    if (exivKnowsFormat (format))
        readExif (p, size, out);
    return true;
}
} // namespace sx
