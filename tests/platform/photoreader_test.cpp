// Pictures as other tools write them, made here with the codec libraries and
// Little CMS, read through the photo reader's file entry point: TIFF
// orientation and sample layouts, embedded colour profiles, 16-bit alpha,
// alpha reporting and the EXIF block of a JPEG.
#include <gtest/gtest.h>

#include "platform/PhotoReader.h"
#include "tests/support/TestHome.h"

#include <cstdio>
#include <jpeglib.h>
#include <lcms2.h>
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>

#include <array>
#include <cmath>
#include <mutex>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Keeps the result, the message and the picture of one read together. The helpers hand it out by
// unique_ptr, so the photo stays where it was decoded and is neither copied nor moved.
struct Read
{
    bool ok = false;
    juce::String error;
    sx::DecodedPhoto photo;

    /** A, R, G, B of pixel (x, y). */
    const uint8_t* at (int x, int y) const { return photo.pixels + ((size_t) y * (size_t) photo.width + (size_t) x) * 4; }
};

// Shared by the three functions that write picture files and raised before each use, so no file of
// this run replaces an earlier one that a case still refers to.
int fileCounter = 0;

// The extension is the caller's claim about the content, and nothing here checks that the two
// agree.
juce::File writeFile (const juce::String& ext, const void* data, size_t size)
{
    auto f = sx::test::home().getChildFile ("photos").getChildFile ("p" + juce::String (++fileCounter) + "." + ext);
    f.getParentDirectory().createDirectory();
    EXPECT_TRUE (f.replaceWithData (data, size));
    return f;
}

// Leaves a failed read to the caller, who can then assert on ok and show the error next to the
// case's name.
std::unique_ptr<Read> readFile (const juce::File& f)
{
    auto r = std::make_unique<Read>();
    r->ok = sx::PhotoReader::readFile (f, r->photo, r->error);
    return r;
}

juce::File fileOf (const juce::String& ext, const Bytes& b) { return writeFile (ext, b.data(), b.size()); }

std::unique_ptr<Read> readBytes (const juce::String& ext, const Bytes& b) { return readFile (writeFile (ext, b.data(), b.size())); }

/** Collects what the reader logs. */
struct LogCapture : juce::Logger
{
    // Installs itself as the process-wide logger for as long as it lives. The destructor sets the
    // logger to none and does not bring back an earlier one, so two captures must not overlap.
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& m) override
    {
        // Messages may come from a thread other than the one calling all(), so both take the lock
        // before they touch the text.
        std::lock_guard<std::mutex> l (lock);
        text << m << "\n";
    }
    juce::String all()
    {
        std::lock_guard<std::mutex> l (lock);
        return text;
    }
    std::mutex lock;
    juce::String text;
};

//==============================================================================
// Colour profiles

Bytes saveProfile (cmsHPROFILE p)
{
    // The first call, without a buffer, yields the size, and the second fills a buffer of that
    // size. The profile is closed here, so the caller gives up its handle and must not use it
    // afterwards.
    cmsUInt32Number size = 0;
    EXPECT_TRUE (cmsSaveProfileToMem (p, nullptr, &size));
    Bytes out (size);
    EXPECT_TRUE (cmsSaveProfileToMem (p, out.data(), &size));
    cmsCloseProfile (p);
    return out;
}

/** An RGB profile with Adobe RGB's primaries and a 2.2 gamma. */
Bytes wideRgbProfile()
{
    // This is the D65 white point, the same as sRGB's, so neutral colours differ from sRGB through
    // the tone curve alone. The green primary lies outside sRGB, which makes saturated colours
    // move noticeably in a conversion.
    const cmsCIExyY white { 0.3127, 0.3290, 1.0 };
    const cmsCIExyYTRIPLE primaries { { 0.64, 0.33, 1.0 }, { 0.21, 0.71, 1.0 }, { 0.15, 0.06, 1.0 } };
    cmsToneCurve* gamma = cmsBuildGamma (nullptr, 2.2);
    // One curve serves all three channels, so it is freed once, after the profile has been written
    // out.
    cmsToneCurve* curves[3] = { gamma, gamma, gamma };
    auto out = saveProfile (cmsCreateRGBProfile (&white, &primaries, curves));
    cmsFreeToneCurve (gamma);
    return out;
}

Bytes srgbProfile() { return saveProfile (cmsCreate_sRGBProfile()); }

/** A CMYK printing-like profile: a table from ink amounts (0 = none) to Lab. */
Bytes cmykProfile()
{
    // The profile is put together tag by tag: a CMYK output header, a white point and one AToB0
    // table, which is the direction needed to get from ink to colour.
    cmsHPROFILE p = cmsCreateProfilePlaceholder (nullptr);
    cmsSetProfileVersion (p, 4.3);
    cmsSetDeviceClass (p, cmsSigOutputClass);
    cmsSetColorSpace (p, cmsSigCmykData);
    cmsSetPCS (p, cmsSigLabData);
    cmsWriteTag (p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline* lut = cmsPipelineAlloc (nullptr, 4, 3);
    // Nine grid points for each of four inks make 9 * 9 * 9 * 9 = 6561 nodes with three Lab values
    // each. Between the nodes Little CMS interpolates.
    cmsStage* table = cmsStageAllocCLut16bit (nullptr, 9, 4, 3, nullptr);
    // Called once per grid node with ink amounts from 0 to 65535. It returns 1 to go on, as 0
    // would stop the sampling.
    cmsStageSampleCLut16bit (table, [] (const cmsUInt16Number in[], cmsUInt16Number out[], void*) -> cmsInt32Number {
        const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
        cmsCIELab lab;
        // No ink gives L 96, a 0, b -3, a slightly bluish paper. Full cyan alone gives L = 96 *
        // 0.62 = 59.52, a = -35 and b = -45 - 3 = -48. Full black brings L and a to 0.
        lab.L = std::max (0.0, 96.0 * (1.0 - k) * (1.0 - 0.38 * c - 0.5 * m - 0.08 * y));
        lab.a = (1.0 - k) * (70.0 * m - 35.0 * c - 5.0 * y);
        lab.b = (1.0 - k) * (80.0 * y - 45.0 * c - 20.0 * m) - 3.0;
        cmsFloat2LabEncoded (out, &lab);
        return 1;
    }, nullptr, 0);
    // The table between identity curves, the shape a table-based profile stores.
    cmsPipelineInsertStage (lut, cmsAT_END, cmsStageAllocToneCurves (nullptr, 4, nullptr));
    // Inserting a stage hands it over to the pipeline, so freeing the pipeline below releases the
    // three stages as well. The tag keeps its own copy, which is why the pipeline can be freed
    // before the profile is saved.
    cmsPipelineInsertStage (lut, cmsAT_END, table);
    cmsPipelineInsertStage (lut, cmsAT_END, cmsStageAllocToneCurves (nullptr, 3, nullptr));
    cmsWriteTag (p, cmsSigAToB0Tag, lut);
    cmsPipelineFree (lut);
    return saveProfile (p);
}

/** What Little CMS itself makes of the samples: R, G, B per pixel. */
Bytes lcmsReference (const Bytes& profile, const uint8_t* samples, size_t pixels, cmsUInt32Number format)
{
    // Used as the yardstick for the reader's own conversion. The format must describe how the
    // samples are laid out, including whether ink values are inverted, or the reference itself
    // would be off.
    cmsHPROFILE in = cmsOpenProfileFromMem (profile.data(), (cmsUInt32Number) profile.size());
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM xf = cmsCreateTransform (in, format, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    EXPECT_NE (xf, nullptr);
    Bytes out (pixels * 3);
    // The samples are taken as tightly packed, with no padding at the end of a row, so the whole
    // picture can be converted as one long line.
    if (xf != nullptr)
        cmsDoTransform (xf, samples, out.data(), (cmsUInt32Number) pixels);
    cmsDeleteTransform (xf);
    cmsCloseProfile (srgb);
    cmsCloseProfile (in);
    return out;
}

/** Mean absolute difference of the picture's R, G, B to packed R, G, B. */
double meanDifference (const sx::DecodedPhoto& p, const Bytes& rgb)
{
    // The photo holds A, R, G, B and the reference R, G, B, hence the step of 4 against 3 and the
    // offset of 1 that passes over alpha. The size check does not stop the function, so the loop
    // has its own bound against a short reference.
    const size_t n = (size_t) p.width * (size_t) p.height;
    EXPECT_EQ (rgb.size(), n * 3);
    double sum = 0;
    for (size_t i = 0; i < n && i * 3 + 2 < rgb.size(); ++i)
        for (int c = 0; c < 3; ++c)
            sum += std::abs ((int) p.pixels[i * 4 + 1 + (size_t) c] - (int) rgb[i * 3 + (size_t) c]);
    return sum / (double) (n * 3);
}

//==============================================================================
// Writers

/** A colourful test pattern, R, G, B per pixel. */
Bytes pattern (int w, int h)
{
    // Red rises from left to right and green from top to bottom, each reaching 255 at the far
    // edge, while blue jumps between neighbours. The max keeps a picture one pixel wide or high
    // from dividing by zero.
    Bytes p ((size_t) w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* q = &p[((size_t) y * w + x) * 3];
            q[0] = (uint8_t) (x * 255 / std::max (1, w - 1));
            q[1] = (uint8_t) (y * 255 / std::max (1, h - 1));
            q[2] = (uint8_t) ((x * 37 + y * 91) & 0xFF);
        }
    return p;
}

/** A baseline JPEG through libjpeg: components 3 (RGB in) or 4 (CMYK, stored
    Adobe-style), with extra APP markers written after the defaults. */
Bytes writeJpeg (int w, int h, int components, const uint8_t* samples, const std::vector<std::pair<int, Bytes>>& markers = {},
                 bool progressive = false)
{
    // Markers are (code, body) pairs and the samples are tightly packed rows. libjpeg passes CMYK
    // samples through without inverting them, so the caller has to supply them in the Adobe
    // manner, with 255 for no ink.
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error (&err);
    jpeg_create_compress (&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // Starting from a null pointer, libjpeg allocates the output with malloc and replaces it as it
    // grows. The final buffer belongs to this function, which copies it and frees it.
    jpeg_mem_dest (&c, &mem, &size);
    c.image_width = (JDIMENSION) w;
    c.image_height = (JDIMENSION) h;
    c.input_components = components;
    // Has to be set before jpeg_set_defaults, which chooses the colour space stored in the file
    // from it: YCbCr for RGB input, while grey and CMYK stay as they are.
    c.in_color_space = components == 4 ? JCS_CMYK : components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults (&c);
    jpeg_set_quality (&c, 95, TRUE);
    if (progressive)
        jpeg_simple_progression (&c);
    jpeg_start_compress (&c, TRUE);
    // libjpeg accepts extra markers only between the start of the compression and the first
    // scanline.
    for (const auto& m : markers)
        jpeg_write_marker (&c, m.first, m.second.data(), (unsigned int) m.second.size());
    while (c.next_scanline < c.image_height)
    {
        // The cast removes const for libjpeg's row type; the compressor only reads from the row.
        auto* row = (JSAMPROW) (samples + (size_t) c.next_scanline * (size_t) w * (size_t) components);
        jpeg_write_scanlines (&c, &row, 1);
    }
    jpeg_finish_compress (&c);
    jpeg_destroy_compress (&c);
    Bytes out (mem, mem + size);
    std::free (mem);
    return out;
}

/** APP2 "ICC_PROFILE" chunks carrying the profile in count pieces. */
std::vector<std::pair<int, Bytes>> iccMarkers (const Bytes& profile, int count, int omit = 0)
{
    std::vector<std::pair<int, Bytes>> markers;
    // Rounded up so that count pieces cover the whole profile: 1000 bytes in three pieces give
    // 334, 334 and 332.
    const size_t piece = (profile.size() + (size_t) count - 1) / (size_t) count;
    for (int i = 0; i < count; ++i)
    {
        // omit counts from 1, so the default 0 leaves nothing out. The remaining chunks keep their
        // numbers and the full count, which is how a reader can notice the gap.
        if (i + 1 == omit)
            continue;
        // The header takes 14 bytes: the name with its closing zero, the chunk number from 1, and
        // the count. A marker body holds at most 65533 bytes, so a piece may have up to 65519. The
        // CMYK table, 6561 * 3 values of 2 bytes or 39366 bytes, still fits in one.
        Bytes m = { 'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, (uint8_t) (i + 1), (uint8_t) count };
        const size_t from = piece * (size_t) i, to = std::min (profile.size(), from + piece);
        m.insert (m.end(), profile.begin() + (long) from, profile.begin() + (long) to);
        markers.emplace_back (JPEG_APP0 + 2, m);
    }
    return markers;
}

// Writes 8-bit samples without interlacing. The profile, the transparency and the palette are left
// out of the file when they are empty.
Bytes writePng (int w, int h, int colourType, const uint8_t* samples, const Bytes& profile = {}, const Bytes& trns = {},
                const Bytes& palette = {})
{
    Bytes out;
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct (png);
    // Each piece of output is appended to the vector reached through the io pointer. The second
    // function is the flush, which has nothing to do for memory.
    png_set_write_fn (png, &out, [] (png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<Bytes*> (png_get_io_ptr (p));
        o->insert (o->end(), data, data + n);
    }, [] (png_structp) {});
    png_set_IHDR (png, info, (png_uint_32) w, (png_uint_32) h, 8, colourType, PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The optional chunks must be set before png_write_info, which writes them ahead of the
    // picture data.
    if (! profile.empty())
        png_set_iCCP (png, info, "test", 0, profile.data(), (png_uint_32) profile.size());
    // The palette is a run of R, G, B bytes, so 6 bytes make two entries.
    if (! palette.empty())
        png_set_PLTE (png, info, (png_const_colorp) palette.data(), (int) palette.size() / 3);
    if (! trns.empty())
        png_set_tRNS (png, info, trns.data(), (int) trns.size(), nullptr);
    png_write_info (png, info);
    // Bytes per pixel, needed to step from row to row. Grey and palette pictures both use one.
    const int channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : colourType == PNG_COLOR_TYPE_RGBA ? 4
                         : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    for (int y = 0; y < h; ++y)
        png_write_row (png, samples + (size_t) y * (size_t) w * (size_t) channels);
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return out;
}

/** A lossless JPEG 2000 file of R, G, B samples, with the profile in its colr box. */
juce::File writeJp2 (int w, int h, const uint8_t* rgb, const Bytes& profile)
{
    // Works in two steps: OpenJPEG encodes the picture to a file, then the file is read back and
    // its boxes are copied with the colr box replaced by one that holds the profile.
    auto f = sx::test::home().getChildFile ("photos").getChildFile ("j" + juce::String (++fileCounter) + ".jp2");
    f.getParentDirectory().createDirectory();
    opj_image_cmptparm_t comps[3] = {};
    for (auto& c : comps)
    {
        // A step of 1 in both directions means that no component is subsampled.
        c.dx = c.dy = 1;
        c.w = (OPJ_UINT32) w;
        c.h = (OPJ_UINT32) h;
        c.prec = 8;
    }
    opj_image_t* image = opj_image_create (3, comps, OPJ_CLRSPC_SRGB);
    // The image's extent is stated apart from the size of its components. Its origin stays at 0,
    // so the far corner equals the width and height.
    image->x1 = (OPJ_UINT32) w;
    image->y1 = (OPJ_UINT32) h;
    // OpenJPEG keeps one plane of integers per component, so the interleaved samples are taken
    // apart here.
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < (size_t) w * h; ++i)
            image->comps[c].data[i] = rgb[i * 3 + (size_t) c];
    opj_cparameters_t params;
    opj_set_default_encoder_parameters (&params);
    params.tcp_numlayers = 1;
    params.cp_disto_alloc = 1;
    // A rate of 0 puts no limit on the single layer. Together with the default reversible wavelet
    // this makes the file lossless, so it can be compared with a reference made from the original
    // samples.
    params.tcp_rates[0] = 0;
    // Two resolutions mean one halving, from 40 x 24 to 20 x 12 for the picture used here.
    params.numresolution = 2;
    opj_codec_t* codec = opj_create_compress (OPJ_CODEC_JP2);
    EXPECT_TRUE (opj_setup_encoder (codec, &params, image));
    opj_stream_t* stream = opj_stream_create_default_file_stream (f.getFullPathName().toRawUTF8(), OPJ_FALSE);
    EXPECT_TRUE (opj_start_compress (codec, image, stream) && opj_encode (codec, stream) && opj_end_compress (codec, stream));
    // The stream has to be closed before the file is read back below, or its last bytes might not
    // be on disk yet.
    opj_stream_destroy (stream);
    opj_destroy_codec (codec);
    opj_image_destroy (image);

    // The encoder writes an enumerated colour space only; the colr box inside
    // the header box becomes one carrying the profile.
    juce::MemoryBlock file;
    f.loadFileAsData (file);
    const auto* b = (const uint8_t*) file.getData();
    // A box begins with a big-endian 32-bit length, which includes the 8 bytes of the header
    // itself, and a type of four letters. Both loops below step from box to box by that length.
    auto be32 = [] (const uint8_t* p) { return (size_t) ((uint32_t) p[0] << 24 | (uint32_t) p[1] << 16 | (uint32_t) p[2] << 8 | p[3]); };
    auto put32 = [] (Bytes& o, size_t v) { o.insert (o.end(), { (uint8_t) (v >> 24), (uint8_t) (v >> 16), (uint8_t) (v >> 8), (uint8_t) v }); };
    Bytes out;
    for (size_t pos = 0; pos + 8 <= file.getSize();)
    {
        const size_t len = be32 (b + pos);
        // Boxes outside the header box, the compressed picture among them, are copied byte for
        // byte.
        if (std::memcmp (b + pos + 4, "jp2h", 4) != 0)
        {
            out.insert (out.end(), b + pos, b + pos + len);
            pos += len;
            continue;
        }
        Bytes inner;
        for (size_t q = pos + 8; q < pos + len;)
        {
            const size_t sub = be32 (b + q);
            if (std::memcmp (b + q + 4, "colr", 4) == 0)
            {
                // 11 is 4 bytes of length, 4 of type and 3 for method, precedence and
                // approximation. Method 2 says that an ICC profile follows. A profile of 500 bytes
                // makes a box of 511.
                put32 (inner, 11 + profile.size());
                inner.insert (inner.end(), { 'c', 'o', 'l', 'r', 2, 0, 0 });
                inner.insert (inner.end(), profile.begin(), profile.end());
            }
            else
                inner.insert (inner.end(), b + q, b + q + sub);
            q += sub;
        }
        // The header box has grown by the profile, so its length is worked out again from the
        // rebuilt content plus its own 8 bytes.
        put32 (out, inner.size() + 8);
        out.insert (out.end(), { 'j', 'p', '2', 'h' });
        out.insert (out.end(), inner.begin(), inner.end());
        pos += len;
    }
    EXPECT_TRUE (f.replaceWithData (out.data(), out.size()));
    return f;
}

/** How a TIFF test file stores its samples. */
struct TiffKind
{
    const char* name;
    int bits;          // 8 or 16
    int photometric;   // RGB, MINISBLACK or SEPARATED
    int samples;       // colour samples plus alpha
    int extra;         // -1 none, else the ExtraSamples type
    bool tiled = false;
    // Stores each sample of the pixel in a plane of its own instead of side by side.
    bool planar = false;
    int compression = COMPRESSION_ADOBE_DEFLATE;
    // With SAMPLEFORMAT_IEEEFP, bits may also be 32 for plain floats, and 16 then means half
    // floats rather than integers.
    int sampleFormat = SAMPLEFORMAT_UINT;
};

/** Writes samples (bits wide, native order, row by row) as a TIFF file. */
juce::File writeTiff (const TiffKind& k, int w, int h, const void* samples, int orientation, const Bytes& profile = {})
{
    auto f = sx::test::home().getChildFile ("photos").getChildFile ("t" + juce::String (++fileCounter) + ".tif");
    f.getParentDirectory().createDirectory();
    TIFF* t = TIFFOpen (f.getFullPathName().toRawUTF8(), "w");
    TIFFSetField (t, TIFFTAG_IMAGEWIDTH, (uint32_t) w);
    TIFFSetField (t, TIFFTAG_IMAGELENGTH, (uint32_t) h);
    TIFFSetField (t, TIFFTAG_BITSPERSAMPLE, k.bits);
    TIFFSetField (t, TIFFTAG_SAMPLESPERPIXEL, k.samples);
    TIFFSetField (t, TIFFTAG_PLANARCONFIG, k.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    // The compression is set before the predictor and JPEG quality tags, because libtiff accepts
    // those only once the codec they belong to has been chosen.
    TIFFSetField (t, TIFFTAG_COMPRESSION, k.compression);
    TIFFSetField (t, TIFFTAG_SAMPLEFORMAT, k.sampleFormat);
    if (k.sampleFormat == SAMPLEFORMAT_IEEEFP && k.compression == COMPRESSION_ADOBE_DEFLATE)
        TIFFSetField (t, TIFFTAG_PREDICTOR, PREDICTOR_FLOATINGPOINT); // as HDR tools write them
    if (k.compression == COMPRESSION_JPEG)
    {
        // RGB in, YCbCr in the file, as cameras and scanners store it.
        TIFFSetField (t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        // Makes libtiff convert from RGB while it writes, so the callers can hand over the same
        // RGB samples as for other kinds.
        TIFFSetField (t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField (t, TIFFTAG_JPEGQUALITY, 95);
    }
    else
        TIFFSetField (t, TIFFTAG_PHOTOMETRIC, k.photometric);
    if (k.extra >= 0)
    {
        const uint16_t type = (uint16_t) k.extra;
        // libtiff takes this tag as a count and a pointer to 16-bit values, hence the local
        // variable.
        TIFFSetField (t, TIFFTAG_EXTRASAMPLES, 1, &type);
    }
    if (k.photometric == PHOTOMETRIC_SEPARATED)
        TIFFSetField (t, TIFFTAG_INKSET, INKSET_CMYK);
    std::vector<uint16_t> map[3];
    // The colour map holds 16-bit values, and the factor 257 spreads a byte over the range so that
    // it comes back exact: index 3 in red is 3 * 3 * 29 = 261, cut to 5 and stored as 1285. The
    // orientation case repeats this formula for its expected colours, so the two must change
    // together.
    if (k.photometric == PHOTOMETRIC_PALETTE)
    {
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i)
                map[c].push_back ((uint16_t) (((i * (c + 3) * 29) & 0xFF) * 257));
        TIFFSetField (t, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    // An orientation of 0 stands for a file without the tag, which differs from one that says 1.
    if (orientation != 0)
        TIFFSetField (t, TIFFTAG_ORIENTATION, orientation);
    if (! profile.empty())
        TIFFSetField (t, TIFFTAG_ICCPROFILE, (uint32_t) profile.size(), profile.data());
    const size_t sampleBytes = (size_t) k.bits / 8, pixelBytes = sampleBytes * (size_t) k.samples;
    // Finds sample s of a pixel in the interleaved input. For planar files the loops below pick
    // one sample per plane, otherwise they copy whole pixels starting at sample 0.
    auto sampleAt = [&] (int x, int y, int s) { return (const uint8_t*) samples + ((size_t) y * w + x) * pixelBytes + (size_t) s * sampleBytes; };
    const int planes = k.planar ? k.samples : 1;
    const size_t perPixel = k.planar ? sampleBytes : pixelBytes;
    if (k.tiled)
    {
        // TIFF wants tile sides in multiples of 16. A picture of 19 x 17 then takes 2 x 2 tiles,
        // three of them only partly filled.
        const int tw = 16, th = 16;
        TIFFSetField (t, TIFFTAG_TILEWIDTH, tw);
        TIFFSetField (t, TIFFTAG_TILELENGTH, th);
        Bytes tile ((size_t) tw * th * perPixel);
        for (int p = 0; p < planes; ++p)
            for (int ty = 0; ty < h; ty += th)
                for (int tx = 0; tx < w; tx += tw)
                {
                    // Cleared for every tile, so the part beyond the picture's edge holds zeros
                    // and not the samples of the tile before.
                    std::fill (tile.begin(), tile.end(), 0);
                    for (int y = ty; y < std::min (h, ty + th); ++y)
                        for (int x = tx; x < std::min (w, tx + tw); ++x)
                            std::memcpy (&tile[((size_t) (y - ty) * tw + (size_t) (x - tx)) * perPixel],
                                         sampleAt (x, y, k.planar ? p : 0), perPixel);
                    TIFFWriteTile (t, tile.data(), (uint32_t) tx, (uint32_t) ty, 0, (uint16_t) p);
                }
    }
    else
    {
        // JPEG strips need a multiple of 16 rows when colour is stored at half the height. With 3
        // rows per strip, 17 rows make five full strips and one of 2, so a short last strip is
        // covered as well.
        TIFFSetField (t, TIFFTAG_ROWSPERSTRIP, k.compression == COMPRESSION_JPEG ? 16 : 3);
        Bytes row ((size_t) w * perPixel);
        // One plane is finished before the next begins, because compressed rows have to be written
        // in order within a strip.
        for (int p = 0; p < planes; ++p)
            for (int y = 0; y < h; ++y)
            {
                for (int x = 0; x < w; ++x)
                    std::memcpy (&row[(size_t) x * perPixel], sampleAt (x, y, k.planar ? p : 0), perPixel);
                EXPECT_GE (TIFFWriteScanline (t, row.data(), (uint32_t) y, (uint16_t) p), 0);
            }
    }
    TIFFClose (t);
    return f;
}

/** Samples for a TIFF kind: distinct per pixel, alpha (when there) varied
    and never zero. */
std::vector<uint16_t> tiffSamples (const TiffKind& k, int w, int h)
{
    std::vector<uint16_t> s ((size_t) w * h * (size_t) k.samples);
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < k.samples; ++c)
        {
            const int v8 = (i * (37 + c * 11) + c * 50) & 0xFF;
            const bool alpha = k.extra >= 0 && c == k.samples - 1;
            // At 8 bits alpha runs from 40 to 255, as (i * 13) % 216 is at most 215. The
            // orientation case divides by it to undo premultiplied colour, so it must not reach 0
            // there.
            const int v = alpha ? 40 + (i * 13) % 216 : v8;
            s[(size_t) i * (size_t) k.samples + (size_t) c] = (uint16_t) (k.bits == 16 ? v * 257 + (i % 7) : v);
        }
    return s;
}

/** The samples packed at the kind's depth. */
Bytes packSamples (const TiffKind& k, const std::vector<uint16_t>& s)
{
    // The 16-bit values are copied in the machine's byte order, which is what libtiff expects from
    // its callers. At 8 bits the values already fit a byte.
    Bytes out (s.size() * (size_t) k.bits / 8);
    if (k.bits == 16)
        std::memcpy (out.data(), s.data(), out.size());
    else
        for (size_t i = 0; i < s.size(); ++i)
            out[i] = (uint8_t) s[i];
    return out;
}
} // namespace

//==============================================================================
TEST (PhotoReaderTiff, OrientationIsReportedAndNeverApplied)
{
    // The JPEG kind is marked RGB because that describes its samples; writeTiff stores YCbCr for
    // this compression whatever the field says. The kinds vary depth, colour model, alpha, tiles
    // and planes, since each may take another path through a reader.
    const TiffKind kinds[] = {
        { "8-bit RGB", 8, PHOTOMETRIC_RGB, 3, -1 },
        { "16-bit RGB", 16, PHOTOMETRIC_RGB, 3, -1 },
        { "8-bit CMYK", 8, PHOTOMETRIC_SEPARATED, 4, -1 },
        { "16-bit RGBA", 16, PHOTOMETRIC_RGB, 4, EXTRASAMPLE_UNASSALPHA },
        { "16-bit RGBA tiled", 16, PHOTOMETRIC_RGB, 4, EXTRASAMPLE_UNASSALPHA, true },
        { "8-bit RGBA premultiplied planar", 8, PHOTOMETRIC_RGB, 4, EXTRASAMPLE_ASSOCALPHA, false, true },
        { "16-bit grey tiled planar", 16, PHOTOMETRIC_MINISBLACK, 1, -1, true, true },
        { "JPEG-compressed YCbCr", 8, PHOTOMETRIC_RGB, 3, -1, false, false, COMPRESSION_JPEG },
        { "8-bit palette", 8, PHOTOMETRIC_PALETTE, 1, -1 },
    };
    const int w = 19, h = 17; // partial tiles and strips, not square
    for (const auto& k : kinds)
    {
        SCOPED_TRACE (k.name);
        const auto samples = tiffSamples (k, w, h);
        const auto packed = packSamples (k, samples);
        // The untagged file is the baseline. It is first checked against the stored samples, and
        // the tagged files are then compared with it.
        const auto plainFile = writeTiff (k, w, h, packed.data(), 0);
        auto plain = readFile (plainFile);
        ASSERT_TRUE (plain->ok) << plain->error;
        EXPECT_EQ (plain->photo.orientation, 1);

        // The untagged file's pixels are the stored samples, in order.
        const int colours = k.photometric == PHOTOMETRIC_RGB ? 3 : k.photometric == PHOTOMETRIC_SEPARATED ? 4 : 1;
        int worst = 0;
        for (int i = 0; i < w * h; ++i)
        {
            // Brings a stored sample to 8 bits with rounding: 129 of 65535 gives (32895 + 32767) /
            // 65535 = 1, while 128 still gives 0.
            auto s8 = [&] (int c) {
                const unsigned v = samples[(size_t) i * (size_t) k.samples + (size_t) c];
                return k.bits == 16 ? (int) ((v * 255 + 32767) / 65535) : (int) v;
            };
            const uint8_t* px = plain->at (i % w, i / w);
            const int a = k.extra >= 0 ? s8 (k.samples - 1) : 255;
            ASSERT_EQ (px[0], a) << "pixel " << i;
            // A palette pixel is looked up by the colour map's formula, CMYK is treated as light
            // passing through ink, and grey fills all three channels. For CMYK, cyan 55 with black
            // 155 gives red 100 * 200 / 255 = 78.
            int expected[3];
            if (k.photometric == PHOTOMETRIC_PALETTE)
                for (int c = 0; c < 3; ++c)
                    expected[c] = (s8 (0) * (c + 3) * 29) & 0xFF;
            else if (colours == 4)
                for (int c = 0; c < 3; ++c)
                    expected[c] = (255 - s8 (3)) * (255 - s8 (c)) / 255;
            else
                for (int c = 0; c < 3; ++c)
                    expected[c] = s8 (colours == 3 ? c : 0);
            // Undoes the premultiplication. The samples are made up without regard to alpha, so a
            // colour can exceed it: 200 at alpha 100 would give 510 and is held at 255.
            if (k.extra == EXTRASAMPLE_ASSOCALPHA)
                for (auto& e : expected)
                    e = std::min (255, e * 255 / a);
            for (int c = 0; c < 3; ++c)
                worst = std::max (worst, std::abs (px[1 + c] - expected[c]));
        }
        // JPEG compression changes the samples, so the comparison with the stored values means
        // nothing here and libtiff's own decoding of the same file is the measure instead.
        const bool lossy = k.compression == COMPRESSION_JPEG;
        if (lossy)
        {
            // Against libtiff's own RGBA reading of the untagged file.
            TIFF* t = TIFFOpen (plainFile.getFullPathName().toRawUTF8(), "r");
            std::vector<uint32_t> rgba ((size_t) w * h);
            ASSERT_TRUE (TIFFReadRGBAImageOriented (t, (uint32_t) w, (uint32_t) h, rgba.data(), ORIENTATION_TOPLEFT, 1));
            TIFFClose (t);
            int off = 0;
            for (int i = 0; i < w * h; ++i)
            {
                const uint8_t* px = plain->at (i % w, i / w);
                off = std::max ({ off, std::abs (px[1] - (int) TIFFGetR (rgba[(size_t) i])), std::abs (px[2] - (int) TIFFGetG (rgba[(size_t) i])),
                                  std::abs (px[3] - (int) TIFFGetB (rgba[(size_t) i])) });
            }
            // One level of difference is left for rounding in the conversion from YCbCr.
            EXPECT_LE (off, 1);
        }
        else
            EXPECT_EQ (worst, 0);

        // Orientations 5 to 8 swap the axes when shown, so an unchanged width and height, together
        // with identical bytes, prove that the reader left the turning to its caller.
        for (int orientation = 1; orientation <= 8; ++orientation)
        {
            auto tagged = readFile (writeTiff (k, w, h, packed.data(), orientation));
            ASSERT_TRUE (tagged->ok) << tagged->error;
            EXPECT_EQ (tagged->photo.orientation, orientation);
            ASSERT_EQ (tagged->photo.width, w);
            ASSERT_EQ (tagged->photo.height, h);
            EXPECT_EQ (std::memcmp (tagged->photo.pixels, plain->photo.pixels, (size_t) w * h * 4), 0)
                << "orientation " << orientation << " turned the pixels";
        }
    }
}

TEST (PhotoReaderTiff, SixteenBitAlphaKeepsItsColour)
{
    // (192, 64, 32) at alpha 257 of 65535 (1 of 255), stored straight and premultiplied.
    struct Case { const char* name; int extra; uint16_t r, g, b; int tolerance; };
    // Premultiplied at 257 of 65535, the colours are stored as 194, 65 and 32. Cut to 8 bits first
    // they would be 1, 0 and 0, and the colour would be lost. Divided by alpha at full depth, 194
    // * 65535 / 257 is about 49470, which is 192 again.
    const auto pre = [] (int c8) { return (uint16_t) std::lround (c8 * 257.0 * 257.0 / 65535.0); };
    const Case cases[] = {
        { "unassociated", EXTRASAMPLE_UNASSALPHA, 192 * 257, 64 * 257, 32 * 257, 0 },
        { "associated", EXTRASAMPLE_ASSOCALPHA, pre (192), pre (64), pre (32), 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const TiffKind k { c.name, 16, PHOTOMETRIC_RGB, 4, c.extra };
        // The second pixel is opaque, with 1000 of 65535 in red, and 1000 / 257 = 3.89 rounds to
        // the 4 expected below.
        const uint16_t px[8] = { c.r, c.g, c.b, 257, 1000, 2000, 3000, 65535 };
        auto r = readFile (writeTiff (k, 2, 1, px, 0));
        ASSERT_TRUE (r->ok) << r->error;
        EXPECT_EQ (r->at (0, 0)[0], 1);
        EXPECT_NEAR (r->at (0, 0)[1], 192, c.tolerance);
        EXPECT_NEAR (r->at (0, 0)[2], 64, c.tolerance);
        EXPECT_NEAR (r->at (0, 0)[3], 32, c.tolerance);
        EXPECT_EQ (r->at (1, 0)[0], 255);
        EXPECT_EQ (r->at (1, 0)[1], 4);
        EXPECT_TRUE (r->photo.hasAlpha);
    }
}

//==============================================================================
TEST (PhotoReaderColour, EmbeddedProfilesAreConvertedToSrgb)
{
    const int w = 40, h = 24;
    const auto rgb = pattern (w, h);
    const auto wide = wideRgbProfile();
    // The same picture without a profile shows what the JPEG codec alone does to the samples, so
    // that the loss from compression is not taken for an error in the colours.
    const auto plainJpeg = writeJpeg (w, h, 3, rgb.data());
    auto plain = readBytes ("jpg", plainJpeg);
    ASSERT_TRUE (plain->ok);

    // The reference: Little CMS over the file's own decoded samples.
    Bytes jpegSamples;
    // Copies R, G, B and leaves out the alpha byte in front of them, giving the packed layout the
    // reference function expects.
    for (size_t i = 0; i < (size_t) w * h; ++i)
        jpegSamples.insert (jpegSamples.end(), plain->photo.pixels + i * 4 + 1, plain->photo.pixels + i * 4 + 4);
    const auto jpegReference = lcmsReference (wide, jpegSamples.data(), (size_t) w * h, TYPE_RGB_8);
    const auto rgbReference = lcmsReference (wide, rgb.data(), (size_t) w * h, TYPE_RGB_8);

    struct Case { const char* name; juce::String ext; Bytes file; const Bytes* reference; };
    // The JPEG cases are held against a reference made from decoded JPEG samples, and PNG, which
    // is lossless, against one made from the pattern itself. With three chunks the reader also has
    // to put the profile back together.
    const Case cases[] = {
        { "JPEG, one chunk", "jpg", writeJpeg (w, h, 3, rgb.data(), iccMarkers (wide, 1)), &jpegReference },
        { "JPEG, three chunks", "jpg", writeJpeg (w, h, 3, rgb.data(), iccMarkers (wide, 3)), &jpegReference },
        { "PNG iCCP", "png", writePng (w, h, PNG_COLOR_TYPE_RGB, rgb.data(), wide), &rgbReference },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto r = readBytes (c.ext, c.file);
        ASSERT_TRUE (r->ok) << r->error;
        EXPECT_TRUE (r->photo.colourConverted);
        EXPECT_EQ (juce::MemoryBlock (wide.data(), wide.size()), r->photo.iccProfile) << "profile kept as stored";
        EXPECT_LE (meanDifference (r->photo, *c.reference), 1.0);
        // Being close to the reference would prove little if the profile hardly altered the
        // picture. This lower bound shows that the conversion moved the colours by more than the
        // tolerance above.
        EXPECT_GT (meanDifference (r->photo, c.ext == "png" ? rgb : jpegSamples), 3.0) << "the colours did change";
    }

    const TiffKind tiffRgb { "rgb", 8, PHOTOMETRIC_RGB, 3, -1 };
    // Both files keep the samples exactly, so they share the reference made from the original
    // pattern.
    const juce::File lossless[] = { writeTiff (tiffRgb, w, h, rgb.data(), 0, wide), writeJp2 (w, h, rgb.data(), wide) };
    for (const auto& f : lossless)
    {
        SCOPED_TRACE (f.getFileName());
        auto r = readFile (f);
        ASSERT_TRUE (r->ok) << r->error;
        EXPECT_TRUE (r->photo.colourConverted);
        EXPECT_EQ (r->photo.iccProfile.getSize(), wide.size());
        EXPECT_LE (meanDifference (r->photo, rgbReference), 1.0);
    }

    // An sRGB profile changes nothing.
    auto srgb = readBytes ("jpg", writeJpeg (w, h, 3, rgb.data(), iccMarkers (srgbProfile(), 1)));
    // The picture must equal the one without a profile byte for byte and must not be marked as
    // converted, yet the profile is still handed on.
    ASSERT_TRUE (srgb->ok);
    EXPECT_FALSE (srgb->photo.colourConverted);
    EXPECT_EQ (std::memcmp (srgb->photo.pixels, plain->photo.pixels, (size_t) w * h * 4), 0);
    EXPECT_FALSE (srgb->photo.iccProfile.isEmpty());
}

TEST (PhotoReaderColour, CmykJpegWithItsProfile)
{
    const int w = 32, h = 16;
    // Adobe-style inverted samples (255 = no ink), as such files store them.
    Bytes cmyk ((size_t) w * h * 4);
    // The ink amounts are taken modulo 200, so the stored values run from 56 to 255. The four
    // channels get different slopes, so a mix-up of their order would change the result.
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 4; ++c)
            cmyk[(size_t) i * 4 + (size_t) c] = (uint8_t) (255 - (((i % w) * 8 * (c + 1) + (i / w) * 5 * (3 - c)) % 200));
    const auto profile = cmykProfile();
    auto r = readBytes ("jpg", writeJpeg (w, h, 4, cmyk.data(), iccMarkers (profile, 1)));
    ASSERT_TRUE (r->ok) << r->error;
    EXPECT_TRUE (r->photo.colourConverted);

    // Reference: the samples as libjpeg-turbo decodes them, through Little CMS.
    auto plain = writeJpeg (w, h, 4, cmyk.data());
    Bytes decoded ((size_t) w * h * 4);
    tjhandle tj = tjInitDecompress();
    // Decoding to TJPF_CMYK keeps the samples as stored, with 255 for no ink. TYPE_CMYK_8_REV
    // below tells Little CMS of that inversion.
    ASSERT_EQ (tjDecompress2 (tj, plain.data(), (unsigned long) plain.size(), decoded.data(), w, w * 4, h, TJPF_CMYK, 0), 0);
    tjDestroy (tj);
    const auto reference = lcmsReference (profile, decoded.data(), (size_t) w * h, TYPE_CMYK_8_REV);
    EXPECT_LE (meanDifference (r->photo, reference), 1.0);
    // CMYK has four components but no transparency, so the fourth must not end up in the alpha
    // byte.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ (r->at (x, y)[0], 255);

    // Without the profile the plain ink formula stands, far from it.
    auto unmanaged = readBytes ("jpg", plain);
    ASSERT_TRUE (unmanaged->ok);
    // Shows that the profile made the difference: without it the same samples land well away from
    // the reference.
    EXPECT_GT (meanDifference (unmanaged->photo, reference), 5.0);
}

TEST (PhotoReaderColour, UnusableProfilesLeaveThePictureAsDecoded)
{
    const int w = 16, h = 8;
    const auto rgb = pattern (w, h);
    auto plain = readBytes ("jpg", writeJpeg (w, h, 3, rgb.data()));
    ASSERT_TRUE (plain->ok);

    // Longer than the 128 bytes of an ICC header, so the profile is not refused for its length
    // alone. At offset 36, where the header's signature "acsp" belongs, the first byte is (36 * 7
    // + 3) & 0xFF = 255.
    Bytes garbage (300);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = (uint8_t) (i * 7 + 3);
    const auto wide = wideRgbProfile();
    struct Case { const char* name; std::vector<std::pair<int, Bytes>> markers; const char* logged; };
    // The last field is a piece of the message the reader must log, so each profile has to be
    // refused for the right reason. The second case leaves out chunk 2 of 3.
    const Case cases[] = {
        { "damaged", iccMarkers (garbage, 1), "damaged" },
        { "a chunk missing", iccMarkers (wide, 3, 2), "incomplete" },
        { "CMYK profile on RGB", iccMarkers (cmykProfile(), 1), "another colour space" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Made anew for each case, so a message from the case before cannot satisfy the check
        // below.
        LogCapture log;
        auto r = readBytes ("jpg", writeJpeg (w, h, 3, rgb.data(), c.markers));
        ASSERT_TRUE (r->ok) << r->error;
        EXPECT_FALSE (r->photo.colourConverted);
        // A refused profile must not cost the picture anything: the bytes equal those of the file
        // that has none.
        EXPECT_EQ (std::memcmp (r->photo.pixels, plain->photo.pixels, (size_t) w * h * 4), 0);
        EXPECT_TRUE (log.all().contains (c.logged)) << log.all();
    }

    // A PNG whose iCCP does not inflate.
    LogCapture log;
    auto png = writePng (w, h, PNG_COLOR_TYPE_RGB, rgb.data(), wide);
    // Starts behind the 8 bytes of the PNG signature and looks for the chunk's type. From there, 4
    // bytes of type, "test" with its zero, the method byte and the 2-byte zlib header come first,
    // so the changed byte is the first of the compressed data.
    for (size_t i = 8; i + 8 < png.size(); ++i)
        if (std::memcmp (&png[i], "iCCP", 4) == 0)
        {
            png[i + 4 + 8] ^= 0xFF; // inside the zlib stream; the chunk CRC is left stale
            break;
        }
    auto r = readBytes ("png", png);
    ASSERT_TRUE (r->ok) << r->error;
    EXPECT_FALSE (r->photo.colourConverted);
}

//==============================================================================
TEST (PhotoReaderAlpha, ReportedOnlyWhenSomePixelIsBelowOpaque)
{
    const int w = 4, h = 3;
    Bytes rgba ((size_t) w * h * 4, 200), rgb ((size_t) w * h * 3, 90), grey ((size_t) w * h, 50), index ((size_t) w * h, 0);
    // Sets the alpha of each pixel to 255, which makes a file that has an alpha channel but no
    // transparency.
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    Bytes translucent = rgba;
    // Pixel 5 at 254, one step below opaque, so a check that looked for 0 or sampled only a few
    // pixels would miss it.
    translucent[4 * 5 + 3] = 254;
    Bytes usedIndex = index;
    // The transparency list { 255, 0 } makes palette entry 1 transparent. With index no pixel uses
    // that entry and the picture is opaque; here one pixel of twelve does, and the answer has to
    // change.
    usedIndex[7] = 1;
    const Bytes palette = { 10, 20, 30, 40, 50, 60 };
    const TiffKind tiffRgba { "rgba", 8, PHOTOMETRIC_RGB, 4, EXTRASAMPLE_UNASSALPHA };

    struct Case { const char* name; juce::File file; bool alpha; };
    const Case cases[] = {
        { "opaque RGBA PNG", fileOf ("png", writePng (w, h, PNG_COLOR_TYPE_RGBA, rgba.data())), false },
        { "RGBA PNG, one pixel 254", fileOf ("png", writePng (w, h, PNG_COLOR_TYPE_RGBA, translucent.data())), true },
        { "RGB PNG", fileOf ("png", writePng (w, h, PNG_COLOR_TYPE_RGB, rgb.data())), false },
        { "palette PNG, tRNS entry unused", fileOf ("png", writePng (w, h, PNG_COLOR_TYPE_PALETTE, index.data(), {}, { 255, 0 }, palette)), false },
        { "palette PNG, tRNS entry used", fileOf ("png", writePng (w, h, PNG_COLOR_TYPE_PALETTE, usedIndex.data(), {}, { 255, 0 }, palette)), true },
        { "opaque RGBA TIFF", writeTiff (tiffRgba, w, h, rgba.data(), 0), false },
        { "RGBA TIFF, one pixel 254", writeTiff (tiffRgba, w, h, translucent.data(), 0), true },
        { "JPEG", fileOf ("jpg", writeJpeg (w, h, 3, rgb.data())), false },
    };
    for (const auto& c : cases)
    {
        auto r = readFile (c.file);
        ASSERT_TRUE (r->ok) << c.name << ": " << r->error;
        EXPECT_EQ (r->photo.hasAlpha, c.alpha) << c.name;
    }
}

//==============================================================================
namespace
{
/** An APP1 "Exif" segment body: a TIFF header in the given byte order, IFD0
    with the entries, then the data area (offsets count from the header). */
Bytes exifSegment (bool little, const std::vector<std::array<uint32_t, 4>>& entries, const Bytes& data)
{
    Bytes t;
    // The two writers follow the byte order of the case, and put32 is built from put16 by choosing
    // which half goes first.
    auto put16 = [&] (uint32_t v) { little ? t.insert (t.end(), { (uint8_t) v, (uint8_t) (v >> 8) }) : t.insert (t.end(), { (uint8_t) (v >> 8), (uint8_t) v }); };
    auto put32 = [&] (uint32_t v) { little ? (put16 (v & 0xFFFF), put16 (v >> 16)) : (put16 (v >> 16), put16 (v & 0xFFFF)); };
    t.insert (t.end(), little ? std::initializer_list<uint8_t> { 'I', 'I' } : std::initializer_list<uint8_t> { 'M', 'M' });
    put16 (42);
    // The directory follows directly behind the 8 bytes of the TIFF header.
    put32 (8);
    put16 ((uint32_t) entries.size());
    // Header, entry count, 12 bytes per entry and the 4-byte link to a next directory. With four
    // entries the data area starts at 8 + 2 + 48 + 4 = 62.
    const uint32_t dataStart = 8 + 2 + 12 * (uint32_t) entries.size() + 4;
    for (auto e : entries)
    {
        // Type 5 is a rational, whose entry holds an offset. Values from 1000 on are written as
        // given, which lets a case point beyond the end of the block.
        if (e[1] == 5 && e[3] < 1000)
            e[3] += dataStart; // small rational offsets count from the data area
        put16 (e[0]);
        put16 (e[1]);
        put32 (e[2]);
        // A single 16-bit value sits in the first two bytes of the 4-byte field in either byte
        // order. Written with put32 in a big-endian block it would land in the last two and read
        // as 0.
        if (e[1] == 3 && e[2] == 1)
        {
            put16 (e[3]);
            put16 (0);
        }
        else
            put32 (e[3]);
    }
    // No further directory follows.
    put32 (0);
    t.insert (t.end(), data.begin(), data.end());
    static const uint8_t header[6] = { 'E', 'x', 'i', 'f', 0, 0 };
    Bytes segment (t.size() + 6);
    std::memcpy (segment.data(), header, 6);
    std::memcpy (segment.data() + 6, t.data(), t.size());
    return segment;
}

// Each rational is a numerator and a denominator of 4 bytes, so { 300, 1, 300, 1 } is 16 bytes,
// with the horizontal value at offset 0 and the vertical one at 8.
Bytes rationals (bool little, std::initializer_list<uint32_t> values)
{
    Bytes out;
    for (auto v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back (little ? (uint8_t) (v >> (8 * i)) : (uint8_t) (v >> (24 - 8 * i)));
    return out;
}
} // namespace

TEST (PhotoReaderJpeg, ExifOrientationAndResolutionFromTheMarkers)
{
    const int w = 8, h = 8;
    const auto rgb = pattern (w, h);
    const uint32_t data = 0; // rationals: offsets into the data area
    struct Case { const char* name; bool little; std::vector<std::array<uint32_t, 4>> entries; Bytes data; int orientation; double dpi; };
    // An entry is tag, type, count and value. Tag 0x0112 is the orientation, 0x011A and 0x011B are
    // the resolutions and 0x0128 is their unit, 2 for inches and 3 for centimetres: 100 per
    // centimetre * 2.54 = 254. Unusable resolutions must give 0 and an orientation of 9 must give
    // 1, without failing the read.
    const Case cases[] = {
        { "little-endian, inches", true, { { 0x0112, 3, 1, 6 }, { 0x011A, 5, 1, data }, { 0x011B, 5, 1, data + 8 }, { 0x0128, 3, 1, 2 } },
          rationals (true, { 300, 1, 300, 1 }), 6, 300.0 },
        { "big-endian, centimetres", false, { { 0x0112, 3, 1, 8 }, { 0x011A, 5, 1, data }, { 0x011B, 5, 1, data + 8 }, { 0x0128, 3, 1, 3 } },
          rationals (false, { 100, 1, 100, 1 }), 8, 254.0 },
        { "offsets past the block", true, { { 0x0112, 3, 1, 3 }, { 0x011A, 5, 1, 5000 }, { 0x011B, 5, 1, 0xFFFFFFF0u }, { 0x0128, 3, 1, 2 } },
          {}, 3, 0.0 },
        { "zero denominator, orientation out of range", false, { { 0x0112, 3, 1, 9 }, { 0x011A, 5, 1, data }, { 0x011B, 5, 1, data + 8 }, { 0x0128, 3, 1, 2 } },
          rationals (false, { 300, 0, 300, 0 }), 1, 0.0 },
        { "entry count past the end", true, { { 0x0112, 3, 1, 5 }, { 0x0112, 3, 1, 5 }, { 0x0112, 3, 1, 5 }, { 0x0112, 3, 1, 5 } }, {}, 5, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto segment = exifSegment (c.little, c.entries, c.data);
        // Changes the low byte of the entry count, which lies behind the 6-byte "Exif" prefix and
        // the 8-byte header. It comes first in little-endian order and second in big-endian.
        if (juce::String (c.name).startsWith ("entry count"))
            segment[6 + 8 + (c.little ? 0 : 1)] = 200; // claims 200 entries
        // The JFIF marker that libjpeg writes by default has unit 0 and so states no resolution,
        // which leaves the EXIF values to decide.
        auto r = readBytes ("jpg", writeJpeg (w, h, 3, rgb.data(), { { JPEG_APP0 + 1, segment } }));
        ASSERT_TRUE (r->ok) << r->error;
        EXPECT_EQ (r->photo.orientation, c.orientation);
        EXPECT_NEAR (r->photo.dpiX, c.dpi, 1e-9);
        EXPECT_NEAR (r->photo.dpiY, c.dpi, 1e-9);
        // The block is kept exactly as stored, for a later save.
        EXPECT_EQ (r->photo.exif, juce::MemoryBlock (segment.data() + 6, segment.size() - 6));
    }

    // JFIF density is the container's own and wins over EXIF.
    auto jfif = writeJpeg (w, h, 3, rgb.data(), { { JPEG_APP0 + 1, exifSegment (true, { { 0x011A, 5, 1, data }, { 0x011B, 5, 1, data + 8 } }, rationals (true, { 300, 1, 300, 1 })) } });
    // These two checks make sure that the JFIF marker follows the start of the file directly, as
    // the fixed positions below depend on it. Start, marker code, length, "JFIF" with its zero and
    // the version take 2 + 2 + 2 + 5 + 2 = 13 bytes, so the unit is byte 13.
    ASSERT_EQ (jfif[2], 0xFF);
    ASSERT_EQ (jfif[3], 0xE0);
    jfif[13] = 1;                        // dots per inch
    jfif[14] = 0; jfif[15] = 72;
    jfif[16] = 0; jfif[17] = 96;
    auto r = readBytes ("jpg", jfif);
    ASSERT_TRUE (r->ok) << r->error;
    EXPECT_EQ (r->photo.dpiX, 72.0);
    EXPECT_EQ (r->photo.dpiY, 96.0);
}

//==============================================================================
namespace
{
/** The half nearest a float in 0..65504 (round to nearest even), for the
    half-float files. */
uint16_t toHalf (float v)
{
    // Works on the sign, exponent and mantissa apart. For 1.3, frexp gives 0.65 and e = 1, so the
    // mantissa is 0.3 * 1024 rounded to 307 and the exponent 15, which together make 0x3D33.
    uint32_t bits;
    std::memcpy (&bits, &v, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const float a = std::abs (v);
    // Below 2 to the power -14 a half has no implicit leading 1 and counts in steps of 2 to the
    // power -24, which is 1 / 16777216.
    if (a < 6.103515625e-05f) // subnormal halves
        return (uint16_t) (sign | (uint32_t) std::nearbyint (a * 16777216.0f));
    int e = 0;
    const float m = std::frexp (a, &e); // a = m * 2^e, m in [0.5, 1)
    uint32_t mant = (uint32_t) std::nearbyint ((m * 2.0f - 1.0f) * 1024.0f);
    int exponent = e - 1 + 15;
    // Rounding can fill the mantissa completely: 0.99999 gives 1023.98, which becomes 1024 and no
    // longer fits 10 bits. Carrying into the exponent turns it into exactly 1.0.
    if (mant == 1024)
    {
        mant = 0;
        ++exponent;
    }
    return (uint16_t) (sign | ((uint32_t) exponent << 10) | mant);
}

/** Float samples of a 6 x 2 picture from -0.3 to 1.3 (beyond 0..1 on
    purpose) or, inRange, within 0..1; alpha in 0.2..1. */
std::vector<float> floatSamples (int samples, bool alpha, bool inRange)
{
    // The first pixel has t = 0, 0.29 and 0.58, stretched to -0.3, 0.164 and 0.628. Clipped and
    // scaled to bytes that is about 0, 42 and 160, in line with the first colours listed in the
    // case below. Its alpha of 0.2 becomes 51.
    std::vector<float> s;
    for (int i = 0; i < 12; ++i)
        for (int c = 0; c < samples; ++c)
        {
            const float t = std::fmod ((float) i * 0.137f + (float) c * 0.29f, 1.0f);
            s.push_back (alpha && c == samples - 1 ? 0.2f + 0.8f * std::fmod ((float) i * 0.31f, 1.0f)
                         : inRange                 ? t
                                                   : t * 1.6f - 0.3f);
        }
    return s;
}
} // namespace

TEST (PhotoReaderTiff, FloatSamplesAreClippedToBytesAfterTheProfileAsImageMagickShowsThem)
{
    struct Case
    {
        TiffKind kind;
        bool inRange, withProfile;
        // ImageMagick 6.9 (Q16): convert file.tif [-profile sRGB.icc] -depth 8 rgba:-
        std::vector<int> expected;
    };
    // The half file holds the same values to within a level: the same bytes.
    const std::vector<int> rgbShown { 0,   41,  160, 255, 0,   97,  216, 255, 35,  153, 255, 255, 91,  209, 255, 255,
                                      147, 255, 0,   255, 202, 255, 31,  255, 255, 0,   87,  255, 255, 25,  143, 255,
                                      0,   80,  199, 255, 18,  136, 255, 255, 74,  192, 255, 255, 130, 248, 0,   255 };
    const Case cases[] = {
        { { "32-bit float RGB", 32, PHOTOMETRIC_RGB, 3, -1, false, false, COMPRESSION_ADOBE_DEFLATE,
            SAMPLEFORMAT_IEEEFP },
          false,
          false,
          rgbShown },
        { { "32-bit float RGBA", 32, PHOTOMETRIC_RGB, 4, EXTRASAMPLE_UNASSALPHA, false, false, COMPRESSION_NONE,
            SAMPLEFORMAT_IEEEFP },
          false,
          false,
          { 0,   41,  160, 51,  0,   97,  216, 115, 35,  153, 255, 178, 91,  209, 255, 241,
            147, 255, 0,   100, 202, 255, 31,  164, 255, 0,   87,  227, 255, 25,  143, 86,
            0,   80,  199, 149, 18,  136, 255, 213, 74,  192, 255, 72,  130, 248, 0,   135 } },
        { { "16-bit half RGB", 16, PHOTOMETRIC_RGB, 3, -1, false, false, COMPRESSION_ADOBE_DEFLATE,
            SAMPLEFORMAT_IEEEFP },
          false,
          false,
          rgbShown },
        { { "32-bit float grey tiled", 32, PHOTOMETRIC_MINISBLACK, 1, -1, true, false, COMPRESSION_NONE,
            SAMPLEFORMAT_IEEEFP },
          false,
          false,
          { 0,   0,   0,   255, 0,   0,   0,   255, 35,  35,  35,  255, 91,  91,  91,  255,
            147, 147, 147, 255, 202, 202, 202, 255, 255, 255, 255, 255, 255, 255, 255, 255,
            0,   0,   0,   255, 18,  18,  18,  255, 74,  74,  74,  255, 130, 130, 130, 255 } },
        { { "32-bit float RGB, wide profile", 32, PHOTOMETRIC_RGB, 3, -1, false, false, COMPRESSION_ADOBE_DEFLATE,
            SAMPLEFORMAT_IEEEFP },
          true,
          true,
          { 0,  72,  151, 255, 0,   109, 186, 255, 0,   145, 221, 255, 33,  180, 255, 255,
            90, 214, 0,   255, 132, 248, 33,  255, 244, 22,  104, 255, 255, 61,  140, 255,
            0,  98,  176, 255, 0,   134, 210, 255, 0,   169, 245, 255, 75,  204, 0,   255 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind.name);
        const auto values = floatSamples (c.kind.samples, c.kind.extra >= 0, c.inRange);
        // Takes the samples in the machine's byte order, 4 bytes for a float or 2 for a half, as
        // writeTiff expects them.
        Bytes packed;
        for (float v : values)
        {
            if (c.kind.bits == 32)
                packed.insert (packed.end(), (const uint8_t*) &v, (const uint8_t*) &v + 4);
            else
            {
                const uint16_t h = toHalf (v);
                packed.insert (packed.end(), (const uint8_t*) &h, (const uint8_t*) &h + 2);
            }
        }
        const auto file = writeTiff (c.kind, 6, 2, packed.data(), 0, c.withProfile ? wideRgbProfile() : Bytes());
        auto read = readFile (file);
        ASSERT_TRUE (read->ok) << read->error;
        ASSERT_EQ (read->photo.width, 6);
        EXPECT_EQ (read->photo.hasAlpha, c.kind.extra >= 0);
        int worst = 0;
        // Alpha comes last in the listed bytes and first in the photo, so position k is compared
        // with (k + 1) % 4: red 0 with 1, and alpha 3 with 0.
        for (int i = 0; i < 12; ++i)
            for (int k = 0; k < 4; ++k) // theirs R, G, B, A; ours A, R, G, B
                worst = std::max (
                    worst, std::abs ((int) read->at (i % 6, i / 6)[(k + 1) % 4] - c.expected[(size_t) (i * 4 + k)]));
        EXPECT_LE (worst, 2);
    }
}

TEST (PhotoReaderGrey, AGreyPictureDecodesToTheValueItsColourDecodeGivesEachChannel)
{
    const int w = 37, h = 23;
    // Three versions of the same picture: plain grey, grey with a varying alpha, and a colour one
    // whose channels differ by 40, so that it cannot pass for grey.
    Bytes grey ((size_t) w * h), greyAlpha ((size_t) w * h * 2), rgb ((size_t) w * h * 3);
    for (size_t i = 0; i < grey.size(); ++i)
    {
        grey[i] = (uint8_t) ((i * 29 + i / 7) & 0xFF);
        greyAlpha[i * 2] = grey[i];
        greyAlpha[i * 2 + 1] = (uint8_t) (i & 0xFF);
        for (int c = 0; c < 3; ++c)
            rgb[i * 3 + (size_t) c] = (uint8_t) (grey[i] + c * 40);
    }
    auto* gamma = cmsBuildGamma (nullptr, 2.2);
    // saveProfile closes the profile but knows nothing of the curve, which is freed separately.
    const auto profile = saveProfile (cmsCreateGrayProfile (cmsD50_xyY(), gamma));
    cmsFreeToneCurve (gamma);
    const auto greyJpeg = writeJpeg (w, h, 1, grey.data());
    // The first half of a valid file: its header is intact but its picture data ends early.
    const Bytes cut (greyJpeg.begin(), greyJpeg.begin() + (long) greyJpeg.size() / 2);

    struct Case
    {
        const char* what;
        Bytes file;
        bool grey;
    };
    // A profile, an alpha channel or a transparent colour takes a grey file out of the grey path,
    // because one value per pixel could no longer stand for the full decode.
    const Case cases[] = {
        { "grey JPEG", greyJpeg, true },
        { "progressive grey JPEG", writeJpeg (w, h, 1, grey.data(), {}, true), true },
        { "grey PNG", writePng (w, h, PNG_COLOR_TYPE_GRAY, grey.data()), true },
        { "colour JPEG", writeJpeg (w, h, 3, rgb.data()), false },
        { "grey JPEG with a profile", writeJpeg (w, h, 1, grey.data(), iccMarkers (profile, 1)), false },
        { "colour PNG", writePng (w, h, PNG_COLOR_TYPE_RGB, rgb.data()), false },
        { "grey PNG with alpha", writePng (w, h, PNG_COLOR_TYPE_GRAY_ALPHA, greyAlpha.data()), false },
        { "grey PNG with tRNS", writePng (w, h, PNG_COLOR_TYPE_GRAY, grey.data(), {}, { 0, 7 }), false },
        { "grey PNG with a profile", writePng (w, h, PNG_COLOR_TYPE_GRAY, grey.data(), profile), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        sx::DecodedPhoto colour, out;
        juce::String colourError, error;
        // The full decode serves as the reference, and has to work for the files the grey path
        // turns down as well.
        ASSERT_TRUE (sx::PhotoReader::readMemory (c.file.data(), c.file.size(), {}, colour, colourError));
        Bytes values;
        // Lets the reader write into memory owned by the case. Since values is filled through this
        // callback, its size shows what dimensions the reader asked for.
        auto allocate = [&values] (int aw, int ah) {
            values.assign ((size_t) aw * (size_t) ah, 0);
            return values.data();
        };
        EXPECT_EQ (sx::PhotoReader::readGreyMemory (c.file.data(), c.file.size(), out, error, allocate), c.grey);
        if (! c.grey)
        {
            // Turning a file down without a message means that it is not a plain grey picture and
            // the caller should decode it in full. A message would mean that the file itself
            // failed.
            EXPECT_TRUE (error.isEmpty()) << error;
            EXPECT_EQ (out.pixels, nullptr);
            continue;
        }
        ASSERT_EQ (out.width, w);
        ASSERT_EQ (out.height, h);
        ASSERT_EQ (values.size(), (size_t) w * h);
        // The photo must point at the caller's memory and not at a buffer of its own.
        EXPECT_EQ (out.pixels, values.data());
        for (size_t i = 0; i < values.size(); ++i)
            for (int ch = 1; ch < 4; ++ch)
                ASSERT_EQ (values[i], colour.pixels[i * 4 + (size_t) ch]) << "pixel " << i;
    }

    // Damaged, or over the limits: said, not taken for another kind of picture.
    sx::DecodedPhoto out;
    juce::String error;
    // Here a message is required with the refusal. Without it a caller would take the damaged file
    // for a colour picture and try the full decode.
    EXPECT_FALSE (sx::PhotoReader::readGreyMemory (cut.data(), cut.size(), out, error));
    EXPECT_TRUE (error.isNotEmpty());
    sx::PhotoLimits small;
    // The picture is 37 x 23, so both sides are over this limit.
    small.maxSide = 20;
    EXPECT_FALSE (sx::PhotoReader::readGreyMemory (greyJpeg.data(), greyJpeg.size(), out, error, {}, small));
    EXPECT_TRUE (error.contains ("too large")) << error;
}
