// links: prismal_core deflate
// Saving a project of a 24 MP photo: the whole file (the photo's entry, the
// set, the preview and the atomic write), its parts, and the photo's 96 MB
// compressed and base64-encoded by zlib's compress2 at level 9 and by
// libdeflate's zlib encoder at level 9, each once, in one run. The project
// writer compresses its photo with libdeflate; the image-record writer's
// zlib level 9, which it used before, runs beside for comparison.
#include "bench/BenchRatios.h"
#include "core/PresetFile.h"
#include "core/ProjectFile.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxZlib.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstdlib>
#include <vector>

namespace
{
// Times a project save of one generated 6000 x 4000 picture, then the pieces of that save, then
// zlib and libdeflate doing the compression on their own. The picture, its record, the preview and
// the target file are function statics, each built at first use and shared by the benchmarks. main
// builds the two large ones before anything is timed, runs the benchmarks, and then looks the
// times up by name to print ratios and shares.
constexpr int width = 6000, height = 4000;

/** A photo-like picture: smooth gradients with a little sensor noise. */
SxImageRgbaBytes& photo()
{
    static SxImageRgbaBytes image = [] {
        SxImageRgbaBytes p (width, height);
        juce::Random random (24);
        for (int y = 0; y < height; ++y)
        {
            auto* row = p.getLinePointer (y);
            for (int x = 0; x < width; ++x, row += 4)
            {
                // nextInt (7) gives 0 to 6, so n runs from -3 to 3. The same n goes into all three
                // colours, which makes the noise grey.
                const int n = random.nextInt (7) - 3;
                row[0] = 255;
                row[1] = (uint8_t) juce::jlimit (0, 255, x * 255 / width + n);
                row[2] = (uint8_t) juce::jlimit (0, 255, y * 255 / height + n);
                // Squares of 40 pixels alternate between 128 and 188: x = 40, y = 0 gives (1 + 0)
                // % 2 = 1, so 128 + 60.
                row[3] = (uint8_t) juce::jlimit (0, 255, 128 + ((x / 40 + y / 40) % 2) * 60 + n);
            }
        }
        return p;
    }();
    return image;
}

/** The image record the photo's entry compresses: flag, int16 sizes, pixels. */
const juce::MemoryBlock& record()
{
    // Copied from the photo once, so a later change to the photo would not show here. The size is
    // 1 + 2 + 2 + 96,000,000 = 96,000,005 bytes; width and height must stay at or below 32,767 to
    // fit the shorts.
    static juce::MemoryBlock block = [] {
        juce::MemoryOutputStream out;
        out.writeByte (0);
        out.writeShort ((short) width);
        out.writeShort ((short) height);
        out.write (photo().getPixels(), photo().getByteCount());
        return out.getMemoryBlock();
    }();
    return block;
}

SxImageRgbaBytes& preview()
{
    static SxImageRgbaBytes p (1301, 867);
    return p;
}

juce::File target()
{
    // createTempFile only picks an unused name. The two benchmarks that write share it, the second
    // replacing the first's file, and main deletes it at the end.
    static auto file = juce::File::createTempFile (".khp");
    return file;
}

void BM_ProjectSaveWhole (benchmark::State& state)
{
    SxPropertySet document;
    document.setValue ("LayerCount", 0);
    for (auto _ : state)
        if (! ProjectFile::write (target(), document, photo(), 300.0, 300.0, &preview()))
            state.SkipWithError ("not written");
    state.SetBytesProcessed (int64_t (state.iterations()) * int64_t (photo().getByteCount()));
}

void BM_ProjectPhotoEntry (benchmark::State& state)
{
    for (auto _ : state)
    {
        SxPropertySet set;
        benchmark::DoNotOptimize (ProjectFile::writeDocumentProperties (set, photo(), 300.0, 300.0));
    }
}

void BM_ImageRecordWriterZlib9 (benchmark::State& state)
{
    for (auto _ : state)
    {
        SxPropertySet set;
        benchmark::DoNotOptimize (photo().saveToPropertySet (set, "ORIG_IMAGE"));
    }
}

void BM_ProjectPhotoBase64Text (benchmark::State& state)
{
    // The stored text form of the compressed photo (libdeflate's stream).
    auto* compressor = libdeflate_alloc_compressor (9);
    juce::MemoryBlock z (libdeflate_zlib_compress_bound (compressor, record().getSize()));
    // The block starts at the worst-case size and is cut to the length the encoder returns, so
    // just real output is turned into text.
    z.setSize (libdeflate_zlib_compress (compressor, record().getData(), record().getSize(), z.getData(), z.getSize()));
    libdeflate_free_compressor (compressor);
    // Only the text step is timed. MemoryBlock writes JUCE's own form, a byte count and a dot
    // before the characters, not the standard Base64 of the reference benchmarks.
    for (auto _ : state)
        benchmark::DoNotOptimize (z.toBase64Encoding().length());
}

void BM_ProjectPreviewAndFile (benchmark::State& state)
{
    // Everything after the photo's entry: the set's stream, the preview's
    // JPEG and the atomic write of the whole file.
    SxPropertySet set;
    // Fills the set outside the loop, which keeps the photo's compression out of this time.
    ProjectFile::writeDocumentProperties (set, photo(), 300.0, 300.0);
    for (auto _ : state)
        if (! PresetFile::write (target(), set, &preview()))
            state.SkipWithError ("not written");
}

void BM_RefCompress2Base64 (benchmark::State& state)
{
    for (auto _ : state)
    {
        // size is the buffer's capacity going in and the compressed length coming out, so it must
        // be set afresh in each pass, and only that many bytes go to Base64.
        uLongf size = compressBound ((uLong) record().getSize());
        std::vector<Bytef> z (size);
        if (compress2 (z.data(), &size, (const Bytef*) record().getData(), (uLong) record().getSize(), 9) != Z_OK)
            state.SkipWithError ("compress2 failed");
        juce::MemoryOutputStream text;
        juce::Base64::convertToBase64 (text, z.data(), size);
        benchmark::DoNotOptimize (text.getDataSize());
    }
}

void BM_RefLibdeflateBase64 (benchmark::State& state)
{
    // Made once outside the loop, so its set-up is not timed; the output buffer is allocated
    // inside, as in the zlib counterpart.
    auto* compressor = libdeflate_alloc_compressor (9);
    for (auto _ : state)
    {
        std::vector<uint8_t> z (libdeflate_zlib_compress_bound (compressor, record().getSize()));
        const size_t size = libdeflate_zlib_compress (compressor, record().getData(), record().getSize(), z.data(), z.size());
        if (size == 0)
            state.SkipWithError ("libdeflate failed");
        juce::MemoryOutputStream text;
        juce::Base64::convertToBase64 (text, z.data(), size);
        benchmark::DoNotOptimize (text.getDataSize());
    }
    libdeflate_free_compressor (compressor);
}

// The same compression as in BM_RefCompress2Base64 without the text step, so the gap between the
// two times is roughly the cost of Base64.
void BM_RefCompress2Only (benchmark::State& state)
{
    for (auto _ : state)
    {
        uLongf size = compressBound ((uLong) record().getSize());
        std::vector<Bytef> z (size);
        benchmark::DoNotOptimize (compress2 (z.data(), &size, (const Bytef*) record().getData(), (uLong) record().getSize(), 9));
    }
}

void BM_RefLibdeflateOnly (benchmark::State& state)
{
    auto* compressor = libdeflate_alloc_compressor (9);
    for (auto _ : state)
    {
        std::vector<uint8_t> z (libdeflate_zlib_compress_bound (compressor, record().getSize()));
        benchmark::DoNotOptimize (libdeflate_zlib_compress (compressor, record().getData(), record().getSize(), z.data(), z.size()));
    }
    libdeflate_free_compressor (compressor);
}
} // namespace

BENCHMARK (BM_ProjectSaveWhole)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ProjectPhotoEntry)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ImageRecordWriterZlib9)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ProjectPhotoBase64Text)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ProjectPreviewAndFile)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_RefCompress2Base64)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_RefCompress2Only)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_RefLibdeflateBase64)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_RefLibdeflateOnly)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    // With one iteration each, a first use inside a timed loop would add the building of these
    // blocks to that result.
    photo();
    record();
    sx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    std::printf ("\nRatios (ours / reference, one run each):\n");
    reporter.printRatio ("project save / compress2 9 + base64", "BM_ProjectSaveWhole", "BM_RefCompress2Base64");
    reporter.printRatio ("project save / libdeflate 9 + base64", "BM_ProjectSaveWhole", "BM_RefLibdeflateBase64");
    reporter.printRatio ("photo entry / compress2 9 + base64", "BM_ProjectPhotoEntry", "BM_RefCompress2Base64");
    reporter.printRatio ("photo entry / libdeflate 9 + base64", "BM_ProjectPhotoEntry", "BM_RefLibdeflateBase64");
    reporter.printRatio ("record writer (zlib 9) / compress2 9 + base64", "BM_ImageRecordWriterZlib9", "BM_RefCompress2Base64");
    reporter.printRatio ("photo entry / record writer (zlib 9)", "BM_ProjectPhotoEntry", "BM_ImageRecordWriterZlib9");
    std::printf ("\nWhere the project save's time goes (share of the whole):\n");
    const double whole = reporter.seconds ("BM_ProjectSaveWhole");
    // Each part is timed in its own run, so the shares need not add up to 100. A part of 1.5 s in
    // a whole of 2 s prints 75.0 %. The check on whole avoids dividing by zero.
    for (const char* part : { "BM_ProjectPhotoEntry", "BM_ProjectPhotoBase64Text", "BM_ProjectPreviewAndFile" })
        if (whole > 0)
            std::printf ("  %-48s %6.1f %%\n", part, 100.0 * reporter.seconds (part) / whole);
    target().deleteFile();
    benchmark::Shutdown();
    return 0;
}
