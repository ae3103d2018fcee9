// links: prismal_core prismal_platform turbojpeg
// Photo decoding through our loader against libjpeg-turbo's TurboJPEG API and
// libvips on the same 24 MP JPEG, and the framework image adapter's
// premultiplied copy at 1.3 MP against a plain memcpy. Results are checked to
// agree before anything is timed; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include "bench/BenchRatios.h"
#include "core/ImageRGBAPixelData.h"
#include "core/SxImageLoader.h"

#include <turbojpeg.h>
#include <vips/vips.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr int photoW = 6000, photoH = 4000;   // 24 MP
constexpr int adapterW = 1280, adapterH = 1024; // 1.3 MP

juce::File photoFile()
{
    static const juce::File f = [] {
        auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("prismal_decode_bench.jpg");
        // A photo-like picture: smooth gradients with some texture, so the
        // entropy decoder has real work.
        std::vector<uint8_t> rgb ((size_t) photoW * photoH * 3);
        juce::Random r (42);
        for (int y = 0; y < photoH; ++y)
            for (int x = 0; x < photoW; ++x)
            {
                uint8_t* p = &rgb[((size_t) y * photoW + x) * 3];
                const int n = r.nextInt (24);
                p[0] = (uint8_t) ((x * 255 / photoW + n) & 0xFF);
                p[1] = (uint8_t) ((y * 255 / photoH + n / 2) & 0xFF);
                p[2] = (uint8_t) (((x + y) / 40 + n) & 0xFF);
            }
        tjhandle tj = tjInitCompress();
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        tjCompress2 (tj, rgb.data(), photoW, photoW * 3, photoH, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
        file.replaceWithData (jpeg, size);
        tjFree (jpeg);
        tjDestroy (tj);
        return file;
    }();
    return f;
}

/** TurboJPEG straight from the file: read, decode to A, R, G, B into
    uninitialised memory (the cheapest destination it can have). */
juce::HeapBlock<uint8_t> decodeWithTurbo (const juce::File& file, size_t& outSize)
{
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

/** libvips from the file to packed RGB in memory. */
std::vector<uint8_t> decodeWithVips (const juce::File& file)
{
    VipsImage* image = vips_image_new_from_file (file.getFullPathName().toRawUTF8(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    size_t size = 0;
    void* mem = image != nullptr ? vips_image_write_to_memory (image, &size) : nullptr;
    std::vector<uint8_t> out ((const uint8_t*) mem, (const uint8_t*) mem + (mem != nullptr ? size : 0));
    g_free (mem);
    if (image != nullptr)
        g_object_unref (image);
    return out;
}

bool checked = false;

void checkDecodersAgree()
{
    if (checked)
        return;
    checked = true;
    auto ours = SxRef<SxImageRgbaBytes>::adopt (decodeImageFile (photoFile()));
    size_t turboSize = 0;
    const auto turbo = decodeWithTurbo (photoFile(), turboSize);
    const auto vips = decodeWithVips (photoFile());
    if (! ours || ours->getByteCount() != turboSize || std::memcmp (ours->getPixels(), turbo.get(), turboSize) != 0)
    {
        std::fprintf (stderr, "our loader and TurboJPEG disagree\n");
        std::exit (1);
    }
    if (vips.size() != (size_t) photoW * photoH * 3)
    {
        std::fprintf (stderr, "libvips gave %zu bytes\n", vips.size());
        std::exit (1);
    }
    int worst = 0;
    for (size_t i = 0, n = (size_t) photoW * photoH; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            worst = std::max (worst, std::abs ((int) vips[i * 3 + (size_t) c] - (int) turbo[i * 4 + 1 + (size_t) c]));
    std::printf ("decoders agree: ours == TurboJPEG bit for bit; libvips within %d\n", worst);
}

void BM_DecodeOurLoader (benchmark::State& state)
{
    checkDecodersAgree();
    for (auto _ : state)
    {
        auto img = SxRef<SxImageRgbaBytes>::adopt (decodeImageFile (photoFile()));
        benchmark::DoNotOptimize (img->getPixels());
    }
}

void BM_DecodeTurboJpeg (benchmark::State& state)
{
    checkDecodersAgree();
    for (auto _ : state)
    {
        size_t size = 0;
        auto out = decodeWithTurbo (photoFile(), size);
        benchmark::DoNotOptimize (out.get());
    }
}

void BM_DecodeVips (benchmark::State& state)
{
    checkDecodersAgree();
    for (auto _ : state)
    {
        auto out = decodeWithVips (photoFile());
        benchmark::DoNotOptimize (out.data());
    }
}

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
        for (int i = 0; i < adapterW * adapterH; i += 997)
        {
            const uint8_t* s = b->getPixels() + (size_t) i * 4;
            const uint8_t* p = d.data + (size_t) i * 4;
            const float f = (float) s[0] / 255.0f;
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
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) b->getByteCount());
}

void BM_AdapterMemcpy (benchmark::State& state)
{
    auto b = adapterSource();
    for (auto _ : state)
    {
        auto* block = static_cast<uint8_t*> (std::malloc (b->getByteCount()));
        std::memcpy (block, b->getPixels(), b->getByteCount());
        benchmark::DoNotOptimize (block);
        std::free (block);
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) b->getByteCount());
}

BENCHMARK (BM_DecodeOurLoader)->Unit (benchmark::kMillisecond)->MinTime (2.0)->UseRealTime();
BENCHMARK (BM_DecodeTurboJpeg)->Unit (benchmark::kMillisecond)->MinTime (2.0)->UseRealTime();
BENCHMARK (BM_DecodeVips)->Unit (benchmark::kMillisecond)->MinTime (2.0)->UseRealTime();
BENCHMARK (BM_AdapterPremultipliedCopy)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (BM_AdapterMemcpy)->Unit (benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main (int argc, char** argv)
{
    if (VIPS_INIT (argv[0]) != 0)
        return 1;
    vips_concurrency_set (1);
    benchmark::Initialize (&argc, argv);
    sx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    std::printf ("\nratios (time / reference time, lower is faster):\n");
    reporter.printRatio ("our loader / TurboJPEG direct (goal < 1.10)", "BM_DecodeOurLoader", "BM_DecodeTurboJpeg");
    reporter.printRatio ("our loader / libvips", "BM_DecodeOurLoader", "BM_DecodeVips");
    reporter.printRatio ("premultiplied adapter / memcpy", "BM_AdapterPremultipliedCopy", "BM_AdapterMemcpy");
    juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("prismal_decode_bench.jpg").deleteFile();
    vips_shutdown();
    return 0;
}
