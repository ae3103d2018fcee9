// Memory taken while reading files that declare a huge picture but hold
// little data. Every allocation of this process is counted through the C
// allocator's entry points, so this is its own executable. A sanitizer brings
// its own allocator, which the replacement below would bypass: there the
// replacement is left out and the case says it was not run.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PRISMAL_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define PRISMAL_OWN_ALLOCATOR 1
#endif
#endif

#include "platform/PhotoReader.h"
#include "tests/support/TestHome.h"

#include <malloc.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <atomic>
#include <vector>

namespace
{
std::atomic<long long> liveBytes { 0 }, peakBytes { 0 };
} // namespace

#ifndef PRISMAL_OWN_ALLOCATOR
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
void* counted (void* p)
{
    if (p != nullptr)
    {
        const auto now = liveBytes += (long long) malloc_usable_size (p);
        auto peak = peakBytes.load();
        while (now > peak && ! peakBytes.compare_exchange_weak (peak, now)) {}
    }
    return p;
}

void uncount (void* p)
{
    if (p != nullptr)
        liveBytes -= (long long) malloc_usable_size (p);
}
} // namespace

extern "C"
{
void* malloc (size_t n) noexcept { return counted (__libc_malloc (n)); }
void* calloc (size_t n, size_t s) noexcept { return counted (__libc_calloc (n, s)); }
void free (void* p) noexcept
{
    uncount (p);
    __libc_free (p);
}
void* realloc (void* p, size_t n) noexcept
{
    uncount (p);
    void* q = __libc_realloc (p, n);
    if (q == nullptr && p != nullptr && n != 0)
        counted (p); // the old block stays
    return counted (q);
}
void* memalign (size_t a, size_t n) noexcept { return counted (__libc_memalign (a, n)); }
void* aligned_alloc (size_t a, size_t n) noexcept { return counted (__libc_memalign (a, n)); }
int posix_memalign (void** out, size_t a, size_t n) noexcept
{
    void* p = __libc_memalign (a, n);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = counted (p);
    return 0;
}
}
#endif

namespace
{
using Bytes = std::vector<uint8_t>;

/** The most memory held at once while the file is read, beyond what was
    held before. */
long long peakWhileReading (const juce::File& f, bool& ok, juce::String& error)
{
    sx::DecodedPhoto photo;
    const auto before = liveBytes.load();
    peakBytes = before;
    ok = sx::PhotoReader::readFile (f, photo, error);
    return peakBytes.load() - before;
}

juce::File save (const juce::String& name, const Bytes& b)
{
    auto f = sx::test::home().getChildFile (name);
    EXPECT_TRUE (f.replaceWithData (b.data(), b.size()));
    return f;
}

Bytes noiseJpeg (int w, int h, bool progressive)
{
    Bytes rgb ((size_t) w * h * 3);
    juce::Random r (5);
    for (auto& v : rgb)
        v = (uint8_t) r.nextInt (256);
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    EXPECT_EQ (tjCompress2 (tj, rgb.data(), w, w * 3, h, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, progressive ? TJFLAG_PROGRESSIVE : 0), 0);
    Bytes out (jpeg, jpeg + size);
    tjFree (jpeg);
    tjDestroy (tj);
    return out;
}

/** The frame header made to declare side x side. */
Bytes declare (Bytes jpeg, int side, size_t keep)
{
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2))
        {
            jpeg[i + 5] = jpeg[i + 7] = (uint8_t) (side >> 8);
            jpeg[i + 6] = jpeg[i + 8] = (uint8_t) side;
            break;
        }
    jpeg.resize (std::min (keep, jpeg.size()));
    return jpeg;
}

/** A PNG whose header declares side x side RGBA over a few rows of data. */
Bytes hugePng (int side)
{
    Bytes png = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    auto chunk = [&] (const char* type, const Bytes& body) {
        const uint32_t len = (uint32_t) body.size();
        png.insert (png.end(), { (uint8_t) (len >> 24), (uint8_t) (len >> 16), (uint8_t) (len >> 8), (uint8_t) len });
        const size_t start = png.size();
        png.insert (png.end(), type, type + 4);
        png.insert (png.end(), body.begin(), body.end());
        const auto crc = (uint32_t) crc32 (0, png.data() + start, (uInt) (png.size() - start));
        png.insert (png.end(), { (uint8_t) (crc >> 24), (uint8_t) (crc >> 16), (uint8_t) (crc >> 8), (uint8_t) crc });
    };
    const auto s = (uint32_t) side;
    chunk ("IHDR", { (uint8_t) (s >> 24), (uint8_t) (s >> 16), (uint8_t) (s >> 8), (uint8_t) s,
                     (uint8_t) (s >> 24), (uint8_t) (s >> 16), (uint8_t) (s >> 8), (uint8_t) s, 8, 6, 0, 0, 0 });
    Bytes raw ((size_t) (side * 4 + 1) * 4, 0x40), packed (compressBound ((uLong) raw.size()));
    uLongf packedSize = (uLongf) packed.size();
    compress (packed.data(), &packedSize, raw.data(), (uLong) raw.size());
    packed.resize (packedSize);
    chunk ("IDAT", packed);
    chunk ("IEND", {});
    return png;
}

/** An uncompressed TIFF declaring side x side RGB with only its first rows written. */
juce::File hugeTiff (int side)
{
    auto f = sx::test::home().getChildFile ("huge.tif");
    TIFF* t = TIFFOpen (f.getFullPathName().toRawUTF8(), "w");
    TIFFSetField (t, TIFFTAG_IMAGEWIDTH, (uint32_t) side);
    TIFFSetField (t, TIFFTAG_IMAGELENGTH, (uint32_t) side);
    TIFFSetField (t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField (t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField (t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField (t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField (t, TIFFTAG_ROWSPERSTRIP, 1);
    std::vector<uint16_t> row ((size_t) side * 3, 1000);
    for (uint32_t y = 0; y < 3; ++y)
        TIFFWriteScanline (t, row.data(), y, 0);
    TIFFClose (t);
    return f;
}
} // namespace

TEST (PhotoReaderMemory, ShortFilesDeclaringHugePicturesTakeLittleMemory)
{
#ifdef PRISMAL_OWN_ALLOCATOR
    GTEST_SKIP() << "not run under a sanitizer: its allocator replaces the counting one";
#endif
    const int side = 12000; // 576 MB of pixels if believed
    const auto baseline = noiseJpeg (640, 480, false), progressive = noiseJpeg (640, 480, true);
    ASSERT_GT (baseline.size(), 10240u);
    struct Case { const char* name; juce::File file; };
    const Case cases[] = {
        { "a 1 KB JPEG", save ("tiny.jpg", declare (noiseJpeg (16, 16, false), side, 10000)) },
        { "baseline JPEG cut at 10 KB", save ("cut.jpg", declare (baseline, side, 10240)) },
        { "progressive JPEG cut at 10 KB", save ("cut-progressive.jpg", declare (progressive, side, 10240)) },
        { "PNG with four rows of data", save ("huge.png", hugePng (side)) },
        { "TIFF with three rows of data", hugeTiff (side) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_LT (c.file.getSize(), 400000);
        bool ok = true;
        juce::String error;
        const auto peak = peakWhileReading (c.file, ok, error);
        EXPECT_FALSE (ok);
        EXPECT_TRUE (error.contains ("cut short")) << error;
        EXPECT_LT (peak, 8ll << 20) << "bytes held at once: " << peak;
    }

    // The counting sees a real picture's memory: a valid file is not refused
    // and takes about its pixels.
    bool ok = false;
    juce::String error;
    const auto peak = peakWhileReading (save ("valid.jpg", baseline), ok, error);
    EXPECT_TRUE (ok) << error;
    EXPECT_GT (peak, 640ll * 480 * 4);
    EXPECT_LT (peak, 640ll * 480 * 4 * 3);
}
