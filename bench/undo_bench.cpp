// links: prismal_effects_edges prismal_effects_support
// An undo push beside a running render: the nested snapshot of the stack the
// main component takes for every undo step, on this thread, while another
// renders the same stack at full size over a 24 MP photo again and again
// (the records of the film canvas, the edges and the textures drawn afresh
// in each render). Each push is timed alone; the median and the worst of the
// pushes made while a render ran are the counters, beside the push with no
// render running. The window never waits for a render: the median stays
// under 1 ms.
#include "bench/BenchPictures.h"
#include "bench/BenchRatios.h"
#include "core/GenericAppComponent.h"
#include "core/SxPixelWord.h"
#include "core/SxResourcePack.h"
#include "core/SxSmartPtr.h"
#include "effects/edges/InsideEdgeEffect.h"
#include "effects/edges/OutsideEdgeEffect.h"
#include "effects/edges/TavrinCanvasEffect.h"
#include "effects/support/GrainEffect.h"
#include "effects/support/ScratchEffect.h"
#include "effects/support/TextureEffect.h"
#include "layers/LayerCallback.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
constexpr int photoW = 6000, photoH = 4000; // 24 MP

class BenchHost : public GenericAppComponent
{
public:
    juce::InputStream* getResourcePackOverride() override { return pack.createInputStream().release(); }
    SxImageRgbaBytes* getSourceImage() override { return photo.get(); }
    juce::File pack;
    SxRef<SxImageRgbaBytes> photo;
};
BenchHost* host = nullptr;

struct PhotoCallback : LayerCallback
{
    SxImageRgbaBytes* getSourceImage() override { return host->photo.get(); }
    SxImageRgbaBytes* getBaseImage() override { return host->photo.get(); }
};

/** The stack the document holds: canvas (film), Photo Edge, Outside Edge,
    Texture, Scratches and Grain over the photo. */
struct Stack
{
    Stack()
    {
        auto* photoLayer = new StaticImageLayer();
        photoLayer->sourceImage = host->photo.get();
        stack.appendLayer (photoLayer);
        auto* canvas = new TavrinCanvasEffect();
        canvas->imageStyleMode = 1;
        for (Layer* layer :
             std::initializer_list<Layer*> { canvas, new InsideEdgeEffect(), new OutsideEdgeEffect(),
                                             new TextureEffect(), new ScratchEffect(), new GrainEffect() })
        {
            layer->setLayerCallback (&callback);
            stack.appendLayer (layer);
            layer->setSourceImage (host->photo.get(), false);
        }
    }
    ~Stack() { stack.clearLayers (true, true); }

    /** Full size, as the save path renders: the records drawn afresh. */
    void renderFullSize()
    {
        for (auto* layer : stack.getLayers())
        {
            if (auto* edge = dynamic_cast<InsideEdgeEffect*> (layer))
                edge->replaceRecords ({});
            if (auto* texture = dynamic_cast<TextureLayerBase*> (layer))
                texture->replaceRecords ({});
            layer->setDirty (true);
        }
        stack.releaseIntermediates = true;
        SxRef<SxImageRgbaBytes>::adopt (stack.render (nullptr, false, true));
        stack.releaseIntermediates = false;
    }

    double timedPush()
    {
        const auto start = std::chrono::steady_clock::now();
        SxPropertySet snapshot;
        LayerSaveOptions nested;
        nested.asNestedSets = true;
        stack.saveState (snapshot, &nested);
        benchmark::DoNotOptimize (snapshot);
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    PhotoCallback callback;
    LayerManager stack;
};

void report (benchmark::State& state, std::vector<double> seconds)
{
    std::sort (seconds.begin(), seconds.end());
    if (seconds.empty())
        return;
    state.counters["median_ms"] = seconds[seconds.size() / 2] * 1000.0;
    state.counters["worst_ms"] = seconds.back() * 1000.0;
    state.counters["pushes"] = (double) seconds.size();
}

void BM_UndoPushIdle (benchmark::State& state)
{
    Stack s;
    s.renderFullSize();
    std::vector<double> seconds;
    for (auto _ : state)
    {
        const double t = s.timedPush();
        seconds.push_back (t);
        state.SetIterationTime (t);
    }
    report (state, seconds);
}

void BM_UndoPushDuringFullSizeRender (benchmark::State& state)
{
    Stack s;
    s.renderFullSize();
    std::atomic<bool> stop { false }, rendering { false };
    std::atomic<int> renders { 0 };
    std::thread renderer ([&] {
        while (! stop)
        {
            rendering = true;
            s.renderFullSize();
            rendering = false;
            ++renders;
        }
    });
    std::vector<double> seconds;
    for (auto _ : state)
    {
        // Spread over the renders, so the pushes land in every part of a pass.
        std::this_thread::sleep_for (std::chrono::milliseconds (37));
        while (! rendering)
            std::this_thread::yield();
        const double t = s.timedPush();
        state.SetIterationTime (t);
        if (rendering)
            seconds.push_back (t);
    }
    stop = true;
    renderer.join();
    report (state, seconds);
    state.counters["renders"] = (double) renders.load();
}

BENCHMARK (BM_UndoPushIdle)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (40);
BENCHMARK (BM_UndoPushDuringFullSizeRender)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (120);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    BenchHost benchHost;
    host = &benchHost;
    // The pictures the records read, at the sizes of the built-in pack.
    benchHost.pack = sx::bench::writeCloudyPack (
        { { "Inside_Edge", 2048, 2048 }, { "Texture", 2048, 1365 }, { "Scratches", 3072, 2048 } }, "undo_bench.bin");
    resetResourcePackDirectory();
    benchHost.photo = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (photoW, photoH));
    benchHost.photo->fill (sx::makePixelWord (255, 150, 120, 90));

    benchmark::Initialize (&argc, argv);
    sx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    std::printf ("\nundo push during a 24 MP full-size render: median %.3f ms, worst %.3f ms (idle median %.3f ms)\n",
                 reporter.counter ("BM_UndoPushDuringFullSizeRender", "median_ms"),
                 reporter.counter ("BM_UndoPushDuringFullSizeRender", "worst_ms"),
                 reporter.counter ("BM_UndoPushIdle", "median_ms"));
    benchmark::Shutdown();
    benchHost.pack.deleteFile();
    return 0;
}
