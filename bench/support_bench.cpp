// links: prismal_effects_support
// The support layers through the stack's render pass at 24 MP and 1.3 MP
// (render scale long side / 1024), with one thread and with all, beside
// OpenCV pipelines of the same steps; then each GPU runner beside its CPU
// form. Ratios (ours / OpenCV, runner / CPU) are printed last.
#include "bench/BenchRatios.h"
#include "core/SxParallel.h"
#include "core/SxPixelWord.h"
#include "core/SxSmartPtr.h"
#include "effects/support/AdjustImageEffect.h"
#include "effects/support/GrainEffect.h"
#include "effects/support/SupportKernels.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"
#include "layers/gpu/GPUColourReference.h"
#include "layers/gpu/GPURunners.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
struct Size
{
    int w, h;
};
const Size sizes[] = { { 6000, 4000 }, { 1400, 930 } };

SxRef<SxImageRgbaBytes> makePhoto (int w, int h)
{
    auto image = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (w, h));
    for (int y = 0; y < h; ++y)
    {
        auto* row = image->getLinePointer (y);
        for (int x = 0; x < w; ++x)
        {
            row[x * 4] = 255;
            row[x * 4 + 1] = (uint8_t) (x * 7 + y);
            row[x * 4 + 2] = (uint8_t) (y * 5 + x / 3);
            row[x * 4 + 3] = (uint8_t) ((x ^ y) * 3);
        }
    }
    return image;
}

struct ScaleCallback : LayerManagerCallback
{
    float scale = 1.0f;
    float getRenderScale() override { return scale; }
};

struct Stack
{
    Stack (int w, int h, Layer* effect) : photo (makePhoto (w, h))
    {
        auto* photoLayer = new StaticImageLayer();
        photoLayer->sourceImage = photo.get();
        stack.appendLayer (photoLayer);
        stack.appendLayer (effect);
        callback.scale = (float) std::max (w, h) / 1024.0f;
        stack.setCallback (&callback);
    }
    SxRef<SxImageRgbaBytes> photo;
    ScaleCallback callback;
    LayerManager stack;
};

void setThreads (bool all)
{
    sx::setStripThreadLimit (all ? 0 : 1);
    cv::setNumThreads (all ? -1 : 1);
}

Layer* makeGrain()
{
    auto* g = new GrainEffect();
    g->seed = 0.37f;
    g->grainSize = 0.5f;
    g->grainStyle = 0;
    return g;
}

Layer* makeAdjust()
{
    auto* a = new AdjustImageEffect();
    a->brightness = 0.1f;
    a->contrast = 0.3f;
    a->saturation = 0.3f;
    a->prismal = 0.5f;
    a->sharpness = 0.3f;
    a->inverse = true;
    return a;
}

void runStack (benchmark::State& state, Layer* (*make)())
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (1) != 0);
    Stack s (size.w, size.h, make());
    for (auto _ : state)
    {
        s.stack.markAllDirty();
        benchmark::DoNotOptimize (s.stack.render (nullptr, false, false));
    }
    setThreads (true);
}

void BM_GrainLayer (benchmark::State& state) { runStack (state, makeGrain); }
void BM_AdjustLayer (benchmark::State& state) { runStack (state, makeAdjust); }

void BM_LookupStep (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (1) != 0);
    auto photo = makePhoto (size.w, size.h);
    SxImageRgbaBytes lookup (512, 512);
    const auto identity = sx::gpu::makeIdentityLookupImage();
    std::memcpy (lookup.getPixels(), identity.data(), identity.size());
    SxImageRgbaBytes work (size.w, size.h);
    for (auto _ : state)
    {
        work.copyPixelsFrom (*photo);
        sx::support::SupportKernels::standard().applyLookup (work, lookup, 0.8f);
    }
    setThreads (true);
}

cv::Mat matOf (const SxImageRgbaBytes& image)
{
    return cv::Mat (image.getHeight(), image.getWidth(), CV_8UC4, image.getPixels()).clone();
}

void BM_CvGrain (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (1) != 0);
    const auto src = matOf (*makePhoto (size.w, size.h));
    cv::Mat noise (src.size(), CV_16SC1), noise4, out;
    const double sigma = 0.5 * 4.5 + 1.0;
    for (auto _ : state)
    {
        cv::randn (noise, 0, 20);
        cv::GaussianBlur (noise, noise, cv::Size (0, 0), sigma);
        cv::merge (std::vector<cv::Mat> { noise, noise, noise, noise }, noise4);
        cv::add (src, noise4, out, cv::noArray(), CV_8UC4);
        benchmark::DoNotOptimize (out.data);
    }
    setThreads (true);
}

void BM_CvLookup (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (1) != 0);
    const auto src = matOf (*makePhoto (size.w, size.h));
    const auto identity = sx::gpu::makeIdentityLookupImage();
    const cv::Mat lut (512, 512, CV_8UC4, const_cast<uint8_t*> (identity.data()));
    cv::Mat x1 (src.size(), CV_32F), y1 (src.size(), CV_32F), x2 (src.size(), CV_32F), y2 (src.size(), CV_32F);
    cv::Mat f (src.size(), CV_32F), g (src.size(), CV_32F), a, b, out;
    for (auto _ : state)
    {
        for (int y = 0; y < src.rows; ++y)
        {
            const auto* p = src.ptr<uint8_t> (y);
            auto *px1 = x1.ptr<float> (y), *py1 = y1.ptr<float> (y), *px2 = x2.ptr<float> (y), *py2 = y2.ptr<float> (y);
            auto *pf = f.ptr<float> (y), *pg = g.ptr<float> (y);
            for (int x = 0; x < src.cols; ++x)
            {
                const float blue = p[x * 4 + 3] / 255.0f * 63.0f;
                const float lo = std::floor (blue), hi = std::ceil (blue);
                const float inX = 0.5f + (64.0f - 1.0f) * (p[x * 4 + 1] / 255.0f);
                const float inY = 0.5f + (64.0f - 1.0f) * (p[x * 4 + 2] / 255.0f);
                px1[x] = std::fmod (lo, 8.0f) * 64.0f + inX;
                py1[x] = std::floor (lo / 8.0f) * 64.0f + inY;
                px2[x] = std::fmod (hi, 8.0f) * 64.0f + inX;
                py2[x] = std::floor (hi / 8.0f) * 64.0f + inY;
                pf[x] = blue - lo;
                pg[x] = 1.0f - pf[x];
            }
        }
        cv::remap (lut, a, x1, y1, cv::INTER_LINEAR);
        cv::remap (lut, b, x2, y2, cv::INTER_LINEAR);
        cv::blendLinear (a, b, g, f, out);
        benchmark::DoNotOptimize (out.data);
    }
    setThreads (true);
}

void BM_CvAdjust (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (1) != 0);
    const auto src = matOf (*makePhoto (size.w, size.h));
    const double scale = std::max (size.w, size.h) / 1024.0;
    cv::Mat lut (1, 256, CV_8U);
    for (int i = 0; i < 256; ++i)
        lut.at<uint8_t> (i) = cv::saturate_cast<uint8_t> (i * 1.05 + 5);
    const float s = 1.3f, r = 0.2125f, gr = 0.7154f, bl = 0.0721f;
    const cv::Matx33f mix ((1 - s) * bl + s, (1 - s) * gr, (1 - s) * r, (1 - s) * bl, (1 - s) * gr + s, (1 - s) * r,
                           (1 - s) * bl, (1 - s) * gr, (1 - s) * r + s);
    cv::Mat bgr, lab, blurredL, img, box, sharp, out;
    std::vector<cv::Mat> ch;
    cv::Mat mapX (src.size(), CV_32F), mapY (src.size(), CV_32F);
    const double d = scale * 0.5;
    for (int y = 0; y < src.rows; ++y)
        for (int x = 0; x < src.cols; ++x)
        {
            mapX.at<float> (y, x) = (float) ((x + 2 * d) * src.cols / (src.cols + 2 * d));
            mapY.at<float> (y, x) = (float) ((y + 2 * d) * src.rows / (src.rows + 2 * d));
        }
    for (auto _ : state)
    {
        cv::cvtColor (src, bgr, cv::COLOR_BGRA2BGR);
        cv::cvtColor (bgr, lab, cv::COLOR_BGR2Lab);
        cv::split (lab, ch);
        cv::GaussianBlur (ch[0], blurredL, cv::Size (0, 0), 2.5 * scale);
        cv::addWeighted (ch[0], 1.3, blurredL, -0.3, 0, ch[0]);
        cv::merge (ch, lab);
        cv::cvtColor (lab, img, cv::COLOR_Lab2BGR);
        cv::LUT (img, lut, img);
        const int k = std::max (1, (int) (120 * scale));
        cv::blur (img, box, cv::Size (k, k));
        cv::addWeighted (img, 1.3, box, -0.3, 0, img);
        cv::transform (img, img, mix);
        cv::bitwise_not (img, img);
        cv::split (img, ch);
        cv::remap (ch[2], ch[2], mapX, mapY, cv::INTER_LINEAR);
        cv::remap (ch[1], ch[1], mapX, mapY, cv::INTER_LINEAR);
        cv::merge (ch, out);
        benchmark::DoNotOptimize (out.data);
    }
    setThreads (true);
}

// Runners against their CPU forms, at 1.3 MP.
template <class Fn>
void runStep (benchmark::State& state, Fn fn)
{
    auto photo = makePhoto (1400, 930);
    SxImageRgbaBytes work (1400, 930);
    for (auto _ : state)
    {
        work.copyPixelsFrom (*photo);
        if (! fn (work))
        {
            state.SkipWithError ("no GPU context");
            break;
        }
    }
}

SxImageRgbaBytes& identityLookup()
{
    static SxImageRgbaBytes lookup (512, 512);
    static bool filled = false;
    if (! filled)
    {
        const auto identity = sx::gpu::makeIdentityLookupImage();
        std::memcpy (lookup.getPixels(), identity.data(), identity.size());
        filled = true;
    }
    return lookup;
}

void BM_RunnerLookup (benchmark::State& s) { runStep (s, [] (SxImageRgbaBytes& i) { return runLookupTableFilter (i, identityLookup(), 0.8f); }); }
void BM_CpuLookup (benchmark::State& s) { runStep (s, [] (SxImageRgbaBytes& i) { sx::support::cpuLookup (i, identityLookup(), 0.8f); return true; }); }
void BM_RunnerSharpen (benchmark::State& s) { runStep (s, [] (SxImageRgbaBytes& i) { return runLabUnsharpMaskFilter (i, 3.4f, 0.3f, 0, 0); }); }
void BM_CpuSharpen (benchmark::State& s) { runStep (s, [] (SxImageRgbaBytes& i) { sx::support::cpuSharpenLightness (i, 3.4f, 0.3f); return true; }); }
void BM_RunnerSaturate (benchmark::State& s) { runStep (s, [] (SxImageRgbaBytes& i) { return runSaturateContrastGammaFilter (i, 1.3f, 0, 0, sx::support::saturationWeights); }); }
void BM_CpuSaturate (benchmark::State& s) { runStep (s, [] (SxImageRgbaBytes& i) { sx::support::cpuSaturate (i, 0.3f); return true; }); }

void sizeAndThreads (benchmark::internal::Benchmark* b)
{
    for (int size : { 0, 1 })
        for (int all : { 0, 1 })
            b->Args ({ size, all });
    b->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);
}

BENCHMARK (BM_GrainLayer)->Apply (sizeAndThreads);
BENCHMARK (BM_CvGrain)->Apply (sizeAndThreads);
BENCHMARK (BM_LookupStep)->Apply (sizeAndThreads);
BENCHMARK (BM_CvLookup)->Apply (sizeAndThreads);
BENCHMARK (BM_AdjustLayer)->Apply (sizeAndThreads);
BENCHMARK (BM_CvAdjust)->Apply (sizeAndThreads);
BENCHMARK (BM_RunnerLookup)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (BM_CpuLookup)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (BM_RunnerSharpen)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (BM_CpuSharpen)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (BM_RunnerSaturate)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (BM_CpuSaturate)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
/** Renders layer once over photo, as the stack would at scale. */
SxRef<SxImageRgbaBytes> renderLayerOver (Layer& layer, SxImageRgbaBytes& photo, float scale)
{
    LayerRenderContext context;
    context.current = context.base = &photo;
    context.scale = scale;
    context.rectangle = SxKernelRect::ofSize (photo.getWidth(), photo.getHeight());
    auto* out = layer.getRenderedImage (context);
    return SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (out));
}

/** A sheet of renders, 2 x 3 cells: the photo, tonal grain; colour grain, an
    adjustment with sharpening and local contrast; an inverted, saturated
    adjustment with a strong fringe, and a warm lookup at opacity 0.8. */
bool writeSheet (const juce::File& file)
{
    const int cw = 480, ch = 320;
    auto photo = makePhoto (cw, ch);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
        {
            const float dx = (float) (x % 120) - 60.0f, dy = (float) (y % 120) - 60.0f;
            auto* p = photo->getLinePointer (y) + (size_t) x * 4;
            const bool disc = dx * dx + dy * dy < 1200.0f;
            p[1] = (uint8_t) (disc ? 220 : 40 + x * 150 / cw);
            p[2] = (uint8_t) (disc ? 180 : 60 + y * 120 / ch);
            p[3] = (uint8_t) ((x / 10) % 5 == 0 ? 40 : 170);
        }
    const float scale = (float) cw / 1024.0f;
    std::vector<SxRef<SxImageRgbaBytes>> cells;
    cells.push_back (SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (photo.get())));
    for (int style : { 0, 1 })
    {
        GrainEffect g;
        g.seed = 0.37f;
        g.grainSize = 0.6f;
        g.grainStyle = style;
        cells.push_back (renderLayerOver (g, *photo, scale));
    }
    {
        AdjustImageEffect a;
        a.sharpness = 0.8f;
        a.contrast = 0.6f;
        a.brightness = 0.2f;
        cells.push_back (renderLayerOver (a, *photo, scale));
    }
    {
        AdjustImageEffect a;
        a.saturation = 0.9f;
        a.prismal = 1.0f;
        a.inverse = true;
        a.contrast = -0.5f;
        cells.push_back (renderLayerOver (a, *photo, scale * 8.0f));
    }
    {
        auto warm = sx::gpu::makeIdentityLookupImage();
        for (size_t i = 0; i < warm.size(); i += 4)
        {
            warm[i + 1] = (uint8_t) std::min (255, warm[i + 1] + 40);
            warm[i + 3] = (uint8_t) (warm[i + 3] * 3 / 4);
        }
        SxImageRgbaBytes lookup (512, 512);
        std::memcpy (lookup.getPixels(), warm.data(), warm.size());
        auto toned = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (photo.get()));
        sx::support::SupportKernels::standard().applyLookup (*toned, lookup, 0.8f);
        cells.push_back (toned);
    }
    juce::Image sheet (juce::Image::RGB, cw * 2, ch * 3, true);
    for (size_t c = 0; c < cells.size(); ++c)
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
            {
                const auto w = cells[c]->getPixel (x, y);
                sheet.setPixelAt ((int) (c % 2) * cw + x, (int) (c / 2) * ch + y,
                                  juce::Colour (sx::wordRed (w), sx::wordGreen (w), sx::wordBlue (w)));
            }
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (sheet, out);
}
} // namespace

int main (int argc, char** argv)
{
    // --sheet=<file.png> writes the sheet of renders and stops.
    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]).startsWith ("--sheet="))
        {
            juce::ScopedJuceInitialiser_GUI gui;
            return writeSheet (juce::File (juce::String (argv[i]).fromFirstOccurrenceOf ("=", false, false))) ? 0 : 1;
        }
    benchmark::Initialize (&argc, argv);
    sx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("\nours / OpenCV (size 0 = 24 MP, 1 = 1.3 MP; threads 0 = one, 1 = all)\n");
    for (const char* pair : { "GrainLayer:CvGrain", "LookupStep:CvLookup", "AdjustLayer:CvAdjust" })
    {
        const std::string p (pair);
        const auto ours = p.substr (0, p.find (':')), theirs = p.substr (p.find (':') + 1);
        for (const char* args : { "0/0", "0/1", "1/0", "1/1" })
        {
            const std::string suffix = std::string ("/") + args;
            reporter.printRatio (ours + suffix, "BM_" + ours + suffix, "BM_" + theirs + suffix);
        }
    }
    std::printf ("\nrunner / CPU form at 1.3 MP\n");
    reporter.printRatio ("lookup", "BM_RunnerLookup", "BM_CpuLookup");
    reporter.printRatio ("Lab sharpen", "BM_RunnerSharpen", "BM_CpuSharpen");
    reporter.printRatio ("saturation", "BM_RunnerSaturate", "BM_CpuSaturate");
    benchmark::Shutdown();
    return 0;
}
