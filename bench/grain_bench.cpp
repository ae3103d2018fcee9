// links: prismal_core
// Grain and coloured noise on a 24 MP picture beside a memcpy of the same
// bytes and OpenCV's cv::randn on the same size; the ratios are printed last.
// The grain layer's pass over a new picture below (kept grain laid from one
// picture into another) runs beside OpenCV's saturating add of a noise image.
#include "bench/BenchRatios.h"
#include "core/SxFractalNoise.h"
#include "core/SxGrain.h"
#include "core/SxParallel.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int W = 6000, H = 4000;

bool grainAgreesWithReference()
{
    const int rows = 6;
    for (float size : { 1.0f, 3.25f })
    {
        SxImageAlphaByte strip (W, rows);
        computeGrainRegion (strip, 650, 0, size, 1.0f);
        if (std::memcmp (strip.values, sx::reference::grainRows (W, rows, 650, size, 1.0f).data(), (size_t) W * rows) != 0)
            return false;
    }
    return true;
}

SxImageRgbaBytes& picture()
{
    static SxImageRgbaBytes p (W, H);
    return p;
}

void BM_Memcpy (benchmark::State& state)
{
    auto& p = picture();
    std::vector<uint8_t> copy (p.getByteCount());
    for (auto _ : state)
    {
        std::memcpy (copy.data(), p.getPixels(), copy.size());
        benchmark::DoNotOptimize (copy.data());
        benchmark::ClobberMemory();
    }
}

void BM_CvRandn (benchmark::State& state)
{
    cv::Mat m (H, W, CV_8UC4);
    cv::theRNG().state = 650;
    for (auto _ : state)
    {
        cv::randn (m, cv::Scalar::all (127), cv::Scalar::all (40));
        benchmark::DoNotOptimize (m.data);
    }
}

void BM_GrainMask (benchmark::State& state)
{
    SxImageAlphaByte mask (W, H);
    for (auto _ : state)
    {
        generateGrainMask (mask, 650, 3.25f, 1.0f);
        benchmark::DoNotOptimize (mask.values);
    }
}

// The mask on two threads only (the worker and the caller, no row strips):
// shows what the strips add on this machine.
void BM_GrainMaskTwoThreads (benchmark::State& state)
{
    SxImageAlphaByte mask (W, H);
    sx::setStripThreadLimit (1);
    for (auto _ : state)
    {
        generateGrainMask (mask, 650, 3.25f, 1.0f);
        benchmark::DoNotOptimize (mask.values);
    }
    sx::setStripThreadLimit (0);
}

// 400 rows through computeGrainRegion on one thread: the kernel's own cost.
void BM_GrainRegion400RowsOneThread (benchmark::State& state)
{
    SxImageAlphaByte mask (W, 400);
    sx::setStripThreadLimit (1);
    for (auto _ : state)
    {
        computeGrainRegion (mask, 650, 0, 3.25f, 1.0f);
        benchmark::DoNotOptimize (mask.values);
    }
    sx::setStripThreadLimit (0);
}

// The grain layer's build on a new grain size at the working preview size on
// four strip threads: the colour noise (arg 1) or the tonal grain (arg 0).
void BM_GrainBuildPreview (benchmark::State& state)
{
    sx::setStripThreadLimit (4);
    for (auto _ : state)
    {
        const auto grain = state.range (0) != 0 ? makeColourNoiseBytes (1301, 867, 650, 3.25f, 1.0f)
                                                : makeTonalGrainBytes (1301, 867, 650, 3.25f, 1.0f);
        benchmark::DoNotOptimize (grain.values.data());
    }
    sx::setStripThreadLimit (0);
}

void BM_ApplyGrain (benchmark::State& state)
{
    auto& p = picture();
    for (auto _ : state)
    {
        applyGrain (p, nullptr, 650, nullptr, 3.25f, 1.0f, 0.65f);
        benchmark::DoNotOptimize (p.getPixels());
    }
}

void BM_FractalNoiseImage (benchmark::State& state)
{
    auto& p = picture();
    for (auto _ : state)
    {
        generateFractalNoiseImage (p, 650, 3.25f, 1.0f, 0.65f);
        benchmark::DoNotOptimize (p.getPixels());
    }
}

// The kept grain (made once, outside the loop) laid from the picture into another.
void BM_AddGrainBytes (benchmark::State& state)
{
    auto& p = picture();
    SxImageRgbaBytes into (W, H);
    const auto grain = makeTonalGrainBytes (W, H, 650, 3.25f, 1.0f);
    for (auto _ : state)
    {
        addGrainBytes (into, p, grain, 0.65f);
        benchmark::DoNotOptimize (into.getPixels());
    }
}

// The grain layer's own pass over a new picture below at the working preview
// size on four strip threads: the kept grain (tonal, arg 0, or colour, arg 1)
// added to a picture with clear, opaque and soft parts (as a canvas's edges
// give) and laid over it at full opacity.
void BM_AddGrainBytesLaidPreview (benchmark::State& state)
{
    const int w = 1301, h = 867;
    SxImageRgbaBytes from (w, h), into (w, h), laid (w, h);
    for (size_t i = 0; i < from.getByteCount(); ++i)
        from.getPixels()[i] = i % 4 != 0 ? (uint8_t) (i * 37 + i / 4099) : i / 4 % 11 == 0 ? 0 : i / 4 % 6 == 0 ? 140 : 255;
    const auto grain = state.range (0) != 0 ? makeColourNoiseBytes (w, h, 650, 3.25f, 1.0f)
                                            : makeTonalGrainBytes (w, h, 650, 3.25f, 1.0f);
    sx::setStripThreadLimit (4);
    for (auto _ : state)
    {
        addGrainBytes (into, from, grain, 0.65f, laid, 1.0f);
        benchmark::DoNotOptimize (laid.getPixels());
    }
    sx::setStripThreadLimit (0);
}

// The same walk in OpenCV: a signed noise picture added with saturation.
void BM_CvAddNoise (benchmark::State& state)
{
    cv::Mat from (H, W, CV_8UC4, picture().getPixels()), into (H, W, CV_8UC4);
    cv::Mat noise (H, W, CV_16SC4);
    cv::theRNG().state = 650;
    cv::randn (noise, cv::Scalar::all (0), cv::Scalar::all (20));
    for (auto _ : state)
    {
        cv::add (from, noise, into, cv::noArray(), CV_8UC4);
        benchmark::DoNotOptimize (into.data);
    }
}

BENCHMARK (BM_Memcpy)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_CvRandn)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_GrainMask)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_GrainMaskTwoThreads)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_GrainRegion400RowsOneThread)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_GrainBuildPreview)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ApplyGrain)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_FractalNoiseImage)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_AddGrainBytes)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_AddGrainBytesLaidPreview)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_CvAddNoise)->Unit (benchmark::kMillisecond)->UseRealTime();

} // namespace

int main (int argc, char** argv)
{
    if (! grainAgreesWithReference())
    {
        std::fprintf (stderr, "grain differs from the reference row noise\n");
        return 1;
    }
    benchmark::Initialize (&argc, argv);
    sx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    auto t = [&] (const char* name) { return reporter.seconds (std::string ("BM_") + name); };
    const double copy = t ("Memcpy"), randn = t ("CvRandn");
    if (copy > 0 && randn > 0)
        for (const char* name : { "GrainMask", "GrainMaskTwoThreads", "ApplyGrain", "FractalNoiseImage" })
            std::printf ("%-20s %6.2fx memcpy  %6.2fx cv::randn\n", name, t (name) / copy, t (name) / randn);
    if (const double cvAdd = t ("CvAddNoise"); cvAdd > 0 && copy > 0)
        std::printf ("%-20s %6.2fx memcpy  %6.2fx cv::add\n", "AddGrainBytes", t ("AddGrainBytes") / copy,
                     t ("AddGrainBytes") / cvAdd);
    benchmark::Shutdown();
    return 0;
}
