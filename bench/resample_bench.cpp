// links: prismal_core
// Scaling a 24 MP picture to 1.3 MP (box and bilinear) and a 1.3 MP picture
// to 24 MP (bilinear) beside OpenCV's cv::resize with INTER_AREA and
// INTER_LINEAR on the same bytes, all threads and one thread. Before timing,
// each fast path is checked equal to the per-pixel plain form.
#include "bench/BenchRatios.h"
#include "core/SxParallel.h"
#include "core/SxResample.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// Times the project's scaler and OpenCV's on equal pixels, for three size and filter pairs, with
// all threads and with one. main registers two benchmarks per table row and thread setting, and
// both sides take their sources from one Fixture built at first use. The thread limits outlast a
// single call, so each run sets them before its loop and lifts them after it.
constexpr int bigW = 6000, bigH = 4000, smallW = 1400, smallH = 930;

std::unique_ptr<SxImageRgbaBytes> picture (int w, int h, uint32_t seed)
{
    auto image = std::make_unique<SxImageRgbaBytes> (w, h);
    std::mt19937 rng (seed);
    // p walks the whole picture without a break, so the rows must lie back to back. Sums wrap at
    // 256: x = 900, y = 300, c = 1 with no noise gives 200 + 100 = 300, stored as 44, which puts
    // hard edges in the ramps.
    uint8_t* p = image->getPixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                *p++ = (uint8_t) ((x * (c + 1) / 9 + y / 3 + (int) (rng() % 40)) & 0xff);
    return image;
}

struct Fixture
{
    std::unique_ptr<SxImageRgbaBytes> big = picture (bigW, bigH, 1), small = picture (smallW, smallH, 2);
    SxImageRgbaBytes bigOut { bigW, bigH }, smallOut { smallW, smallH };
    // Members are initialised in order of declaration, so big and small must stay above the Mats.
    // A Mat made from a pointer borrows the pixels; clone gives OpenCV its own copy.
    cv::Mat bigMat = cv::Mat (bigH, bigW, CV_8UC4, big->getPixels()).clone();
    cv::Mat smallMat = cv::Mat (smallH, smallW, CV_8UC4, small->getPixels()).clone();
    cv::Mat out;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

bool agrees (bool down, int mode)
{
    static std::map<int, bool> checked;
    // Downscaling adds 10, so mode 1 is 11 down and 1 up; modes must stay below 10. A failed check
    // is remembered too. The thread count is not part of the key.
    const int k = (down ? 10 : 0) + mode;
    if (checked.count (k))
        return checked[k];
    auto& f = fixture();
    const auto& src = down ? *f.big : *f.small;
    const int w = down ? smallW : bigW, h = down ? smallH : bigH;
    SxImageRgbaBytes fast (w, h), plain (w, h);
    drawRgbaImageScaled (fast, src, SxKernelRect::ofSize (src.getWidth(), src.getHeight()), SxKernelRect::ofSize (w, h), mode);
    sx::reference::drawRgbaImageScaled (plain, src, SxKernelRect::ofSize (src.getWidth(), src.getHeight()), SxKernelRect::ofSize (w, h), mode);
    return checked[k] = std::memcmp (fast.getPixels(), plain.getPixels(), fast.getByteCount()) == 0;
}

void setThreads (bool one)
{
    sx::setStripThreadLimit (one ? 1 : 0);
    // OpenCV takes a negative count as its default number of threads; 0 would mean running without
    // them.
    cv::setNumThreads (one ? 1 : -1);
}

void runOurs (benchmark::State& state, bool down, int mode, bool one)
{
    if (! agrees (down, mode))
    {
        state.SkipWithError ("fast scaler differs from the plain form");
        return;
    }
    auto& f = fixture();
    const auto& src = down ? *f.big : *f.small;
    auto& dst = down ? f.smallOut : f.bigOut;
    setThreads (one);
    for (auto _ : state)
    {
        drawRgbaImageScaled (dst, src, SxKernelRect::ofSize (src.getWidth(), src.getHeight()),
                             SxKernelRect::ofSize (dst.getWidth(), dst.getHeight()), mode);
        benchmark::ClobberMemory();
    }
    setThreads (false);
    // Counts output pixels. The cast comes first to make the product 64-bit: 100 passes of
    // 24,000,000 is 2.4 billion, past a 32-bit int.
    state.SetItemsProcessed ((int64_t) state.iterations() * dst.getWidth() * dst.getHeight());
}

void runOpenCv (benchmark::State& state, bool down, int interpolation, bool one)
{
    auto& f = fixture();
    setThreads (one);
    for (auto _ : state)
    {
        // The zeros let OpenCV derive both scale factors from the two sizes. f.out is reallocated
        // only when its size or type changes, so later passes reuse it.
        cv::resize (down ? f.bigMat : f.smallMat, f.out, down ? cv::Size (smallW, smallH) : cv::Size (bigW, bigH), 0, 0, interpolation);
        benchmark::ClobberMemory();
    }
    setThreads (false);
    state.SetItemsProcessed ((int64_t) state.iterations() * f.out.cols * f.out.rows);
}

struct Pair
{
    const char *ours, *theirs;
    bool down;
    int mode, interpolation;
};
const Pair pairs[] = {
    { "box_24MP_to_1.3MP", "cv_INTER_AREA_24MP_to_1.3MP", true, 3, cv::INTER_AREA },
    { "bilinear_24MP_to_1.3MP", "cv_INTER_LINEAR_24MP_to_1.3MP", true, 1, cv::INTER_LINEAR },
    { "bilinear_1.3MP_to_24MP", "cv_INTER_LINEAR_1.3MP_to_24MP", false, 1, cv::INTER_LINEAR },
};
} // namespace

int main (int argc, char** argv)
{
    for (bool one : { false, true })
        for (const auto& p : pairs)
        {
            const std::string suffix = one ? "/1thread" : "";
            // p and one are captured by copy, since the lambda runs after these loops have ended.
            benchmark::RegisterBenchmark ((std::string (p.ours) + suffix).c_str(), [p, one] (benchmark::State& s) { runOurs (s, p.down, p.mode, one); })->UseRealTime()->Unit (benchmark::kMillisecond);
            benchmark::RegisterBenchmark ((std::string (p.theirs) + suffix).c_str(), [p, one] (benchmark::State& s) { runOpenCv (s, p.down, p.interpolation, one); })->UseRealTime()->Unit (benchmark::kMillisecond);
        }
    benchmark::Initialize (&argc, argv);
    sx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    std::printf ("\nratios (our time / OpenCV time; below 1 is faster):\n");
    for (bool one : { false, true })
        for (const auto& p : pairs)
        {
            // Must be built as at registration, because the full names are the keys for looking up
            // the times.
            const std::string suffix = one ? "/1thread" : "";
            std::printf ("  %-24s %-8s vs %-32s %6.3f\n", p.ours, one ? "1 thread" : "all", p.theirs,
                         reporter.ratio (p.ours + suffix, p.theirs + suffix));
        }
    benchmark::Shutdown();
    return 0;
}
