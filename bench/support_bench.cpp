// links: prismal_effects_support
// The support layers through the stack's render pass at 24 MP and 1.3 MP
// (render scale long side / 1024), with one thread and with all, beside
// OpenCV (and for the soft blur libvips and pixman) pipelines of the same
// steps; then each GPU runner beside its CPU form. Texture and Scratches run
// cold (pictures decoded, mask built) and warm (the kept mask only). Ratios
// (ours / reference, runner / CPU) are printed last.
#include "bench/BenchPictures.h"
#include "bench/BenchRatios.h"
#include "core/GenericAppComponent.h"
#include "core/SxEllipse.h"
#include "core/SxGrain.h"
#include "core/SxResourcePack.h"
#include "core/SxResourcePackWriter.h"
#include "core/SxShading.h"
#include "core/SxSoftenAvx2.h"
#include "core/SxSoftenAvx512.h"
#include "core/SxSoftenKernels.h"
#include "core/SxToneCurve.h"
#include "effects/support/DreamyEffect.h"
#include "effects/support/DropShadowLayerEffect.h"
#include "effects/support/ScratchEffect.h"
#include "effects/support/TextureEffect.h"
#include "layers/gpu/GPUBlurReference.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "core/SxBlur.h"
#include "core/SxCpu.h"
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
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <pixman.h>
#include <vips/vips.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

namespace
{
struct Size
{
    int w, h;
};
// Benchmarks take an index into this table as their first argument, so the order is part of the
// result names: 0 is 24 MP and 1 is 1.3 MP, as the heading printed by main says.
const Size sizes[] = { { 6000, 4000 }, { 1400, 930 } };

// Builds an opaque picture from a fixed formula, so each call with the same size gives the same
// bytes. Pixels are stored as alpha, red, green, blue. The colour sums wrap at 256, for example x
// = 40, y = 0 gives red 280 - 256 = 24, which fills the picture with sharp steps.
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

/** A transparent border, as the edge layers cut one: something to cast a shadow. */
SxRef<SxImageRgbaBytes> makeCutPhoto (int w, int h)
{
    // The border is a twentieth of each side, 70 columns and 46 rows at 1400 x 930. Just the alpha
    // is cleared; the colours stay in the bytes under it.
    auto image = makePhoto (w, h);
    for (int y = 0; y < h; ++y)
    {
        auto* row = image->getLinePointer (y);
        for (int x = 0; x < w; ++x)
            if (x < w / 20 || x >= w - w / 20 || y < h / 20 || y >= h - h / 20)
                row[x * 4] = 0;
    }
    return image;
}

// A two-layer stack: the photo at index 0 and the effect under test at index 1, where runCvTexture
// looks it up. Both layers are handed over by raw pointer and not deleted here. Members are
// destroyed in reverse order, so the stack goes before the callback and the photo it was given
// pointers to.
struct Stack
{
    Stack (int w, int h, Layer* effect, bool cut = false) : photo (cut ? makeCutPhoto (w, h) : makePhoto (w, h))
    {
        auto* photoLayer = new StaticImageLayer();
        photoLayer->sourceImage = photo.get();
        stack.appendLayer (photoLayer);
        stack.appendLayer (effect);
        // Long side over 1024: about 5.86 at 6000 x 4000 and 1.37 at 1400 x 930.
        callback.scale = (float) std::max (w, h) / 1024.0f;
        stack.setCallback (&callback);
    }
    SxRef<SxImageRgbaBytes> photo;
    ScaleCallback callback;
    LayerManager stack;
};

// Switches our strips, OpenCV and libvips together, so both sides of a ratio run under the same
// rule: one thread each, or each library's default (0, -1 and 0). These are process-wide settings,
// so a benchmark that calls this ends with setThreads (true) to leave the default for the next
// one.
void setThreads (bool all)
{
    sx::setStripThreadLimit (all ? 0 : 1);
    cv::setNumThreads (all ? -1 : 1);
    vips_concurrency_set (all ? 0 : 1);
}

Layer* makeGrain()
{
    auto* g = new GrainEffect();
    g->seed = 0.37f;
    g->grainSize = 0.5f;
    g->grainStyle = 0;
    return g;
}

// Gives six settings of one layer a value other than the neutral one, so a single render covers
// the whole adjustment. BM_CvAdjust strings together comparable OpenCV steps: lightness
// sharpening, a tone table, local contrast, saturation, inversion and a channel shift.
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

// Times whole renders of a stack holding the layer that make returns. The first benchmark argument
// picks the size and the second the threads. The photo and the stack are built before the loop, so
// making them is not measured.
void runStack (benchmark::State& state, Layer* (*make)())
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (1) != 0);
    Stack s (size.w, size.h, make());
    for (auto _ : state)
    {
        // Without this, a later iteration could be answered from a result kept by the stack rather
        // than by rendering again.
        s.stack.markAllDirty();
        benchmark::DoNotOptimize (s.stack.render (nullptr, false, false));
    }
    setThreads (true);
}

void BM_GrainLayer (benchmark::State& state) { runStack (state, makeGrain); }
void BM_AdjustLayer (benchmark::State& state) { runStack (state, makeAdjust); }

/** Lookup toning of the photo through the identity lookup (or its grey
    form, the luminance in all three channels), without the lookup's
    laid-out table or through it as a layer keeps it. */
void runLookupStep (benchmark::State& state, bool throughTable, float strength, bool grey = false)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (1) != 0);
    auto photo = makePhoto (size.w, size.h);
    SxImageRgbaBytes lookup (512, 512);
    const auto identity = sx::gpu::makeIdentityLookupImage();
    std::memcpy (lookup.getPixels(), identity.data(), identity.size());
    // The flag sits in the loop condition, so a colour lookup skips the loop altogether.
    for (size_t i = 0; grey && i < lookup.getByteCount(); i += 4)
    {
        uint8_t* t = lookup.getPixels() + i;
        // The weights add up to 77 + 150 + 29 = 256, so the shift by 8 keeps white at 255 and the
        // sum cannot overflow a byte. The whole sum is read before the three channels are
        // overwritten.
        t[1] = t[2] = t[3] = (uint8_t) ((77 * t[1] + 150 * t[2] + 29 * t[3]) >> 8);
    }
    // Laid out once ahead of the loop, so its cost is left to BM_LookupTableLayOut. When
    // throughTable is false the table stays unfilled and a null pointer is passed in its place.
    sx::LookupGradingTable table;
    if (throughTable)
        table.layOut (reinterpret_cast<const uint32_t*> (lookup.getPixels()));
    SxImageRgbaBytes work (size.w, size.h);
    for (auto _ : state)
        sx::support::SupportKernels::standard().applyLookup (*photo, work, lookup, throughTable ? &table : nullptr,
                                                             strength);
    setThreads (true);
}

void BM_LookupStep (benchmark::State& state) { runLookupStep (state, false, 0.8f); }
/** Through the table at strength 1 (the exact integer mix) and 0.8, of a
    colour lookup and of a grey one. */
void BM_LookupTableStep (benchmark::State& state)
{
    // The third argument picks the strength (1 for 1.0, 0 for 0.8) and the fourth the lookup (1
    // for grey). BM_LookupTableStep/0/1/1/0 is therefore 24 MP, threads on, full strength, colour
    // lookup; main builds its ratio names from this order.
    runLookupStep (state, true, state.range (2) != 0 ? 1.0f : 0.8f, state.range (3) != 0);
}

/** The table's layout, made anew on each change of the lookup (a tint, say). */
void BM_LookupTableLayOut (benchmark::State& state)
{
    setThreads (state.range (0) != 0);
    const auto identity = sx::gpu::makeIdentityLookupImage();
    sx::LookupGradingTable table;
    // One layout before timing, so that first-time costs such as getting memory do not count
    // towards the repeated layouts in the loop.
    table.layOut (reinterpret_cast<const uint32_t*> (identity.data()));
    for (auto _ : state)
    {
        table.layOut (reinterpret_cast<const uint32_t*> (identity.data()));
        benchmark::DoNotOptimize (table.data());
    }
    setThreads (true);
}

// The inner Mat merely points at the image's pixels, so the clone is essential: callers pass a
// temporary photo that is gone when the statement ends. The pixels are read as tightly packed
// rows, and the channels keep the image's byte order, alpha in channel 0, then red, green and
// blue.
cv::Mat matOf (const SxImageRgbaBytes& image)
{
    return cv::Mat (image.getHeight(), image.getWidth(), CV_8UC4, image.getPixels()).clone();
}

void BM_CvGrain (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (1) != 0);
    const auto src = matOf (*makePhoto (size.w, size.h));
    // Signed 16-bit, since the noise is centred on zero and must be able to darken as well as
    // brighten.
    cv::Mat noise (src.size(), CV_16SC1), noise4, out;
    // Gives 3.25 pixels, built from the 0.5 that makeGrain sets as its grain size.
    const double sigma = 0.5 * 4.5 + 1.0;
    for (auto _ : state)
    {
        cv::randn (noise, 0, 20);
        cv::GaussianBlur (noise, noise, cv::Size (0, 0), sigma);
        cv::merge (std::vector<cv::Mat> { noise, noise, noise, noise }, noise4);
        // The inputs differ in depth, so OpenCV needs the output type spelled out; the sum is
        // clamped to 0..255 on the way to bytes.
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
    // The Mat borrows the identity picture's bytes without copying, so identity has to stay alive
    // through the loop. The const_cast is there for the constructor's signature; remap just reads
    // from it.
    const cv::Mat lut (512, 512, CV_8UC4, const_cast<uint8_t*> (identity.data()));
    cv::Mat x1 (src.size(), CV_32F), y1 (src.size(), CV_32F), x2 (src.size(), CV_32F), y2 (src.size(), CV_32F);
    cv::Mat f (src.size(), CV_32F), g (src.size(), CV_32F), a, b, out;
    for (auto _ : state)
    {
        // The maps are filled inside the timed loop, on the calling thread. With threads switched
        // on, only the two remaps and the blend can spread out.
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
                // The lookup is an 8 x 8 grid of 64-pixel tiles, one per blue level, read left to
                // right and then down. Blue 128 becomes 31.62, between levels 31 and 32: tile 31
                // starts at (448, 192) and tile 32 at (0, 256).
                px1[x] = std::fmod (lo, 8.0f) * 64.0f + inX;
                py1[x] = std::floor (lo / 8.0f) * 64.0f + inY;
                px2[x] = std::fmod (hi, 8.0f) * 64.0f + inX;
                py2[x] = std::floor (hi / 8.0f) * 64.0f + inY;
                // The share of the upper level, 0.62 for blue 128, which leaves 0.38 for the lower
                // one. At blue 255 both levels are 63 and this share is 0, so the blend still has
                // weights that add up to 1.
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

/** Black & White's tint of its 512 x 512 lookup, made anew on each change of
    the tint, on one thread and on all. */
void BM_TintLookup (benchmark::State& state)
{
    setThreads (state.range (0) != 0);
    const auto identity = sx::gpu::makeIdentityLookupImage();
    SxImageRgbaBytes lookup (512, 512);
    for (auto _ : state)
    {
        // The tint works in place, so the identity has to be restored each time or the tint would
        // pile up on itself. This copy of 1 MiB is part of the measured time.
        std::memcpy (lookup.getPixels(), identity.data(), identity.size());
        tintByLuminance (lookup, sx::makePixelWord (255, 89, 89, 38), nullptr, 0.6f);
        benchmark::DoNotOptimize (lookup.getPixels());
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
    // Saturation 1.3 as a matrix: each channel moves away from the weighted luminance. The three
    // weights add up to 1, so every row does too (1.278 - 0.215 - 0.064 in the first), and a pixel
    // with three equal channels comes out unchanged.
    const float s = 1.3f, r = 0.2125f, gr = 0.7154f, bl = 0.0721f;
    const cv::Matx33f mix ((1 - s) * bl + s, (1 - s) * gr, (1 - s) * r, (1 - s) * bl, (1 - s) * gr + s, (1 - s) * r,
                           (1 - s) * bl, (1 - s) * gr, (1 - s) * r + s);
    cv::Mat bgr, lab, blurredL, img, box, sharp, out;
    std::vector<cv::Mat> ch;
    cv::Mat mapX (src.size(), CV_32F), mapY (src.size(), CV_32F);
    const double d = scale * 0.5;
    // Maps for a slight stretch: the sample is shifted by 2d at the left and top, fading to
    // nothing at the right and bottom. At 1400 pixels wide, x = 0 reads from 1.37 and x = 1399
    // from about 1399.0. The maps depend on the size alone, so they are made once, outside the
    // timing.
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
        // Unsharp mask on the lightness channel. The weights 1.3 and -0.3 add up to 1, so flat
        // areas keep their value and just differences from the blur grow.
        cv::addWeighted (ch[0], 1.3, blurredL, -0.3, 0, ch[0]);
        cv::merge (ch, lab);
        cv::cvtColor (lab, img, cv::COLOR_Lab2BGR);
        cv::LUT (img, lut, img);
        // The box side follows the render scale: 164 pixels at 1.3 MP and 703 at 24 MP. The lower
        // bound of 1 keeps the filter size valid for tiny pictures.
        const int k = std::max (1, (int) (120 * scale));
        cv::blur (img, box, cv::Size (k, k));
        cv::addWeighted (img, 1.3, box, -0.3, 0, img);
        cv::transform (img, img, mix);
        cv::bitwise_not (img, img);
        cv::split (img, ch);
        // Channels 2 and 1 go through the stretch while channel 0 stays where it was. The
        // mismatch, largest at the left and top, is what makes the coloured fringe.
        cv::remap (ch[2], ch[2], mapX, mapY, cv::INTER_LINEAR);
        cv::remap (ch[1], ch[1], mapX, mapY, cv::INTER_LINEAR);
        cv::merge (ch, out);
        benchmark::DoNotOptimize (out.data);
    }
    setThreads (true);
}

/** The adjustment's local contrast (box blur of 1.75 x 120 x scale, then
    the unsharp combine) beside OpenCV's box filter and weighted sum. */
void BM_LocalContrastStep (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (1) != 0);
    const auto photo = makePhoto (size.w, size.h);
    // About 164 at 1.3 MP and 703 at 24 MP. The factor 1.75 is not applied here, whereas
    // BM_CvLocalContrast has to apply it itself to get the matching box.
    const float radius = 120.0f * (float) std::max (size.w, size.h) / 1024.0f;
    SxImageRgbaBytes work (size.w, size.h), scratch (size.w, size.h);
    for (auto _ : state)
    {
        // The step changes its picture in place, so it needs a fresh copy each time; the OpenCV
        // form makes the same copy within its own timing.
        work.copyPixelsFrom (*photo);
        sx::support::SupportKernels::standard().localContrast (work, scratch, radius, 0.3f);
    }
    setThreads (true);
}

void BM_CvLocalContrast (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (1) != 0);
    const auto src = matOf (*makePhoto (size.w, size.h));
    // Half-width 1.75 x 120 x scale, rounded, then doubled plus one so that the box has a centre
    // pixel: 575 pixels a side at 1.3 MP and 2461 at 24 MP.
    const int side = 2 * (int) (1.75 * 120.0 * std::max (size.w, size.h) / 1024.0 + 0.5) + 1;
    cv::Mat work, box;
    for (auto _ : state)
    {
        src.copyTo (work);
        cv::blur (work, box, cv::Size (side, side), cv::Point (-1, -1), cv::BORDER_REPLICATE);
        cv::addWeighted (work, 1.3, box, -0.3, 0, work);
        benchmark::DoNotOptimize (work.data);
    }
    setThreads (true);
}

/** The adjustment's tone step (brightness table, then the flattening curve)
    from one picture into another, beside OpenCV's table lookup of the same
    bytes (alpha through unchanged). */
void BM_ToneCurveStep (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (1) != 0);
    const auto photo = makePhoto (size.w, size.h);
    SxImageRgbaBytes work (size.w, size.h);
    for (auto _ : state)
    {
        sx::support::SupportKernels::standard().toneCurve (*photo, work, 0.05f, -0.2f);
        benchmark::DoNotOptimize (work.getPixels());
    }
    setThreads (true);
}

void BM_CvToneCurve (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (1) != 0);
    const auto src = matOf (*makePhoto (size.w, size.h));
    // Built with the same two settings as BM_ToneCurveStep, so both sides map the same curve; if
    // one call changes, the other must follow.
    const auto table = sx::toneCurveTable (0.05f, -0.2f);
    cv::Mat lut (1, 256, CV_8UC4), out;
    for (int i = 0; i < 256; ++i)
        lut.at<cv::Vec4b> (0, i) = cv::Vec4b ((uint8_t) i, table[(size_t) i], table[(size_t) i], table[(size_t) i]);
    for (auto _ : state)
    {
        cv::LUT (src, lut, out);
        benchmark::DoNotOptimize (out.data);
    }
    setThreads (true);
}

// Runners against their CPU forms, at 1.3 MP.
template <class Fn>
void runStep (benchmark::State& state, Fn fn)
{
    // The size is fixed because the pictures shared by the callers, focusMask and sharpPhoto, are
    // built at 1400 x 930 as well. The copy in the loop is timed on both the runner and the CPU
    // side, which pulls their ratio slightly towards 1.
    auto photo = makePhoto (1400, 930);
    SxImageRgbaBytes work (1400, 930);
    for (auto _ : state)
    {
        work.copyPixelsFrom (*photo);
        // A step returns false when it could not run. The benchmark is then marked as failed and
        // must leave the loop itself; the CPU forms return true so that they never take this path.
        if (! fn (work))
        {
            state.SkipWithError ("no GPU context");
            break;
        }
    }
}

// Built on first use and then shared by the runner and the CPU form, so neither may write to it.
// The first call falls inside the first benchmark's timing, and the plain flag expects that call
// to come from one thread.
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
// The same saturation in two notations: the runner takes the factor 1.3, while the CPU form below
// takes the amount 0.3 above neutral.
void BM_RunnerSaturate (benchmark::State& s) { runStep (s, [] (SxImageRgbaBytes& i) { return runSaturateContrastGammaFilter (i, 1.3f, 0, 0, sx::support::saturationWeights); }); }
void BM_CpuSaturate (benchmark::State& s) { runStep (s, [] (SxImageRgbaBytes& i) { sx::support::cpuSaturate (i, 0.3f); return true; }); }

//==============================================================================
// Soft Focus, Drop Shadow, Texture and Scratches.

/** The pictures of the bench pack, as JPEG, kept for the OpenCV side. */
struct Picture
{
    juce::String group, name;
    juce::MemoryBlock jpeg;
};
// Filled once by writeBenchPack before the benchmarks start. The order matters: cvTextureMask
// finds a picture by its position among the entries of the same group, so the entries must stay in
// the order the pack was written.
std::vector<Picture> pictures;

using sx::bench::cloudyJpeg;

/** Three pictures in each set, at the sizes of the built-in pack. */
juce::File writeBenchPack()
{
    // The callback keeps a copy of each JPEG as it is written, so the OpenCV side decodes the very
    // bytes that the layers read from the pack. The file belongs to main, which deletes it on its
    // way out.
    return sx::bench::writeCloudyPack ({ { "Texture", 2048, 1365 }, { "Scratches", 3072, 2048 } }, "support_bench.bin",
                                       [] (const juce::String& group, const juce::String& name,
                                           const juce::MemoryBlock& jpeg) {
                                           pictures.push_back ({ group, name, jpeg });
                                       });
}

class BenchHost : public GenericAppComponent
{
public:
    // The release passes ownership of the stream to the caller. A new stream is opened on each
    // call, so pack must name an existing file for as long as a layer may still read resources.
    juce::InputStream* getResourcePackOverride() override { return pack.createInputStream().release(); }
    juce::File pack;
};

float benchScale (Size s) { return (float) std::max (s.w, s.h) / 1024.0f; }

// Places two ellipses at a third and two thirds of the width, halfway down, in picture pixels. At
// 1400 x 930 the first is centred on (462, 465) with radii 175 and 155. The coordinates do not
// scale by themselves, so a layer must be built for the size it will be rendered at.
void addFocusEllipses (DreamyEffect& layer, Size s)
{
    for (float fx : { 0.33f, 0.66f })
    {
        SxDetailEllipse e;
        e.center = { (float) s.w * fx, (float) s.h * 0.5f };
        e.radiusX = (float) s.w / 8.0f;
        e.radiusY = (float) s.h / 6.0f;
        // Called once the centre and radii are set and before the ellipse is copied into the
        // layer.
        updateEllipseRotation (e);
        layer.detailEllipses.push_back (e);
    }
}

// The settings are mirrored by hand in BM_CvSoften (0.35 and 0.6) and in softenSigma (0.5), so a
// change here has to be carried over there. The caller receives a raw pointer: runLayer passes it
// to a stack, writeSheet wraps it in a unique_ptr.
DreamyEffect* makeSoften (Size s)
{
    auto* d = new DreamyEffect();
    d->blurAmount = 0.5f;
    d->layerOpacity = 0.6f;
    d->ellipseStrength = 0.35f;
    addFocusEllipses (*d, s);
    return d;
}

TextureLayerBase* makeTextureLayer (bool scratches)
{
    // The casts give the two branches of the conditional a common type. Style 0 fades the alpha
    // through the mask and style 1 lays textureColor over, as cvTextureStyle does for the OpenCV
    // side.
    TextureLayerBase* t = scratches ? (TextureLayerBase*) new ScratchEffect() : (TextureLayerBase*) new TextureEffect();
    t->seed = scratches ? 0.58f : 0.31f;
    t->strength = 0.7f;
    t->colorStyle = scratches ? 1 : 0;
    t->textureColor = sx::makePixelWord (255, 120, 90, 60);
    return t;
}

/** The layer through the stack; cold drops the texture records and mask first. */
void runLayer (benchmark::State& state, Layer* layer, bool cut, bool cold)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (1) != 0);
    Stack s (size.w, size.h, layer, cut);
    // Null for layers without texture records, such as the soft blur and the shadow; those skip
    // the dropping and the counter below.
    auto* texture = dynamic_cast<TextureLayerBase*> (layer);
    // An untimed render first. For the warm runs it draws the records and builds the mask, so the
    // loop measures work that reuses them.
    s.stack.render (nullptr, false, false);
    for (auto _ : state)
    {
        // Dropping happens inside the timing, so a cold iteration pays for drawing the records,
        // decoding the pictures and building the mask anew.
        if (cold && texture != nullptr)
            texture->dropRecords();
        s.stack.markAllDirty();
        benchmark::DoNotOptimize (s.stack.render (nullptr, false, false));
    }
    // Reports how many records the last render used, since the cost of a cold run grows with that
    // number.
    if (texture != nullptr)
        state.counters["records"] = (double) texture->transfers.size();
    setThreads (true);
}

// The layer is made for the size this run will use, because its ellipses are in picture pixels.
void BM_SoftenLayer (benchmark::State& state) { runLayer (state, makeSoften (sizes[state.range (0)]), false, false); }
// Uses the cut photo, as a fully opaque one would leave no clear area for a shadow to show in.
void BM_ShadowLayer (benchmark::State& state) { runLayer (state, new DropShadowLayerEffect(), true, false); }
void BM_TextureCold (benchmark::State& state) { runLayer (state, makeTextureLayer (false), false, true); }
void BM_TextureWarm (benchmark::State& state) { runLayer (state, makeTextureLayer (false), false, false); }
void BM_ScratchCold (benchmark::State& state) { runLayer (state, makeTextureLayer (true), false, true); }
void BM_ScratchWarm (benchmark::State& state) { runLayer (state, makeTextureLayer (true), false, false); }

/** dst = src OVER dst at opacity, as pixman does it (premultiplied; our
    photos are opaque where it matters). */
void pixmanOver (const cv::Mat& src, cv::Mat& dst, double opacity)
{
    // The pixman images are views on the Mats' own memory, so the composite writes straight into
    // dst and unref frees just the wrappers. The Mats' row steps are passed along in bytes.
    auto* d = pixman_image_create_bits (PIXMAN_a8r8g8b8, dst.cols, dst.rows, (uint32_t*) dst.data, (int) dst.step);
    auto* sImage = pixman_image_create_bits (PIXMAN_a8r8g8b8, src.cols, src.rows, (uint32_t*) src.data, (int) src.step);
    // The opacity travels as a solid mask whose alpha scales the source; 0.45 becomes 29491 out of
    // 65535. The colour fields of the mask play no part.
    const pixman_color_t c { 0, 0, 0, (uint16_t) std::lround (opacity * 65535.0) };
    auto* m = pixman_image_create_solid_fill (&c);
    pixman_image_composite32 (PIXMAN_OP_OVER, sImage, m, d, 0, 0, 0, 0, 0, 0, dst.cols, dst.rows);
    pixman_image_unref (m);
    pixman_image_unref (sImage);
    pixman_image_unref (d);
}

// One source of sigma for our blur, libvips and OpenCV, so the three stay comparable. The radius
// fed in is 17.1 at 1.3 MP and 73.2 at 24 MP, where 0.5 is the blur amount makeSoften sets.
double softenSigma (Size s) { return sx::gpu::gaussianBlurSigma (benchScale (s) * 0.5f * 25.0f, 2); }

/** Gaussian, the focus ellipses feathered, blendLinear through them, then OVER at 0.75 x opacity. */
void BM_CvSoften (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (1) != 0);
    const auto src = matOf (*makePhoto (size.w, size.h));
    cv::Mat blurred, mask (src.size(), CV_8U), small, wBlur, wSharp, mixed, out;
    // The share of blur left at the heart of an ellipse: (1 - 0.35) x 0.75 = 0.4875.
    const float e = (1.0f - 0.35f) * 0.75f;
    for (auto _ : state)
    {
        cv::GaussianBlur (src, blurred, cv::Size (0, 0), softenSigma (size));
        mask.setTo (0);
        // The same centres as addFocusEllipses, with radii widened by 1.75 to make room for the
        // feather: 306 and 271 pixels at 1400 x 930.
        for (float fx : { 0.33f, 0.66f })
            cv::ellipse (mask, cv::Point ((int) ((float) size.w * fx), size.h / 2),
                         cv::Size ((int) (size.w / 8 * 1.75), (int) (size.h / 6 * 1.75)), 0.0, 0.0, 360.0,
                         cv::Scalar (255), cv::FILLED);
        // The feather on an eighth of the mask: a wide Gaussian at full size
        // would cost more than the whole soft blur.
        cv::resize (mask, small, cv::Size(), 0.125, 0.125, cv::INTER_AREA);
        // The closing division by 8 matches the shrunken mask: at 930 rows the feather would be
        // 47.5 pixels at full size and is 5.9 here.
        cv::GaussianBlur (small, small, cv::Size (0, 0), size.h / 6 * 1.75 * 0.35 / 2.0 / 8.0);
        cv::resize (small, mask, mask.size(), 0, 0, cv::INTER_LINEAR);
        // Turns the mask into the weight of the blurred picture: 0 outside the ellipses gives 1,
        // and 255 inside gives 0.4875. The sharp picture takes the rest, so the two weights add up
        // to 1.
        mask.convertTo (wBlur, CV_32F, -(1.0 - e) / 255.0, 1.0);
        wSharp = 1.0 - wBlur;
        cv::blendLinear (blurred, src, wBlur, wSharp, mixed);
        // pixmanOver writes into its destination, so the source is cloned to stay intact for the
        // next iteration.
        out = src.clone();
        pixmanOver (mixed, out, 0.75 * 0.6);
        benchmark::DoNotOptimize (out.data);
    }
    setThreads (true);
}

/** The soft blur alone: ours, vips_gaussblur and cv::GaussianBlur at the same sigma. */
void BM_OurSoftenBlur (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (1) != 0);
    auto photo = makePhoto (size.w, size.h);
    SxImageRgbaBytes work (size.w, size.h);
    for (auto _ : state)
    {
        // The blur works in place, so each iteration starts from the sharp photo again; otherwise
        // the picture would get softer with each pass. The copy counts towards the time.
        work.copyPixelsFrom (*photo);
        alphaWeightedGaussianBlur (work, softenSigma (size));
    }
    setThreads (true);
}

/** The stack's soft path without focus ellipses at the preview's working
    size (blur amount x 1024, strip threads, 1 for a transparent border as
    the edge layers cut one): the weighted blur laid over the image below in
    one walk. */
void BM_OurSoftenLaid (benchmark::State& state)
{
    const int w = 1301, h = 867;
    sx::setStripThreadLimit ((int) state.range (1));
    auto photo = state.range (2) != 0 ? makeCutPhoto (w, h) : makePhoto (w, h);
    SxImageRgbaBytes blurred (w, h), laid (w, h);
    // The first argument is the blur amount in 1024ths: 256 means 0.25 and a radius of 7.9 at this
    // size, 512 gives 15.9, and 717 is roughly 0.7 and gives 22.2.
    const double sigma = sx::gpu::gaussianBlurSigma ((float) state.range (0) / 1024.0f * 1301.0f / 1024.0f * 25.0f, 2);
    for (auto _ : state)
        alphaWeightedGaussianBlur (blurred, *photo, sigma, laid, 0.45f);
    // Also lifts the strip limit set at the top, since setThreads covers it.
    setThreads (true);
}

/** The soft blur's two span passes over one tile's strip (220 pixels, the
    working size's strip) at blur amount 0.25 (15 taps): range 0 the row pass
    or the column pair, range 1 eight or sixteen lanes. */
void BM_SoftenSpanPasses (benchmark::State& state)
{
    const bool column = state.range (0) != 0, wide = state.range (1) != 0;
    // The kernels below use these instructions without checking, and would fault on a processor
    // that lacks them. The wider unit is demanded just for the wide variants.
    if (! sx::detail::softenSpanAvx2Usable() || (wide && ! sx::cpuHasAvx512Vbmi()))
    {
        state.SkipWithError ("no such vector unit here");
        return;
    }
    const int count = 220 * 4;
    const auto kernel = sx::gaussianKernel (sx::gpu::gaussianBlurSigma (1301.0f / 1024.0f * 0.25f * 25.0f, 2) - 1.0);
    const int n = (int) kernel.size();
    const double sum = sx::detail::tapSum (kernel.data(), n);
    const auto weights = sx::detail::spanWeights (kernel.data(), n, sum);
    const sx::detail::BlurSpanWeights sw { kernel.data(), weights.data(), n, sum };
    // The allowance handed to the kernels for float rounding: it grows with the number of taps and
    // comes to about 0.0005 at 15 taps.
    const float margin = (float) (255.0 * (n + 1) * std::ldexp (1.0, -23) + std::ldexp (1.0, -15));
    // Rows on cache lines, as the tiles keep them.
    const size_t rowFloats = ((size_t) count + 4 * (size_t) n + 15) & ~(size_t) 15;
    std::vector<float> floats ((size_t) (n + 1) * rowFloats + 16);
    // Moves the start up to the next 64-byte boundary. That takes at most 15 floats, which the 16
    // spare ones at the end of the vector cover.
    float* base = floats.data() + ((64 - (reinterpret_cast<uintptr_t> (floats.data()) & 63)) & 63) / sizeof (float);
    // A fixed seed, so the variants filter identical values; these are whole numbers from 0 to
    // 255, like pixel bytes.
    std::mt19937 random (3);
    for (size_t i = 0; i < (size_t) (n + 1) * rowFloats; ++i)
        base[i] = (float) (random() % 256);
    // One pointer more than there are taps. The column pair makes two output rows at once, each a
    // row further down, so between them they touch n + 1 rows.
    std::vector<const float*> rows ((size_t) n + 1);
    for (int t = 0; t <= n; ++t)
        rows[(size_t) t] = column ? base + (size_t) t * rowFloats : base + 4 * t;
    std::vector<float> out ((size_t) count);
    std::vector<uint8_t> first ((size_t) count), second ((size_t) count);
    for (auto _ : state)
    {
        if (column && wide)
            sx::detail::softenSpanPairAvx512 (rows.data(), sw, margin, count, first.data(), second.data());
        else if (column)
            sx::detail::softenSpanPairAvx2 (rows.data(), sw, margin, count, first.data(), second.data());
        else if (wide)
            sx::detail::softenRowAvx512 (rows.data(), sw, margin, count, out.data());
        else
            sx::detail::softenRowAvx2 (rows.data(), sw, margin, count, out.data());
        benchmark::DoNotOptimize (out.data());
        benchmark::DoNotOptimize (first.data());
    }
    // The column variants produce two rows per call, so they count double and the rates of the
    // variants can be compared per output value.
    state.SetItemsProcessed ((int64_t) state.iterations() * count * (column ? 2 : 1));
}

void BM_VipsSoftenBlur (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (1) != 0);
    auto photo = makePhoto (size.w, size.h);
    // libvips reads the photo's memory in place instead of copying it, so photo has to outlive
    // this image, which is released after the loop.
    auto* in = vips_image_new_from_memory (photo->getPixels(), photo->getByteCount(), size.w, size.h, 4,
                                           VIPS_FORMAT_UCHAR);
    for (auto _ : state)
    {
        VipsImage* out = nullptr;
        // This call mostly sets up the pipeline, since libvips computes on demand. On failure
        // there is no output to release, so the loop can be left at once.
        if (vips_gaussblur (in, &out, softenSigma (size), nullptr) != 0)
        {
            state.SkipWithError (vips_error_buffer());
            break;
        }
        size_t bytes = 0;
        // Here the pixels are actually computed. Leaving this out would time little more than the
        // setup. The buffer belongs to the caller and is freed in each iteration.
        void* mem = vips_image_write_to_memory (out, &bytes);
        benchmark::DoNotOptimize (mem);
        g_free (mem);
        g_object_unref (out);
    }
    g_object_unref (in);
    setThreads (true);
}

void BM_CvSoftenBlur (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (1) != 0);
    const auto src = matOf (*makePhoto (size.w, size.h));
    cv::Mat out;
    for (auto _ : state)
    {
        // Blurs the four channels alike, without weighting by alpha. On an opaque photo the
        // weights would be equal anyway, so the comparison with our weighted blur is fair.
        cv::GaussianBlur (src, out, cv::Size (0, 0), softenSigma (size));
        benchmark::DoNotOptimize (out.data);
    }
    setThreads (true);
}

/** An opaque photo whose border fades to clear along a wavy line, as an edge
    layer leaves it; phase moves the waves, so two phases are two shapes. */
SxRef<SxImageRgbaBytes> makeSoftCutPhoto (int w, int h, float phase)
{
    auto image = makePhoto (w, h);
    const float inset = (float) std::min (w, h) / 25.0f;
    for (int y = 0; y < h; ++y)
    {
        auto* row = image->getLinePointer (y);
        for (int x = 0; x < w; ++x)
        {
            const float edge = inset + 6.0f * std::sin (phase + (float) (x + y) * 0.05f);
            const float d = (float) std::min (std::min (x, w - 1 - x), std::min (y, h - 1 - y));
            // The alpha is 128 on the wavy line and changes by 16 per pixel, so it goes from clear
            // to opaque over about 16 pixels. At 1301 x 867 the line lies 34.7 pixels in from the
            // edge and swings 6 pixels either way.
            row[x * 4] = (uint8_t) std::clamp ((d - edge) * 16.0f + 128.0f, 0.0f, 255.0f);
        }
    }
    return image;
}

/** The shadow layer alone at the working preview size when each render gets
    a new picture, on 1 or 4 threads: of a new shape (an edge changed below
    it), or arg 1 = 0, of the same shape in new colours (a change below that
    keeps the alpha). */
void BM_ShadowLayerNewShape (benchmark::State& state)
{
    const int w = 1301, h = 867;
    sx::setStripThreadLimit ((int) state.range (0));
    const bool newShape = state.range (1) != 0;
    // With newShape off both pictures use phase 0 and so have the same alpha. The loop below then
    // flips bits in byte 2 of each pixel of the second, a colour byte, and leaves byte 0, the
    // alpha, as it is.
    const SxRef<SxImageRgbaBytes> shapes[] = { makeSoftCutPhoto (w, h, 0.0f),
                                               makeSoftCutPhoto (w, h, newShape ? 2.0f : 0.0f) };
    if (! newShape)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                shapes[1]->getLinePointer (y)[x * 4 + 2] ^= 0x55;
    // One layer serves the whole run, so whatever it keeps from one render is there for the next,
    // as in an editing session.
    DropShadowLayerEffect layer;
    LayerRenderContext context;
    context.scale = (float) w / 1024.0f;
    context.rectangle = SxKernelRect::ofSize (w, h);
    int n = 0;
    for (auto _ : state)
    {
        // Alternates between the two pictures, so consecutive renders never see the same one. The
        // layer is then marked dirty so that it renders again.
        context.current = context.base = shapes[n++ & 1].get();
        layer.setDirty (true);
        benchmark::DoNotOptimize (layer.getRenderedImage (context));
    }
    sx::setStripThreadLimit (0);
}

/** The alpha blurred at the shadow radius, moved by the offset, weakened,
    laid under the picture: two OVERs. */
void BM_CvShadow (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (1) != 0);
    const auto src = matOf (*makeCutPhoto (size.w, size.h));
    const double scale = benchScale (size);
    // A distance of 5 scaled pixels along the diagonal, split evenly over x and y: 4.8 each at 1.3
    // MP and 20.7 at 24 MP.
    const double offset = 5.0 * scale / std::sqrt (2.0);
    const cv::Mat move = (cv::Mat_<double> (2, 3) << 1, 0, offset, 0, 1, offset);
    cv::Mat alpha, blurred, moved, shadow, out (src.size(), CV_8UC4);
    const pixman_color_t black { 0, 0, 0, 0xffff };
    for (auto _ : state)
    {
        cv::extractChannel (src, alpha, 0);
        cv::GaussianBlur (alpha, blurred, cv::Size (0, 0), 4.0 * scale);
        cv::warpAffine (blurred, moved, move, blurred.size(), cv::INTER_LINEAR);
        cv::multiply (moved, cv::Scalar (0.5), shadow);
        // Both composites write into out, so it goes back to opaque white before each round.
        out.setTo (cv::Scalar (255, 255, 255, 255));
        auto* d = pixman_image_create_bits (PIXMAN_a8r8g8b8, out.cols, out.rows, (uint32_t*) out.data, (int) out.step);
        // pixman wants row strides that are a multiple of four bytes. This one-byte mask meets
        // that because its width is 1400 or 6000; another benchmark size would have to keep to it.
        auto* m = pixman_image_create_bits (PIXMAN_a8, shadow.cols, shadow.rows, (uint32_t*) shadow.data,
                                            (int) shadow.step);
        auto* fill = pixman_image_create_solid_fill (&black);
        pixman_image_composite32 (PIXMAN_OP_OVER, fill, m, d, 0, 0, 0, 0, 0, 0, out.cols, out.rows);
        pixman_image_unref (fill);
        pixman_image_unref (m);
        pixman_image_unref (d);
        pixmanOver (src, out, 1.0);
        benchmark::DoNotOptimize (out.data);
    }
    setThreads (true);
}

cv::Mat decodeGrey (const Picture& p)
{
    // Wraps the JPEG bytes without copying; the cast drops const for the constructor, and imdecode
    // just reads them. OpenCV returns an empty Mat if the data cannot be decoded.
    const cv::Mat bytes (1, (int) p.jpeg.getSize(), CV_8U, (void*) p.jpeg.getData());
    return cv::imdecode (bytes, cv::IMREAD_GRAYSCALE);
}

/** A picture mirrored and turned as a record says. */
cv::Mat transformed (const cv::Mat& picture, int flipH, int flipV, int rotate)
{
    // Works on a copy, because the picture passed in is the decoded one that cvTextureMask keeps
    // for other records.
    cv::Mat m = picture.clone();
    if (flipH != 0)
        cv::flip (m, m, 1);
    if (flipV != 0)
        cv::flip (m, m, 0);
    // The turn comes after the mirroring, and swapping them would give a different picture for
    // quarter turns. A value of 1 turns counterclockwise, any other non-zero value clockwise.
    if (rotate != 0)
        cv::rotate (m, m, rotate == 1 ? cv::ROTATE_90_COUNTERCLOCKWISE : cv::ROTATE_90_CLOCKWISE);
    return m;
}

/** The records of our layer (drawn once) made into its mask: each picture
    decoded once per build, mirrored, turned, resized and merged. */
cv::Mat cvTextureMask (const std::vector<CompositeTransferRecord>& records, const char* group, bool screen, Size s)
{
    // Lives for one call, so each cold build decodes its pictures again, while records sharing a
    // picture within the build decode it once.
    std::map<int, cv::Mat> decoded;
    auto picture = [&] (int index) -> const cv::Mat& {
        auto& m = decoded[index];
        if (m.empty())
        {
            int seen = 0;
            // The index counts within the group: seen moves on just for entries whose group
            // matches. Index 1 in "Scratches" is thus the second scratch picture, however many
            // texture pictures come before it.
            for (auto& p : pictures)
                if (p.group == group && seen++ == index)
                    m = decodeGrey (p);
        }
        return m;
    };
    cv::Mat merged;
    for (const auto& r : records)
    {
        cv::Mat a = transformed (picture (r.edge1), r.flipHoriz, r.flipVert, r.rotate1);
        cv::Mat b = transformed (picture (r.edge2), r.flipHoriz2, r.flipVert2, r.rotate2);
        // Each picture is stretched over the whole target after its turn, without keeping its
        // proportions, so the two match in size for the merge.
        cv::resize (a, a, cv::Size (s.w, s.h), 0, 0, cv::INTER_LINEAR);
        cv::resize (b, b, cv::Size (s.w, s.h), 0, 0, cv::INTER_LINEAR);
        cv::Mat m;
        // Two ways to join a pair. For 200 and 100, multiplying gives 78, while the other branch
        // computes 200 - (255 - 100) = 45 and stops at 0 when the sum falls short of 255.
        if (r.mergeOrMultiply > 0.5f)
            cv::multiply (a, b, m, 1.0 / 255.0);
        else
            cv::subtract (a, cv::Scalar (255) - b, m);
        if (merged.empty())
            merged = m;
        else if (screen)
        {
            cv::Mat t;
            // Screen: the inverses are multiplied and the result inverted back, so 100 with 100
            // becomes 161. The multiply branch would darken the same pair to 39.
            cv::multiply (cv::Scalar (255) - merged, cv::Scalar (255) - m, t, 1.0 / 255.0);
            merged = cv::Scalar (255) - t;
        }
        else
            cv::multiply (merged, m, merged, 1.0 / 255.0);
    }
    return merged;
}

/** The warm step: alpha faded through the mask (Mask style), or the colour
    laid over through it (Color style). */
void cvTextureStyle (cv::Mat& image, const cv::Mat& mask, bool colour, double k)
{
    cv::Mat alpha, af, weight;
    cv::extractChannel (image, alpha, 0);
    if (! colour)
    {
        // The weight runs from 1 - k under a black mask to 1 under a white one. With k = 0.7, an
        // opaque pixel under black keeps about 76 of its 255 alpha, and the colours are not
        // touched.
        mask.convertTo (weight, CV_32F, k / 255.0, 1.0 - k);
        alpha.convertTo (af, CV_32F);
        cv::multiply (af, weight, af);
        af.convertTo (alpha, CV_8U);
        cv::insertChannel (alpha, image, 0);
        return;
    }
    // The mask works the other way round here: black lets the colour through at the full k and
    // white blocks it. The next lines multiply by the alpha, so clear pixels take on no colour.
    mask.convertTo (weight, CV_32F, -k / 255.0, k);
    alpha.convertTo (af, CV_32F, 1.0 / 255.0);
    cv::multiply (weight, af, weight);
    cv::Mat d4, imageF, difference;
    cv::merge (std::vector<cv::Mat> { weight, weight, weight, weight }, d4);
    image.convertTo (imageF, CV_32FC4);
    // The target in the image's channel order, alpha 255 and then red, green and blue, equal to
    // textureColor in makeTextureLayer. The arithmetic stays in floats so that negative
    // differences survive: red 20 at weight 0.7 becomes 20 + 0.7 x 100 = 90.
    cv::subtract (cv::Scalar (255, 120, 90, 60), imageF, difference);
    cv::multiply (difference, d4, difference);
    cv::add (imageF, difference, imageF);
    imageF.convertTo (image, CV_8UC4);
}

void runCvTexture (benchmark::State& state, bool scratches, bool cold)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (1) != 0);
    // Our records, so both sides merge the same pictures.
    Stack ours (size.w, size.h, makeTextureLayer (scratches));
    // The records are drawn during a render, so this must come before they are read. The reference
    // taken next points into the layer, which ours keeps alive until the function returns.
    ours.stack.render (nullptr, false, false);
    const auto& records = dynamic_cast<TextureLayerBase*> (ours.stack.getLayer (1))->transfers;
    const auto src = matOf (*makePhoto (size.w, size.h));
    const char* group = scratches ? "Scratches" : "Texture";
    // Built once outside the timing; the warm runs use just this mask. Texture pictures are merged
    // by screen and scratches by multiply, hence the negated flag.
    cv::Mat mask = cvTextureMask (records, group, ! scratches, size), image;
    for (auto _ : state)
    {
        if (cold)
            mask = cvTextureMask (records, group, ! scratches, size);
        // The style step changes its image in place, so the photo is cloned for each round, within
        // the timing.
        image = src.clone();
        cvTextureStyle (image, mask, scratches, 0.7);
        benchmark::DoNotOptimize (image.data);
    }
    setThreads (true);
}

void BM_CvTextureCold (benchmark::State& state) { runCvTexture (state, false, true); }
void BM_CvTextureWarm (benchmark::State& state) { runCvTexture (state, false, false); }
void BM_CvScratchCold (benchmark::State& state) { runCvTexture (state, true, true); }
void BM_CvScratchWarm (benchmark::State& state) { runCvTexture (state, true, false); }

// The soft blur's two runners against their CPU forms, at 1.3 MP.
float softenRadius() { return (1400.0f / 1024.0f) * 0.5f * 25.0f; }
// Built on first use at the size runStep uses, from the same two ellipses as the soft focus layer.
// The runner and the CPU form read the same mask, so their ratio compares equal work.
SxImageAlphaByte& focusMask()
{
    static SxImageAlphaByte mask (1400, 930);
    static bool built = false;
    if (! built)
    {
        DreamyEffect d;
        addFocusEllipses (d, { 1400, 930 });
        d.buildFocusMask (mask);
        built = true;
    }
    return mask;
}
// Holds the same bytes that runStep copies into its work picture, since makePhoto is
// deterministic. The mask blend therefore mixes two equal pictures, which is enough to measure its
// cost.
SxImageRgbaBytes& sharpPhoto()
{
    static auto photo = makePhoto (1400, 930);
    return *photo;
}

void BM_RunnerSoftenBlur (benchmark::State& s) { runStep (s, [] (SxImageRgbaBytes& i) { return runGaussianBlurFilter (i, true, softenRadius()); }); }
// The runner takes a radius and the CPU form a sigma, so the radius of 17.1 is converted here to
// give both the same blur.
void BM_CpuSoftenBlur (benchmark::State& s) { runStep (s, [] (SxImageRgbaBytes& i) { alphaWeightedGaussianBlur (i, sx::gpu::gaussianBlurSigma (softenRadius(), 2)); return true; }); }
void BM_RunnerMaskBlend (benchmark::State& s) { runStep (s, [] (SxImageRgbaBytes& i) { return runMaskBlendFilter (i, &sharpPhoto(), &focusMask(), 1.0f); }); }
void BM_CpuMaskBlend (benchmark::State& s) { runStep (s, [] (SxImageRgbaBytes& i) { maskBlend (i, sharpPhoto(), focusMask(), 1.0f); return true; }); }

// Registers the four combinations under the suffixes /0/0, /0/1, /1/0 and /1/1, which main uses to
// look up its pairs. Wall-clock time is used because the work is spread over threads, and two
// iterations keep the slow 24 MP cases short.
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
// The arguments are size, threads, full strength and grey lookup, in that order.
BENCHMARK (BM_LookupTableStep)
    ->ArgsProduct ({ { 0, 1 }, { 0, 1 }, { 1, 0 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations (4);
BENCHMARK (BM_LookupTableLayOut)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_TintLookup)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_AdjustLayer)->Apply (sizeAndThreads);
BENCHMARK (BM_CvAdjust)->Apply (sizeAndThreads);
BENCHMARK (BM_LocalContrastStep)->Apply (sizeAndThreads);
BENCHMARK (BM_CvLocalContrast)->Apply (sizeAndThreads);
BENCHMARK (BM_ToneCurveStep)->Apply (sizeAndThreads);
BENCHMARK (BM_CvToneCurve)->Apply (sizeAndThreads);
BENCHMARK (BM_RunnerLookup)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (BM_CpuLookup)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (BM_RunnerSharpen)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (BM_CpuSharpen)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (BM_RunnerSaturate)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (BM_CpuSaturate)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (BM_SoftenLayer)->Apply (sizeAndThreads);
BENCHMARK (BM_CvSoften)->Apply (sizeAndThreads);
BENCHMARK (BM_OurSoftenBlur)->Apply (sizeAndThreads);
BENCHMARK (BM_VipsSoftenBlur)->Apply (sizeAndThreads);
// The arguments are the blur amount in 1024ths, the strip threads, and 1 for the cut border.
BENCHMARK (BM_OurSoftenLaid)->Args ({ 256, 1, 0 })->Args ({ 256, 4, 0 })->Args ({ 256, 1, 1 })->Args ({ 256, 4, 1 })->Args ({ 512, 4, 0 })->Args ({ 717, 4, 0 })->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_CvSoftenBlur)->Apply (sizeAndThreads);
BENCHMARK (BM_SoftenSpanPasses)->ArgsProduct ({ { 0, 1 }, { 0, 1 } });
BENCHMARK (BM_ShadowLayer)->Apply (sizeAndThreads);
BENCHMARK (BM_CvShadow)->Apply (sizeAndThreads);
// The first argument is the strip thread count, and the second is 1 for a new shape or 0 for new
// colours on the same shape.
BENCHMARK (BM_ShadowLayerNewShape)->ArgsProduct ({ { 1, 4 }, { 1, 0 } })->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_TextureCold)->Apply (sizeAndThreads);
BENCHMARK (BM_CvTextureCold)->Apply (sizeAndThreads);
BENCHMARK (BM_TextureWarm)->Apply (sizeAndThreads);
BENCHMARK (BM_CvTextureWarm)->Apply (sizeAndThreads);
BENCHMARK (BM_ScratchCold)->Apply (sizeAndThreads);
BENCHMARK (BM_CvScratchCold)->Apply (sizeAndThreads);
BENCHMARK (BM_ScratchWarm)->Apply (sizeAndThreads);
BENCHMARK (BM_CvScratchWarm)->Apply (sizeAndThreads);
BENCHMARK (BM_RunnerSoftenBlur)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (BM_CpuSoftenBlur)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (BM_RunnerMaskBlend)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (BM_CpuMaskBlend)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
/** Renders layer once over photo, as the stack would at scale. */
SxRef<SxImageRgbaBytes> renderLayerOver (Layer& layer, SxImageRgbaBytes& photo, float scale)
{
    LayerRenderContext context;
    context.current = context.base = &photo;
    context.scale = scale;
    context.rectangle = SxKernelRect::ofSize (photo.getWidth(), photo.getHeight());
    auto* out = layer.getRenderedImage (context);
    // The duplicate lets the result outlive the layer: writeSheet creates most of its layers in
    // small scopes that end right after the call.
    return SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (out));
}

/** A sheet of renders, 2 x 5 cells: the photo, tonal grain; colour grain, an
    adjustment with sharpening and local contrast; an inverted, saturated
    adjustment with a strong fringe, and a warm lookup at opacity 0.8; soft
    focus with two focus ellipses, a drop shadow under a cut picture; a
    texture in Mask style and scratches in Color style (over white). */
bool writeSheet (const juce::File& file)
{
    const int cw = 480, ch = 320;
    auto photo = makePhoto (cw, ch);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
        {
            const float dx = (float) (x % 120) - 60.0f, dy = (float) (y % 120) - 60.0f;
            auto* p = photo->getLinePointer (y) + (size_t) x * 4;
            // Discs of radius 34.6 in a grid of 120 pixels over smooth ramps, with blue bars 10
            // pixels wide every 50. This gives flat areas, edges and gradients on which the
            // effects can be judged by eye. The alpha stays opaque.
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
        // The scale is raised from 0.47 to 3.75, so that effects measured in pixels are plain to
        // see in a small cell.
        cells.push_back (renderLayerOver (a, *photo, scale * 8.0f));
    }
    {
        auto warm = sx::gpu::makeIdentityLookupImage();
        for (size_t i = 0; i < warm.size(); i += 4)
        {
            // Warms the lookup by adding 40 to red, capped at 255, and cutting blue to three
            // quarters: red 230 becomes 255 and blue 200 becomes 150.
            warm[i + 1] = (uint8_t) std::min (255, warm[i + 1] + 40);
            warm[i + 3] = (uint8_t) (warm[i + 3] * 3 / 4);
        }
        SxImageRgbaBytes lookup (512, 512);
        std::memcpy (lookup.getPixels(), warm.data(), warm.size());
        auto toned = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (photo.get()));
        sx::support::SupportKernels::standard().applyLookup (*photo, *toned, lookup, nullptr, 0.8f);
        cells.push_back (toned);
    }
    {
        // No stack takes this layer over, so it is owned here, as are the texture layers further
        // down.
        std::unique_ptr<DreamyEffect> soft (makeSoften ({ cw, ch }));
        soft->layerOpacity = 1.0f;
        cells.push_back (renderLayerOver (*soft, *photo, scale));
    }
    {
        auto cut = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (photo.get()));
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
                if (x < cw / 8 || x >= cw - cw / 8 || y < ch / 8 || y >= ch - ch / 8)
                    cut->getLinePointer (y)[x * 4] = 0;
        DropShadowLayerEffect shadow;
        cells.push_back (renderLayerOver (shadow, *cut, scale * 3.0f));
    }
    for (bool scratches : { false, true })
    {
        std::unique_ptr<TextureLayerBase> t (makeTextureLayer (scratches));
        t->strength = 1.0f;
        cells.push_back (renderLayerOver (*t, *photo, scale));
    }
    juce::Image sheet (juce::Image::RGB, cw * 2, ch * 5, true);
    for (size_t c = 0; c < cells.size(); ++c)
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
            {
                const auto w = cells[c]->getPixel (x, y);
                const int a = sx::wordAlpha (w);
                // The sheet has no alpha, so each channel is mixed with white: 100 at alpha 128
                // gives 177, and a clear pixel comes out white.
                auto overWhite = [a] (int v) { return (juce::uint8) ((v * a + 255 * (255 - a)) / 255); };
                // Cells fill two columns from left to right and then down; cell 5 lands in column
                // 1 of row 2, counting from 0. The sheet has room for ten, so an added cell needs
                // a taller sheet.
                sheet.setPixelAt ((int) (c % 2) * cw + x, (int) (c / 2) * ch + y,
                                  juce::Colour (overWhite (sx::wordRed (w)), overWhite (sx::wordGreen (w)),
                                                overWhite (sx::wordBlue (w))));
            }
    // JUCE's output stream appends to an existing file, so an old sheet is removed first;
    // otherwise the new PNG would end up behind it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (sheet, out);
}
} // namespace

int main (int argc, char** argv)
{
    if (VIPS_INIT (argv[0]) != 0)
        return 1;
    // Turns off libvips' operation cache. Otherwise a repeated blur of the same input could be
    // answered from the cache, and BM_VipsSoftenBlur would time nothing.
    vips_cache_set_max (0);
    juce::ScopedJuceInitialiser_GUI gui;
    BenchHost host;
    // The host has to exist and its pack be written before the resource directory is reset, so
    // that the layers find the bench pack when they first read a resource.
    host.pack = writeBenchPack();
    resetResourcePackDirectory();
    // --sheet=<file.png> writes the sheet of renders and stops.
    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]).startsWith ("--sheet="))
        {
            const bool written = writeSheet (juce::File (juce::String (argv[i]).fromFirstOccurrenceOf ("=", false, false)));
            host.pack.deleteFile();
            return written ? 0 : 1;
        }
    benchmark::Initialize (&argc, argv);
    sx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("\nours / reference (size 0 = 24 MP, 1 = 1.3 MP; threads 0 = one, 1 = all)\n");
    // Each entry names our benchmark and its reference without the BM_ prefix, split at the colon
    // below. Both sides must be registered with sizeAndThreads, or the four suffixes will not
    // match their results.
    for (const char* pair :
         { "GrainLayer:CvGrain", "LookupStep:CvLookup", "AdjustLayer:CvAdjust", "LocalContrastStep:CvLocalContrast",
           "ToneCurveStep:CvToneCurve",
           "SoftenLayer:CvSoften", "OurSoftenBlur:VipsSoftenBlur", "OurSoftenBlur:CvSoftenBlur", "ShadowLayer:CvShadow",
           "TextureCold:CvTextureCold", "TextureWarm:CvTextureWarm", "ScratchCold:CvScratchCold",
           "ScratchWarm:CvScratchWarm" })
    {
        const std::string p (pair);
        const auto ours = p.substr (0, p.find (':')), theirs = p.substr (p.find (':') + 1);
        for (const char* args : { "0/0", "0/1", "1/0", "1/1" })
        {
            const std::string suffix = std::string ("/") + args;
            reporter.printRatio (ours + " / " + theirs + suffix, "BM_" + ours + suffix, "BM_" + theirs + suffix);
        }
    }
    std::printf ("\nrunner / CPU form at 1.3 MP\n");
    reporter.printRatio ("lookup", "BM_RunnerLookup", "BM_CpuLookup");
    std::printf ("\nlookup through its table / without, strength 0.8 (size/threads)\n");
    for (const char* args : { "0/0", "0/1", "1/0", "1/1" })
        reporter.printRatio (args, std::string ("BM_LookupTableStep/") + args + "/0/0",
                             std::string ("BM_LookupStep/") + args);
    std::printf ("\nlookup through a grey lookup's table / a colour one's, strength 1 (size/threads)\n");
    for (const char* args : { "0/0", "0/1", "1/0", "1/1" })
        reporter.printRatio (args, std::string ("BM_LookupTableStep/") + args + "/1/1",
                             std::string ("BM_LookupTableStep/") + args + "/1/0");
    reporter.printRatio ("Lab sharpen", "BM_RunnerSharpen", "BM_CpuSharpen");
    reporter.printRatio ("saturation", "BM_RunnerSaturate", "BM_CpuSaturate");
    reporter.printRatio ("soft blur (alpha-weighted Gaussian)", "BM_RunnerSoftenBlur", "BM_CpuSoftenBlur");
    reporter.printRatio ("focus mask blend", "BM_RunnerMaskBlend", "BM_CpuMaskBlend");
    resetSharedGLContextUseCount();
    // Deleted after the last benchmark has run, because the cold texture runs read the pack again
    // in each iteration.
    host.pack.deleteFile();
    benchmark::Shutdown();
    return 0;
}
