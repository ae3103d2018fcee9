// links: prismal_core
// Grain and coloured noise on a 24 MP picture beside a memcpy of the same
// bytes and OpenCV's cv::randn on the same size; the ratios are printed last.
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

BENCHMARK (BM_Memcpy)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_CvRandn)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_GrainMask)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_GrainMaskTwoThreads)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_GrainRegion400RowsOneThread)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ApplyGrain)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_FractalNoiseImage)->Unit (benchmark::kMillisecond)->UseRealTime();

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
    benchmark::Shutdown();
    return 0;
}
