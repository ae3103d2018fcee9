// links: prismal_core
// Gaussian and box blurs on a 1.3 MP and a 24 MP picture beside OpenCV's
// cv::GaussianBlur and cv::blur and libvips' vips_gaussblur on the same bytes,
// all threads each, and on one thread for the 1.3 MP picture. Radius 3 is a
// true Gaussian (sigma 4, 17 taps: OpenCV gets the same taps); radii 24 and
// 100 are three box passes per direction (sigma 24 and 100 for the others).
// Before timing, each kernel is checked equal to its plain form on 1.3 MP.
// The box blur of the adjustment's local contrast (radius 152 at the preview
// size, 1301 x 867) has rows of its own on one and four threads.
#include "bench/BenchRatios.h"
#include "core/SxBlur.h"
#include "core/SxParallel.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vips/vips.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// One picture size of the benchmark. Its position in the table is the index i that the run
// functions and fixture() take, and its name becomes part of the benchmark names.
struct Size
{
    const char* name;
    int w, h;
};
// The order matters: index 0 is also the picture the agreement checks blur, main's loops cover 0
// and 1, and runPreviewBox asks for 2 by number.
const Size sizes[] = { { "1.3MP", 1400, 930 }, { "24MP", 6000, 4000 }, { "preview", 1301, 867 } };

// Inputs and outputs for one size, with the same bytes held once for our kernels and once for
// OpenCV and libvips. The vips image has no pixels of its own but reads those of mat, so mat must
// neither be reallocated nor released while vips is in use.
struct Fixture
{
    std::unique_ptr<SxImageRgbaBytes> src, dst;
    std::unique_ptr<SxImageAlphaByte> mask, maskOut;
    cv::Mat mat, matOut, maskMat, maskMatOut;
    VipsImage* vips = nullptr;
};

// Builds the pictures of size i on the first request, with a null src as the sign that this hasn't
// happened, and returns the same buffers afterwards. A filtered run therefore never allocates the
// 24 MP set unless a benchmark asks for it. The index must lie within 0 to 2.
Fixture& fixture (int i)
{
    static Fixture fixtures[3];
    auto& f = fixtures[i];
    if (f.src == nullptr)
    {
        const int w = sizes[i].w, h = sizes[i].h;
        f.src = std::make_unique<SxImageRgbaBytes> (w, h);
        f.dst = std::make_unique<SxImageRgbaBytes> (w, h);
        // A smooth picture with noise, like a photo.
        std::mt19937 rng (7);
        uint8_t* p = f.src->getPixels();
        // The four channels are ramps of different slope plus noise of 0 to 31, and the fixed seed
        // makes the bytes the same on every run. At x = 70, y = 10, channel 1 gets 70 * 2 / 7 + 10
        // / 5 = 22 plus the noise, so 22 to 53. Sums past 255 wrap to 0, which puts sharp edges
        // among the smooth slopes.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    *p++ = (uint8_t) ((x * (c + 1) / 7 + y / 5 + (int) (rng() % 32)) & 0xff);
        // The Mat around src only borrows its pixels; the clone gives OpenCV a copy of its own.
        f.mat = cv::Mat (h, w, CV_8UC4, f.src->getPixels()).clone();
        // Allocated here with the size and type the blur will produce, so OpenCV reuses it and the
        // timed loop doesn't pay for an allocation.
        f.matOut = cv::Mat (h, w, CV_8UC4);
        f.mask = std::make_unique<SxImageAlphaByte> (w, h);
        f.maskOut = std::make_unique<SxImageAlphaByte> (w, h);
        // The mask is the second byte of each pixel, so the mask rows blur the same kind of
        // content as one colour channel.
        for (size_t k = 0; k < (size_t) w * (size_t) h; ++k)
            f.mask->values[k] = f.src->getPixels()[k * 4 + 1];
        f.maskMat = cv::Mat (h, w, CV_8UC1, f.mask->values).clone();
        f.maskMatOut = cv::Mat (h, w, CV_8UC1);
        // libvips doesn't copy this memory. The byte count is taken from src but holds for mat
        // too, as both are w * h * 4.
        f.vips = vips_image_new_from_memory (f.mat.data, f.src->getByteCount(), w, h, 4, VIPS_FORMAT_UCHAR);
    }
    return f;
}

// The sizes are compared first, so memcmp can't read past the shorter picture. Equality is exact
// and takes in the fourth channel.
bool sameBytes (const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    return a.getByteCount() == b.getByteCount() && std::memcmp (a.getPixels(), b.getPixels(), a.getByteCount()) == 0;
}

// Blurs the 1.3 MP picture by both forms into buffers of its own and remembers the answer per
// radius. The library may call a benchmark function several times to settle its iteration count,
// and without the map the plain form would run again on each call. Callers ask before they set
// their thread limit, so the comparison runs with the limit lifted.
bool gaussianAgrees (double radius)
{
    static std::map<double, bool> checked;
    auto it = checked.find (radius);
    if (it != checked.end())
        return it->second;
    auto& f = fixture (0);
    SxImageRgbaBytes fast (f.src->getWidth(), f.src->getHeight()), plain (f.src->getWidth(), f.src->getHeight());
    gaussianBlur (fast, *f.src, radius, -1.0);
    sx::reference::gaussianBlur (plain, *f.src, radius, -1.0);
    return checked[radius] = sameBytes (fast, plain);
}

// The same remembered check for the box blur, shared by runBox and runPreviewBox. Radius 152 is
// thus also proved on the 1400 x 930 picture, not on the preview one.
bool boxAgrees (float radius)
{
    static std::map<float, bool> checked;
    auto it = checked.find (radius);
    if (it != checked.end())
        return it->second;
    auto& f = fixture (0);
    SxImageRgbaBytes fast (f.src->getWidth(), f.src->getHeight()), plain (f.src->getWidth(), f.src->getHeight());
    boxBlurRgba (*f.src, fast, radius);
    sx::reference::boxBlurRgba (*f.src, plain, radius);
    return checked[radius] = sameBytes (fast, plain);
}

// As above for the one-channel blur; a mask has one byte per pixel, so width * height bytes are
// compared.
bool maskBoxAgrees (float radius)
{
    static std::map<float, bool> checked;
    auto it = checked.find (radius);
    if (it != checked.end())
        return it->second;
    auto& f = fixture (0);
    SxImageAlphaByte fast (f.src->getWidth(), f.src->getHeight()), plain (f.src->getWidth(), f.src->getHeight());
    boxBlurMask (*f.mask, fast, radius);
    sx::reference::boxBlurMask (*f.mask, plain, radius);
    return checked[radius] = std::memcmp (fast.values, plain.values, (size_t) fast.width * (size_t) fast.height) == 0;
}

// Puts the three libraries under the same limit: 1 for a single thread, while 0, -1 and 0 give the
// choice back to each. The setting is process-wide, so a run that sets it must call this with
// false before it ends, or the next benchmark inherits the limit.
void setThreads (bool one)
{
    sx::setStripThreadLimit (one ? 1 : 0);
    cv::setNumThreads (one ? 1 : -1);
    vips_concurrency_set (one ? 1 : 0);
}

// The sigma that matches our radius: 3 gives 4, while 24 and 100 stay as they are. The switch at
// 10 is repeated in runOpenCvGaussian's choice of kernel size, and the two must move together.
double sigmaOf (double radius) { return radius < 10.0 ? radius + 1.0 : radius; }

// Times our Gaussian, but only after the agreement check; on a mismatch it reports an error and
// never enters the loop. The source is left alone and the result goes to dst, so the iterations
// all do the same work.
void runGaussian (benchmark::State& state, int i, double radius, bool one)
{
    if (! gaussianAgrees (radius))
    {
        state.SkipWithError ("fast Gaussian differs from the plain form");
        return;
    }
    auto& f = fixture (i);
    setThreads (one);
    for (auto _ : state)
    {
        gaussianBlur (*f.dst, *f.src, radius, -1.0);
        // Makes the compiler treat the written pixels as observed, so the blur can't be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
    setThreads (false);
    // Items are pixels, so the reported rate is pixels per second and can be compared across
    // sizes.
    state.SetItemsProcessed ((int64_t) state.iterations() * f.src->getWidth() * f.src->getHeight());
}

void runOpenCvGaussian (benchmark::State& state, int i, double radius, bool one)
{
    auto& f = fixture (i);
    setThreads (one);
    const double sigma = sigmaOf (radius);
    // Small radii pass our own kernel length, so both sides weigh the same number of taps. A size
    // of 0 x 0 lets OpenCV derive the length from sigma: for 8-bit pixels sigma 24 gives 24 * 6 +
    // 1 = 145 taps.
    const cv::Size k = radius < 10.0 ? cv::Size ((int) sx::gaussianKernel (radius).size(), (int) sx::gaussianKernel (radius).size())
                                     : cv::Size (0, 0);
    for (auto _ : state)
    {
        cv::GaussianBlur (f.mat, f.matOut, k, sigma, sigma);
        benchmark::ClobberMemory();
    }
    setThreads (false);
    state.SetItemsProcessed ((int64_t) state.iterations() * f.src->getWidth() * f.src->getHeight());
}

void runVipsGaussian (benchmark::State& state, int i, double radius, bool one)
{
    auto& f = fixture (i);
    setThreads (one);
    for (auto _ : state)
    {
        VipsImage* out = nullptr;
        // This call mostly sets up a pipeline; libvips computes pixels when they are asked for.
        // The null pointer ends its list of optional arguments.
        if (vips_gaussblur (f.vips, &out, sigmaOf (radius), nullptr) != 0)
        {
            state.SkipWithError (vips_error_buffer());
            // Leaves the loop but not the function, so the thread settings below are still
            // restored.
            break;
        }
        size_t bytes = 0;
        // Pulls the whole picture through the pipeline, which is where the blur is really
        // computed. Without it the row would time little more than the set-up. The buffer is new
        // on each pass and belongs to the caller, so its allocation and release are part of the
        // measured time.
        void* mem = vips_image_write_to_memory (out, &bytes);
        g_free (mem);
        g_object_unref (out);
    }
    setThreads (false);
    state.SetItemsProcessed ((int64_t) state.iterations() * f.src->getWidth() * f.src->getHeight());
}

void runBox (benchmark::State& state, int i, float radius, bool one)
{
    if (! boxAgrees (radius))
    {
        state.SkipWithError ("fast box blur differs from the plain form");
        return;
    }
    auto& f = fixture (i);
    setThreads (one);
    for (auto _ : state)
    {
        // Source first, destination second: the reverse of gaussianBlur's order.
        boxBlurRgba (*f.src, *f.dst, radius);
        benchmark::ClobberMemory();
    }
    setThreads (false);
    state.SetItemsProcessed ((int64_t) state.iterations() * f.src->getWidth() * f.src->getHeight());
}

// The adjustment's local contrast window at the preview size, on a given
// number of strip threads (no reference beside it).
void runPreviewBox (benchmark::State& state, float radius, int threads)
{
    if (! boxAgrees (radius))
    {
        state.SkipWithError ("fast box blur differs from the plain form");
        return;
    }
    auto& f = fixture (2);
    // Only our own limit is set, since neither OpenCV nor libvips runs in this row.
    sx::setStripThreadLimit (threads);
    for (auto _ : state)
    {
        boxBlurRgba (*f.src, *f.dst, radius);
        benchmark::ClobberMemory();
    }
    sx::setStripThreadLimit (0);
    state.SetItemsProcessed ((int64_t) state.iterations() * f.src->getWidth() * f.src->getHeight());
}

void runOpenCvBox (benchmark::State& state, int i, float radius, bool one)
{
    auto& f = fixture (i);
    setThreads (one);
    // The window is the rounded radius on both sides plus the centre pixel, so it is odd: radius 3
    // gives 7, 24 gives 49 and 100 gives 201.
    const int k = 2 * (int) (radius + 0.5f) + 1;
    for (auto _ : state)
    {
        cv::blur (f.mat, f.matOut, cv::Size (k, k));
        benchmark::ClobberMemory();
    }
    setThreads (false);
    state.SetItemsProcessed ((int64_t) state.iterations() * f.src->getWidth() * f.src->getHeight());
}

void runMaskBox (benchmark::State& state, int i, float radius, bool one)
{
    if (! maskBoxAgrees (radius))
    {
        state.SkipWithError ("fast mask box blur differs from the plain form");
        return;
    }
    auto& f = fixture (i);
    setThreads (one);
    for (auto _ : state)
    {
        boxBlurMask (*f.mask, *f.maskOut, radius);
        benchmark::ClobberMemory();
    }
    setThreads (false);
    state.SetItemsProcessed ((int64_t) state.iterations() * f.src->getWidth() * f.src->getHeight());
}

// The reference for runMaskBox: the same window as in runOpenCvBox, on a one-channel picture.
void runOpenCvMaskBox (benchmark::State& state, int i, float radius, bool one)
{
    auto& f = fixture (i);
    setThreads (one);
    const int k = 2 * (int) (radius + 0.5f) + 1;
    for (auto _ : state)
    {
        cv::blur (f.maskMat, f.maskMatOut, cv::Size (k, k));
        benchmark::ClobberMemory();
    }
    setThreads (false);
    state.SetItemsProcessed ((int64_t) state.iterations() * f.src->getWidth() * f.src->getHeight());
}

// Builds the name under which a benchmark is registered and later looked up for the ratios, so
// both places must pass the same arguments. Kind cv_blur, radius 24, size 1.3MP and one thread
// give cv_blur/r24/1.3MP/1thread.
std::string key (const char* kind, double radius, const char* size, bool one)
{
    char buf[96];
    std::snprintf (buf, sizeof buf, "%s/r%g/%s%s", kind, radius, size, one ? "/1thread" : "");
    return buf;
}
} // namespace

int main (int argc, char** argv)
{
    if (VIPS_INIT (argv[0]) != 0)
        return 1;
    // With its operation cache on, libvips could answer a repeated blur of the same image from an
    // earlier result, and later iterations would time a lookup.
    vips_cache_set_max (0);
    const double gaussRadii[] = { 3.0, 24.0, 100.0 };
    const float boxRadii[] = { 3.0f, 24.0f, 100.0f };
    // Stops before the preview size, which gets its own rows further down.
    for (int i = 0; i < 2; ++i)
        for (bool one : { false, true })
        {
            if (one && i == 1)
                continue; // one thread on 24 MP takes minutes for the references
            const char* n = sizes[i].name;
            for (double r : gaussRadii)
            {
                // The lambda copies its values because it runs long after these loop variables are
                // gone. Real time is measured since the work is spread over other threads, whose
                // time the calling thread's CPU clock would miss.
                benchmark::RegisterBenchmark (key ("gaussianBlur", r, n, one).c_str(), [=] (benchmark::State& s) { runGaussian (s, i, r, one); })->UseRealTime()->Unit (benchmark::kMillisecond);
                // The references' cost grows with the radius: one pass is long enough to time them.
                auto* cv = benchmark::RegisterBenchmark (key ("cv_GaussianBlur", r, n, one).c_str(), [=] (benchmark::State& s) { runOpenCvGaussian (s, i, r, one); })->UseRealTime()->Unit (benchmark::kMillisecond);
                auto* vips = benchmark::RegisterBenchmark (key ("vips_gaussblur", r, n, one).c_str(), [=] (benchmark::State& s) { runVipsGaussian (s, i, r, one); })->UseRealTime()->Unit (benchmark::kMillisecond);
                // Fixes the count for radii 24 and 100; otherwise the library would repeat the
                // slow blur until its minimum time is reached.
                if (r > 10.0)
                {
                    cv->Iterations (1);
                    vips->Iterations (1);
                }
            }
            for (float r : boxRadii)
            {
                benchmark::RegisterBenchmark (key ("boxBlurRgba", r, n, one).c_str(), [=] (benchmark::State& s) { runBox (s, i, r, one); })->UseRealTime()->Unit (benchmark::kMillisecond);
                benchmark::RegisterBenchmark (key ("cv_blur", r, n, one).c_str(), [=] (benchmark::State& s) { runOpenCvBox (s, i, r, one); })->UseRealTime()->Unit (benchmark::kMillisecond);
                // The mask rows exist for the 1.3 MP picture alone, and the printing loop below
                // repeats this condition.
                if (i == 0)
                {
                    benchmark::RegisterBenchmark (key ("boxBlurMask", r, n, one).c_str(), [=] (benchmark::State& s) { runMaskBox (s, i, r, one); })->UseRealTime()->Unit (benchmark::kMillisecond);
                    benchmark::RegisterBenchmark (key ("cv_blur_mask", r, n, one).c_str(), [=] (benchmark::State& s) { runOpenCvMaskBox (s, i, r, one); })->UseRealTime()->Unit (benchmark::kMillisecond);
                }
            }
        }
    for (int threads : { 1, 4 })
    {
        char name[64];
        std::snprintf (name, sizeof name, "boxBlurRgba/r152/preview/%dthreads", threads);
        benchmark::RegisterBenchmark (name, [=] (benchmark::State& s) { runPreviewBox (s, 152.0f, threads); })
            ->UseRealTime()
            ->Unit (benchmark::kMillisecond);
    }
    // Reads the command line, such as a name filter, and so must come before the run.
    benchmark::Initialize (&argc, argv);
    sx::bench::RatioReporter reporter;
    reporter.preferMedian = false; // fastest repetition: the machine is shared with other work
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("\nratios (our time / reference time; below 1 is faster):\n");
    // Walks the same combinations as the registration above, with the same skip. A change to one
    // loop needs the same change in the other, or ratios are asked for names that were never
    // registered.
    for (int i = 0; i < 2; ++i)
        for (bool one : { false, true })
        {
            if (one && i == 1)
                continue;
            const char* n = sizes[i].name;
            for (double r : gaussRadii)
                std::printf ("  gaussianBlur r%-4g %-6s %-8s vs cv::GaussianBlur %6.3f   vs vips_gaussblur %6.3f\n", r, n,
                             one ? "1 thread" : "all", reporter.ratio (key ("gaussianBlur", r, n, one), key ("cv_GaussianBlur", r, n, one)),
                             reporter.ratio (key ("gaussianBlur", r, n, one), key ("vips_gaussblur", r, n, one)));
            for (float r : boxRadii)
            {
                std::printf ("  boxBlurRgba  r%-4g %-6s %-8s vs cv::blur         %6.3f\n", r, n, one ? "1 thread" : "all",
                             reporter.ratio (key ("boxBlurRgba", r, n, one), key ("cv_blur", r, n, one)));
                if (i == 0)
                    std::printf ("  boxBlurMask  r%-4g %-6s %-8s vs cv::blur (8UC1) %6.3f\n", r, n, one ? "1 thread" : "all",
                                 reporter.ratio (key ("boxBlurMask", r, n, one), key ("cv_blur_mask", r, n, one)));
            }
        }
    // Cost per pixel against the radius: the large-radius forms should stay flat.
    for (int i = 0; i < 2; ++i)
        std::printf ("  gaussianBlur %s r100 / r24 time %6.3f;  boxBlurRgba r100 / r24 %6.3f\n", sizes[i].name,
                     reporter.ratio (key ("gaussianBlur", 100, sizes[i].name, false), key ("gaussianBlur", 24, sizes[i].name, false)),
                     reporter.ratio (key ("boxBlurRgba", 100, sizes[i].name, false), key ("boxBlurRgba", 24, sizes[i].name, false)));
    benchmark::Shutdown();
    vips_shutdown();
    return 0;
}
