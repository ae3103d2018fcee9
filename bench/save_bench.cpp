// links: prismal_platform
// Writing a 24 MP render in each save format through the photo writer
// against libvips's savers at the same settings: JPEG at quality 80,
// JPEG 2000 lossless and lossy, PNG, TIFF with LZW and the horizontal
// predictor. Both sides encode into memory from a picture already in memory
// (ours from the application's A, R, G, B layout, libvips from packed RGB).
// The outputs are checked before anything is timed; the ratios come last.
#include <benchmark/benchmark.h>

#include "bench/BenchRatios.h"
#include "platform/PhotoReader.h"
#include "platform/PhotoWriter.h"

#include <vips/vips.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{
constexpr int width = 6000, height = 4000;

enum Format { jpeg, jp2Lossless, jp2Lossy, png, tiff, formatCount };
const char* const formatNames[formatCount] = { "JPEG q80", "JPEG 2000 lossless", "JPEG 2000 lossy", "PNG", "TIFF LZW" };

/** A render-like picture: smooth gradients with a little texture, opaque. */
struct Picture
{
    std::vector<uint8_t> argb, rgb;
};

const Picture& picture()
{
    static Picture p;
    static std::once_flag made;
    std::call_once (made, [] {
        p.argb.resize ((size_t) width * height * 4);
        p.rgb.resize ((size_t) width * height * 3);
        juce::Random r (42);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const size_t i = (size_t) y * width + (size_t) x;
                const int n = r.nextInt (12);
                const uint8_t c[3] = { (uint8_t) ((x * 255 / width + n) & 0xFF), (uint8_t) ((y * 255 / height + n / 2) & 0xFF),
                                       (uint8_t) (((x + y) / 40 + n) & 0xFF) };
                p.argb[i * 4] = 255;
                std::memcpy (&p.argb[i * 4 + 1], c, 3);
                std::memcpy (&p.rgb[i * 3], c, 3);
            }
    });
    return p;
}

sx::PhotoWriteSettings settingsFor (Format f)
{
    sx::PhotoWriteSettings s;
    s.type = f == jpeg ? sx::PhotoFileType::jpeg
           : f == png  ? sx::PhotoFileType::png
           : f == tiff ? sx::PhotoFileType::tiff
                       : sx::PhotoFileType::jpeg2000;
    s.quality = f == jp2Lossless ? 1.0f : 0.8f;
    s.dpiX = s.dpiY = 300.0;
    return s;
}

bool encodeOurs (Format f, juce::MemoryBlock& out)
{
    juce::String error;
    return sx::PhotoWriter::encode (picture().argb.data(), width, height, settingsFor (f), out, error);
}

/** libvips's saver for the format into memory; the byte count, 0 on failure. */
size_t encodeVips (Format f)
{
    const auto& p = picture();
    VipsImage* image = vips_image_new_from_memory (p.rgb.data(), p.rgb.size(), width, height, 3, VIPS_FORMAT_UCHAR);
    if (image == nullptr)
        return 0;
    void* buffer = nullptr;
    size_t size = 0;
    int failed = 1;
    switch (f)
    {
        case jpeg:
            failed = vips_jpegsave_buffer (image, &buffer, &size, "Q", 80, nullptr);
            break;
        case jp2Lossless:
            failed = vips_jp2ksave_buffer (image, &buffer, &size, "lossless", TRUE, nullptr);
            break;
        case jp2Lossy:
            failed = vips_jp2ksave_buffer (image, &buffer, &size, "Q", 80, nullptr);
            break;
        case png:
            // libpng's own default for 8-bit RGB is every filter, chosen per row.
            failed = vips_pngsave_buffer (image, &buffer, &size, "compression", 6, "filter",
                                          VIPS_FOREIGN_PNG_FILTER_ALL, nullptr);
            break;
        case tiff:
            failed = vips_tiffsave_buffer (image, &buffer, &size, "compression", VIPS_FOREIGN_TIFF_COMPRESSION_LZW,
                                           "predictor", VIPS_FOREIGN_TIFF_PREDICTOR_HORIZONTAL, nullptr);
            break;
        default:
            break;
    }
    g_object_unref (image);
    g_free (buffer);
    return failed == 0 ? size : 0;
}

void checkOutputs()
{
    for (int f = 0; f < formatCount; ++f)
    {
        juce::MemoryBlock ours;
        if (! encodeOurs ((Format) f, ours) || encodeVips ((Format) f) == 0)
        {
            std::fprintf (stderr, "%s: an encoder failed\n", formatNames[f]);
            std::exit (1);
        }
        sx::DecodedPhoto back;
        juce::String error;
        if (! sx::PhotoReader::readMemory (ours.getData(), ours.getSize(), "bench", back, error) || back.width != width
            || back.height != height)
        {
            std::fprintf (stderr, "%s: our file does not read back: %s\n", formatNames[f], error.toRawUTF8());
            std::exit (1);
        }
        const bool exact = f == png || f == tiff || f == jp2Lossless;
        if (exact && std::memcmp (back.pixels, picture().argb.data(), picture().argb.size()) != 0)
        {
            std::fprintf (stderr, "%s: our lossless file differs from the picture\n", formatNames[f]);
            std::exit (1);
        }
    }
    std::printf ("outputs checked: ours read back at 6000 x 4000, lossless formats byte for byte\n");
}

void BM_SaveOurs (benchmark::State& state)
{
    const auto f = (Format) state.range (0);
    size_t bytes = 0;
    for (auto _ : state)
    {
        juce::MemoryBlock out;
        encodeOurs (f, out);
        bytes = out.getSize();
        benchmark::DoNotOptimize (out.getData());
    }
    state.counters["MB"] = (double) bytes / 1.0e6;
    state.SetLabel (formatNames[f]);
}

void BM_SaveVips (benchmark::State& state)
{
    const auto f = (Format) state.range (0);
    size_t bytes = 0;
    for (auto _ : state)
        bytes = encodeVips (f);
    state.counters["MB"] = (double) bytes / 1.0e6;
    state.SetLabel (formatNames[f]);
}

void formats (benchmark::internal::Benchmark* b)
{
    for (int f = 0; f < formatCount; ++f)
        b->Arg (f);
}

BENCHMARK (BM_SaveOurs)->Apply (formats)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_SaveVips)->Apply (formats)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
} // namespace

int main (int argc, char** argv)
{
    if (VIPS_INIT (argv[0]) != 0)
        return 1;
    checkOutputs();
    // The machine is shared with other builds: unless told otherwise, each
    // benchmark runs three times in random order with the others, so a busy
    // spell spreads over both sides of a ratio, and the fastest run stands.
    std::vector<char*> args (argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=3", interleave = "--benchmark_enable_random_interleaving=true";
    auto given = [&] (const char* flag) {
        return std::any_of (args.begin() + 1, args.end(),
                            [flag] (const char* a) { return std::strncmp (a, flag, std::strlen (flag)) == 0; });
    };
    if (! given ("--benchmark_repetitions"))
        args.push_back (repetitions.data());
    if (! given ("--benchmark_enable_random_interleaving"))
        args.push_back (interleave.data());
    int count = (int) args.size();
    args.push_back (nullptr);
    benchmark::Initialize (&count, args.data());
    sx::bench::RatioReporter reporter;
    reporter.preferMedian = false;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    std::printf ("\nratios (time / libvips time, lower is faster; best of the repetitions), 24 MP:\n");
    for (int f = 0; f < formatCount; ++f)
    {
        const auto suffix = "/" + std::to_string (f) + "/iterations:1/real_time";
        reporter.printRatio (std::string ("ours / libvips, ") + formatNames[f], "BM_SaveOurs" + suffix,
                             "BM_SaveVips" + suffix);
    }
    vips_shutdown();
    return 0;
}
