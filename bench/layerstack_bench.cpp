// The layer stack's own cost: a render pass over ten layers that each copy
// the image below and draw their result over it, against the same kernels
// called directly, the same number of pixman OVER passes with memcpys, and
// plain memcpys, at 1.3 MP and 24 MP.
// links: prismal_layers
#include <benchmark/benchmark.h>
#include <pixman.h>

#include "bench/BenchRatios.h"
#include "core/SxImageRgbaBytes.h"
#include "layers/GlobalRenderLock.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

/** Draws a fixed half-transparent result over a copy of the image below. */
class BenchBlendLayer : public Layer
{
public:
    // The copy starts fresh: no image or flag is carried over.
    Layer* clone() override { return new BenchBlendLayer(); }

    void render (LayerRenderContext& context) override
    {
        const juce::ScopedLock lock (globalRenderLock);
        Layer::render (context);
        prepareWorkImage (context);
        // A first pixel of zero is taken to mean that the work image has not been filled yet. The
        // fill word is not zero, so later renders find the result in place and skip the fill,
        // which keeps it out of the timed passes.
        if (workImage != nullptr && workImage->getPixel (0, 0) == 0)
            workImage->fill (sx::makePixelWord (96, 200, 120, 40));
    }

    SxImageRgbaBytes* getRenderedImage (LayerRenderContext& context) override
    {
        const auto* below = context.current;
        // Renders when marked dirty, when there is no output yet, when nothing lies below, or when
        // the width below has changed. Otherwise the work image from the last render is used
        // again.
        if (dirty || outputImage == nullptr || below == nullptr || outputImage->getWidth() != below->getWidth())
        {
            render (context);
            dirty = false;
        }
        // The blend runs on every call, dirty or not: this is the pixel work that BM_StackPass
        // measures. Without a work image the plain output is handed up instead.
        return workImage != nullptr ? blendResultOverBelow (context, *workImage) : outputImage;
    }
};

/** Hands the image below up unchanged: the pass with no pixel work at all. */
class BenchPassLayer : public Layer
{
public:
    Layer* clone() override { return new BenchPassLayer(); }
    SxImageRgbaBytes* getRenderedImage (LayerRenderContext& context) override
    {
        if (dirty)
        {
            // The lock is taken for a dirty layer as BenchBlendLayer does in its render, so the
            // walk's time includes the cost of locking.
            const juce::ScopedLock lock (globalRenderLock);
            dirty = false;
        }
        // The same pointer travels up through all the layers, so the time of a pass should hardly
        // depend on the picture's size.
        return context.current;
    }
};

namespace
{
// Counts only the layers on top of the photo layer; the byte totals and the direct loops use the
// same ten.
constexpr int kLayers = 10;

struct Size
{
    int w, h;
};
const Size sizes[] = { { 1400, 930 }, { 6000, 4000 } }; // 1.3 MP, 24 MP

SxRef<SxImageRgbaBytes> makeImage (int w, int h, uint32_t word)
{
    auto image = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (w, h));
    image->fill (word);
    return image;
}

// A photo layer at the bottom with kLayers layers of the given type above it, ready to render. The
// benchmarks differ only in the layer type and in what they do around the render call.
template <class LayerType>
struct BenchStack
{
    BenchStack (int w, int h) : photo (makeImage (w, h, sx::makePixelWord (255, 30, 60, 90)))
    {
        auto* photoLayer = new StaticImageLayer();
        photoLayer->sourceImage = photo.get();
        stack.appendLayer (photoLayer);
        // The photo layer is at index 0, so these take 1 to kLayers; the interleaved benchmark
        // relies on that when it asks for layer i + 1.
        for (int i = 0; i < kLayers; ++i)
            stack.appendLayer (new LayerType());
        stack.setCallback (&callback);
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // stack goes before the callback and the photo that it was given pointers to.
    SxRef<SxImageRgbaBytes> photo;
    LayerManagerCallback callback;
    LayerManager stack;
};

void BM_StackPass (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    BenchStack<BenchBlendLayer> b (size.w, size.h);
    // One pass outside the timing lets the layers allocate their images and fill their results, so
    // the loop measures repeated passes only.
    b.stack.render (nullptr, false, false);
    for (auto _ : state)
    {
        // The pass before cleared the dirty flags; marking them again sends every timed pass
        // through the layers' render step as well as the blend.
        b.stack.markAllDirty();
        benchmark::DoNotOptimize (b.stack.render (nullptr, false, false));
    }
    // The cast comes first so that the whole product is computed in 64 bits. One pass at 24 MP is
    // 960,000,000 bytes, so three iterations would already overflow an int.
    state.SetBytesProcessed ((int64_t) state.iterations() * kLayers * size.w * size.h * 4);
}

void BM_StackPassThrough (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    BenchStack<BenchPassLayer> b (size.w, size.h);
    for (auto _ : state)
    {
        b.stack.markAllDirty();
        benchmark::DoNotOptimize (b.stack.render (nullptr, false, false));
    }
}

/** The same copies and blends as BM_StackPass, without the stack. */
void BM_DirectKernels (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    auto photo = makeImage (size.w, size.h, sx::makePixelWord (255, 30, 60, 90));
    // Each layer has a result of its own, as in the stack.
    std::vector<SxRef<SxImageRgbaBytes>> outputs, results;
    for (int i = 0; i < kLayers; ++i)
    {
        // Filling the images here also touches their memory, so the first-use page faults fall
        // outside the timed loop.
        outputs.push_back (makeImage (size.w, size.h, 0));
        results.push_back (makeImage (size.w, size.h, sx::makePixelWord (96, 200, 120, 40)));
    }
    const auto area = SxKernelRect::ofSize (size.w, size.h);
    const size_t bytes = (size_t) size.w * (size_t) size.h * 4;

    for (auto _ : state)
    {
        // Each output is the input of the next step, as in the stack: layer 0 copies the photo and
        // layer 1 copies output 0, so the steps must run in this order.
        const SxImageRgbaBytes* below = photo.get();
        for (size_t i = 0; i < outputs.size(); ++i)
        {
            // One memcpy for the whole picture relies on both images having rows of exactly w * 4
            // bytes.
            std::memcpy (outputs[i]->getPixels(), below->getPixels(), bytes);
            outputs[i]->compositeOverWithOpacity (*results[i], &area, 1.0f);
            below = outputs[i].get();
        }
        benchmark::DoNotOptimize (outputs.back()->getPixels());
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * kLayers * (int64_t) bytes);
}

/** The stack pass and the same kernels direct, alternating within every
    iteration so that both see the same machine load; the counter "ratio" is
    stack time / direct time over the whole run. */
void BM_StackVsDirectInterleaved (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    BenchStack<BenchBlendLayer> b (size.w, size.h);
    // Needed for more than warming up: runDirect reads the layers' work images, which are only
    // made by a render.
    b.stack.render (nullptr, false, false);

    std::vector<SxRef<SxImageRgbaBytes>> outputs;
    for (int i = 0; i < kLayers; ++i)
        outputs.push_back (makeImage (size.w, size.h, 0));
    const auto area = SxKernelRect::ofSize (size.w, size.h);
    const size_t bytes = (size_t) size.w * (size_t) size.h * 4;

    auto runStack = [&] {
        b.stack.markAllDirty();
        benchmark::DoNotOptimize (b.stack.render (nullptr, false, false));
    };
    // Composites the very work images that the stack's layers hold, so both sides read the same
    // source pixels and only the output images differ.
    auto runDirect = [&] {
        const SxImageRgbaBytes* below = b.photo.get();
        for (int i = 0; i < kLayers; ++i)
        {
            auto& out = outputs[(size_t) i];
            std::memcpy (out->getPixels(), below->getPixels(), bytes);
            out->compositeOverWithOpacity (*b.stack.getLayer (i + 1)->getWorkImage(), &area, 1.0f);
            below = out.get();
        }
        benchmark::DoNotOptimize (outputs.back()->getPixels());
    };
    // Runs the job once and returns its wall time in seconds, from a clock that cannot jump back
    // when the system time is set.
    auto timed = [] (auto&& job) {
        const auto t0 = std::chrono::steady_clock::now();
        job();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
    };

    // Which one runs first alternates, so neither inherits the other's cache.
    double stackSeconds = 0, directSeconds = 0;
    bool stackFirst = true;
    for (auto _ : state)
    {
        if (stackFirst)
        {
            stackSeconds += timed (runStack);
            directSeconds += timed (runDirect);
        }
        else
        {
            directSeconds += timed (runDirect);
            stackSeconds += timed (runStack);
        }
        stackFirst = ! stackFirst;
    }
    // The sums are divided once at the end, so long iterations weigh more than short ones: 3.3 s
    // against 3.0 s gives 1.1. The time reported for the benchmark itself covers both jobs
    // together.
    state.counters["ratio"] = directSeconds > 0 ? stackSeconds / directSeconds : 0.0;
}

/** Ten memcpys and ten pixman OVER composites of premultiplied pixels. */
void BM_PixmanOverReference (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    const int stride = size.w * 4;
    const size_t bytes = (size_t) stride * (size_t) size.h;
    // The same opaque colour as the photo in the other benchmarks: 0xFF, 0x1E, 0x3C and 0x5A are
    // 255, 30, 60 and 90. The result word below has alpha 0x60 (96), and its colour bytes 72, 45
    // and 15 stay under the alpha, as premultiplied pixels must.
    std::vector<uint32_t> photo (bytes / 4, 0xFF1E3C5Au);
    std::vector<std::vector<uint32_t>> outputs (kLayers, std::vector<uint32_t> (bytes / 4)),
        results (kLayers, std::vector<uint32_t> (bytes / 4, 0x60482D0Fu));

    // The pixman images only wrap the vectors' memory, so the vectors must neither be resized nor
    // destroyed while these are in use.
    std::vector<pixman_image_t*> dsts, srcs;
    for (int i = 0; i < kLayers; ++i)
    {
        dsts.push_back (pixman_image_create_bits (PIXMAN_a8r8g8b8, size.w, size.h, outputs[(size_t) i].data(), stride));
        srcs.push_back (pixman_image_create_bits (PIXMAN_a8r8g8b8, size.w, size.h, results[(size_t) i].data(), stride));
    }

    for (auto _ : state)
    {
        const uint32_t* below = photo.data();
        for (int i = 0; i < kLayers; ++i)
        {
            std::memcpy (outputs[(size_t) i].data(), below, bytes);
            // The null image means no mask, so the source's own alpha alone decides the blend.
            pixman_image_composite32 (PIXMAN_OP_OVER, srcs[(size_t) i], nullptr, dsts[(size_t) i], 0, 0, 0, 0, 0, 0, size.w, size.h);
            below = outputs[(size_t) i].data();
        }
        benchmark::DoNotOptimize (outputs.back().data());
    }
    // This frees only pixman's own objects; the pixels belong to the vectors.
    for (auto* image : dsts)
        pixman_image_unref (image);
    for (auto* image : srcs)
        pixman_image_unref (image);
    state.SetBytesProcessed ((int64_t) state.iterations() * kLayers * (int64_t) bytes);
}

// The floor for the other passes: the same ten chained copies with no blending. What a stack pass
// takes beyond this is compositing and the stack's own work.
void BM_MemcpyReference (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    const size_t bytes = (size_t) size.w * (size_t) size.h * 4;
    std::vector<uint8_t> photo (bytes, 7);
    std::vector<std::vector<uint8_t>> outputs (kLayers, std::vector<uint8_t> (bytes));
    for (auto _ : state)
    {
        const uint8_t* below = photo.data();
        for (auto& out : outputs)
        {
            std::memcpy (out.data(), below, bytes);
            below = out.data();
        }
        benchmark::DoNotOptimize (outputs.back().data());
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * kLayers * (int64_t) bytes);
}

// Memory-bound passes on a shared machine: the ratios use the best of five runs.
BENCHMARK (BM_StackPass)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5);
BENCHMARK (BM_DirectKernels)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5);
BENCHMARK (BM_PixmanOverReference)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5);
BENCHMARK (BM_MemcpyReference)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5);
// Shown in microseconds, as no pixels are touched in this pass.
BENCHMARK (BM_StackPassThrough)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond)->UseRealTime()->Repetitions (5);
// No repetitions here, since both sides share each iteration's machine load. The minimum time is
// part of the name under which main looks up the counter, so change the two together.
BENCHMARK (BM_StackVsDirectInterleaved)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (3.0);

} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    sx::bench::RatioReporter reporter;
    reporter.preferMedian = false; // best of five, as above
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("\nratios (time / reference time, lower is faster):\n");
    const char* labels[] = { "1.3 MP", "24 MP" };
    for (int i = 0; i < 2; ++i)
    {
        const auto arg = "/" + std::to_string (i);
        const double stack = reporter.seconds ("BM_StackPass" + arg), direct = reporter.seconds ("BM_DirectKernels" + arg);
        const double pixman = reporter.seconds ("BM_PixmanOverReference" + arg), copies = reporter.seconds ("BM_MemcpyReference" + arg);
        const double walk = reporter.seconds ("BM_StackPassThrough" + arg);
        const double interleaved = reporter.counter ("BM_StackVsDirectInterleaved/" + std::to_string (i) + "/min_time:3.000", "ratio");
        // A ratio of zero or less means there is no result to show, for instance when the
        // benchmark was filtered out.
        if (interleaved > 0)
            std::printf ("%s: stack pass / same kernels, interleaved (goal < 1.10) %.3f\n", labels[i], interleaved);
        // The direct time is the divisor of the next two ratios, so nothing more is printed for
        // this size without it. The interleaved ratio comes before this check because it needs
        // neither time.
        if (stack <= 0 || direct <= 0)
            continue;
        std::printf ("%s: stack pass / same kernels, separate runs     %.3f\n", labels[i], stack / direct);
        // The share of a pass that goes into visiting the layers: 0.001 would mean that the walk
        // costs a thousandth of the compositing.
        std::printf ("%s: stack walk alone / compositing work             %.5f\n", labels[i], walk / direct);
        // The two outside references are checked one by one, so leaving one out of a run still
        // prints the other.
        if (pixman > 0)
            std::printf ("%s: stack pass / pixman OVER + memcpy             %.3f\n", labels[i], stack / pixman);
        if (copies > 0)
            std::printf ("%s: stack pass / memcpy                           %.3f\n", labels[i], stack / copies);
    }
    return 0;
}
