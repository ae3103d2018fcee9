// links: prismal_app prismal_content_bake
// Interactive speed through the real layer stack: the canvas of a new photo
// plus one of each effect layer on its seeded defaults, over a 24 MP photo
// reduced to the working size the main component makes.
//  1. slider -> preview: one slider of a layer's panel moved as the panel
//     does, then the preview's two passes (the render thread's and the
//     completion's), per layer, median and worst of 20, on 4 and all threads;
//     the whole stack and the canvas alone rendered from the bottom.
//  2. the full-size render of the save path / one 96 MB memcpy.
//  3. 24 built-in preset thumbnails / (24 x one preview of the canvas stack).
// Each layer's share of a pass comes from the stack's pass observer.
#include "app/GenericAppComponentLayers.h"
#include "app/PresetThumbnailRenderer.h"
#include "app/RenderPresetImagePreviewsThread.h"
#include "bench/BenchRatios.h"
#include "bench/BenchStack.h"
#include "content/PresetRecipe.h"
#include "content/bake/PresetBaker.h"
#include "core/GenericAppComponent.h"
#include "core/PresetFile.h"
#include "core/SxParallel.h"
#include "core/SxPixelWord.h"
#include "core/SxRandom.h"
#include "core/SxResample.h"
#include "core/SxResourcePack.h"
#include "core/SxSmartPtr.h"
#include "layers/LayerCallback.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"
#include "ui/kit/controls/SxSlider.h"
#include "ui/kit/controls/SxSliderBase.h"
#include "ui/kit/tabs/SxMainTabComponent.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
using sx::bench::BenchHost;
using sx::bench::findContentPack;
using sx::bench::makePhoto;

// At four bytes a pixel this is 6000 x 4000 x 4 = 96,000,000 bytes, the "96 MB" in the printed
// text. That figure is a literal there, so a new size means changing the text too.
constexpr int photoW = 6000, photoH = 4000; // 24 MP
// Becomes the fixed iteration count of BM_SliderToPreview, and so the number of samples its median
// and worst are taken from.
constexpr int changesPerLayer = 20;
// An upper limit for loadPresets. The ratio and the printout use the number of presets that really
// loaded.
constexpr int thumbnailCount = 24;

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** Seconds per layer index, summed over the passes it watched. */
struct LayerTimes : LayerManager::PassObserver
{
    std::vector<double> seconds;
    // The index is the position in the stack, so slot 0 is the photo layer. The vector grows on
    // demand and times add up over passes until the caller divides them.
    void layerTimed (int index, double s) override
    {
        if ((size_t) index >= seconds.size())
            seconds.resize ((size_t) index + 1, 0.0);
        seconds[(size_t) index] += s;
    }
    // Includes slot 0, so shares worked out from this total count the photo layer's time as well.
    double total() const
    {
        double t = 0;
        for (double s : seconds)
            t += s;
        return t;
    }
};

/** A layer's main control: a slider, or for a layer with none (the inside
    edge) its "randomButton", whose click reaches the layer as buttonClicked. */
struct MainControl
{
    // At most one of slider and button is set. Both stay null when the pages offer neither, and
    // BM_SliderToPreview then skips the layer.
    SxSliderBase* slider = nullptr;
    juce::Button* button = nullptr;
    Layer* layer = nullptr;
};

// Members are destroyed in reverse order, so the stack goes before the images and the host whose
// addresses it was given. Keep host and the images declared above it.
struct Bench
{
    BenchHost host;
    SxRef<SxImageRgbaBytes> original, working;
    LayerManager stack;
    StaticImageLayer* photoLayer = nullptr;
    /** Per effect layer (stack index 1 ...): the control its panel changes. */
    std::vector<MainControl> controls;
    std::vector<SxPropertySet> presets;
    std::vector<juce::String> presetNames;
};
// Benchmark functions receive only a State, so they reach the shared set-up through this pointer.
// It is valid from the start of main's inner block until main clears it, and the helpers use it
// without a null check.
Bench* bench = nullptr;

// Walks depth first with the parent before its children, so "first slider" means first in the
// component tree. The lists hold plain pointers into the panel and own nothing.
void collectControls (juce::Component& c, std::vector<SxSlider*>& sliders, std::vector<juce::Button*>& buttons)
{
    if (auto* s = dynamic_cast<SxSlider*> (&c))
        sliders.push_back (s);
    if (auto* b = dynamic_cast<juce::Button*> (&c))
        buttons.push_back (b);
    for (auto* child : c.getChildren())
        collectControls (*child, sliders, buttons);
}

/** The first slider of the layer's pages that is not the opacity row, else
    the random button, else the opacity slider. */
MainControl mainControlOf (Layer& layer)
{
    // The returned control points into these pages, so they have to stay alive for as long as
    // Bench::controls is used.
    layer.createAdjustPanel();
    std::vector<SxSlider*> sliders;
    std::vector<juce::Button*> buttons;
    for (auto* page : layer.getPanelPages())
        collectControls (*page, sliders, buttons);
    MainControl control;
    control.layer = &layer;
    // A slider without a value pointer is passed over too. It can still be picked by the last
    // fallback, which takes the first slider of any kind.
    for (auto* s : sliders)
        if (s->getName() != "layerOpacitySlider" && s->getSliderBase()->getValuePointer() != nullptr)
        {
            control.slider = s->getSliderBase();
            return control;
        }
    for (auto* b : buttons)
        if (b->getName() == "randomButton")
        {
            control.button = b;
            return control;
        }
    if (! sliders.empty())
        control.slider = sliders.front()->getSliderBase();
    return control;
}

// Returns null for a class that cannot be created, before anything is appended. The stack and
// Bench::controls therefore grow together and their indices stay in step.
Layer* addAsTheMenuDoes (Bench& b, const juce::String& className, juce::int64 seed)
{
    // Seeded before the layer exists, so random draws made while it is created and in randomize()
    // are the same on every run.
    seedRandomUnitFloat (seed);
    auto* layer = createLayerFromClassName (className);
    if (layer == nullptr)
        return nullptr;
    layer->randomize();
    layer->setLayerManager (&b.stack);
    layer->setLayerCallback (&b.host);
    b.stack.appendLayer (layer);
    layer->setSourceImage (b.working.get(), false);
    layer->setDirty (true);
    b.stack.layerChanged (layer, false);
    return layer;
}

// The limit is process-wide and stays until the next call, so each benchmark that depends on it
// sets it first. The value 0 is the setting the printout labels "all".
void setThreads (int threads) { sx::setStripThreadLimit (threads); }
// Reads the second argument, so only benchmarks registered with two arguments may call it.
// BM_MemcpyPass has none.
int threadsOf (const benchmark::State& state) { return (int) state.range (1); }
juce::String layerName (int index) { return getLayerClassKey (*bench->stack.getLayer (index)); }
// Declared early because BM_SliderToPreview uses it for its label.
juce::String controlName (int index);

/** The preview after a change: the render thread's pass, then the completion's. */
SxImageRgbaBytes* previewPasses (LayerManager& stack)
{
    stack.render (nullptr, false, false);
    // The result is not adopted here, unlike the picture BM_FullSizeRender gets by passing true as
    // the last argument. Callers must not release it.
    return stack.render (nullptr, false, false);
}

// Times are in seconds and shares are fractions from 0 to 1. A biggest of 0 means no effect layer
// was found, as the search starts at stack index 1.
struct SliderResult
{
    double median = 0, worst = 0, ownShare = 0;
    int biggest = 0;
    double biggestShare = 0;
};
// Keyed by stack index and thread setting. printResults reads it with operator[], so a pair that
// was not run, for instance because of a filter, shows up as zeros.
std::map<std::pair<int, int>, SliderResult> sliderResults;

void BM_SliderToPreview (benchmark::State& state)
{
    auto& b = *bench;
    const int index = (int) state.range (0);
    setThreads (threadsOf (state));
    // The photo layer at stack index 0 has no control, so the entry for stack index 1 is
    // controls[0].
    const auto control = b.controls[(size_t) index - 1];
    auto* slider = control.slider;
    if (slider == nullptr && control.button == nullptr)
    {
        state.SkipWithError ("no control");
        return;
    }
    // Untimed warm-up, so the first sample does not pay for work an earlier benchmark left over.
    // It runs before the observer is attached and is not in the shares either.
    previewPasses (b.stack);
    // The slider swings between 40 % and 60 % of its range; a range of 0 to 100 gives 40 and 60.
    // Alternating keeps consecutive iterations from setting the same value twice.
    const double lo = slider == nullptr ? 0.0 : slider->getMinimum() + 0.4 * (slider->getMaximum() - slider->getMinimum());
    const double hi = slider == nullptr ? 0.0 : slider->getMinimum() + 0.6 * (slider->getMaximum() - slider->getMinimum());
    LayerTimes times;
    // The observer lives on this stack frame, so the pointer has to be cleared again before the
    // function returns.
    b.stack.passObserver = &times;
    std::vector<double> runs;
    int n = 0;
    for (auto _ : state)
    {
        const auto started = std::chrono::steady_clock::now();
        // n starts at 0, so the first move goes to hi and the next to lo. The synchronous
        // notification makes listeners run inside setValue; an asynchronous one would wait for a
        // message loop that is not running here, and the passes would miss the change.
        if (slider != nullptr)
            slider->setValue ((n++ & 1) != 0 ? lo : hi, juce::sendNotificationSync);
        else
            control.layer->buttonClicked (control.button);
        benchmark::DoNotOptimize (previewPasses (b.stack));
        const double s = secondsSince (started);
        // The benchmark is registered with manual time, so this value is what gets reported: the
        // control change plus both passes.
        state.SetIterationTime (s);
        runs.push_back (s);
    }
    b.stack.passObserver = nullptr;
    std::sort (runs.begin(), runs.end());
    SliderResult r;
    // With 20 sorted samples this is runs[10], the upper of the two middle values. The fixed
    // iteration count keeps the vector from being empty, which this line and back() rely on.
    r.median = runs[runs.size() / 2];
    r.worst = runs.back();
    const double total = times.total();
    if (total > 0)
    {
        // With summed times of 1, 3 and 6 ms for stack indices 0 to 2 and index 1 moved, the own
        // share is 3 / 10 = 0.3 and the biggest is index 2 with 0.6.
        r.ownShare = (size_t) index < times.seconds.size() ? times.seconds[(size_t) index] / total : 0.0;
        for (size_t i = 1; i < times.seconds.size(); ++i)
            if (times.seconds[i] / total > r.biggestShare)
            {
                r.biggestShare = times.seconds[i] / total;
                r.biggest = (int) i;
            }
    }
    sliderResults[{ index, threadsOf (state) }] = r;
    state.counters["median_ms"] = r.median * 1e3;
    state.counters["worst_ms"] = r.worst * 1e3;
    state.counters["own_share"] = r.ownShare;
    state.SetLabel ((layerName (index) + " " + controlName (index)).toStdString());
}

// Holds seconds per iteration, not fractions, by thread setting and then stack index. One
// iteration covers both preview passes.
std::map<int, std::vector<double>> fromBottomShares;

/** Every layer dirty, then the preview's two passes. */
void BM_WholeStackFromBottom (benchmark::State& state)
{
    auto& b = *bench;
    setThreads (threadsOf (state));
    LayerTimes times;
    b.stack.passObserver = &times;
    for (auto _ : state)
    {
        // Needed in every iteration, or later ones could reuse what the passes before them had
        // rendered.
        b.stack.markAllDirty();
        benchmark::DoNotOptimize (previewPasses (b.stack));
    }
    b.stack.passObserver = nullptr;
    auto& shares = fromBottomShares[threadsOf (state)];
    shares.assign (times.seconds.size(), 0.0);
    for (size_t i = 0; i < times.seconds.size(); ++i)
        shares[i] = times.seconds[i] / (double) state.iterations();
}

/** The canvas stack of a new photo (photo and canvas), from the bottom. */
struct CanvasStack
{
    // Follows the steps of addAsTheMenuDoes but sets no dirty mark, so the user has to call
    // markAllDirty before rendering. The photo has to outlive this object.
    CanvasStack (Bench& b, SxImageRgbaBytes* photo, LayerManagerCallback* callback)
    {
        auto* p = new StaticImageLayer();
        p->sourceImage = photo;
        stack.appendLayer (p);
        stack.setCallback (callback);
        // Has to match the first value main's ++seed gives, 4900 + 1. Change the two together, or
        // the canvas here differs from the one in the big stack.
        seedRandomUnitFloat (4901); // the seed of the big stack's canvas
        auto* canvas = createLayerFromClassName ("TavrinCanvasEffect");
        canvas->randomize();
        canvas->setLayerManager (&stack);
        canvas->setLayerCallback (&b.host);
        stack.appendLayer (canvas);
        canvas->setSourceImage (photo, false);
    }
    LayerManager stack;
};

void BM_CanvasStackPreview (benchmark::State& state)
{
    auto& b = *bench;
    setThreads (threadsOf (state));
    CanvasStack s (b, b.working.get(), &b.host);
    for (auto _ : state)
    {
        s.stack.markAllDirty();
        // One pass only, where the slider benchmark makes two. printResults takes this time as the
        // "one preview" that the thumbnails are divided by.
        benchmark::DoNotOptimize (s.stack.render (nullptr, false, false));
    }
}

// Seconds per full-size render by stack index, filled by BM_FullSizeRender and read by
// printResults.
std::vector<double> fullSizeLayerSeconds;

/** The save path's full-size render: the photo layer on the original, the
    layers mapped to its size, every layer dirty, the picture detached, the
    layers mapped back; then (untimed) the preview again. */
void BM_FullSizeRender (benchmark::State& state)
{
    auto& b = *bench;
    setThreads (threadsOf (state));
    LayerTimes times;
    for (auto _ : state)
    {
        const auto started = std::chrono::steady_clock::now();
        // On only for the full-size pass; it is switched off again before the preview is rebuilt.
        b.stack.releaseIntermediates = true;
        b.photoLayer->sourceImage = b.original.get();
        // The call after the render undoes this with the same two images in the same order.
        // Without it the layers would stay mapped to the full size and the next iteration would
        // map them a second time.
        b.stack.mapLayersToImageSize (b.original.get(), b.working.get());
        b.stack.markAllDirty();
        b.stack.passObserver = &times;
        // The last argument asks for a detached picture, which the reference adopts and so has to
        // release.
        auto picture = SxRef<SxImageRgbaBytes>::adopt (b.stack.render (nullptr, false, true));
        b.stack.passObserver = nullptr;
        b.stack.mapLayersFromImageSize (b.original.get(), b.working.get());
        state.SetIterationTime (secondsSince (started));
        benchmark::DoNotOptimize (picture.get());
        // Dropped after the time is taken, so the release is not counted, and before the preview
        // is rendered again.
        picture = {};
        b.stack.releaseIntermediates = false;
        b.photoLayer->sourceImage = b.working.get();
        b.stack.markAllDirty();
        // Brings the stack back to its working-size state for the next iteration and for later
        // benchmarks. Manual time keeps it out of the result.
        previewPasses (b.stack);
    }
    fullSizeLayerSeconds.assign (times.seconds.size(), 0.0);
    for (size_t i = 0; i < times.seconds.size(); ++i)
        fullSizeLayerSeconds[i] = times.seconds[i] / (double) state.iterations();
}

/** One read+write pass over the 24 MP picture. */
void BM_MemcpyPass (benchmark::State& state)
{
    const size_t bytes = (size_t) photoW * photoH * 4;
    // Filling both buffers touches their memory before the loop, so first-use page faults are not
    // timed as copying.
    std::vector<uint8_t> from (bytes, 7), to (bytes, 0);
    for (auto _ : state)
    {
        std::memcpy (to.data(), from.data(), bytes);
        benchmark::DoNotOptimize (to.data());
        benchmark::ClobberMemory();
    }
}

/** The thumbnail job's renderer: the working image filled into 300 x 300,
    per preset a canvas and the preset restored, one detached pass. */
void BM_PresetThumbnails (benchmark::State& state)
{
    auto& b = *bench;
    setThreads (threadsOf (state));
    if (b.presets.empty())
    {
        state.SkipWithError ("no built-in presets in the content pack");
        return;
    }
    for (auto _ : state)
    {
        // Built inside the loop, so duplicating and preparing the picture counts towards each
        // iteration. The renderer gets its own copy and the shared working image is left alone.
        PresetThumbnailRenderer renderer (SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (b.working.get())),
                                          RenderPresetImagePreviewsThread::thumbnailSide, "TavrinCanvasEffect");
        for (const auto& set : b.presets)
            benchmark::DoNotOptimize (renderer.render (&set).get());
    }
}

juce::String controlName (int index)
{
    const auto& c = bench->controls[(size_t) index - 1];
    return c.slider != nullptr ? c.slider->getName() : c.button != nullptr ? c.button->getName() : juce::String ("-");
}

// Reads the layer count from the finished stack, so it must run after main has added the layers.
// With all 13 created, the slider benchmark is registered 13 x 2 = 26 times.
void registerAll()
{
    const int layerCount = bench->stack.getNumLayers();
    for (int threads : { 4, 0 })
        for (int i = 1; i < layerCount; ++i)
            benchmark::RegisterBenchmark ("BM_SliderToPreview", BM_SliderToPreview)
                ->Args ({ i, threads })
                ->Iterations (changesPerLayer)
                ->UseManualTime()
                ->Unit (benchmark::kMillisecond);
    for (int threads : { 4, 0 })
    {
        // The leading 0 is a filler that keeps the thread setting in range(1). It is also part of
        // the names printResults looks up, such as "BM_WholeStackFromBottom/0/4".
        benchmark::RegisterBenchmark ("BM_WholeStackFromBottom", BM_WholeStackFromBottom)
            ->Args ({ 0, threads })->Iterations (5)->UseRealTime()->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ("BM_CanvasStackPreview", BM_CanvasStackPreview)
            ->Args ({ 0, threads })->Iterations (10)->UseRealTime()->Unit (benchmark::kMillisecond);
    }
    // Registered under the same name before and after the full-size render, so the reference is
    // measured on both sides of what it is compared with.
    benchmark::RegisterBenchmark ("BM_MemcpyPass", BM_MemcpyPass)->Repetitions (5)->UseRealTime()->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("BM_FullSizeRender", BM_FullSizeRender)
        ->Args ({ 0, 0 })->Iterations (2)->UseManualTime()->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("BM_MemcpyPass", BM_MemcpyPass)->Repetitions (5)->UseRealTime()->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("BM_PresetThumbnails", BM_PresetThumbnails)
        ->Args ({ 0, 0 })->Iterations (2)->UseRealTime()->Unit (benchmark::kMillisecond);
}

void loadPresets (Bench& b)
{
    // The first two of each category, in the category list's order.
    for (const auto& category : sx::content::getPresetCategories())
    {
        // Counts only presets that loaded, so an unreadable one does not use up a place and the
        // next item is tried. Twelve categories with two each reach the limit of 24.
        int taken = 0;
        for (const auto& item : getResourceGroupNames (category, true))
        {
            if ((int) b.presets.size() >= thumbnailCount || taken >= 2)
                break;
            juce::MemoryBlock bytes;
            SxPropertySet set;
            // The bytes are parsed only if they were read. Both variables are new for each item,
            // so nothing carries over from a failed one.
            if (loadResourceData (category, item, bytes) && PresetFile::readBytes (bytes.getData(), bytes.getSize(), set))
            {
                b.presets.push_back (set);
                b.presetNames.push_back (category + "/" + item);
                ++taken;
            }
        }
    }
}

// Takes layer and control names from the live stack, so it has to run before main clears the
// layers.
void printResults (const sx::bench::RatioReporter& reporter)
{
    auto& b = *bench;
    const int layerCount = b.stack.getNumLayers();
    std::printf ("\nslider -> preview at %d x %d (goal: median <= 16 ms, worst <= 33 ms on 4 threads)\n",
                 b.working->getWidth(), b.working->getHeight());
    std::printf ("  %-24s %9s %9s %9s %9s %7s  %s\n", "layer", "4t med", "4t worst", "all med", "all worst", "own%",
                 "biggest share (4t)");
    for (int i = 1; i < layerCount; ++i)
    {
        const auto four = sliderResults[{ i, 4 }], all = sliderResults[{ i, 0 }];
        // The label is cut to 12 + 1 + 11 = 24 characters, which is the width of its column. The
        // goal is checked against the 4-thread figures only.
        std::printf ("  %-24s %7.1fms %7.1fms %7.1fms %7.1fms %6.0f%%  %s %.0f%%%s\n",
                     (layerName (i).substring (0, 12) + ":" + controlName (i).substring (0, 11)).toRawUTF8(),
                     four.median * 1e3, four.worst * 1e3, all.median * 1e3, all.worst * 1e3, four.ownShare * 100.0,
                     four.biggest > 0 ? layerName (four.biggest).toRawUTF8() : "-", four.biggestShare * 100.0,
                     four.median <= 0.016 && four.worst <= 0.033 ? "" : "  (goal missed)");
    }

    // This local hides the library function of the same name for the rest of the function.
    const double memcpy = reporter.seconds ("BM_MemcpyPass");
    std::printf ("\nwhole stack from the bottom, two preview passes (goal <= 50 ms on 4 threads):\n");
    for (int threads : { 4, 0 })
    {
        const auto name = "BM_WholeStackFromBottom/0/" + std::to_string (threads);
        std::printf ("  %s threads: %.1f ms; canvas stack alone %.1f ms\n", threads == 0 ? "all" : "4",
                     reporter.seconds (name) * 1e3,
                     reporter.seconds ("BM_CanvasStackPreview/0/" + std::to_string (threads)) * 1e3);
    }
    std::printf ("  per layer on 4 threads (ms, and working-size passes = time / one working-size memcpy):\n");
    // Scales the copy time by bytes. If the working picture had 6 MB and the full copy took 9.6
    // ms, one working pass would be 0.6 ms, and a layer taking 3 ms would count as 5 passes.
    const double workingPass = memcpy * (double) b.working->getByteCount() / ((double) photoW * photoH * 4);
    // Starts at 1 to leave out the photo layer. If the benchmark did not run, the vector is empty
    // and no rows are printed.
    for (size_t i = 1; i < fromBottomShares[4].size(); ++i)
        std::printf ("    %-24s %7.2f ms %7.1f\n", layerName ((int) i).toRawUTF8(), fromBottomShares[4][i] * 1e3,
                     workingPass > 0 ? fromBottomShares[4][i] / workingPass : 0.0);

    const double full = reporter.seconds ("BM_FullSizeRender/0/0");
    std::printf ("\nfull-size render at %d x %d, all threads: %.0f ms; one 96 MB memcpy %.1f ms\n", photoW, photoH,
                 full * 1e3, memcpy * 1e3);
    // Both times have to be above zero for the ratio to mean anything. For example, 180 ms against
    // a 10 ms copy prints 18.00, within the goal.
    if (full > 0 && memcpy > 0)
        std::printf ("  full-size render / memcpy pass (goal <= 20)        %7.2f\n", full / memcpy);
    std::printf ("  full-image passes per layer (layer time / memcpy pass):\n");
    for (size_t i = 1; i < fullSizeLayerSeconds.size(); ++i)
        std::printf ("    %-24s %8.0f ms %7.1f\n", layerName ((int) i).toRawUTF8(), fullSizeLayerSeconds[i] * 1e3,
                     memcpy > 0 ? fullSizeLayerSeconds[i] / memcpy : 0.0);

    const double thumbs = reporter.seconds ("BM_PresetThumbnails/0/0");
    const double one = reporter.seconds ("BM_CanvasStackPreview/0/0");
    std::printf ("\n%d preset thumbnails, all threads: %.0f ms; one canvas-stack preview %.1f ms\n",
                 (int) b.presets.size(), thumbs * 1e3, one * 1e3);
    // With 24 presets and a 10 ms preview the allowance is 240 ms, so thumbnails taking 200 ms
    // print 0.833.
    if (thumbs > 0 && one > 0 && ! b.presets.empty())
        std::printf ("  thumbnails / (%d x one preview) (goal <= 1.0)         %7.3f\n", (int) b.presets.size(),
                     thumbs / ((double) b.presets.size() * one));
}
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    // Created before the Bench, so its components and images are made and destroyed while JUCE is
    // running.
    juce::ScopedJuceInitialiser_GUI gui;
    {
        Bench b;
        bench = &b;
        b.host.pack = findContentPack();
        resetResourcePackDirectory();
        // Not fatal: the run goes on, and BM_PresetThumbnails skips itself if no preset was
        // loaded.
        if (! b.host.pack.existsAsFile())
            std::printf ("no content pack at %s: textures and presets are missing\n",
                         b.host.pack.getFullPathName().toRawUTF8());
        sx::content::PresetBaker::registerLayerTypes();

        b.original = makePhoto (photoW, photoH, 49);
        b.working = sx::bench::workingImageOf (*b.original);
        b.host.working = b.working.get();
        b.host.stack = &b.stack;

        b.photoLayer = new StaticImageLayer();
        b.photoLayer->sourceImage = b.working.get();
        // Has to be the first layer appended. Index 0 is taken to be the photo everywhere else, in
        // the loops that start at 1 and in controls[index - 1].
        b.stack.appendLayer (b.photoLayer);
        b.stack.setCallback (&b.host);
        // The new photo's canvas, then one of each effect in the add menu's order.
        const char* classes[] = { "TavrinCanvasEffect", "InsideEdgeEffect", "ColorEdgeEffect", "OutsideEdgeEffect",
                                  "AdjustImageEffect", "TextureEffect", "ScratchEffect", "ColorFilter",
                                  "BlackWhiteEffect", "GrainEffect", "DreamyEffect", "DropShadowLayerEffect",
                                  "EmulsionLiftOffEffect" };
        // The classes get seeds 4901 to 4913 in list order. The seed advances even if a class
        // cannot be created, so the others keep theirs; reordering the list changes their
        // defaults.
        juce::int64 seed = 4900;
        for (const char* name : classes)
            if (auto* layer = addAsTheMenuDoes (b, name, ++seed))
                b.controls.push_back (mainControlOf (*layer));
        previewPasses (b.stack);
        loadPresets (b);

        registerAll();
        sx::bench::RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks (&reporter);
        printResults (reporter);

        // Comes last because the controls point into the layers' panels and must not be used once
        // the layers are gone.
        b.stack.clearLayers (true, true);
        bench = nullptr;
    }
    return 0;
}
