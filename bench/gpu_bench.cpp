// links: prismal_gpu
// Upload, one identity pass and read-back through the offscreen context,
// against a memcpy of the same bytes. On llvmpipe the GPU path is bounded by
// the rasteriser's threads, so the thread count is printed with the ratios.
#include <benchmark/benchmark.h>

#include "bench/BenchRatios.h"
#include "layers/gpu/GLHeaders.h"
#include "layers/gpu/GPUImageFilter.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "layers/gpu/GPUImageRawDataInput.h"
#include "layers/gpu/GPUShaderText.h"
#include "platform/OffscreenGL.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Times a trip through the GPU and a plain memcpy over the same pseudo-random bytes, then prints
// how many times slower the GPU is. Before its timed loop each benchmark does one run and compares
// output with input, so a path that fails or changes bytes there is reported as an error instead
// of being timed. The index into sizes is the benchmark argument and part of the benchmark's name,
// which is how main finds the times again. The GL context has to be current before the benchmarks
// run, so main sets it up first.
struct Size { const char* label; int width, height; };
const Size sizes[] = { { "1.3MP", 1400, 930 }, { "24MP", 6000, 4000 } };

std::vector<uint8_t> randomPixels (const Size& s)
{
    std::vector<uint8_t> bytes ((size_t) s.width * (size_t) s.height * 4);
    // The fixed seed gives both benchmarks the same bytes for a size, and noise makes a swapped
    // channel or flipped row show up in the comparison.
    std::mt19937 random (1234);
    for (auto& b : bytes)
        b = (uint8_t) random();
    return bytes;
}

GPUImageFilter& identityFilter()
{
    // Built on the first call, so the shader is set up after main has made the context current. It
    // is never deleted, so no destructor runs for it at process exit.
    static auto* filter = []
    {
        auto* f = new GPUImageFilter();
        f->initWithFragmentShader (sx::gpu::passthroughFragmentShader());
        return f;
    }();
    return *filter;
}

bool gpuRoundTrip (const std::vector<uint8_t>& in, std::vector<uint8_t>& out, const Size& s)
{
    GPUImageRawDataInput input;
    bool ok = input.uploadBytes (in.data(), { (float) s.width, (float) s.height });
    if (ok)
    {
        input.attachTarget (&identityFilter());
        input.processData();
        ok = identityFilter().readPixelsIntoRows (out.data(), s.width, s.height);
    }
    // Reached after a failed upload too. The input is local to the call, so its set-up and release
    // count towards the measured time.
    input.releaseResources();
    return ok;
}

void BM_GpuIdentityRoundTrip (benchmark::State& state)
{
    const auto& s = sizes[state.range (0)];
    const auto in = randomPixels (s);
    std::vector<uint8_t> out (in.size());

    // This untimed call also builds the filter, which keeps shader set-up out of the loop.
    if (! gpuRoundTrip (in, out, s) || out != in)
    {
        state.SkipWithError ("GPU round trip failed or differs from its input");
        return;
    }

    for (auto _ : state)
    {
        gpuRoundTrip (in, out, s);
        benchmark::DoNotOptimize (out.data());
    }
    // Bytes count once per iteration although they travel up and back: 1400 x 930 x 4 = 5,208,000
    // for the small size.
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) in.size());
    state.SetLabel (s.label);
}

void BM_Memcpy (benchmark::State& state)
{
    const auto& s = sizes[state.range (0)];
    const auto in = randomPixels (s);
    std::vector<uint8_t> out (in.size());

    std::memcpy (out.data(), in.data(), in.size());
    if (out != in)
    {
        state.SkipWithError ("memcpy differs");
        return;
    }

    for (auto _ : state)
    {
        std::memcpy (out.data(), in.data(), in.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) in.size());
    state.SetLabel (s.label);
}

// Wall time is used because rendering may run on threads other than the caller's.
BENCHMARK (BM_GpuIdentityRoundTrip)->DenseRange (0, 1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_Memcpy)->DenseRange (0, 1)->Unit (benchmark::kMillisecond)->UseRealTime();

} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (! makeSharedGLContextCurrent())
    {
        std::printf ("no offscreen GL context: %s\n", sx::OffscreenGL::lastError().c_str());
        return 1;
    }

    const char* lpThreads = std::getenv ("LP_NUM_THREADS");
    std::printf ("renderer: %s\n", (const char*) glGetString (GL_RENDERER));
    std::printf ("LP_NUM_THREADS=%s (machine: %u hardware threads)\n",
                 lpThreads != nullptr ? lpThreads : "unset, llvmpipe uses all",
                 std::thread::hardware_concurrency());

    sx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("\nGPU round trip (upload + identity pass + read-back) / memcpy of the same bytes:\n");
    for (int i = 0; i < 2; ++i)
    {
        const auto gpu = "BM_GpuIdentityRoundTrip/" + std::to_string (i), cpu = "BM_Memcpy/" + std::to_string (i);
        // Pairs without a positive ratio get no line.
        if (reporter.ratio (gpu, cpu) > 0)
            std::printf ("  %-6s GPU %9.2f ms  memcpy %7.2f ms  ratio %6.1fx slower\n", sizes[i].label,
                         reporter.seconds (gpu) * 1e3, reporter.seconds (cpu) * 1e3, reporter.ratio (gpu, cpu));
    }

    resetSharedGLContextUseCount();
    benchmark::Shutdown();
    return 0;
}
