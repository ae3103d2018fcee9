// links: prismal_effects_support
// The adjustment layer at the preview size (1301 x 867) on 4 threads, with
// the interactive bench stack's seeded settings: over a new image below on
// every pass (a canvas slider), over one changed only along its borders (an
// edge's new mask), over the same image below (the whole stack re-run), and
// its lightness sharpening alone beside OpenCV's Lab unsharp mask of the
// same picture, and its two colour conversions beside OpenCV's, and its
// local contrast step as the layer runs it (the step's comparison with
// OpenCV has its rows in support_bench).
#include "bench/BenchRatios.h"
#include "bench/BenchStack.h"
#include "core/SxParallel.h"
#include "core/SxRandom.h"
#include "effects/support/AdjustImageEffect.h"
#include "effects/support/SupportKernels.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

namespace
{
constexpr int width = 1301, height = 867, threads = 4;
constexpr float scale = 1301.0f / 1024.0f;

struct ScaleCallback : LayerManagerCallback
{
    float getRenderScale() override { return scale; }
};

/** Two seeded photos the layer's input alternates between. */
SxImageRgbaBytes& photo (int which)
{
    static SxRef<SxImageRgbaBytes> pictures[2] = { sx::bench::makePhoto (width, height, 49),
                                                   sx::bench::makePhoto (width, height, 50) };
    return *pictures[which & 1];
}

/** The first photo and a copy of it changed in a band 48 pixels wide along
    its borders, as a new torn edge below changes it. */
SxImageRgbaBytes& bordered (int which)
{
    static SxRef<SxImageRgbaBytes> pictures[2] = { sx::bench::makePhoto (width, height, 49),
                                                   sx::bench::makePhoto (width, height, 49) };
    static const bool banded = [] {
        constexpr int band = 48;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (x < band || y < band || x >= width - band || y >= height - band)
                    pictures[1]->getLinePointer (y)[(size_t) x * 4 + 2] ^= 0x3c;
        return true;
    }();
    (void) banded;
    return *pictures[which & 1];
}

/** The photo under the adjustment layer on the bench stack's defaults. */
struct AdjustStack
{
    AdjustStack()
    {
        photoLayer = new StaticImageLayer();
        photoLayer->sourceImage = &photo (0);
        stack.appendLayer (photoLayer);
        seedRandomUnitFloat (4905); // the seed of the interactive bench's adjustment layer
        auto* adjust = new AdjustImageEffect();
        adjust->randomize();
        stack.appendLayer (adjust);
        stack.setCallback (&callback);
        stack.render (nullptr, false, false);
    }
    ScaleCallback callback;
    LayerManager stack;
    StaticImageLayer* photoLayer = nullptr;
};

/** The layer over below (n) on pass n. */
void adjustOver (benchmark::State& state, SxImageRgbaBytes& (*below) (int))
{
    sx::setStripThreadLimit (threads);
    AdjustStack s;
    int n = 0;
    for (auto _ : state)
    {
        s.photoLayer->sourceImage = &below (++n);
        s.stack.markAllDirty();
        benchmark::DoNotOptimize (s.stack.render (nullptr, false, false));
    }
    sx::setStripThreadLimit (0);
}

void BM_AdjustNewBelow (benchmark::State& state) { adjustOver (state, photo); }

/** Over an image below that changes only along its borders on every pass:
    an edge's new mask. */
void BM_AdjustBorderChangeBelow (benchmark::State& state) { adjustOver (state, bordered); }

void BM_AdjustSameBelow (benchmark::State& state)
{
    sx::setStripThreadLimit (threads);
    AdjustStack s;
    for (auto _ : state)
    {
        s.stack.markAllDirty();
        benchmark::DoNotOptimize (s.stack.render (nullptr, false, false));
    }
    sx::setStripThreadLimit (0);
}

/** The photo alone through the stack: what the two rows above spend outside the layer. */
void BM_PhotoOnly (benchmark::State& state)
{
    sx::setStripThreadLimit (threads);
    auto* photoLayer = new StaticImageLayer();
    photoLayer->sourceImage = &photo (0);
    LayerManager stack;
    ScaleCallback callback;
    stack.appendLayer (photoLayer);
    stack.setCallback (&callback);
    int n = 0;
    for (auto _ : state)
    {
        photoLayer->sourceImage = &photo (++n);
        stack.markAllDirty();
        benchmark::DoNotOptimize (stack.render (nullptr, false, false));
    }
    sx::setStripThreadLimit (0);
}

void BM_SharpenLightness (benchmark::State& state)
{
    sx::setStripThreadLimit (threads);
    SxImageRgbaBytes out (width, height);
    for (auto _ : state)
    {
        sx::support::cpuSharpenLightness (photo (0), out, 2.5f * scale, 0.15f);
        benchmark::DoNotOptimize (out.getPixels());
    }
    sx::setStripThreadLimit (0);
}

/** The photo's bytes read as Lab and as RGB: the conversions alone. */
void BM_LabToRgb (benchmark::State& state)
{
    sx::setStripThreadLimit (threads);
    SxImageRgbaBytes out (width, height);
    for (auto _ : state)
    {
        sx::support::labToRgb (photo (0), out);
        benchmark::DoNotOptimize (out.getPixels());
    }
    sx::setStripThreadLimit (0);
}

void BM_CvLabToRgb (benchmark::State& state)
{
    cv::setNumThreads (threads);
    cv::Mat lab, out;
    cv::cvtColor (cv::Mat (height, width, CV_8UC4, photo (0).getPixels()), lab, cv::COLOR_BGRA2BGR);
    for (auto _ : state)
    {
        cv::cvtColor (lab, out, cv::COLOR_Lab2BGR);
        benchmark::DoNotOptimize (out.data);
    }
    cv::setNumThreads (-1);
}

void BM_RgbToLab (benchmark::State& state)
{
    sx::setStripThreadLimit (threads);
    SxImageRgbaBytes out (width, height);
    for (auto _ : state)
    {
        sx::support::rgbToLab (photo (0), out);
        benchmark::DoNotOptimize (out.getPixels());
    }
    sx::setStripThreadLimit (0);
}

/** The layer's local contrast step alone: the box blur of 1.75 x 120 x scale
    with its combine, the saturation and the laying over the image below, at
    the amounts the seeded layer above has. */
void BM_LocalContrastLaid (benchmark::State& state)
{
    sx::setStripThreadLimit (threads);
    SxImageRgbaBytes contrasted (width, height), saturated (width, height), laid (width, height);
    const sx::support::ResultLaying laying { &photo (1), &laid, 1.0f };
    for (auto _ : state)
    {
        sx::support::cpuLocalContrastAndSaturate (photo (0), contrasted, saturated, 120.0f * scale, 0.0500373393f,
                                                  0.00174173864f, &laying);
        benchmark::DoNotOptimize (laid.getPixels());
    }
    sx::setStripThreadLimit (0);
}

void BM_CvSharpenLightness (benchmark::State& state)
{
    cv::setNumThreads (threads);
    cv::Mat bgr, lab, blurred, out;
    cv::cvtColor (cv::Mat (height, width, CV_8UC4, photo (0).getPixels()), bgr, cv::COLOR_BGRA2BGR);
    std::vector<cv::Mat> channels;
    for (auto _ : state)
    {
        cv::cvtColor (bgr, lab, cv::COLOR_BGR2Lab);
        cv::split (lab, channels);
        cv::GaussianBlur (channels[0], blurred, cv::Size (0, 0), 2.5 * scale);
        cv::addWeighted (channels[0], 1.15, blurred, -0.15, 0, channels[0]);
        cv::merge (channels, lab);
        cv::cvtColor (lab, out, cv::COLOR_Lab2BGR);
        benchmark::DoNotOptimize (out.data);
    }
    cv::setNumThreads (-1);
}

void preview (benchmark::internal::Benchmark* b)
{
    b->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5)->ReportAggregatesOnly (true);
}
} // namespace

BENCHMARK (BM_AdjustNewBelow)->Apply (preview);
BENCHMARK (BM_AdjustBorderChangeBelow)->Apply (preview);
BENCHMARK (BM_AdjustSameBelow)->Apply (preview);
BENCHMARK (BM_PhotoOnly)->Apply (preview);
BENCHMARK (BM_LocalContrastLaid)->Apply (preview);
BENCHMARK (BM_SharpenLightness)->Apply (preview);
BENCHMARK (BM_CvSharpenLightness)->Apply (preview);
BENCHMARK (BM_LabToRgb)->Apply (preview);
BENCHMARK (BM_CvLabToRgb)->Apply (preview);
BENCHMARK (BM_RgbToLab)->Apply (preview);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    juce::ScopedJuceInitialiser_GUI gui;
    sx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    std::printf ("\n");
    reporter.printRatio ("sharpen / OpenCV", "BM_SharpenLightness", "BM_CvSharpenLightness");
    reporter.printRatio ("Lab to RGB / OpenCV", "BM_LabToRgb", "BM_CvLabToRgb");
    return 0;
}
