// links: prismal_panels_presets prismal_kit prismal_core prismal_platform turbojpeg
// The preset thumbnail list: a reload of 200 presets, each showing the
// 400 x 400 JPEG embedded in its file, against TurboJPEG decoding the same
// 200 JPEGs, and against JUCE's own JPEG decoder. The ratios are printed at
// the end. The thumbnails ask the display for the pointer: run it under
// xvfb-run -a when there is no display.
#include <benchmark/benchmark.h>

#include "bench/BenchRatios.h"
#include "core/GenericAppComponent.h"
#include "panels/presets/PresetImageList.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
// Writes 200 preset files with generated JPEGs into a temporary home folder, then times a full
// list reload against two plain loops over the same JPEG bytes. makePresets fills jpegs and the
// folder in one pass, so the files and the decode loops share their data. The benchmarks reach
// their input through the globals jpegs and list, which main must set before it runs them.
constexpr int presetCount = 200;
std::vector<juce::MemoryBlock> jpegs;
// Not owned: it points at main's local list during the run and is nulled before that list is
// destroyed.
PresetImageList* list = nullptr;

juce::MemoryBlock makeJpeg (int seed)
{
    juce::Image image (juce::Image::RGB, 400, 400, false);
    juce::Random random (seed);
    {
        // The inner block ends the Graphics before encoding, so any drawing the context still
        // holds reaches the image first.
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (juce::Colour (random.nextInt()), 0, 0, juce::Colour (random.nextInt()), 400, 400, false));
        g.fillAll();
        for (int i = 0; i < 60; ++i)
        {
            g.setColour (juce::Colour (random.nextInt()).withAlpha (0.6f));
            g.fillEllipse ((float) random.nextInt (400), (float) random.nextInt (400), 40.0f, 30.0f);
        }
    }
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat format;
    format.setQuality (0.85f);
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

void makePresets (const juce::File& folder)
{
    folder.createDirectory();
    for (int i = 0; i < presetCount; ++i)
    {
        // Appends, so a second call would double the decode loops' work while the files were
        // merely rewritten.
        jpegs.push_back (makeJpeg (i));
        juce::MemoryOutputStream out;
        // The fields take 4 + 4 + 4 + 8 + 8 = 28 bytes, the number in the second field, and the
        // JPEG follows at that offset. The integers are stored little-endian.
        out.writeInt (0x33524556);
        out.writeInt (28);
        out.writeInt ((int) jpegs.back().getSize());
        out.writeInt64 (0);
        out.writeInt64 (0);
        out.write (jpegs.back().getData(), jpegs.back().getSize());
        folder.getChildFile ("Preset " + juce::String (i) + ".pre").replaceWithData (out.getData(), out.getDataSize());
    }
}

void BM_PresetListReload (benchmark::State& state)
{
    for (auto _ : state)
    {
        list->reload();
        benchmark::DoNotOptimize (list->getThumbnailButtons().size());
    }
}
BENCHMARK (BM_PresetListReload)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_TurboJpegDecode (benchmark::State& state)
{
    tjhandle tj = tjInitDecompress();
    // Holds one 400 x 400 picture at 4 bytes a pixel, 640,000 bytes; a larger picture in makeJpeg
    // needs a larger buffer here. It and the handle are reused, so allocating them stays outside
    // the timing.
    std::vector<unsigned char> out (400 * 400 * 4);
    for (auto _ : state)
        for (auto& jpeg : jpegs)
        {
            int w = 0, h = 0, ss = 0, cs = 0;
            tjDecompressHeader3 (tj, (const unsigned char*) jpeg.getData(), (unsigned long) jpeg.getSize(), &w, &h, &ss, &cs);
            tjDecompress2 (tj, (const unsigned char*) jpeg.getData(), (unsigned long) jpeg.getSize(), out.data(), w, w * 4, h, TJPF_BGRA, 0);
            benchmark::DoNotOptimize (out.data());
        }
    tjDestroy (tj);
}
BENCHMARK (BM_TurboJpegDecode)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_JuceJpegDecode (benchmark::State& state)
{
    for (auto _ : state)
        for (auto& jpeg : jpegs)
        {
            // Returns a new image each time, so this loop's time includes allocation, unlike the
            // TurboJPEG loop.
            auto image = juce::ImageFileFormat::loadFrom (jpeg.getData(), jpeg.getSize());
            benchmark::DoNotOptimize (image.getWidth());
        }
}
BENCHMARK (BM_JuceJpegDecode)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace

int main (int argc, char** argv)
{
    // Its own home, so no user's presets are touched.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("presetlist_bench", {});
    home.createDirectory();
    // Set before the host exists and is asked for its data folder; the 1 replaces an inherited
    // value.
    setenv ("PRISMAL_RIMFOLD_HOME", home.getFullPathName().toRawUTF8(), 1);

    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI gui;
    {
        // This block destroys the list and the host before the folder is deleted and JUCE shuts
        // down.
        GenericAppComponent host;
        makePresets (host.getDataFolder().getChildFile ("EffectPresets").getChildFile ("presetImageList"));
        PresetImageList theList ("presetImageList");
        theList.setBounds (0, 0, 1200, 128);
        list = &theList;

        benchmark::Initialize (&argc, argv);
        sx::bench::RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks (&reporter);

        std::printf ("\nratios (time / reference time, lower is faster):\n");
        reporter.printRatio ("reload of 200 / TurboJPEG decode of 200", "BM_PresetListReload", "BM_TurboJpegDecode");
        reporter.printRatio ("JUCE JPEG decode / TurboJPEG decode", "BM_JuceJpegDecode", "BM_TurboJpegDecode");
        list = nullptr;
    }
    home.deleteRecursively();
    return 0;
}
