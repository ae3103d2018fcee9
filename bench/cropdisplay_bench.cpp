// links: prismal_tools
// The crop panel's display picture of a 24 MP photo: the core's box resize
// straight into a buffer of display size, then the framework image (no
// full-size premultiplied copy), beside libvips' vips_resize to the same size
// (its default kernel and the linear one) with its result written to memory,
// all threads and one thread. Before
// timing, the panel's picture is checked equal to copy + resize (mode 4).
#include "bench/BenchRatios.h"
#include "core/SxParallel.h"
#include "core/SxResample.h"
#include "tools/CropInsideComponent.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <vips/vips.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace
{
// A 6000 x 4000 photo in a panel for a 1920 x 1080 window: a 692 x 461 area, shown at 1.5 times.
constexpr int bigW = 6000, bigH = 4000, displayW = 1038, displayH = 692;

// Holds one photo for both sides. The libvips image only wraps the photo's pixels without copying
// them, so it must be released first. The destructor body does this, as it runs before the members
// are destroyed.
struct Fixture
{
    Fixture() : photo (bigW, bigH)
    {
        std::mt19937 rng (3);
        uint8_t* p = photo.getPixels();
        // Each channel, alpha included, is a ramp of its own slope plus noise of 0 to 39, wrapped
        // to a byte. At x = 110, y = 8, channel 1 the value is 20 + 2 + noise, so 22 to 61. The
        // fixed seed makes every run use the same photo.
        for (int y = 0; y < bigH; ++y)
            for (int x = 0; x < bigW; ++x)
                for (int c = 0; c < 4; ++c)
                    *p++ = (uint8_t) ((x * (c + 1) / 11 + y / 4 + (int) (rng() % 40)) & 0xff);
        vips = vips_image_new_from_memory (photo.getPixels(), photo.getByteCount(), bigW, bigH, 4, VIPS_FORMAT_UCHAR);
    }
    ~Fixture() { g_object_unref (vips); }
    SxImageRgbaBytes photo;
    VipsImage* vips = nullptr;
};

// Built on the first call. That call has to come after VIPS_INIT in main, because the constructor
// creates a libvips image.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The comparison runs once and its result is kept, so later benchmarks and repetitions pay nothing
// for it.
bool displayAgrees()
{
    static const bool agrees = [] {
        auto& f = fixture();
        // Works on a copy, because resize changes the image in place and the shared photo must
        // keep its full size.
        SxImageRgbaBytes expected (f.photo);
        expected.resize (displayW, displayH, sx::resampleAuto);
        juce::Image wanted;
        expected.createJuceImage (wanted);
        const auto made = CropInsideComponent::makeDisplayImage (f.photo, displayW, displayH);
        if (made.getBounds() != wanted.getBounds())
            return false;
        const juce::Image::BitmapData a (made, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (wanted, juce::Image::BitmapData::readOnly);
        // Goes row by row, since the two images may have different line strides and padding bytes
        // carry no meaning. Each pixel takes 4 bytes.
        for (int y = 0; y < displayH; ++y)
            if (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) displayW * 4) != 0)
                return false;
        return true;
    }();
    return agrees;
}

// Sets both libraries alike, so a ratio compares equal thread counts. 0 gives each library its
// default again.
void setThreads (bool one)
{
    sx::setStripThreadLimit (one ? 1 : 0);
    vips_concurrency_set (one ? 1 : 0);
}

void runOurs (benchmark::State& state, bool one)
{
    // Runs before the timed loop, so building the photo and checking it stay out of the
    // measurement. A mismatch marks the benchmark as failed and gives no time.
    if (! displayAgrees())
    {
        state.SkipWithError ("the display picture differs from copy + resize");
        return;
    }
    auto& f = fixture();
    setThreads (one);
    for (auto _ : state)
    {
        auto image = CropInsideComponent::makeDisplayImage (f.photo, displayW, displayH);
        benchmark::DoNotOptimize (image);
    }
    setThreads (false);
}

void runVips (benchmark::State& state, bool one, bool linear)
{
    auto& f = fixture();
    setThreads (one);
    // Both factors come to 0.173 (1038 / 6000 and 692 / 4000), but they are passed separately so
    // that other display sizes also land on the exact width and height.
    const double h = (double) displayW / bigW, v = (double) displayH / bigH;
    for (auto _ : state)
    {
        VipsImage* out = nullptr;
        // libvips works lazily, so this call mainly sets up the pipeline. The pixels are computed
        // when the result is written to memory below, which is why that step has to be inside the
        // timing.
        const int failed = linear ? vips_resize (f.vips, &out, h, "vscale", v, "kernel", VIPS_KERNEL_LINEAR, nullptr)
                                  : vips_resize (f.vips, &out, h, "vscale", v, nullptr);
        if (failed != 0)
        {
            // Leaves the loop instead of returning, so the thread settings are still restored
            // below.
            state.SkipWithError (vips_error_buffer());
            break;
        }
        size_t bytes = 0;
        void* mem = vips_image_write_to_memory (out, &bytes);
        benchmark::DoNotOptimize (mem);
        // The buffer and the image are separate allocations, and both must be released in each
        // iteration.
        g_free (mem);
        g_object_unref (out);
    }
    setThreads (false);
}

// Builds the name for registering and for looking up the ratios, so the two can't drift apart.
std::string key (const char* kind, bool one)
{
    return std::string (kind) + (one ? "/1thread" : "");
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (VIPS_INIT (argv[0]) != 0)
        return 1;
    // With the operation cache on, libvips could answer a repeated resize with the same arguments
    // from the cache, and the loop would time a lookup.
    vips_cache_set_max (0);
    for (bool one : { false, true })
    {
        // The lambda copies one, as it runs long after this loop has ended.
        benchmark::RegisterBenchmark (key ("cropDisplayImage", one).c_str(), [=] (benchmark::State& s) { runOurs (s, one); })->UseRealTime()->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark (key ("vips_resize", one).c_str(), [=] (benchmark::State& s) { runVips (s, one, false); })->UseRealTime()->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark (key ("vips_resize_linear", one).c_str(), [=] (benchmark::State& s) { runVips (s, one, true); })->UseRealTime()->Unit (benchmark::kMillisecond);
    }
    benchmark::Initialize (&argc, argv);
    sx::bench::RatioReporter reporter;
    reporter.preferMedian = false; // fastest repetition: the machine is shared with other work
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("\nratios (our time / reference time; below 1 is faster):\n");
    // The pairs follow the registration loop: all threads against all threads, then one against
    // one.
    for (bool one : { false, true })
        std::printf ("  crop display image 6000x4000 -> %dx%d %-8s vs vips_resize %6.3f   vs vips_resize linear %6.3f\n",
                     displayW, displayH, one ? "1 thread" : "all",
                     reporter.ratio (key ("cropDisplayImage", one), key ("vips_resize", one)),
                     reporter.ratio (key ("cropDisplayImage", one), key ("vips_resize_linear", one)));
    benchmark::Shutdown();
    vips_shutdown();
    return 0;
}
