// links: prismal_content prismal_core png16 turbojpeg
// The built-in content: drawing the whole pack on one thread and on all, an
// entry load through the pack reader against open, pread and close of the
// same bytes, and a mask load of the largest edge (PNG) and texture (JPEG)
// against libpng and TurboJPEG decoding the same bytes to grey. The ratios
// are printed at the end.
#include <benchmark/benchmark.h>

#include "bench/BenchRatios.h"
#include "content/ContentPack.h"
#include "core/GenericAppComponent.h"
#include "core/SxParallel.h"
#include "core/SxResourcePack.h"
#include "core/SxScrambling.h"
#include "core/SxSmartPtr.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <png.h>
#include <turbojpeg.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace
{
// Sends resource loads to the file in pack. The loader keeps a directory of the pack it reads, so
// each change of pack in makeBenchPack is followed by resetResourcePackDirectory.
struct PackHost : GenericAppComponent
{
    juce::File pack;
    juce::InputStream* getResourcePackOverride() override
    {
        // The caller gets the released stream and must delete it. When the file can't be opened,
        // the unique_ptr destroys the stream and null goes back instead.
        auto stream = std::make_unique<juce::FileInputStream> (pack);
        return stream->openedOk() ? stream.release() : nullptr;
    }
};

// Points at a local of main and is set before makeBenchPack, which uses it without a null check.
PackHost* host = nullptr;
juce::File benchPack;
juce::MemoryBlock edgeBytes, textureBytes; // descrambled, as the decoders see them
// Byte position in benchPack from which BM_EntryBytesPread reads the 1 MB entry. It is set by
// makeBenchPack.
juce::int64 megaOffset = 0;

// The argument is the strip thread limit: 1 for one thread, 0 for no limit. The limit is global,
// so it goes back to 0 afterwards, or the benchmarks that follow would run restricted.
void BM_BuildContent (benchmark::State& state)
{
    sx::setStripThreadLimit ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (sx::content::buildContent().groups.size());
    sx::setStripThreadLimit (0);
}
// A build takes long, so it runs once, and the fixed Repetitions(1) takes precedence over the
// repetitions flag main adds. These settings become part of the run names, which main spells out
// in full, so change both together. Real time is needed because CPU time would miss the work of
// other threads.
BENCHMARK (BM_BuildContent)->Arg (1)->Arg (0)->Iterations (1)->Repetitions (1)->Unit (benchmark::kSecond)->UseRealTime();

void BM_EntryBytesReader (benchmark::State& state)
{
    for (auto _ : state)
    {
        // Declared inside the loop, so each iteration starts from an empty block, as the pread
        // side allocates anew each time too.
        juce::HeapBlock<uint8_t> block;
        int length = 0;
        // The entry is asked for without its extension; makeBenchPack stores it as mega.bin.
        loadResourceEntryBytes ("Bench", "mega", block, length);
        benchmark::DoNotOptimize (block.get());
    }
}
BENCHMARK (BM_EntryBytesReader);

// The same bytes the plain way: open, pread, descramble (range(0) = 1) or
// not, close.
void BM_EntryBytesPread (benchmark::State& state)
{
    // Built once outside the loop, so the cost of making the path string is not timed.
    const auto path = benchPack.getFullPathName();
    const bool descramble = state.range (0) != 0;
    for (auto _ : state)
    {
        const int fd = ::open (path.toRawUTF8(), O_RDONLY);
        // The block is not cleared, since pread fills it. 1 << 20 is 1048576 bytes, the exact size
        // of the mega entry.
        juce::HeapBlock<uint8_t> block (1 << 20);
        benchmark::DoNotOptimize (::pread (fd, block.get(), 1 << 20, (off_t) megaOffset));
        ::close (fd);
        // The pack holds scrambled bytes, and running the same function over them again restores
        // them. With argument 0 the raw bytes are left as read, which shows the share of the cost
        // that is file access.
        if (descramble)
            scrambleBytes (block.get(), 1 << 20);
        benchmark::DoNotOptimize (block.get());
    }
}
BENCHMARK (BM_EntryBytesPread)->Arg (1)->Arg (0);

void BM_MaskEdgeReader (benchmark::State& state)
{
    // The temporary SxRef owns the image until the end of the statement, so every iteration both
    // loads and frees a mask and none pile up.
    for (auto _ : state)
        benchmark::DoNotOptimize (SxRef<SxImageAlphaByte>::adopt (loadResourceAlphaByte ("Inside_Edge", "edge")).get());
}
BENCHMARK (BM_MaskEdgeReader)->Unit (benchmark::kMillisecond);

void BM_MaskEdgeLibpng (benchmark::State& state)
{
    for (auto _ : state)
    {
        // The order matters: the version must be set before the header is read, and the header
        // read fills in the size. The format is changed to grey after that and before
        // PNG_IMAGE_SIZE, which works from both. The finishing call also frees what libpng holds
        // for the image.
        png_image image {};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory (&image, edgeBytes.getData(), edgeBytes.getSize());
        image.format = PNG_FORMAT_GRAY;
        std::vector<uint8_t> grey (PNG_IMAGE_SIZE (image));
        png_image_finish_read (&image, nullptr, grey.data(), 0, nullptr);
        benchmark::DoNotOptimize (grey.data());
    }
}
BENCHMARK (BM_MaskEdgeLibpng)->Unit (benchmark::kMillisecond);

void BM_MaskTextureReader (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (SxRef<SxImageAlphaByte>::adopt (loadResourceAlphaByte ("Texture", "texture")).get());
}
BENCHMARK (BM_MaskTextureReader)->Unit (benchmark::kMillisecond);

void BM_MaskTextureTurboJpeg (benchmark::State& state)
{
    // One handle serves all iterations, so its creation is not part of the time.
    tjhandle handle = tjInitDecompress();
    for (auto _ : state)
    {
        int w = 0, h = 0, sub = 0, space = 0;
        // The header gives the size first, because the buffer needs w * h bytes at one byte per
        // grey pixel. The row pitch passed to the decoder is therefore w.
        tjDecompressHeader3 (handle, (const unsigned char*) textureBytes.getData(), (unsigned long) textureBytes.getSize(), &w, &h, &sub, &space);
        std::vector<uint8_t> grey ((size_t) w * (size_t) h);
        tjDecompress2 (handle, (const unsigned char*) textureBytes.getData(), (unsigned long) textureBytes.getSize(), grey.data(), w, 0, h, TJPF_GRAY, 0);
        benchmark::DoNotOptimize (grey.data());
    }
    tjDestroy (handle);
}
BENCHMARK (BM_MaskTextureTurboJpeg)->Unit (benchmark::kMillisecond);

// The largest entry of a group of the shipped pack, descrambled.
juce::MemoryBlock largestEntry (const juce::String& group, juce::String& name)
{
    // Stays empty when the group has no entry that loads, and makeBenchPack takes that to mean the
    // shipped pack is missing. Size means file bytes, not pixels, and of equally large entries the
    // first is kept.
    juce::MemoryBlock best;
    for (const auto& item : getResourceGroupNames (group, true))
    {
        juce::MemoryBlock data;
        if (loadResourceData (group, item, data) && data.getSize() > best.getSize())
        {
            best = data;
            name = item;
        }
    }
    return best;
}

// A pack of the measured entries only: the shipped edge and texture and a
// 1 MB block of random bytes.
bool makeBenchPack()
{
    // For a program at build/bench/content_bench this gives build/app/Prismal_Rimfold.bin.
    host->pack = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getSiblingFile ("app").getChildFile ("Prismal_Rimfold.bin");
    resetResourcePackDirectory();
    juce::String edgeName, textureName;
    // Both entries must be copied out before the host switches to the small pack further down.
    edgeBytes = largestEntry ("Inside_Edge", edgeName);
    textureBytes = largestEntry ("Texture", textureName);
    if (edgeBytes.isEmpty() || textureBytes.isEmpty())
    {
        std::fprintf (stderr, "no shipped pack at %s: build the content first\n", host->pack.getFullPathName().toRawUTF8());
        return false;
    }
    std::printf ("largest edge %s (%zu bytes), largest texture %s (%zu bytes)\n", edgeName.toRawUTF8(), edgeBytes.getSize(),
                 textureName.toRawUTF8(), textureBytes.getSize());
    juce::MemoryBlock mega (1 << 20);
    // The fixed seed gives the same bytes on every run.
    juce::Random random (7);
    for (size_t i = 0; i < mega.getSize(); ++i)
        mega[i] = (char) random.nextInt (256);
    std::vector<SxResourcePackGroup> groups (3);
    groups[0] = { "Bench", { { "mega.bin", mega } } };
    groups[1] = { "Inside_Edge", { { "edge.png", edgeBytes } } };
    groups[2] = { "Texture", { { "texture.jpg", textureBytes } } };
    // The process id in the name keeps two runs at the same time from writing to one file.
    benchPack = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("content_bench_" + juce::String ((int) ::getpid()) + ".bin");
    // Holds for mega.bin as the first entry of the first group. A change to the order of the
    // groups or to the pack's layout needs a new value here, or pread would time other bytes than
    // the reader.
    megaOffset = 8;
    if (! writeResourcePack (benchPack, 1, groups))
        return false;
    host->pack = benchPack;
    resetResourcePackDirectory();
    // The count matches the single entry just written to this group, which shows that the loader
    // now reads the new pack.
    return getResourceGroupCount ("Bench") == 1;
}
} // namespace

int main (int argc, char** argv)
{
    // JUCE takes a non-null createInstance as the sign of a standalone application. The function
    // hands back no application object, as main does all the work itself.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI gui;
    // Declared after the JUCE initialiser, so the component is destroyed before JUCE shuts down.
    PackHost theHost;
    host = &theHost;
    if (! makeBenchPack())
        return 1;

    std::vector<char*> args (argv, argv + argc);
    // args holds only a pointer into this string, so the string has to outlive the Initialize
    // call.
    std::string repetitions = "--benchmark_repetitions=3";
    // Compares the first 23 characters, the length of the flag without its value, so a value given
    // on the command line wins. The search skips the program name.
    const bool given = std::any_of (args.begin() + 1, args.end(), [] (const char* a) { return std::strncmp (a, "--benchmark_repetitions", 23) == 0; });
    if (! given)
        args.push_back (repetitions.data());
    int count = (int) args.size();
    // Keeps the closing null that argv has by convention. The count is taken before, so it leaves
    // the null out.
    args.push_back (nullptr);
    benchmark::Initialize (&count, args.data());
    sx::bench::RatioReporter reporter;
    reporter.preferMedian = false;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("\nseconds and ratios (time / reference time, lower is faster; best of the repetitions):\n");
    const double one = reporter.seconds ("BM_BuildContent/1/iterations:1/repeats:1/real_time"), all = reporter.seconds ("BM_BuildContent/0/iterations:1/repeats:1/real_time");
    // With no time for the second run, the speed-up is printed as 0 instead of dividing by zero.
    std::printf ("  whole pack, one thread: %.1f s; all threads: %.1f s (goal under 60 s on 8 cores); speed-up %.1fx\n", one, all, all > 0 ? one / all : 0.0);
    reporter.printRatio ("1 MB entry: reader / open+pread+xor+close (goal <= 1.2)", "BM_EntryBytesReader", "BM_EntryBytesPread/1");
    reporter.printRatio ("1 MB entry: reader / open+pread+close, no xor", "BM_EntryBytesReader", "BM_EntryBytesPread/0");
    reporter.printRatio ("largest edge mask: reader / libpng grey", "BM_MaskEdgeReader", "BM_MaskEdgeLibpng");
    reporter.printRatio ("largest texture mask: reader / TurboJPEG grey", "BM_MaskTextureReader", "BM_MaskTextureTurboJpeg");
    benchPack.deleteFile();
    resetResourcePackDirectory();
    return 0;
}
