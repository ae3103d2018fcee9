// links: prismal_core prismal_platform turbojpeg
// Photo decoding through our loader against libjpeg-turbo's TurboJPEG API
// (plus Little CMS for a photo with a colour profile, on all threads and on
// one, and a plain quarter turn for the camera photo stored turned) and
// libvips on 24 MP and 100 MP JPEGs, and the framework image adapter's
// premultiplied copy at 1.3 MP against a plain memcpy. Results are checked to
// agree before anything is timed; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include "bench/BenchRatios.h"
#include "core/ImageRGBAPixelData.h"
#include "core/SxImageLoader.h"

#include <lcms2.h>
#include <turbojpeg.h>
#include <vips/vips.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int adapterW = 1280, adapterH = 1024; // 1.3 MP

/** The pictures timed: 24 MP plain, 24 MP with a camera's EXIF block, 24 MP
    with a wide-gamut colour profile, and 100 MP plain. */
enum Photo { plain24, exif24, profiled24, plain100, photoCount };

// Describes one test file: its size as stored, before any turn, and which extra segments photoFile
// puts into it.
struct PhotoSpec
{
    const char* file;
    int w, h;
    bool exif, profile;
};

// Indexed by Photo, so the rows must stay in the order of the enumerators.
const PhotoSpec specs[photoCount] = {
    { "prismal_decode_bench.jpg", 6000, 4000, false, false },
    { "prismal_decode_bench_exif.jpg", 6000, 4000, true, false },
    { "prismal_decode_bench_icc.jpg", 6000, 4000, false, true },
    { "prismal_decode_bench_100.jpg", 12240, 8160, false, false },
};

/** A wide-gamut RGB profile (Adobe-RGB-like primaries, gamma 2.2). */
juce::MemoryBlock wideProfile()
{
    const cmsCIExyY white { 0.3127, 0.3290, 1.0 };
    const cmsCIExyYTRIPLE primaries { { 0.64, 0.33, 1.0 }, { 0.21, 0.71, 1.0 }, { 0.15, 0.06, 1.0 } };
    cmsToneCurve* gamma = cmsBuildGamma (nullptr, 2.2);
    // One curve serves all three channels and is freed once, after the profile has been saved and
    // closed.
    cmsToneCurve* curves[3] = { gamma, gamma, gamma };
    cmsHPROFILE p = cmsCreateRGBProfile (&white, &primaries, curves);
    cmsUInt32Number size = 0;
    // The first call, without a buffer, only reports the size needed. The second one writes the
    // profile.
    cmsSaveProfileToMem (p, nullptr, &size);
    juce::MemoryBlock out (size);
    cmsSaveProfileToMem (p, out.getData(), &size);
    cmsCloseProfile (p);
    cmsFreeToneCurve (gamma);
    return out;
}

/** An APP1 "Exif" segment as a camera writes one: orientation, resolution,
    make and model, and a 24 KB maker note in the EXIF sub-directory. */
juce::MemoryBlock cameraExif()
{
    juce::MemoryOutputStream t;
    // JUCE writes these integers with the low byte first, which is the byte order the "II" mark
    // announces.
    auto u16 = [&] (int v) { t.writeShort ((short) v); };
    auto u32 = [&] (juce::uint32 v) { t.writeInt ((int) v); };
    // Each directory entry takes 12 bytes: tag, type, count, and a value or an offset. Offsets
    // count from the "II" mark, not from the start of the segment.
    auto entry = [&] (int tag, int type, juce::uint32 count, juce::uint32 value) { u16 (tag); u16 (type); u32 (count); u32 (value); };
    // The layout is worked out before anything is written. The main directory starts at 8 and its
    // data at 8 + 2 + 84 + 4 = 98, the sub-directory at 98 + 32 = 130, and the note at 130 + 18 =
    // 148. The writes below must follow this order and these sizes exactly, and the entries
    // constant must match the number of entries written.
    const juce::uint32 ifd0 = 8, entries = 7, dataAt = ifd0 + 2 + entries * 12 + 4;
    const juce::uint32 exifIfd = dataAt + 16 + 16, noteSize = 24576, noteAt = exifIfd + 2 + 12 + 4;
    t.write ("II", 2); u16 (42); u32 (ifd0);
    u16 ((int) entries);
    entry (0x010F, 2, 8, dataAt + 16);        // Make
    entry (0x0110, 2, 8, dataAt + 24);        // Model
    // Value 6 asks for a quarter turn clockwise when shown. The short fits in the value field
    // itself, in its first two bytes.
    entry (0x0112, 3, 1, 6);                  // Orientation
    entry (0x011A, 5, 1, dataAt);             // XResolution
    entry (0x011B, 5, 1, dataAt + 8);         // YResolution
    entry (0x0128, 3, 1, 2);                  // ResolutionUnit
    entry (0x8769, 4, 1, exifIfd);            // EXIF sub-directory
    u32 (0);
    // Two fractions of 300 / 1, 16 bytes in all, followed by two strings of 8 bytes each with
    // their closing zero.
    u32 (300); u32 (1); u32 (300); u32 (1);
    t.write ("BenchCa\0", 8); t.write ("Model-1\0", 8);
    u16 (1);
    entry (0x927C, 7, noteSize, noteAt);      // MakerNote
    u32 (0);
    juce::Random r (3);
    for (juce::uint32 i = 0; i < noteSize; ++i)
        t.writeByte ((char) r.nextInt (256));
    juce::MemoryBlock segment;
    // A JPEG segment's length counts its own two bytes and the six of "Exif" with two zeros, but
    // not the marker, hence the 8. Here that is 24724 + 8 = 24732, stored high byte first as 0x60,
    // 0x9C. It has to stay below 65536.
    const auto len = (int) t.getDataSize() + 8;
    const uint8_t head[10] = { 0xFF, 0xE1, (uint8_t) (len >> 8), (uint8_t) len, 'E', 'x', 'i', 'f', 0, 0 };
    segment.append (head, sizeof (head));
    segment.append (t.getData(), t.getDataSize());
    return segment;
}

// Writes the file on the first request for a photo and only hands back its path afterwards. The
// first call is slow, so the benchmarks reach it through checkDecodersAgree before their loops
// start.
juce::File photoFile (Photo which)
{
    static juce::File files[photoCount];
    static std::once_flag made[photoCount];
    std::call_once (made[which], [which] {
        const auto& spec = specs[which];
        auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (spec.file);
        // A photo-like picture: smooth gradients with some texture, so the
        // entropy decoder has real work.
        const int w = spec.w, h = spec.h;
        // The cast comes first so the product is computed in size_t; the 100 MP picture needs
        // 299635200 bytes.
        std::vector<uint8_t> rgb ((size_t) w * h * 3);
        juce::Random r (42);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                uint8_t* p = &rgb[((size_t) y * w + x) * 3];
                const int n = r.nextInt (24);
                // The noise can push a value past 255, and the mask wraps it. At x = 5999 of 6000
                // the ramp gives 254, and with noise 23 the sum 277 becomes 21.
                p[0] = (uint8_t) ((x * 255 / w + n) & 0xFF);
                p[1] = (uint8_t) ((y * 255 / h + n / 2) & 0xFF);
                p[2] = (uint8_t) (((x + y) / 40 + n) & 0xFF);
            }
        tjhandle tj = tjInitCompress();
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        // Starting from a null pointer, TurboJPEG allocates the output itself, so it must be
        // released with tjFree.
        tjCompress2 (tj, rgb.data(), w, w * 3, h, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
        // The extra segments belong right behind the two-byte start marker. So those two bytes are
        // copied first, then the segments, and then the rest of the JPEG from byte 2 on.
        juce::MemoryBlock bytes (jpeg, 2);
        if (spec.exif)
            bytes.append (cameraExif().getData(), cameraExif().getSize());
        if (spec.profile)
        {
            const auto icc = wideProfile();
            // The 16 covers the length field (2), "ICC_PROFILE" with its zero (12) and the two
            // chunk numbers (2). The last bytes of the header say chunk 1 of 1, so the profile
            // must fit into a single segment.
            const auto len = (int) icc.getSize() + 16;
            const uint8_t head[18] = { 0xFF, 0xE2, (uint8_t) (len >> 8), (uint8_t) len, 'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1 };
            bytes.append (head, sizeof (head));
            bytes.append (icc.getData(), icc.getSize());
        }
        bytes.append (jpeg + 2, size - 2);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        tjFree (jpeg);
        tjDestroy (tj);
        files[which] = file;
    });
    return files[which];
}

/** TurboJPEG straight from the file: read, decode to A, R, G, B into
    uninitialised memory (the cheapest destination it can have). */
juce::HeapBlock<uint8_t> decodeWithTurbo (const juce::File& file, size_t& outSize)
{
    // The file is read on every call, because our loader also starts from the file and both sides
    // should carry that cost.
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, ss = 0, cs = 0;
    tjDecompressHeader3 (tj, (const unsigned char*) bytes.getData(), (unsigned long) bytes.getSize(), &w, &h, &ss, &cs);
    outSize = (size_t) w * h * 4;
    juce::HeapBlock<uint8_t> out (outSize);
    tjDecompress2 (tj, (const unsigned char*) bytes.getData(), (unsigned long) bytes.getSize(), out, w, w * 4, h, TJPF_ARGB, 0);
    tjDestroy (tj);
    return out;
}

/** The reference for the camera photo (orientation 6): TurboJPEG, then the
    quarter turn clockwise written straight from its definition. */
juce::HeapBlock<uint8_t> decodeWithTurboTurned (const juce::File& file, size_t& outSize, int w, int h)
{
    const auto stored = decodeWithTurbo (file, outSize);
    juce::HeapBlock<uint8_t> out (outSize);
    // Whole pixels are moved as 32-bit units, so the channel order inside a pixel stays as it is.
    const auto* s = reinterpret_cast<const uint32_t*> (stored.get());
    auto* d = reinterpret_cast<uint32_t*> (out.get());
    // w and h are the stored size, and the result is h wide and w high. Stored pixel (x, y) goes
    // to row x, column h - 1 - y: for 6000 x 4000, the top left pixel lands at index 3999, the end
    // of the first row.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d[(size_t) x * (size_t) h + (size_t) (h - 1 - y)] = s[(size_t) y * (size_t) w + (size_t) x];
    return out;
}

/** The reference for a profiled photo: TurboJPEG, then Little CMS from the
    known profile to sRGB on the same number of threads in row bands. */
juce::HeapBlock<uint8_t> decodeWithTurboAndLcms (const juce::File& file, size_t& outSize, int threads)
{
    // Made once from the same function that supplied the profile in the file, so the reference
    // does not spend time finding it in the JPEG.
    static const auto icc = wideProfile();
    auto out = decodeWithTurbo (file, outSize);
    cmsHPROFILE in = cmsOpenProfileFromMem (icc.getData(), (cmsUInt32Number) icc.getSize());
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // One transform is shared by all the threads, so the library's one-pixel cache is switched
    // off.
    cmsHTRANSFORM xf = cmsCreateTransform (in, TYPE_ARGB_8, srgb, TYPE_ARGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    const size_t pixels = outSize / 4;
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back ([&, i] {
            // A band's end uses the same formula as the next one's start, so there is no gap or
            // overlap even when the division leaves a remainder. With 24000000 pixels and 7
            // threads, the first band ends and the second starts at 3428571. Bands may end in the
            // middle of a row.
            const size_t a = pixels * (size_t) i / (size_t) threads, b = pixels * (size_t) (i + 1) / (size_t) threads;
            // Converts in place. Little CMS leaves the extra channel alone without a flag to copy
            // it, so the alpha TurboJPEG wrote remains.
            cmsDoTransform (xf, out + a * 4, out + a * 4, (cmsUInt32Number) (b - a));
        });
    // The transform and the buffer are used by the workers, so all must finish before either is
    // released or returned.
    for (auto& w : workers)
        w.join();
    cmsDeleteTransform (xf);
    cmsCloseProfile (srgb);
    cmsCloseProfile (in);
    return out;
}

/** libvips from the file to packed RGB in memory. */
std::vector<uint8_t> decodeWithVips (const juce::File& file)
{
    // Sequential access lets libvips stream the file from top to bottom instead of preparing for
    // random access.
    VipsImage* image = vips_image_new_from_file (file.getFullPathName().toRawUTF8(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    size_t size = 0;
    void* mem = image != nullptr ? vips_image_write_to_memory (image, &size) : nullptr;
    // If the file can't be opened or decoded, mem is null and the vector comes out empty, which
    // the size check in checkDecodersAgree catches.
    std::vector<uint8_t> out ((const uint8_t*) mem, (const uint8_t*) mem + (mem != nullptr ? size : 0));
    g_free (mem);
    if (image != nullptr)
        g_object_unref (image);
    return out;
}

// hardware_concurrency may return 0 when the number is unknown, so at least 1 is used.
int allThreads() { return (int) std::max (1u, std::thread::hardware_concurrency()); }

/** The reference of a photo as our loader must give it. */
juce::HeapBlock<uint8_t> decodeReference (Photo which, size_t& outSize, int threads)
{
    // The thread count matters only for the profiled photo, where it splits the colour conversion.
    // The TurboJPEG decoding itself runs on the calling thread.
    if (which == profiled24)
        return decodeWithTurboAndLcms (photoFile (which), outSize, threads);
    if (which == exif24)
        return decodeWithTurboTurned (photoFile (which), outSize, specs[which].w, specs[which].h);
    return decodeWithTurbo (photoFile (which), outSize);
}

// Returns a raw pointer that the callers here hand straight to SxRef::adopt. 0 threads means no
// limit.
SxImageRgbaBytes* decodeOurs (Photo which, int threads)
{
    sx::PhotoLimits limits;
    limits.maxThreads = threads;
    return decodeImageFile (photoFile (which), nullptr, nullptr, limits);
}

// Runs once per photo, however many benchmarks and repetitions ask for it. A mismatch ends the
// whole program with status 1, since a ratio between different results would mean nothing.
void checkDecodersAgree (Photo which)
{
    static std::once_flag checked[photoCount];
    std::call_once (checked[which], [which] {
        auto ours = SxRef<SxImageRgbaBytes>::adopt (decodeOurs (which, 0));
        size_t turboSize = 0;
        const auto turbo = decodeReference (which, turboSize, allThreads());
        // The order of the tests protects memcmp: first that there is an image, then that both
        // sizes match.
        if (! ours || ours->getByteCount() != turboSize || std::memcmp (ours->getPixels(), turbo.get(), turboSize) != 0)
        {
            std::fprintf (stderr, "our loader and the reference disagree on %s\n", specs[which].file);
            std::exit (1);
        }
        // The plain 24 MP photo is the only one BM_DecodeVips times, so libvips is compared on
        // that one alone.
        if (which != plain24)
            return;
        const auto vips = decodeWithVips (photoFile (which));
        if (vips.size() != (size_t) specs[which].w * specs[which].h * 3)
        {
            std::fprintf (stderr, "libvips gave %zu bytes\n", vips.size());
            std::exit (1);
        }
        int worst = 0;
        // libvips gives 3 bytes per pixel and TurboJPEG 4 with alpha first, hence the + 1. For
        // pixel 10, green is byte 31 on one side and byte 42 on the other. The largest difference
        // is only printed; it does not stop the run.
        for (size_t i = 0, n = (size_t) specs[which].w * specs[which].h; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                worst = std::max (worst, std::abs ((int) vips[i * 3 + (size_t) c] - (int) turbo[i * 4 + 1 + (size_t) c]));
        std::printf ("decoders agree: ours == TurboJPEG bit for bit; libvips within %d\n", worst);
    });
}

/** Arguments: the photo, and the threads (0 = all). */
void BM_DecodeOurLoader (benchmark::State& state)
{
    const auto which = (Photo) state.range (0);
    checkDecodersAgree (which);
    for (auto _ : state)
    {
        // The image is freed at the end of each iteration, so its release is timed too, as on the
        // TurboJPEG side.
        auto img = SxRef<SxImageRgbaBytes>::adopt (decodeOurs (which, (int) state.range (1)));
        benchmark::DoNotOptimize (img->getPixels());
    }
}

void BM_DecodeTurboJpeg (benchmark::State& state)
{
    const auto which = (Photo) state.range (0);
    checkDecodersAgree (which);
    // Turns 0 into a real number, because decodeReference starts exactly as many workers as it is
    // told.
    const int threads = state.range (1) == 0 ? allThreads() : (int) state.range (1);
    for (auto _ : state)
    {
        size_t size = 0;
        auto out = decodeReference (which, size, threads);
        benchmark::DoNotOptimize (out.get());
    }
}

void BM_DecodeVips (benchmark::State& state)
{
    checkDecodersAgree (plain24);
    // This setting is global in libvips, so it is made at the start of every run. With random
    // interleaving, the runs for one thread and for all can follow each other in either order.
    vips_concurrency_set (state.range (0) == 0 ? allThreads() : (int) state.range (0));
    for (auto _ : state)
    {
        auto out = decodeWithVips (photoFile (plain24));
        benchmark::DoNotOptimize (out.data());
    }
}

// The fixed seed gives both adapter benchmarks the same bytes. Alpha is random as well, so the
// copy can't gain from a fully opaque picture.
SxRef<SxImageRgbaBytes> adapterSource()
{
    auto b = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (adapterW, adapterH));
    juce::Random r (7);
    for (size_t i = 0; i < b->getByteCount(); ++i)
        b->getPixels()[i] = (uint8_t) r.nextInt (256);
    return b;
}

void BM_AdapterPremultipliedCopy (benchmark::State& state)
{
    auto b = adapterSource();
    {
        // Agreement with the rule before timing.
        juce::Image image;
        b->createJuceImage (image);
        const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
        // A sample is enough here: a step of 997 tests 1315 of the 1310720 pixels. As 997 shares
        // no factor with the width of 1280, the samples fall on changing columns.
        for (int i = 0; i < adapterW * adapterH; i += 997)
        {
            const uint8_t* s = b->getPixels() + (size_t) i * 4;
            // Treats the image as one run of pixels, which relies on a line stride of exactly 1280
            // * 4 = 5120 bytes.
            const uint8_t* p = d.data + (size_t) i * 4;
            const float f = (float) s[0] / 255.0f;
            // The source is A, R, G, B and the image B, G, R, A in memory, so p[0] is compared
            // with s[3] and p[2] with s[1]. The product is cut off, not rounded: a value of 200
            // with alpha 128 gives 100.39 and is stored as 100.
            if (p[0] != (uint8_t) (int) ((float) s[3] * f) || p[2] != (uint8_t) (int) ((float) s[1] * f) || p[3] != s[0])
            {
                std::fprintf (stderr, "adapter disagrees with the rule at pixel %d\n", i);
                std::exit (1);
            }
        }
    }
    for (auto _ : state)
    {
        juce::Image image;
        b->createJuceImage (image);
        benchmark::DoNotOptimize (image.getPixelData());
    }
    // Counts 5242880 source bytes per iteration, so the reported throughput can be compared
    // directly with that of the memcpy.
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) b->getByteCount());
}

void BM_AdapterMemcpy (benchmark::State& state)
{
    auto b = adapterSource();
    for (auto _ : state)
    {
        // Allocates and frees in every iteration, because the adapter side also makes a new image
        // each time.
        auto* block = static_cast<uint8_t*> (std::malloc (b->getByteCount()));
        std::memcpy (block, b->getPixels(), b->getByteCount());
        benchmark::DoNotOptimize (block);
        std::free (block);
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) b->getByteCount());
}

// Shared by our loader and the TurboJPEG reference, so every run has a partner with the same
// arguments. Only the profiled photo is also timed on one thread.
void photoArgs (benchmark::internal::Benchmark* b)
{
    b->Args ({ plain24, 0 })->Args ({ exif24, 0 })->Args ({ profiled24, 0 })->Args ({ profiled24, 1 })->Args ({ plain100, 0 });
}

// The arguments and the minimum time become part of the run name, so a change here or in photoArgs
// must be carried over to the names main looks up. Real time is used because the work is spread
// over several threads.
BENCHMARK (BM_DecodeOurLoader)->Apply (photoArgs)->Unit (benchmark::kMillisecond)->MinTime (1.0)->UseRealTime();
BENCHMARK (BM_DecodeTurboJpeg)->Apply (photoArgs)->Unit (benchmark::kMillisecond)->MinTime (1.0)->UseRealTime();
BENCHMARK (BM_DecodeVips)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->MinTime (1.0)->UseRealTime();
BENCHMARK (BM_AdapterPremultipliedCopy)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (BM_AdapterMemcpy)->Unit (benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main (int argc, char** argv)
{
    // Must come before any benchmark, as the agreement check on the plain photo already calls
    // libvips.
    if (VIPS_INIT (argv[0]) != 0)
        return 1;
    // The machine is shared with other builds: unless told otherwise, each
    // benchmark runs three times in random order with the others, so a busy
    // spell spreads over both sides of a ratio, and the fastest run stands.
    std::vector<char*> args (argv, argv + argc);
    // Both strings must live until Initialize has read them, since args stores only pointers to
    // their characters.
    std::string repetitions = "--benchmark_repetitions=3", interleave = "--benchmark_enable_random_interleaving=true";
    // Matches by prefix, so a flag counts as given whatever value follows it.
    auto given = [&] (const char* flag) {
        return std::any_of (args.begin() + 1, args.end(), [flag] (const char* a) { return std::strncmp (a, flag, std::strlen (flag)) == 0; });
    };
    if (! given ("--benchmark_repetitions"))
        args.push_back (repetitions.data());
    if (! given ("--benchmark_enable_random_interleaving"))
        args.push_back (interleave.data());
    int count = (int) args.size();
    // The closing null is added after the count is taken, so it is not treated as an argument.
    args.push_back (nullptr);
    benchmark::Initialize (&count, args.data());
    sx::bench::RatioReporter reporter;
    reporter.preferMedian = false;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    // Run names as the library writes them: arguments, then the minimum time.
    const std::string suffix = "/min_time:1.000";
    // The photo appears in the name as its enumerator number: the profiled photo on one thread is
    // BM_DecodeOurLoader/2/1/min_time:1.000.
    auto ours = [&] (Photo p, int threads) { return "BM_DecodeOurLoader/" + std::to_string (p) + "/" + std::to_string (threads) + suffix; };
    auto turbo = [&] (Photo p, int threads) { return "BM_DecodeTurboJpeg/" + std::to_string (p) + "/" + std::to_string (threads) + suffix; };
    std::printf ("\nratios (time / reference time, lower is faster; best of the repetitions):\n");
    reporter.printRatio ("ours / TurboJPEG, 24 MP (goal <= 1.05)", ours (plain24, 0), turbo (plain24, 0));
    reporter.printRatio ("ours / TurboJPEG, 24 MP with camera EXIF", ours (exif24, 0), turbo (exif24, 0));
    reporter.printRatio ("ours / TurboJPEG, 100 MP", ours (plain100, 0), turbo (plain100, 0));
    reporter.printRatio ("ours / TurboJPEG + lcms2, profiled, all threads", ours (profiled24, 0), turbo (profiled24, 0));
    reporter.printRatio ("ours / TurboJPEG + lcms2, profiled, one thread", ours (profiled24, 1), turbo (profiled24, 1));
    reporter.printRatio ("ours / libvips, 24 MP, libvips all threads", ours (plain24, 0), "BM_DecodeVips/0" + suffix);
    reporter.printRatio ("ours / libvips, 24 MP, libvips one thread", ours (plain24, 0), "BM_DecodeVips/1" + suffix);
    // These two have no MinTime of their own, so their names carry no suffix.
    reporter.printRatio ("premultiplied adapter / memcpy", "BM_AdapterPremultipliedCopy", "BM_AdapterMemcpy");
    // Goes through all the specs, also when a filter left some photos unmade; deleting a file that
    // doesn't exist does nothing.
    for (const auto& spec : specs)
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (spec.file).deleteFile();
    vips_shutdown();
    return 0;
}
