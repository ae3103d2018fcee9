// links: prismal_effects_support
// The adjust layer's RGB to Lab and Lab to RGB conversions at the preview
// size (1301 x 867) and at 24 MP: the kept per-pixel std::cbrt form, the
// table and fast-root form, and OpenCV's cvtColor of the same pictures, on 4
// threads. Ratios (old / new, ours / OpenCV) are printed last.
#include "bench/BenchRatios.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxParallel.h"
#include "effects/support/SupportKernels.h"
#include "layers/gpu/GPUBlurReference.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace
{
struct Size
{
    int w, h;
};
// The array index is the benchmark argument: 0 picks the 1301 x 867 picture and 1 the 24 MP one,
// here and in main, where it also ends the benchmark names.
const Size sizes[] = { { 1301, 867 }, { 6000, 4000 } };
constexpr int threads = 4;

SxImageRgbaBytes& photo (int size)
{
    // Each picture is made on first use and kept until the process ends, so every benchmark of a
    // size reads the same pixels. There is no lock: the callers ask for it before their timed
    // loops, on the benchmark's own thread.
    static SxImageRgbaBytes* pictures[2] = {};
    if (pictures[size] == nullptr)
    {
        const auto s = sizes[size];
        // The seed is fixed, so the noise is the same on each run and timings stay comparable.
        auto* image = new SxImageRgbaBytes (s.w, s.h);
        // Smooth gradients with some noise: a photo's spread of colours.
        std::mt19937 random (49);
        for (int y = 0; y < s.h; ++y)
        {
            auto* p = image->getLinePointer (y);
            for (int x = 0; x < s.w; ++x, p += 4)
            {
                // The remainder is 0 to 16, so n runs from -8 to 8. The cast comes before the
                // subtraction because the generator's value is unsigned and would wrap below zero.
                const int n = (int) (random() % 17) - 8;
                p[0] = 255;
                // At x = 5999 of 6000 the gradient gives 254, and noise of 8 would make 262;
                // without the clamp the cast to a byte would wrap that to 6.
                p[1] = (uint8_t) std::clamp (x * 255 / s.w + n, 0, 255);
                p[2] = (uint8_t) std::clamp (y * 255 / s.h + n, 0, 255);
                // A sawtooth along the diagonal: x + y = 34 gives 253 and 35 gives 261, which
                // wraps to 5. This puts steep edges among the smooth ramps of the other two
                // channels.
                p[3] = (uint8_t) std::clamp (((x + y) * 97 / 13) % 256 + n, 0, 255);
            }
        }
        pictures[size] = image;
    }
    return *pictures[size];
}

/** The form the conversion had: std::cbrt per channel of every pixel. */
void oldRgbToLab (const SxImageRgbaBytes& source, SxImageRgbaBytes& lab)
{
    // The 256 possible bytes are made linear once, on the first call, so the per-pixel cost left
    // is the matrix and the cube roots. Byte 10 (0.0392) takes the straight part and gives about
    // 0.0030; byte 11 (0.0431) is the first to take the power.
    static const auto linear = []
    {
        std::array<double, 256> t {};
        for (int i = 0; i < 256; ++i)
        {
            const double c = i / 255.0;
            t[(size_t) i] = c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    // The two branches meet at the threshold: both give about 0.2069 at 0.008856. Black takes the
    // straight one, 16 / 116, which makes its lightness exactly cancel to zero below.
    auto labF = [] (double t) { return t > 0.008856 ? std::cbrt (t) : 7.787 * t + 16.0 / 116.0; };
    const int w = source.getWidth();
    // Each strip writes only its own rows of lab and reads the shared source and table, so the
    // strips need no lock.
    sx::parallelRows (0, source.getHeight(), sx::rowsForPixels (w), [&] (int first, int end)
    {
        for (int y = first; y < end; ++y)
        {
            const auto* p = source.getLinePointer (y);
            auto* o = lab.getLinePointer (y);
            for (int x = 0; x < w; ++x, p += 4, o += 4)
            {
                const double r = linear[p[1]], g = linear[p[2]], b = linear[p[3]];
                // The divisor is the sum of the row's three weights, so white gives X = 1; Z works
                // the same way, and the weights of Y already add up to 1.
                const double X = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
                const double Y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
                const double Z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
                const double fx = labF (X), fy = labF (Y), fz = labF (Z);
                o[0] = p[0];
                o[1] = sx::gpu::toUnorm8 ((116.0 * fy - 16.0) / 100.0);
                // The two colour axes are signed, so they are moved to the middle of the byte
                // range. A grey has fx = fy = fz and lands on 0.5 in both, whatever its lightness.
                o[2] = sx::gpu::toUnorm8 (500.0 * (fx - fy) / 255.0 + 0.5);
                o[3] = sx::gpu::toUnorm8 (200.0 * (fy - fz) / 255.0 + 0.5);
            }
        }
    });
}

template <class Fn>
void runOurs (benchmark::State& state, Fn fn, int threadLimit = threads)
{
    // The limit outlives this call, so it is set before every run and put back to 0 after the
    // loop; otherwise a one-thread run would slow the benchmarks after it.
    sx::setStripThreadLimit (threadLimit);
    const auto& source = photo ((int) state.range (0));
    SxImageRgbaBytes out (source.getWidth(), source.getHeight());
    for (auto _ : state)
    {
        fn (source, out);
        benchmark::DoNotOptimize (out.getPixels());
    }
    sx::setStripThreadLimit (0);
}

void BM_OldRgbToLab (benchmark::State& s) { runOurs (s, oldRgbToLab); }
void BM_RgbToLab (benchmark::State& s) { runOurs (s, sx::support::rgbToLab); }
// The photo's bytes are read directly as Lab values, with no conversion beforehand.
void BM_LabToRgb (benchmark::State& s) { runOurs (s, sx::support::labToRgb); }
// One thread: the kernels' own cost, steadier on a busy machine.
void BM_RgbToLabOneThread (benchmark::State& s) { runOurs (s, sx::support::rgbToLab, 1); }
void BM_LabToRgbOneThread (benchmark::State& s) { runOurs (s, sx::support::labToRgb, 1); }

cv::Mat asMat (SxImageRgbaBytes& image)
{
    // The Mat only points at the image's pixels, so the image must outlive it, and the step given
    // assumes rows without padding.
    return cv::Mat (image.getHeight(), image.getWidth(), CV_8UC4, image.getPixels(), (size_t) image.getWidth() * 4);
}

// OpenCV takes three-channel pictures; the copy to three channels is left out of the timing.
void runCv (benchmark::State& state, int code)
{
    cv::setNumThreads (threads);
    auto& source = photo ((int) state.range (0));
    cv::Mat rgb, out;
    cv::cvtColor (asMat (source), rgb, cv::COLOR_BGRA2BGR);
    for (auto _ : state)
    {
        // The first call allocates out; later ones reuse it, since size and type stay the same.
        cv::cvtColor (rgb, out, code);
        benchmark::DoNotOptimize (out.data);
    }
    // A negative count gives OpenCV its default number of threads back.
    cv::setNumThreads (-1);
}

void BM_CvRgbToLab (benchmark::State& s) { runCv (s, cv::COLOR_BGR2Lab); }
void BM_CvLabToRgb (benchmark::State& s) { runCv (s, cv::COLOR_Lab2BGR); }

void bothSizes (benchmark::internal::Benchmark* b)
{
    // Wall time is used because the work is spread over several threads, and the calling thread's
    // CPU time would miss most of it.
    b->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5);
}
} // namespace

BENCHMARK (BM_OldRgbToLab)->Apply (bothSizes);
BENCHMARK (BM_RgbToLab)->Apply (bothSizes);
BENCHMARK (BM_CvRgbToLab)->Apply (bothSizes);
BENCHMARK (BM_LabToRgb)->Apply (bothSizes);
BENCHMARK (BM_CvLabToRgb)->Apply (bothSizes);
BENCHMARK (BM_RgbToLabOneThread)->Arg (0)->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5);
BENCHMARK (BM_LabToRgbOneThread)->Arg (0)->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    sx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    std::printf ("\nLab conversions on %d threads (time ratios):\n", threads);
    for (int size : { 0, 1 })
    {
        // Must match the suffix that Arg gives the names, such as BM_RgbToLab/0.
        const auto arg = "/" + std::to_string (size);
        // Old / new above 1 means the new form is faster; in the two OpenCV ratios, below 1 means
        // ours is.
        std::printf ("  %d x %d: RGB to Lab old / new %.2f, new / OpenCV %.2f; Lab to RGB ours / OpenCV %.2f\n",
                     sizes[size].w, sizes[size].h, reporter.ratio ("BM_OldRgbToLab" + arg, "BM_RgbToLab" + arg),
                     reporter.ratio ("BM_RgbToLab" + arg, "BM_CvRgbToLab" + arg),
                     reporter.ratio ("BM_LabToRgb" + arg, "BM_CvLabToRgb" + arg));
    }
    return 0;
}
