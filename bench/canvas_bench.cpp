// The canvas's full render (layer pass and finishing pass) in style 0 and
// as film, at 1.3 MP and 24 MP, one thread and all, beside an OpenCV
// pipeline of the same steps (decode, flip and turn, bilinear resize, mask
// merges, the enlarged edge warp, the repeated paper map, Sobel shading) and
// pixman OVER for laying the picture over the paper. Both sides use the
// records our canvas drew and decode each distinct picture once per render.
// Also the shares of picture decoding and relief in our render, and the
// relief on the CPU (its lighting table built, and kept) against the GPU runner.
// links: prismal_effects_edges
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <pixman.h>

#include "bench/BenchPictures.h"
#include "bench/BenchRatios.h"
#include "core/GenericAppComponent.h"
#include "core/SxParallel.h"
#include "core/SxPixelWord.h"
#include "core/SxResourcePack.h"
#include "core/SxResourcePackWriter.h"
#include "effects/edges/CanvasKernels.h"
#include "effects/edges/TavrinCanvasEffect.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "layers/gpu/GPURunners.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace
{
struct Size
{
    int w, h;
};
// Benchmark arguments carry an index into this table, and sizeLabels runs parallel to it, so a new
// size needs an entry in both and in the loops over { 0, 1 }.
const Size sizes[] = { { 1400, 930 }, { 6000, 4000 } };
const char* sizeLabels[] = { "1.3 MP", "24 MP" };

//==============================================================================
// The bench pack: JPEG pictures of the sizes the built-in pack uses.
struct Picture
{
    juce::String group, name;
    juce::MemoryBlock jpeg;
};
// Filled by writeBenchPack() and read by picture(), so the OpenCV side decodes the very JPEG bytes
// that went into the pack. It must be filled before the first benchmark runs.
std::vector<Picture> pictures;

using sx::bench::cloudyJpeg;

// Makes ten pictures with seeds 1 to 10: nine in the three groups, then the paper. Each goes both
// into the pack and into the pictures list. The temporary file is left for the caller to delete.
juce::File writeBenchPack()
{
    const std::pair<const char*, int> groups[] = { { "Inside_Edge", 4 }, { "Texture", 2 }, { "Scratches", 3 } };
    std::vector<SxResourcePackGroup> pack;
    uint32_t seed = 1;
    for (auto [group, count] : groups)
    {
        SxResourcePackGroup g;
        g.name = group;
        for (int i = 0; i < count; ++i)
        {
            Picture p { group, juce::String (group) + juce::String (i), cloudyJpeg (1500, 1000, seed++) };
            // The entry name carries the extension, while the later loads ask for the bare name,
            // such as Inside_Edge0.
            g.entries.push_back ({ p.name + ".jpg", p.jpeg });
            pictures.push_back (p);
        }
        pack.push_back (std::move (g));
    }
    Picture paper { "Paper_Texture_Maps", "Texture06_t", cloudyJpeg (1024, 1024, seed++) };
    pack.push_back ({ paper.group, { { paper.name + ".jpg", paper.jpeg } } });
    pictures.push_back (paper);
    juce::StringPairArray options;
    options.set ("Paper_Texture_Maps", "Texture06_t 100");
    const auto file = juce::File::createTempFile ("canvas_bench.bin");
    writeResourcePack (file, 0, pack, options);
    return file;
}

class BenchHost : public GenericAppComponent
{
public:
    // Opens a new stream on the pack file at each call and gives up ownership of it to the caller.
    // The pack member must be set before the first call.
    juce::InputStream* getResourcePackOverride() override { return pack.createInputStream().release(); }
    juce::File pack;
};

class ScaleCallback : public LayerManagerCallback
{
public:
    float getRenderScale() override { return scale; }
    float scale = 1.0f;
};

SxRef<SxImageRgbaBytes> makePhoto (Size s)
{
    auto photo = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (s.w, s.h));
    // A pixel's value depends on x and y alone and each row belongs to one strip, so the picture
    // is the same for any thread count.
    sx::parallelRows (0, s.h, 16, [&] (int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < s.w; ++x)
            {
                // A transparent border, as the edge layers cut one.
                const bool inside = x > s.w / 20 && x < s.w - s.w / 20 && y > s.h / 20 && y < s.h - s.h / 20;
                // The border is a twentieth of each side: at 1400 x 930 the opaque part is x 71 to
                // 1329 and y 47 to 883. Border pixels keep their colour and lose only their alpha.
                // The casts wrap the ramps at 256, so x + y = 300 gives 44.
                photo->setPixel (sx::makePixelWord (inside ? 255 : 0, (uint8_t) x, (uint8_t) y, (uint8_t) (x + y)), x,
                                 y);
            }
    });
    return photo;
}

// A two-layer stack, the photo at the bottom and the canvas above it, rendered once on
// construction. BM_CanvasRender times it, while BM_OpenCvPipeline uses it only as the source of
// the record lists.
struct CanvasRun
{
    LayerManager stack;
    ScaleCallback scale;
    TavrinCanvasEffect* canvas = nullptr;
    SxRef<SxImageRgbaBytes> photo;

    CanvasRun (Size s, int style)
    {
        photo = makePhoto (s);
        auto* photoLayer = new StaticImageLayer();
        photoLayer->sourceImage = photo.get();
        stack.appendLayer (photoLayer);
        canvas = new TavrinCanvasEffect();
        stack.appendLayer (canvas);
        stack.setCallback (&scale);
        stack.releaseIntermediates = true;
        // The longer side over 1024: about 1.37 for 1400 and 5.86 for 6000. The OpenCV pipeline
        // and tiledRelief() work out the same figure for themselves, so the three must change
        // together.
        scale.scale = (float) std::max (s.w, s.h) / 1024.0f;
        canvas->imageStyleMode = style;
        canvas->seed = 0.3f;
        canvas->backgroundColorStrength = 1.0f;
        canvas->ripBumpMaskFileName = "Texture06_t";
        canvas->ripBumpMaskStrength = 0.5f;
        canvas->edge2CompositeMode = 4;
        stack.render (nullptr, false, false); // fills the record lists once
    }

    // The body runs before the members are destroyed, so the layers are cleared while the photo
    // and the scale callback still exist.
    ~CanvasRun() { stack.clearLayers (true, true); }

    /** Picture reads of one render: each distinct picture of the records
        once (the canvas keeps its decoded surface texture between renders). */
    int decodes() const
    {
        if (canvas->imageStyleMode != 1)
            return 0;
        // The key is a group tag and a picture index: 0 for textures, 1 for scratches, 2 for
        // edges. Records (0, 1) and (1, 1) of one group count as two pictures, not four.
        std::set<std::pair<int, int>> distinct;
        for (auto& r : canvas->textureList)
            distinct.insert ({ 0, r.edge1 }), distinct.insert ({ 0, r.edge2 });
        for (auto& r : canvas->scratchList)
            distinct.insert ({ 1, r.edge1 }), distinct.insert ({ 1, r.edge2 });
        // Both edge lists share tag 2, since they draw on the same group; a picture used in both
        // is counted once.
        for (auto* list : { &canvas->edgeList1, &canvas->edgeList2 })
            for (auto& r : *list)
                distinct.insert ({ 2, r.edge1 }), distinct.insert ({ 2, r.edge2 });
        return (int) distinct.size();
    }
};

// Sets both thread pools for the whole process. In OpenCV a negative count restores the default.
// Each benchmark that limits the threads ends with setThreads (false), so the limit doesn't reach
// the next one.
void setThreads (bool one)
{
    sx::setStripThreadLimit (one ? 1 : 0);
    cv::setNumThreads (one ? 1 : -1);
}

// The arguments are the size index, the style and 1 for one thread. The run is built, and rendered
// for the first time, before the timed loop.
void BM_CanvasRender (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (2) != 0);
    CanvasRun run (size, (int) state.range (1));
    for (auto _ : state)
    {
        run.canvas->setDirty (true);
        benchmark::DoNotOptimize (run.stack.render (nullptr, false, false));
    }
    // main() reads this counter by name and multiplies it by the time of one picture read to get
    // the decode share.
    state.counters["decodes"] = run.decodes();
    setThreads (false);
}

//==============================================================================
// The OpenCV pipeline of the same steps.
const Picture& picture (const char* group, int index)
{
    // Counts matches within the group only, as seen goes up just where the name fits. For
    // Scratches and 1 it passes six pictures of other groups and Scratches0, then returns
    // Scratches1. An index past the group's end falls back to the first picture of the list.
    int seen = 0;
    for (auto& p : pictures)
        if (p.group == group && seen++ == index)
            return p;
    return pictures.front();
}

cv::Mat decodeGrey (const Picture& p)
{
    // A one-row header over the JPEG bytes, with no copy. The const is cast away only because the
    // constructor takes a plain pointer; imdecode just reads.
    const cv::Mat bytes (1, (int) p.jpeg.getSize(), CV_8U, (void*) p.jpeg.getData());
    return cv::imdecode (bytes, cv::IMREAD_GRAYSCALE);
}

/** The pictures of one render, each decoded once. */
using DecodedPictures = std::map<std::pair<std::string, int>, cv::Mat>;

const cv::Mat& decoded (DecodedPictures& pictures, const char* group, int index)
{
    // The lookup adds an empty Mat for a new key, and empty is the mark for not yet decoded.
    // References into a std::map stay valid when later pictures are added.
    auto& m = pictures[{ group, index }];
    if (m.empty())
        m = decodeGrey (picture (group, index));
    return m;
}

/** A record's two pictures, the first mirrored and the second turned, both
    resized to the render size and merged. */
cv::Mat recordMask (DecodedPictures& pictures, const char* group, int first, int second, Size s, bool multiply)
{
    cv::Mat a, b;
    // Flip and rotate write to a and b, never back into the cached pictures, which other records
    // may use again.
    cv::flip (decoded (pictures, group, first), a, 1);
    cv::rotate (decoded (pictures, group, second), b, cv::ROTATE_90_CLOCKWISE);
    // The quarter turn makes a 1500 x 1000 picture 1000 x 1500. Bringing both to the render size
    // is what lets them be merged pixel by pixel.
    cv::resize (a, a, cv::Size (s.w, s.h), 0, 0, cv::INTER_LINEAR);
    cv::resize (b, b, cv::Size (s.w, s.h), 0, 0, cv::INTER_LINEAR);
    cv::Mat merged;
    // For values 200 and 100 the product scaled by 1/255 gives 78, while the maximum gives 200.
    if (multiply)
        cv::multiply (a, b, merged, 1.0 / 255.0);
    else
        cv::max (a, b, merged);
    return merged;
}

/** The records' masks merged, the records being those our canvas drew. */
template <class Records>
cv::Mat listMask (DecodedPictures& pictures, const char* group, const Records& records, Size s, bool multiply)
{
    // An empty Mat stands for no mask so far: the first mask is taken as it is and later ones are
    // merged into it by maximum. An empty record list therefore returns an empty Mat.
    cv::Mat merged;
    for (const auto& r : records)
    {
        auto mask = recordMask (pictures, group, r.edge1, r.edge2, s, multiply);
        if (merged.empty())
            merged = mask;
        else
            cv::max (merged, mask, merged);
    }
    return merged;
}

/** The colour laid over the paper through a mask: paper = paper + (colour - paper) x mask. */
void tintThrough (cv::Mat& paper, const cv::Mat& mask, cv::Scalar colour)
{
    cv::Mat mask4, tinted (paper.size(), paper.type(), colour);
    cv::cvtColor (mask, mask4, cv::COLOR_GRAY2BGRA);
    cv::Mat difference;
    // The difference needs signed 16 bits, as a colour darker than the paper makes it negative.
    // Colour 40 on paper 255 gives -215; a mask of 128 scales that to -108, and the paper becomes
    // 147.
    cv::subtract (tinted, paper, difference, cv::noArray(), CV_16S);
    cv::multiply (difference, mask4, difference, 1.0 / 255.0, CV_16S);
    cv::add (paper, difference, paper, cv::noArray(), CV_8U);
}

void BM_OpenCvPipeline (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    const int style = (int) state.range (1);
    setThreads (state.range (2) != 0);
    CanvasRun counts (size, style); // the same number of records as our render
    const auto photo = makePhoto (size);
    const float scale = (float) std::max (size.w, size.h) / 1024.0f;
    // Wraps the photo's own pixels without a copy, so photo has to outlive the loop.
    cv::Mat picture4 (size.h, size.w, CV_8UC4, photo->getPixels());
    cv::Mat paper (size.h, size.w, CV_8UC4);

    for (auto _ : state)
    {
        // The steps below change the paper in place, so each pass has to start from white again.
        paper.setTo (cv::Scalar (255, 255, 255, 255));
        if (style == 1)
        {
            // Made anew in each pass, so the decoding is part of every timed render, yet a picture
            // shared by several records is decoded once. It hides the global list of the same
            // name.
            DecodedPictures pictures;
            const auto& c = *counts.canvas;
            auto textures = listMask (pictures, "Texture", c.textureList, size, false);
            // The mask is inverted here, so the colour goes where the merged texture is dark: a
            // value of 200 lets 55 parts of 255 through. The edge masks further down are used as
            // they are.
            tintThrough (paper, 255 - textures, cv::Scalar (40, 93, 136, 96));
            auto scratches = listMask (pictures, "Scratches", c.scratchList, size, true);
            tintThrough (paper, 255 - scratches, cv::Scalar (9, 21, 55, 96));
            // No turn, only a 1.1 enlargement about the centre. At 1400 wide, x = 0 lands at -70,
            // so 70 pixels on either side fall outside the picture.
            const cv::Mat enlarge =
                cv::getRotationMatrix2D (cv::Point2f ((float) size.w * 0.5f, (float) size.h * 0.5f), 0.0, 1.1);
            for (auto* list : { &c.edgeList1, &c.edgeList2 })
            {
                auto edges = listMask (pictures, "Inside_Edge", *list, size, false);
                cv::Mat placed;
                cv::warpAffine (edges, placed, enlarge, edges.size(), cv::INTER_LINEAR);
                tintThrough (paper, placed, cv::Scalar (87, 105, 163, 255));
            }
        }

        // The surface texture: shrunk or grown once, repeated over the paper.
        cv::Mat texture = decodeGrey (::picture ("Paper_Texture_Maps", 0));
        // Half the render scale: the 1024 pixel texture becomes 700 at the smaller size and 3000
        // at the larger.
        const double k = scale * 0.5;
        cv::resize (texture, texture,
                    cv::Size (std::max (1, (int) (texture.cols * k)), std::max (1, (int) (texture.rows * k))), 0, 0,
                    cv::INTER_LINEAR);
        cv::Mat tiled;
        // The extra tile covers the remainder of the division. With 700 pixel tiles, 1400 x 930
        // takes 3 across and 2 down, and the crop then cuts a view to the render size.
        cv::repeat (texture, size.h / texture.rows + 1, size.w / texture.cols + 1, tiled);
        tiled = tiled (cv::Rect (0, 0, size.w, size.h));

        // Picture over paper, premultiplied as pixman wants it.
        auto* dst =
            pixman_image_create_bits (PIXMAN_a8r8g8b8, size.w, size.h, (uint32_t*) paper.data, (int) paper.step);
        auto* src =
            pixman_image_create_bits (PIXMAN_a8r8g8b8, size.w, size.h, (uint32_t*) picture4.data, (int) picture4.step);
        pixman_image_composite32 (PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, size.w, size.h);
        // The two images only wrap memory owned by the Mats. Dropping them frees the wrappers and
        // leaves the composited paper in place.
        pixman_image_unref (src);
        pixman_image_unref (dst);

        // Shading from the height map's slopes.
        cv::Mat dx, dy, shade;
        // Slopes of an 8-bit map run from -1020 to 1020 with this 3 x 3 kernel, hence the signed
        // 16-bit results.
        cv::Sobel (tiled, dx, CV_16S, 1, 0);
        cv::Sobel (tiled, dy, CV_16S, 0, 1);
        // Flat ground gives 128, which the multiply by 1/128 below turns into no change. Slopes dx
        // = 40 and dy = -20 give 158, so a paper value of 100 becomes 123.
        cv::addWeighted (dx, 0.5, dy, -0.5, 128.0, shade, CV_8U);
        cv::Mat shade4;
        cv::cvtColor (shade, shade4, cv::COLOR_GRAY2BGRA);
        cv::multiply (paper, shade4, paper, 1.0 / 128.0);
        benchmark::DoNotOptimize (paper.data);
    }
    setThreads (false);
}

//==============================================================================
// Shares: one picture read, and the relief alone.
void BM_OurPictureRead (benchmark::State& state)
{
    // Goes through the resource pack, and the temporary reference drops the picture in every pass.
    // BM_OpenCvPictureRead decodes the same JPEG straight from memory.
    for (auto _ : state)
        SxRef<SxImageAlphaByte>::adopt (loadResourceAlphaByte ("Inside_Edge", "Inside_Edge0"));
}

void BM_OpenCvPictureRead (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (decodeGrey (picture ("Inside_Edge", 0)).data);
}

SxRef<SxImageAlphaByte> tiledRelief (Size s)
{
    auto texture = SxRef<SxImageAlphaByte>::adopt (loadResourceAlphaByte ("Paper_Texture_Maps", "Texture06_t"));
    auto mask = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (s.w, s.h));
    // The same texture scale as in the OpenCV pipeline: half of the longer side over 1024.
    tileAlphaImageScaled (*mask, *texture, 0.0, 0.0, (double) std::max (s.w, s.h) / 1024.0 * 0.5);
    return mask;
}

// The arguments are the size index and 1 for one thread. Photo and tiled mask are made before the
// loop, so only the relief is timed.
void BM_ReliefCpu (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (1) != 0);
    auto image = makePhoto (size);
    const auto mask = tiledRelief (size);
    for (auto _ : state)
        renderReliefOnCpu (*image, *mask, 2.0f, -45.0f, 55.0f, 7.5f, 1.0f, 1.0f);
    setThreads (false);
}

/** The relief of a preview after a change elsewhere: the lighting table kept. */
void BM_ReliefCpuKeptTable (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (1) != 0);
    auto image = makePhoto (size);
    const auto mask = tiledRelief (size);
    // Declared outside the loop so that every pass is handed the same object; inside, each pass
    // would start with a new one.
    ReliefWeights kept;
    for (auto _ : state)
        renderReliefOnCpu (*image, *mask, 2.0f, -45.0f, 55.0f, 7.5f, 1.0f, 1.0f, kept);
    setThreads (false);
}

void BM_ReliefGpu (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    auto image = makePhoto (size);
    auto mask = tiledRelief (size);
    // The values 2, 7.5, 1 and 1 match those of the CPU benchmarks and must stay equal for the
    // ratio in main() to mean anything.
    for (auto _ : state)
        if (! renderBumpMapReliefDefaultLight (*image, mask.get(), 2.0f, 7.5f, 1.0f, 1.0f))
            state.SkipWithError ("no GPU context");
    resetSharedGLContextUseCount();
}

void renderArgs (benchmark::internal::Benchmark* b)
{
    // Gives eight runs in the order size, style, thread flag. main() rebuilds the run names from
    // that order.
    for (int size : { 0, 1 })
        for (int style : { 0, 1 })
            for (int one : { 1, 0 })
                b->Args ({ size, style, one });
}

// Wall time is measured because the work is spread over pool threads, which the main thread's CPU
// time would leave out.
BENCHMARK (BM_CanvasRender)->Apply (renderArgs)->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (3);
BENCHMARK (BM_OpenCvPipeline)->Apply (renderArgs)->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (3);
BENCHMARK (BM_OurPictureRead)->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (3);
BENCHMARK (BM_OpenCvPictureRead)->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (3);
BENCHMARK (BM_ReliefCpu)
    ->Args ({ 0, 1 })
    ->Args ({ 0, 0 })
    ->Args ({ 1, 1 })
    ->Args ({ 1, 0 })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions (3);
BENCHMARK (BM_ReliefCpuKeptTable)
    ->Args ({ 0, 1 })
    ->Args ({ 0, 0 })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions (3);
// Two passes are fixed here, instead of letting the library pick the count. The only argument is
// the size index.
BENCHMARK (BM_ReliefGpu)
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations (2)
    ->Repetitions (2);
} // namespace

int main (int argc, char** argv)
{
    int status = 0;
    {
        // Declared first in the block and so destroyed last, after the host and the reporter.
        juce::ScopedJuceInitialiser_GUI gui;
        BenchHost host;
        // The host needs its pack file before the first picture is loaded, and the same call fills
        // the list that the OpenCV side decodes from.
        host.pack = writeBenchPack();
        resetResourcePackDirectory();
        benchmark::Initialize (&argc, argv);
        sx::bench::RatioReporter reporter;
        reporter.preferMedian = false; // best of the repetitions on a shared machine
        benchmark::RunSpecifiedBenchmarks (&reporter);

        std::printf ("\nratios (time / reference time, lower is faster):\n");
        const char* styles[] = { "style 0", "film" };
        const double read = reporter.seconds ("BM_OurPictureRead");
        for (int size : { 0, 1 })
            for (int style : { 0, 1 })
                for (int one : { 1, 0 })
                {
                    // Must follow the argument order of renderArgs(): /0/1/1 is 1.3 MP, film, one
                    // thread.
                    const auto args =
                        "/" + std::to_string (size) + "/" + std::to_string (style) + "/" + std::to_string (one);
                    const auto ours = "BM_CanvasRender" + args;
                    const double render = reporter.seconds (ours);
                    const double decodes = reporter.counter (ours, "decodes");
                    // The relief runs have no style argument, so both styles are set against the
                    // same relief time.
                    const double relief =
                        reporter.seconds ("BM_ReliefCpu/" + std::to_string (size) + "/" + std::to_string (one));
                    const auto label =
                        std::string (sizeLabels[size]) + " " + styles[style] + (one ? ", one thread" : ", all threads");
                    reporter.printRatio (label + ": canvas / OpenCV + pixman", ours, "BM_OpenCvPipeline" + args);
                    // Guards the division when there is no render time. Nine decodes of 10 ms in a
                    // 300 ms render would print a decode share of 0.30; in style 0 the count is 0
                    // and so is the share.
                    if (render > 0)
                        std::printf ("      decode share %.2f, relief share %.2f\n", read * decodes / render,
                                     relief / render);
                }
        reporter.printRatio ("picture read: ours / cv::imdecode", "BM_OurPictureRead", "BM_OpenCvPictureRead");
        // The trailing /0 picks the CPU run on all threads.
        for (int size : { 0, 1 })
            reporter.printRatio (std::string (sizeLabels[size]) + " relief: CPU (all threads) / GPU runner",
                                 "BM_ReliefCpu/" + std::to_string (size) + "/0",
                                 "BM_ReliefGpu/" + std::to_string (size));
        host.pack.deleteFile();
    }
    return status;
}
