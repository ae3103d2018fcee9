// links: prismal_core
// The strip pool's own cost: a pass over the working height (867 rows, 16
// per strip) whose strips do nothing, or clear one working-size row each,
// back to back as a preview runs them, beside OpenCV's parallel_for_ over
// the same strips on the same thread count. A pass with a gap of idle time
// before it shows the cost of workers that went to sleep.
#include "bench/BenchRatios.h"
#include "core/SxParallel.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// At 16 rows a strip, 867 rows allow at most 867 / 16 = 54 strips, which is the cap runOpenCv puts
// on its own split.
constexpr int rows = 867, rowWidth = 1301, minRows = 16;

std::vector<uint8_t> picture ((size_t) rows* rowWidth * 4);

// Clears a sixteenth of the bytes its rows span, starting at row y0: a strip of 16 rows clears 16
// x 5204 / 16 = 5204 bytes, one row of the picture. The range stays inside the strip's own rows,
// so strips running at once never write the same bytes.
void clearRows (int y0, int y1)
{
    std::memset (picture.data() + (size_t) y0 * rowWidth * 4, 0, (size_t) (y1 - y0) * rowWidth * 4 / minRows);
}

void runOurs (benchmark::State& state, bool work, bool idleBefore)
{
    sx::setStripThreadLimit ((int) state.range (0));
    for (auto _ : state)
    {
        if (idleBefore)
        {
            // The sleep is kept out of the measured time, so what remains is the pass itself,
            // including any waking of workers that went idle during the 2 ms.
            state.PauseTiming();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
            state.ResumeTiming();
        }
        sx::parallelRows (0, rows, minRows, [work] (int y0, int y1) {
            if (work)
                clearRows (y0, y1);
            // Without this barrier the compiler could drop an empty strip's body, or the clearing
            // whose result nobody reads.
            benchmark::ClobberMemory();
        });
    }
    // The limit is process-wide state, so it is lifted again before the next benchmark runs.
    sx::setStripThreadLimit (0);
}

void runOpenCv (benchmark::State& state, bool work)
{
    const int threads = (int) state.range (0);
    cv::setNumThreads (threads);
    // The same strips as ours: three per thread.
    const int wanted = std::min (rows / minRows, threads * 3);
    // Both divisions round up. With 4 threads, 12 strips are wanted, giving 73 rows each and 12
    // strips, the last of 64 rows. With 15 threads, 45 are wanted, giving 20 rows each but 44
    // strips, the last of 7 rows.
    const int rowsPerStrip = (rows + wanted - 1) / wanted;
    const int strips = (rows + rowsPerStrip - 1) / rowsPerStrip;
    for (auto _ : state)
    {
        cv::parallel_for_ (
            cv::Range (0, strips),
            [&] (const cv::Range& r) {
                // OpenCV may hand over several strips in one call, so the range is walked strip by
                // strip; the std::min stops the last strip at row 867.
                for (int s = r.start; s < r.end; ++s)
                    if (work)
                        clearRows (s * rowsPerStrip, std::min (rows, (s + 1) * rowsPerStrip));
                benchmark::ClobberMemory();
            },
            strips);
    }
    cv::setNumThreads (-1);
}
} // namespace

int main (int argc, char** argv)
{
    for (int threads : { 4, 15 })
    {
        // The thread count enters the name here and again through Arg, which is why the ratios
        // below look up names ending in "/4/4" and "/15/15". Changing these counts means changing
        // that list too.
        const std::string t = "/" + std::to_string (threads);
        benchmark::RegisterBenchmark (("stripsEmpty" + t).c_str(),
                                      [] (benchmark::State& s) {
                                          runOurs (s, false, false);
                                      })
            ->Arg (threads)
            ->UseRealTime()
            ->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark (("stripsShort" + t).c_str(),
                                      [] (benchmark::State& s) {
                                          runOurs (s, true, false);
                                      })
            ->Arg (threads)
            ->UseRealTime()
            ->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark (("stripsShortAfterIdle" + t).c_str(),
                                      [] (benchmark::State& s) {
                                          runOurs (s, true, true);
                                      })
            ->Arg (threads)
            ->UseRealTime()
            ->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark (("opencvEmpty" + t).c_str(),
                                      [] (benchmark::State& s) {
                                          runOpenCv (s, false);
                                      })
            ->Arg (threads)
            ->UseRealTime()
            ->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark (("opencvShort" + t).c_str(),
                                      [] (benchmark::State& s) {
                                          runOpenCv (s, true);
                                      })
            ->Arg (threads)
            ->UseRealTime()
            ->Unit (benchmark::kMicrosecond);
    }
    benchmark::Initialize (&argc, argv);
    sx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("\nratios (time / OpenCV parallel_for_ time; below 1 is faster):\n");
    for (const char* t : { "/4/4", "/15/15" })
    {
        reporter.printRatio (std::string ("empty pass") + t, std::string ("stripsEmpty") + t,
                             std::string ("opencvEmpty") + t);
        reporter.printRatio (std::string ("short pass") + t, std::string ("stripsShort") + t,
                             std::string ("opencvShort") + t);
    }
    benchmark::Shutdown();
    return 0;
}
