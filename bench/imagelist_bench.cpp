// links: prismal_kit prismal_platform png
// Building an image list of 200 store entries (the store read, the PNG
// decode and the thumbnail grid) against decoding the same PNG files with
// libpng directly, for 100 x 100 thumbnails and for 1000 x 1000 pictures
// that the grid shows scaled down. Every pass misses the image cache, as a
// reload does. The list's pictures are checked against libpng's before
// anything is timed; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include "bench/BenchRatios.h"
#include "core/SxKeyValueStore.h"
#include "platform/AppPaths.h"
#include "ui/kit/lists/GenericImageList.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace
{
constexpr int entryCount = 200;
const juce::String table ("UserTextureEdges");

juce::String storeFileFor (int size)
{
    return "imagelist_bench_" + juce::String (size) + ".bin";
}

/** The PNG files, kept in memory for the reference and stored once. */
const std::vector<juce::MemoryBlock>& pngFiles (int size)
{
    static std::map<int, std::vector<juce::MemoryBlock>> files;
    auto& list = files[size];
    if (! list.empty())
        return list;

    juce::Random r (size);
    for (int i = 0; i < entryCount; ++i)
    {
        // Paper-like texture: gradients with grain, so the deflate stream has work.
        juce::Image image (juce::Image::ARGB, size, size, false);
        juce::Image::BitmapData px (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const int n = r.nextInt (32);
                px.setPixelColour (x, y, juce::Colour ((juce::uint8) ((x * 200 / size + n + i) & 0xFF),
                                                       (juce::uint8) ((y * 180 / size + n / 2) & 0xFF),
                                                       (juce::uint8) ((140 + n) & 0xFF)));
            }
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        list.push_back (out.getMemoryBlock());
    }

    const auto file = storeFileFor (size);
    juce::File (getApplicationSupportFile (file)).deleteFile();
    for (int i = 0; i < entryCount; ++i)
    {
        juce::String error;
        if (! storeBlob (list[(size_t) i].getData(), list[(size_t) i].getSize(), "entry" + juce::String (i), table,
                         file, &error))
        {
            std::fprintf (stderr, "store failed: %s\n", error.toRawUTF8());
            std::abort();
        }
    }
    return list;
}

/** libpng's simplified API: the file's bytes to RGBA. */
bool decodeWithLibpng (const juce::MemoryBlock& file, std::vector<uint8_t>& rgba, int& w, int& h)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (! png_image_begin_read_from_memory (&image, file.getData(), file.getSize()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    rgba.resize (PNG_IMAGE_SIZE (image));
    w = (int) image.width;
    h = (int) image.height;
    const bool ok = png_image_finish_read (&image, nullptr, rgba.data(), 0, nullptr) != 0;
    png_image_free (&image);
    return ok;
}

std::unique_ptr<GenericImageList> makeList (int size)
{
    auto list = std::make_unique<GenericImageList> (false, false, "0, 0, left + parent.width, top + parent.height", false);
    list->setImageSource (table, storeFileFor (size));
    list->columns = 4;
    list->insetThumbnails = true;
    list->showNumbers = false;
    list->hoverPreviews = true;
    list->setSize (256, 200);
    return list;
}

void checkAgainstLibpng (int size)
{
    static std::map<int, bool> checked;
    if (checked[size])
        return;
    const auto& files = pngFiles (size);
    auto list = makeList (size);
    list->build();
    if ((int) list->thumbnailButtons.size() != entryCount)
    {
        std::fprintf (stderr, "list built %d thumbnails\n", (int) list->thumbnailButtons.size());
        std::abort();
    }
    for (int i : { 0, 57, entryCount - 1 })
    {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        const auto picture = list->getEntryImage (i);
        if (! decodeWithLibpng (files[(size_t) i], rgba, w, h) || picture.getWidth() != w || picture.getHeight() != h)
        {
            std::fprintf (stderr, "entry %d: %d x %d differs from libpng %d x %d\n", i, picture.getWidth(), picture.getHeight(), w, h);
            std::abort();
        }
        for (int y = 0; y < h; y += h / 7 + 1)
            for (int x = 0; x < w; x += w / 5 + 1)
            {
                const auto c = picture.getPixelAt (x, y);
                const auto* p = &rgba[((size_t) y * (size_t) w + (size_t) x) * 4];
                if (c.getRed() != p[0] || c.getGreen() != p[1] || c.getBlue() != p[2])
                {
                    std::fprintf (stderr, "entry %d pixel %d,%d differs from libpng's\n", i, x, y);
                    std::abort();
                }
            }
    }
    checked[size] = true;
}

void BM_ImageListBuild (benchmark::State& state)
{
    const int size = (int) state.range (0);
    checkAgainstLibpng (size);
    auto list = makeList (size);
    list->build();
    for (auto _ : state)
    {
        juce::ImageCache::releaseUnusedImages();
        list->reloadEntries(); // new cache keys: every picture is read and decoded again
        benchmark::DoNotOptimize (list->thumbnailButtons.data());
    }
    state.SetItemsProcessed (state.iterations() * entryCount);
}

void BM_LibpngDecode (benchmark::State& state)
{
    const int size = (int) state.range (0);
    const auto& files = pngFiles (size);
    std::vector<std::vector<uint8_t>> pictures (files.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < files.size(); ++i)
        {
            int w = 0, h = 0;
            decodeWithLibpng (files[i], pictures[i], w, h);
        }
        benchmark::DoNotOptimize (pictures.data());
    }
    state.SetItemsProcessed (state.iterations() * entryCount);
}

// Where the list's time goes: the store reads alone, and the framework's
// decode of the same bytes.
void BM_StoreReadOnly (benchmark::State& state)
{
    const int size = (int) state.range (0);
    pngFiles (size);
    juce::MemoryBlock block;
    for (auto _ : state)
        for (int i = 0; i < entryCount; ++i)
        {
            loadStoredBlob (block, "entry" + juce::String (i), table, storeFileFor (size));
            benchmark::DoNotOptimize (block.getData());
        }
}

void BM_FrameworkDecodeOnly (benchmark::State& state)
{
    const auto& files = pngFiles ((int) state.range (0));
    for (auto _ : state)
        for (const auto& f : files)
        {
            auto image = juce::ImageFileFormat::loadFrom (f.getData(), f.getSize());
            benchmark::DoNotOptimize (image.getWidth());
        }
}

BENCHMARK (BM_StoreReadOnly)->Arg (100)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_FrameworkDecodeOnly)->Arg (100)->Unit (benchmark::kMillisecond)->UseRealTime();
// Repeated, and compared best against best, so load from other processes on
// the machine does not decide the ratio.
BENCHMARK (BM_ImageListBuild)->Arg (100)->Arg (1000)->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (3);
BENCHMARK (BM_LibpngDecode)->Arg (100)->Arg (1000)->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (3);

} // namespace

int main (int argc, char** argv)
{
    // The store lives in a private folder of this run, never the user's.
    char folder[] = "/tmp/prismal_imagelist_bench_XXXXXX";
    if (mkdtemp (folder) == nullptr)
        return 1;
    setenv ("PRISMAL_RIMFOLD_HOME", folder, 1);
    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
        benchmark::Initialize (&argc, argv);
        sx::bench::RatioReporter reporter;
        // Best against best, as the repetitions above are meant to be compared.
        reporter.preferMedian = false;
        benchmark::RunSpecifiedBenchmarks (&reporter);
        std::printf ("\nratios (time / reference time, lower is faster):\n");
        reporter.printRatio ("image list 100 x 100 / libpng decode (goal <= 1.5)", "BM_ImageListBuild/100",
                             "BM_LibpngDecode/100");
        reporter.printRatio ("image list 1000 x 1000 / libpng decode (goal <= 1.5)", "BM_ImageListBuild/1000",
                             "BM_LibpngDecode/1000");
        juce::ImageCache::releaseUnusedImages();
    }
    juce::File (folder).deleteRecursively();
    return status;
}
