// links: prismal_gpu
// The GPU Gaussian-blur runner at radii 3, 24 and 100 against OpenCV, libvips
// and the core CPU blur on the same picture, and GPU lookup toning against a
// CPU loop of the same formula. On llvmpipe the GPU path can lose to the CPU;
// the ratios let each filter pick its path.
//
// The GPU blur is a box cascade; OpenCV and libvips get a true Gaussian of the
// cascade's own standard deviation, the core blur the same radius.
#include <benchmark/benchmark.h>

#include "bench/BenchRatios.h"
#include "core/SxBlur.h"
#include "core/SxImageRgbaBytes.h"
#include "layers/gpu/GLHeaders.h"
#include "layers/gpu/GPUBlurReference.h"
#include "layers/gpu/GPUColourReference.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "layers/gpu/GPURunners.h"
#include "platform/OffscreenGL.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <vips/vips.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Times the GPU blur and lookup toning against CPU versions and prints time ratios with byte
// differences. main first compares the GPU blur with a CPU reference and stops if they disagree,
// then registers the benchmarks, runs them and prints the tables. Each benchmark body does its
// work once before the timed loop and stores that output in results, where the tables find it by
// name, size and radius. Times come from the reporter by benchmark name, so the strings built for
// the tables must match those used at registration. The GPU runners overwrite their image, so
// their loops restore it before each pass.
struct Size { const char* label; int width, height; };
const Size sizes[] = { { "1.3MP", 1400, 930 }, { "24MP", 6000, 4000 } };
const float radii[] = { 3.0f, 24.0f, 100.0f };

// A photo-like picture: smooth gradients, edges and a little noise, opaque.
const std::vector<uint8_t>& pictureFor (int sizeIndex)
{
    // Pictures stay cached for the whole run. Callers keep references and raw pointers into them,
    // which stay valid because adding a std::map entry does not move the others.
    static std::map<int, std::vector<uint8_t>> cache;
    auto& p = cache[sizeIndex];
    if (p.empty())
    {
        const auto& s = sizes[sizeIndex];
        p.resize ((size_t) s.width * s.height * 4);
        // A fixed seed makes the picture the same on every run, so differences can be compared
        // between runs.
        std::mt19937 random (7);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
            {
                uint8_t* px = &p[((size_t) y * s.width + x) * 4];
                const int noise = (int) (random() % 24);
                // Alpha is the first of the four bytes, followed by red, green and blue.
                px[0] = 255;
                // At x = 700 of 1400 the ramp gives 127, and noise of 0 to 23 lifts it to at most
                // 150. Near the right edge 254 + 23 would wrap round in a byte, so the sum is
                // capped at 255.
                px[1] = (uint8_t) std::min (255, x * 255 / s.width + noise);
                // A checkerboard of 97 x 61 pixel cells supplies the hard edges: x = 100, y = 0
                // gives 1 + 0, which is odd, so the cell starts from 200 instead of 40.
                px[2] = (uint8_t) std::min (255, ((x / 97 + y / 61) % 2 ? 200 : 40) + noise);
                px[3] = (uint8_t) std::min (255, y * 255 / s.height + noise);
            }
    }
    return p;
}

// Returns a new image that the caller owns; the callers here hand it straight to SxRef::adopt. It
// is a private copy, so a filter may overwrite it without touching the cached picture.
SxImageRgbaBytes* imageFor (int sizeIndex)
{
    const auto& s = sizes[sizeIndex];
    auto* image = new SxImageRgbaBytes (s.width, s.height);
    std::memcpy (image->getPixels(), pictureFor (sizeIndex).data(), image->getByteCount());
    return image;
}

// Averages over all four channels, so matching alpha bytes pull the mean down. Bytes 10, 20
// against 12, 20 give 1.0. n must not be zero, and the reporting code checks for empty results
// before calling.
double meanDifference (const uint8_t* a, const uint8_t* b, size_t n)
{
    double total = 0;
    for (size_t i = 0; i < n; ++i)
        total += std::abs ((int) a[i] - (int) b[i]);
    return total / (double) n;
}

// Finds the largest single-byte error, which a mean over millions of bytes would hide. It returns
// 0 when n is 0.
int maxDifference (const uint8_t* a, const uint8_t* b, size_t n)
{
    int worst = 0;
    for (size_t i = 0; i < n; ++i)
        worst = std::max (worst, std::abs ((int) a[i] - (int) b[i]));
    return worst;
}

// Results of one run per (size, radius), kept for the agreement checks.
std::map<std::string, std::vector<uint8_t>> results;
// Builds names such as "gpu/1.3MP/24". The radius is cut to a whole number, so two radii that
// differ only in the fraction would share an entry. The lookup benchmarks have no radius and pass
// 0.
std::string key (const char* what, int s, float r) { return std::string (what) + "/" + sizes[s].label + "/" + std::to_string ((int) r); }

void gpuBlur (benchmark::State& state, int s, float radius)
{
    SxRef<SxImageRgbaBytes> image = SxRef<SxImageRgbaBytes>::adopt (imageFor (s));
    // One untimed pass finds out whether the GPU path works at all and supplies the output for the
    // comparison table.
    if (! runGaussianBlurFilter (*image, false, radius))
    {
        state.SkipWithError ("no GPU");
        return;
    }
    // Copied before the loop, because the loop refills and blurs the same image again.
    results[key ("gpu", s, radius)].assign (image->getPixels(), image->getPixels() + image->getByteCount());

    for (auto _ : state)
    {
        // The blur works in place, so without this refill each pass would blur the previous
        // result. Pausing keeps the copy out of the reported time.
        state.PauseTiming();
        std::memcpy (image->getPixels(), pictureFor (s).data(), image->getByteCount());
        state.ResumeTiming();
        runGaussianBlurFilter (*image, false, radius);
    }
}

void openCvBlur (benchmark::State& state, int s, float radius)
{
    const auto& size = sizes[s];
    // The Mat wraps the cached picture without copying it. The constructor takes a non-const
    // pointer, hence the cast, but the blur only reads from this Mat.
    cv::Mat in (size.height, size.width, CV_8UC4, (void*) pictureFor (s).data()), out;
    // The radius is turned into the matching standard deviation. The 2 is the same value main
    // passes to referenceGaussianBlur.
    const double sigma = sx::gpu::gaussianBlurSigma (radius, 2);
    // A kernel size of (0, 0) tells OpenCV to derive the size from sigma. This first call also
    // allocates out, so the timed calls reuse its memory.
    cv::GaussianBlur (in, out, cv::Size (0, 0), sigma, sigma, cv::BORDER_REPLICATE);
    results[key ("opencv", s, radius)].assign (out.data, out.data + out.total() * 4);

    for (auto _ : state)
    {
        cv::GaussianBlur (in, out, cv::Size (0, 0), sigma, sigma, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize (out.data);
    }
}

void vipsBlur (benchmark::State& state, int s, float radius)
{
    const auto& size = sizes[s];
    const auto& picture = pictureFor (s);
    const double sigma = sx::gpu::gaussianBlurSigma (radius, 2);
    std::vector<uint8_t> out (picture.size());

    // libvips evaluates lazily: vips_gaussblur only sets up the operation and the pixels are
    // computed when the image is written to memory. The whole chain is therefore rebuilt in each
    // run.
    auto run = [&]
    {
        // Wraps the picture's memory without a copy, so the picture has to outlive this image.
        VipsImage* in = vips_image_new_from_memory (picture.data(), picture.size(), size.width, size.height, 4, VIPS_FORMAT_UCHAR);
        VipsImage* blurred = nullptr;
        // The trailing nullptr ends the list of optional arguments. If the input could not be
        // made, the blur is not called and blurred stays null.
        bool ok = in != nullptr && vips_gaussblur (in, &blurred, sigma, "precision", VIPS_PRECISION_INTEGER, nullptr) == 0;
        size_t length = 0;
        void* bytes = ok ? vips_image_write_to_memory (blurred, &length) : nullptr;
        if (bytes != nullptr && length == out.size())
            std::memcpy (out.data(), bytes, length);
        // g_free accepts null, while g_object_unref does not, so only the two images are checked.
        // The buffer from vips_image_write_to_memory belongs to the caller and is freed on each
        // run.
        g_free (bytes);
        if (blurred != nullptr) g_object_unref (blurred);
        if (in != nullptr) g_object_unref (in);
        return bytes != nullptr;
    };

    if (! run())
    {
        state.SkipWithError ("vips_gaussblur failed");
        return;
    }
    results[key ("vips", s, radius)] = out;

    // The measured time includes building the chain, allocating the result and copying it into
    // out.
    for (auto _ : state)
        run();
}

void coreBlur (benchmark::State& state, int s, float radius)
{
    // Source and output are separate images, so the loop can repeat the blur without restoring
    // anything.
    SxRef<SxImageRgbaBytes> source = SxRef<SxImageRgbaBytes>::adopt (imageFor (s));
    SxImageRgbaBytes out (source->getWidth(), source->getHeight());
    gaussianBlur (out, *source, radius, -1.0);
    results[key ("core", s, radius)].assign (out.getPixels(), out.getPixels() + out.getByteCount());

    for (auto _ : state)
    {
        gaussianBlur (out, *source, radius, -1.0);
        benchmark::DoNotOptimize (out.getPixels());
    }
}

// Lookup toning: the identity lookup with red and green swapped, strength 0.8.
const std::vector<uint8_t>& swappedLookup()
{
    static std::vector<uint8_t> lookup = []
    {
        auto l = sx::gpu::makeIdentityLookupImage();
        // Bytes 1 and 2 of each entry are red and green, since alpha comes first. Swapping them
        // makes the toning change the colours, which the plain identity table would not do.
        for (size_t i = 0; i < l.size(); i += 4)
            std::swap (l[i + 1], l[i + 2]);
        return l;
    }();
    return lookup;
}

void gpuLookup (benchmark::State& state, int s)
{
    SxRef<SxImageRgbaBytes> image = SxRef<SxImageRgbaBytes>::adopt (imageFor (s));
    SxImageRgbaBytes lookup (512, 512);
    // Copies 512 x 512 x 4 = 1,048,576 bytes, so the table from swappedLookup must hold at least
    // that many.
    std::memcpy (lookup.getPixels(), swappedLookup().data(), lookup.getByteCount());
    if (! runLookupTableFilter (*image, lookup, 0.8f))
    {
        state.SkipWithError ("no GPU");
        return;
    }
    results[key ("gpulookup", s, 0)].assign (image->getPixels(), image->getPixels() + image->getByteCount());

    for (auto _ : state)
    {
        // Toning also overwrites the image, so it is refilled outside the timed part, as in
        // gpuBlur.
        state.PauseTiming();
        std::memcpy (image->getPixels(), pictureFor (s).data(), image->getByteCount());
        state.ResumeTiming();
        runLookupTableFilter (*image, lookup, 0.8f);
    }
}

void cpuLookup (benchmark::State& state, int s)
{
    std::vector<uint8_t> out = sx::gpu::referenceLookup (pictureFor (s), swappedLookup(), 0.8f);
    // Kept under radius 0, the same key the toning table uses to find it.
    results[key ("cpulookup", s, 0)] = out;
    for (auto _ : state)
    {
        out = sx::gpu::referenceLookup (pictureFor (s), swappedLookup(), 0.8f);
        benchmark::DoNotOptimize (out.data());
    }
}
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    // VIPS_INIT returns non-zero on failure. It has to come before the other libvips calls,
    // including the thread count query below.
    if (VIPS_INIT (argv[0]) != 0)
        return 1;

    if (! makeSharedGLContextCurrent())
    {
        std::printf ("no offscreen GL context: %s\n", sx::OffscreenGL::lastError().c_str());
        return 1;
    }
    const char* lpThreads = std::getenv ("LP_NUM_THREADS");
    std::printf ("renderer: %s\n", (const char*) glGetString (GL_RENDERER));
    std::printf ("threads: LP_NUM_THREADS=%s, OpenCV %d, libvips %d, core blur %u (hardware threads)\n",
                 lpThreads != nullptr ? lpThreads : "unset (llvmpipe uses all)", cv::getNumThreads(),
                 vips_concurrency_get(), std::thread::hardware_concurrency());
    resetSharedGLContextUseCount();

    // Agreement first: the GPU cascade against its CPU reference.
    for (float radius : radii)
    {
        SxRef<SxImageRgbaBytes> image = SxRef<SxImageRgbaBytes>::adopt (imageFor (0));
        runGaussianBlurFilter (*image, false, radius);
        resetSharedGLContextUseCount();
        // The reference gets the same picture and radius as the GPU pass, so any difference comes
        // from the two implementations.
        const auto cpu = sx::gpu::referenceGaussianBlur (pictureFor (0).data(), sizes[0].width, sizes[0].height, radius, 2, false);
        const int worst = maxDifference (cpu.data(), image->getPixels(), cpu.size());
        std::printf ("check: GPU blur radius %3.0f at 1.3MP against the CPU cascade: max difference %d\n", radius, worst);
        // A difference of one level is accepted as rounding. Anything larger ends the program
        // before a benchmark runs, with exit code 2 to tell it apart from the set-up failures that
        // return 1.
        if (worst > 1)
            return 2;
    }

    for (int s = 0; s < 2; ++s)
    {
        for (float r : radii)
        {
            // Gives tags such as "24MP/r100". The table after the run builds the same text to look
            // up the times, so both places must change together.
            const std::string tag = std::string (sizes[s].label) + "/r" + std::to_string ((int) r);
            // s and r are captured by value because the lambda runs later, inside
            // RunSpecifiedBenchmarks, when the loop variables no longer exist.
            benchmark::RegisterBenchmark (("gpu/" + tag).c_str(), [s, r] (benchmark::State& st) { gpuBlur (st, s, r); resetSharedGLContextUseCount(); })
                ->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (0.3);
            benchmark::RegisterBenchmark (("opencv/" + tag).c_str(), [s, r] (benchmark::State& st) { openCvBlur (st, s, r); })
                ->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (0.3);
            benchmark::RegisterBenchmark (("vips/" + tag).c_str(), [s, r] (benchmark::State& st) { vipsBlur (st, s, r); })
                ->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (0.3);
            benchmark::RegisterBenchmark (("core/" + tag).c_str(), [s, r] (benchmark::State& st) { coreBlur (st, s, r); })
                ->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (0.3);
        }
        benchmark::RegisterBenchmark ((std::string ("gpulookup/") + sizes[s].label).c_str(), [s] (benchmark::State& st) { gpuLookup (st, s); resetSharedGLContextUseCount(); })
            ->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (0.3);
        benchmark::RegisterBenchmark ((std::string ("cpulookup/") + sizes[s].label).c_str(), [s] (benchmark::State& st) { cpuLookup (st, s); })
            ->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (0.3);
    }

    sx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("\nGaussian blur: GPU time / other time (above 1: the GPU is slower); mean byte difference to the GPU result\n");
    for (int s = 0; s < 2; ++s)
        for (float r : radii)
        {
            const std::string tag = std::string (sizes[s].label) + "/r" + std::to_string ((int) r);
            const double gpu = reporter.seconds ("gpu/" + tag) * 1e3;
            std::printf ("  %-12s GPU %9.1f ms", tag.c_str(), gpu);
            for (const char* other : { "opencv", "vips", "core" })
            {
                const double t = reporter.seconds (std::string (other) + "/" + tag) * 1e3;
                // Indexing creates an empty entry when a benchmark was skipped or filtered out.
                // The reference a stays valid even if the next line inserts one.
                const auto& a = results[key ("gpu", s, r)];
                const auto& b = results[key (other, s, r)];
                // -1 means there was nothing to compare: the GPU result is empty or the sizes
                // differ. The emptiness check also keeps meanDifference from dividing by zero.
                const double diff = a.size() == b.size() && ! a.empty() ? meanDifference (a.data(), b.data(), a.size()) : -1.0;
                // A GPU time of 50 ms against 20 ms prints 2.50. A missing time would divide by
                // zero, so the ratio is printed as 0.00 instead.
                std::printf ("  | %s %8.1f ms ratio %5.2f (diff %.2f)", other, t, t > 0 ? gpu / t : 0.0, diff);
            }
            std::printf ("\n");
        }

    std::printf ("\nLookup toning: GPU time / CPU loop time; max byte difference\n");
    for (int s = 0; s < 2; ++s)
    {
        const double gpu = reporter.seconds (std::string ("gpulookup/") + sizes[s].label) * 1e3;
        const double cpu = reporter.seconds (std::string ("cpulookup/") + sizes[s].label) * 1e3;
        const auto& a = results[key ("gpulookup", s, 0)];
        const auto& b = results[key ("cpulookup", s, 0)];
        // Here the largest byte difference is shown, since both sides compute the same formula; -1
        // again means no comparison was possible.
        std::printf ("  %-6s GPU %8.1f ms  CPU %8.1f ms  ratio %5.2f  (max diff %d)\n", sizes[s].label, gpu, cpu,
                     cpu > 0 ? gpu / cpu : 0.0, a.size() == b.size() && ! a.empty() ? maxDifference (a.data(), b.data(), a.size()) : -1);
    }

    // What the run-time policy picks on this machine (PRISMAL_GPU may override it).
    const auto where = [] (GPUStep step) { return shouldRunOnGPU (step) ? "GPU" : "CPU"; };
    // An unset variable is replaced by text because %s needs a non-null pointer.
    std::printf ("\nchosen (renderer \"%s\", PRISMAL_GPU=%s):\n", sx::OffscreenGL::rendererName().c_str(),
                 std::getenv ("PRISMAL_GPU") != nullptr ? std::getenv ("PRISMAL_GPU") : "unset");
    std::printf ("  Gaussian blur  chosen: %s\n", where (GPUStep::gaussianBlur));
    std::printf ("  lookup toning  chosen: %s\n", where (GPUStep::lookupGrading));

    benchmark::Shutdown();
    vips_shutdown();
    return 0;
}
