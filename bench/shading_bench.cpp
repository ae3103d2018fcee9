// links: prismal_core
// Relief shadow casting on 1.3 MP and 24 MP pictures beside OpenCV's box blur
// of a mask of the same size (the heaviest step of the shadow) and a memcpy
// of the picture's bytes; the ratios are printed last.
#include "bench/BenchRatios.h"
#include "core/SxBlur.h"
#include "core/SxComposite.h"
#include "core/SxParallel.h"
#include "core/SxShading.h"
#include "core/SxShadowCasting.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A picture inset on transparency, as the drop-shadow layer renders it.
SxRef<SxImageRgbaBytes> makePicture (int w, int h)
{
    auto p = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (w, h));
    const int mx = w / 10, my = h / 10;
    for (int y = my; y < h - my; ++y)
    {
        uint8_t* row = p->getLinePointer (y);
        for (int x = mx; x < w - mx; ++x)
        {
            row[x * 4] = 255;
            row[x * 4 + 1] = (uint8_t) x;
            row[x * 4 + 2] = (uint8_t) y;
            row[x * 4 + 3] = 128;
        }
    }
    return p;
}

SxShading& dropShadow()
{
    static SxShading s = []
    {
        SxShading shading;
        shading.getLight (0)->shadowHeight = 20.0f;
        return shading;
    }();
    return s;
}

// The shadow leaves the picture itself alone, shades around it, and gives
// the same bytes twice.
bool shadingBehaves()
{
    auto a = makePicture (400, 300), b = makePicture (400, 300);
    SxHeightField field (400, 300, 1.0f);
    dropShadow().renderShading (*a, nullptr, &field, nullptr, 1.0f, 1.0f, true);
    dropShadow().renderShading (*b, nullptr, &field, nullptr, 1.0f, 1.0f, true);
    const auto original = makePicture (400, 300);
    int shadow = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
        {
            const auto o = original->getPixel (x, y);
            if (sx::wordAlpha (o) == 255 && a->getPixel (x, y) != o)
                return false;
            shadow += sx::wordAlpha (o) == 0 && sx::wordAlpha (a->getPixel (x, y)) != 0;
        }
    return shadow > 1000 && std::memcmp (a->getPixels(), b->getPixels(), a->getByteCount()) == 0;
}

void BM_Shadow (benchmark::State& state)
{
    const int w = (int) state.range (0), h = (int) state.range (1);
    auto source = makePicture (w, h);
    SxImageRgbaBytes work (w, h);
    SxHeightField field (w, h, 1.0f);
    const float scale = (float) std::max (w, h) / 1024.0f;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::memcpy (work.getPixels(), source->getPixels(), work.getByteCount());
        state.ResumeTiming();
        dropShadow().renderShading (work, nullptr, &field, nullptr, scale, 1.0f, true);
        benchmark::DoNotOptimize (work.getPixels());
    }
}

// The same on one thread (strips off): the kernels' own cost.
void BM_ShadowOneThread (benchmark::State& state)
{
    sx::setStripThreadLimit (1);
    BM_Shadow (state);
    sx::setStripThreadLimit (0);
}

// The drop-shadow layer's re-plan for a new shape at the working preview size
// on four strip threads: arg 1 supersampled, as a full-size render plans.
void BM_ShadowPlanPreview (benchmark::State& state)
{
    auto source = makePicture (1301, 867);
    SxHeightField field (1301, 867, 1.0f);
    sx::setStripThreadLimit (4);
    for (auto _ : state)
    {
        auto plan = sx::planShadows (*source, dropShadow().lights, nullptr, &field, nullptr, 1.0f, 1.0f, state.range (0) != 0);
        benchmark::DoNotOptimize (plan.casts.data());
    }
    sx::setStripThreadLimit (0);
}

// The drop-shadow layer's pass over a new picture of the planned shape at the
// working preview size on four strip threads, its edges soft: arg 0 the copy,
// the put and the lay as walks of their own, arg 1 the one walk.
void BM_ShadowLaidPreview (benchmark::State& state)
{
    const int w = 1301, h = 867;
    auto source = makePicture (w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x % 97 < 3 || y % 89 < 2)
                source->getLinePointer (y)[x * 4] = (uint8_t) (x * 7 + y * 3);
    SxHeightField field (w, h, 1.0f);
    sx::setStripThreadLimit (4);
    const auto plan = sx::planShadows (*source, dropShadow().lights, nullptr, &field, nullptr, 1.0f, 1.0f, false);
    SxImageRgbaBytes image (w, h), laid (w, h);
    const bool oneWalk = state.range (0) != 0;
    for (auto _ : state)
    {
        if (oneWalk)
        {
            sx::putShadowsUnderCopy (*source, plan, image, &laid, 1.0f);
        }
        else
        {
            sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1) {
                const size_t bytes = (size_t) w * 4 * (size_t) (y1 - y0);
                std::memcpy (image.getLinePointer (y0), source->getLinePointer (y0), bytes);
                sx::putShadowsOnRows (image, plan, nullptr, y0, y1);
                std::memcpy (laid.getLinePointer (y0), source->getLinePointer (y0), bytes);
                for (int y = y0; y < y1; ++y)
                    sx::compositeRowOverWithOpacity (laid.getLinePointer (y), image.getLinePointer (y), w, 1.0f);
            });
        }
        benchmark::DoNotOptimize (laid.getPixels());
    }
    sx::setStripThreadLimit (0);
}

// The drop shadow's softening at the working preview size on four strip
// threads, of a picture inset on transparency with soft borders: arg 0 the
// whole mask, arg 1 only the blocks off the shape's opaque inside.
void BM_ShadowSoftenPreview (benchmark::State& state)
{
    const int w = 1301, h = 867;
    SxImageAlphaByte shape (w, h), blurred (w, h), scratch (w, h);
    SxMaskBlocks wanted;
    wanted.reset (w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const int d = std::min (std::min (x, w - 1 - x), std::min (y, h - 1 - y));
            shape.values[y * w + x] = (uint8_t) std::clamp ((d - 40) * 16, 0, 255);
            wanted.row (y)[x / SxMaskBlocks::columns] |= shape.values[y * w + x] != 255 ? 1 : 0;
        }
    const float radius = (4.0f * 0.85f + 3.0f) * (float) w / 1024.0f;
    sx::setStripThreadLimit (4);
    for (auto _ : state)
    {
        if (state.range (0) != 0)
            blurAlphaImageWhere (shape, blurred, radius, wanted, scratch);
        else
            blurAlphaImage (shape, blurred, nullptr, radius);
        benchmark::DoNotOptimize (blurred.values);
    }
    sx::setStripThreadLimit (0);
}

// A picture with a torn, partly soft border on transparency, as an edge layer
// below the drop shadow leaves it; seed picks the tears.
SxRef<SxImageRgbaBytes> makeTornPicture (int w, int h, uint32_t seed)
{
    auto p = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (w, h));
    for (int y = 0; y < h; ++y)
    {
        uint8_t* row = p->getLinePointer (y);
        for (int x = 0; x < w; ++x)
        {
            uint32_t k = (uint32_t) (x / 3) * 73856093u ^ (uint32_t) (y / 3) * 19349663u ^ seed * 83492791u;
            k ^= k >> 13;
            k *= 0x5bd1e995u;
            const int tear = 20 + (int) ((k >> 7) % 24);
            const int d = std::min (std::min (x, w - 1 - x), std::min (y, h - 1 - y));
            row[x * 4] = (uint8_t) std::clamp ((d - tear) * 64, 0, 255);
            row[x * 4 + 1] = (uint8_t) x;
            row[x * 4 + 2] = (uint8_t) y;
            row[x * 4 + 3] = 128;
        }
    }
    return p;
}

// The drop-shadow layer's frame after the shape below changed, at the
// working preview size on four strip threads: the walk that finds the shape
// is not the plan's and takes the new one, the new plan, and the walk that
// puts it under and lays the result. Two torn shapes take turns.
void BM_ShadowNewShapePreview (benchmark::State& state)
{
    const int w = 1301, h = 867;
    const SxRef<SxImageRgbaBytes> pictures[2] = { makeTornPicture (w, h, 1), makeTornPicture (w, h, 2) };
    const auto& lights = dropShadow().lights;
    sx::setStripThreadLimit (4);
    sx::ShadowPlan plan;
    SxRef<SxImageAlphaByte> shape;
    SxMaskBlocks blocks;
    sx::takeShape (*pictures[0], plan, shape, blocks);
    plan = sx::planShadowsOfShape (*pictures[0], shape, blocks, lights, 1.0f, 1.0f, 1.0f, false, std::move (plan));
    shape = nullptr;
    SxImageRgbaBytes image (w, h), laid (w, h);
    int turn = 1;
    for (auto _ : state)
    {
        const auto& below = *pictures[turn];
        sx::TakenShape taken;
        if (! sx::putShadowsUnderCopyOrTake (below, plan, image, &laid, 1.0f, shape, blocks, taken) && taken.done)
        {
            auto spare = std::move (plan.ownShape);
            plan = sx::planShadowsOfShape (below, shape, blocks, lights, 1.0f, 1.0f, 1.0f, false, std::move (plan));
            shape = std::move (spare);
            if (! sx::putShadowsUnderCopy (below, plan, image, &laid, 1.0f))
                state.SkipWithError ("the new plan is not the picture's");
        }
        else
        {
            state.SkipWithError ("the shape did not change");
        }
        turn ^= 1;
        benchmark::DoNotOptimize (laid.getPixels());
    }
    sx::setStripThreadLimit (0);
}

void BM_CvBoxBlurMask (benchmark::State& state)
{
    const int w = (int) state.range (0), h = (int) state.range (1);
    const float scale = (float) std::max (w, h) / 1024.0f;
    const int radius = (int) ((10.0f * 0.85f + 3.0f) * scale + 0.5f);
    cv::Mat src (h, w, CV_8UC1, cv::Scalar (0)), dst;
    src (cv::Rect (w / 10, h / 10, w - w / 5, h - h / 5)).setTo (255);
    for (auto _ : state)
    {
        cv::blur (src, dst, cv::Size (2 * radius + 1, 2 * radius + 1), cv::Point (-1, -1), cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize (dst.data);
    }
}

void BM_Memcpy (benchmark::State& state)
{
    const size_t bytes = (size_t) state.range (0) * (size_t) state.range (1) * 4;
    std::vector<uint8_t> a (bytes, 1), b (bytes);
    for (auto _ : state)
    {
        std::memcpy (b.data(), a.data(), bytes);
        benchmark::DoNotOptimize (b.data());
        benchmark::ClobberMemory();
    }
}

#define SIZES ->Args ({ 1400, 930 })->Args ({ 6000, 4000 })->Unit (benchmark::kMillisecond)->UseRealTime()
BENCHMARK (BM_Shadow) SIZES;
BENCHMARK (BM_ShadowOneThread) SIZES;
BENCHMARK (BM_ShadowPlanPreview)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ShadowLaidPreview)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ShadowSoftenPreview)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ShadowNewShapePreview)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_CvBoxBlurMask) SIZES;
BENCHMARK (BM_Memcpy) SIZES;

} // namespace

int main (int argc, char** argv)
{
    if (! shadingBehaves())
    {
        std::fprintf (stderr, "shadow casting changed the picture or cast no shadow\n");
        return 1;
    }
    benchmark::Initialize (&argc, argv);
    sx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    for (const char* size : { "1400/930", "6000/4000" })
    {
        auto t = [&] (const char* name) { return reporter.seconds (std::string ("BM_") + name + "/" + size); };
        if (t ("CvBoxBlurMask") > 0 && t ("Memcpy") > 0)
            std::printf ("shadow %-9s %6.2fx cv::blur of its mask  %6.2fx memcpy  (one thread: %6.2fx cv::blur)\n", size,
                         t ("Shadow") / t ("CvBoxBlurMask"), t ("Shadow") / t ("Memcpy"),
                         t ("ShadowOneThread") / t ("CvBoxBlurMask"));
    }
    benchmark::Shutdown();
    return 0;
}
