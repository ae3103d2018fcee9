// The Photo Edge, Outside Edge and Color Edge layers through the stack's
// render pass at 1.3 MP and 24 MP, one thread and all, cold (edge mask built
// from the pack) and, for the Photo Edge, warm (mask kept, as previews run),
// beside an OpenCV pipeline of the same steps: decode, flip and turn,
// bilinear resize and merge of the records' pictures (cold only), the warp of
// the mask through the placement, then the alpha multiply, or a masked colour
// blend, and pixman OVER for laying the result over the image below.
// With --sheet=<file.png> it only writes a sheet of renders of the three
// layers for the eye.
// links: prismal_effects_edges
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <pixman.h>

#include "bench/BenchPictures.h"
#include "bench/BenchRatios.h"
#include "core/GenericAppComponent.h"
#include "core/SxCpu.h"
#include "core/SxParallel.h"
#include "core/SxPixelWord.h"
#include "core/SxPropertySet.h"
#include "core/SxResourcePack.h"
#include "core/SxResourcePackWriter.h"
#include "core/SxTransform.h"
#include "core/SxTransformAvx2.h"
#include "core/SxTransformAvx512.h"
#include "effects/edges/ColorEdgeEffect.h"
#include "effects/edges/EdgeColorStyles.h"
#include "effects/edges/EdgePlacementAvx2.h"
#include "effects/edges/EdgePlacementAvx512.h"
#include "effects/edges/EdgeTransferMasks.h"
#include "effects/edges/InsideEdgeEffect.h"
#include "effects/edges/OutsideEdgeEffect.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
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
// The first benchmark argument indexes this array, and main indexes sizeLabels with the same
// number, so the two must keep the same order and length.
const Size sizes[] = { { 1400, 930 }, { 6000, 4000 } };
const char* sizeLabels[] = { "1.3 MP", "24 MP" };
// Indexed by the kind passed to EdgeRun; changing the order here without changing that numbering
// would put the wrong names beside the ratios.
const char* layerLabels[] = { "Photo Edge cold", "Photo Edge warm", "Outside Edge", "Color Edge" };

// The JPEG bytes that writeBenchPack also puts in the pack, kept so that decodeGrey decodes the
// very same data. It must be filled before decodeGrey runs, which takes an index modulo its size.
std::vector<juce::MemoryBlock> edgePictures;

/** mask's values, random from seed. */
void fillRandom (SxImageAlphaByte& mask, uint32_t seed)
{
    // A fixed seed makes mt19937 give the same sequence on every run, so timings are compared on
    // equal data. The cast keeps the low 8 bits of each 32-bit draw, so values cover 0 to 255,
    // zeros included.
    std::mt19937 rng (seed);
    for (size_t i = 0, n = (size_t) mask.width * (size_t) mask.height; i < n; ++i)
        mask.values[i] = (uint8_t) rng();
}

juce::MemoryBlock cloudyJpeg (int w, int h, uint32_t seed)
{
    return sx::bench::cloudyJpeg (w, h, seed, 90.0f, 40);
}

// Writes four 1500 x 1000 pictures, seeded 1 to 4, as Inside_Edge0.jpg to Inside_Edge3.jpg into a
// temporary file that the caller has to delete. It appends to edgePictures, so a second call in
// one process would leave eight pictures there.
juce::File writeBenchPack()
{
    SxResourcePackGroup g;
    g.name = "Inside_Edge";
    for (int i = 0; i < 4; ++i)
    {
        edgePictures.push_back (cloudyJpeg (1500, 1000, (uint32_t) (i + 1)));
        g.entries.push_back ({ "Inside_Edge" + juce::String (i) + ".jpg", edgePictures.back() });
    }
    const auto file = juce::File::createTempFile ("edges_bench.bin");
    writeResourcePack (file, 0, { g }, {});
    return file;
}

class BenchHost : public GenericAppComponent
{
public:
    // release() gives up the unique_ptr's ownership, so whoever receives this raw stream has to
    // delete it. It opens the file anew on every call, so pack must stay on disk while pictures
    // may still be read.
    juce::InputStream* getResourcePackOverride() override { return pack.createInputStream().release(); }
    SxImageRgbaBytes* getSourceImage() override { return source; }
    juce::File pack;
    // Not owned: an EdgeRun or writeSheet points it at a photo it holds itself, and sets it back
    // to null before that photo is released.
    SxImageRgbaBytes* source = nullptr;
};
// Points to a local of main and is set before a benchmark or the sheet runs. EdgeRun and
// writeSheet use it without a null check.
BenchHost* host = nullptr;

class ScaleCallback : public LayerManagerCallback
{
public:
    float getRenderScale() override { return scale; }
    float scale = 1.0f;
};

// An opaque gradient whose three colour values are x, y and x + y cut to 8 bits, so they wrap
// every 256 pixels: at x = 300, y = 10 they are 44, 10 and 54. The returned reference owns the
// image.
SxRef<SxImageRgbaBytes> makePhoto (Size s)
{
    auto photo = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (s.w, s.h));
    // Each strip writes only the rows from y0 up to y1, so the threads share no pixel and need no
    // lock.
    sx::parallelRows (0, s.h, 16, [&] (int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < s.w; ++x)
                photo->setPixel (sx::makePixelWord (255, (uint8_t) x, (uint8_t) y, (uint8_t) (x + y)), x, y);
    });
    return photo;
}

/** kind: 0 and 1 Photo Edge, 2 Outside Edge, 3 Color Edge. */
struct EdgeRun
{
    LayerManager stack;
    ScaleCallback scale;
    // The base type serves all three effects, since the Outside Edge and Color Edge classes derive
    // from it. The layer is handed to the stack in the constructor and is not deleted through this
    // pointer.
    InsideEdgeEffect* layer = nullptr;
    SxRef<SxImageRgbaBytes> photo;
    int kind;

    // Builds a two-layer stack, photo below and edge above, and ends with one render. That render
    // fills layer->transfers, which decodes() and the OpenCV pipeline read, and leaves the cached
    // mask that the warm kind reuses.
    EdgeRun (Size s, int k) : kind (k)
    {
        photo = makePhoto (s);
        host->source = photo.get();
        auto* photoLayer = new StaticImageLayer();
        photoLayer->sourceImage = photo.get();
        stack.appendLayer (photoLayer);
        if (kind == 2)
            layer = new OutsideEdgeEffect();
        else if (kind == 3)
            layer = new ColorEdgeEffect();
        else
            layer = new InsideEdgeEffect();
        stack.appendLayer (layer);
        stack.setCallback (&scale);
        // The scale grows with the longer side: 1400 / 1024 is about 1.37 for the small size and
        // 6000 / 1024 about 5.86 for the large one.
        scale.scale = (float) std::max (s.w, s.h) / 1024.0f;
        layer->setSourceImage (photo.get(), false);
        layer->seed = 0.3f;
        layer->style = 0;
        layer->layerOpacity = 0.8f;
        // In radians, about 2.9 degrees. BM_OpenCvPipeline repeats this angle in its own warp, so
        // a change here has to be made there too.
        layer->edgePlacement.orientation = 0.05;
        render(); // draws the records once
    }

    // The stack is cleared while the photo is still alive: the photo reference is a member, so it
    // is released only after this body has run, and the photo layer holds a bare pointer to it.
    ~EdgeRun()
    {
        stack.clearLayers (true, true);
        host->source = nullptr;
    }

    SxImageRgbaBytes* render()
    {
        // Dropping the mask is what makes a render cold. Kind 1 keeps the mask from the render
        // before, which for the first timed pass is the one made in the constructor.
        if (kind != 1)
            layer->cachedEdgeMask = {};
        layer->setDirty (true);
        // A Photo Edge below, as the color edge's fill needs.
        setIntProperty (stack.settings, "InsideEdge_Created", 1);
        return stack.render (nullptr, false, false);
    }

    /** Distinct pack pictures one cold render reads. */
    int decodes() const
    {
        // The warm kind keeps its mask, so its renders read no picture and main prints no decode
        // share for it.
        if (kind == 1)
            return 0;
        // A picture used by several records counts once: records with the pairs (1, 2) and (2, 3)
        // give 3, not 4. edgeMask decodes by the same rule, through its map.
        std::set<int> distinct;
        for (auto& r : layer->transfers)
            distinct.insert (r->edge1), distinct.insert (r->edge2);
        return (int) distinct.size();
    }
};

// Sets both libraries together so that neither side of a comparison has more threads. For OpenCV,
// -1 restores its default; 0 is what this code passes to lift the strip limit. Both settings are
// global to the process, so a benchmark has to undo them before the next one starts.
void setThreads (bool one)
{
    sx::setStripThreadLimit (one ? 1 : 0);
    cv::setNumThreads (one ? 1 : -1);
}

// Arguments are the size index, the kind and a flag for one thread. The run is built before the
// loop, so making the photo and drawing the records are not timed.
void BM_EdgeRender (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (2) != 0);
    EdgeRun run (size, (int) state.range (1));
    for (auto _ : state)
        benchmark::DoNotOptimize (run.render());
    // main looks this counter up by name to work out how much of a render goes into reading
    // pictures.
    state.counters["decodes"] = run.decodes();
    setThreads (false);
}

//==============================================================================
// The OpenCV pipeline of the same steps, on the records our layer drew.
cv::Mat decodeGrey (int index)
{
    // Record indices may go past the four pictures of the bench pack, so they wrap: index 6 reads
    // picture 2.
    const auto& p = edgePictures[(size_t) index % edgePictures.size()];
    // This Mat is only a header over the stored bytes and copies nothing. The cast drops const
    // because the constructor wants a plain pointer; imdecode only reads from it.
    const cv::Mat bytes (1, (int) p.getSize(), CV_8U, (void*) p.getData());
    return cv::imdecode (bytes, cv::IMREAD_GRAYSCALE);
}

// For each record it mirrors one picture, turns the other, stretches both to the full size and
// keeps the larger value at each pixel, then merges the records by maximum as well. Every record
// gets the same flip and turn. With no records the result is an empty Mat.
cv::Mat edgeMask (const InsideEdgeEffect& layer, Size s)
{
    // Local to the call, so every cold iteration decodes again, but each distinct picture only
    // once within it.
    std::map<int, cv::Mat> decoded;
    auto picture = [&] (int i) -> const cv::Mat& {
        // operator[] inserts an empty Mat for a new index, and empty is the sign that it still has
        // to be decoded. Returning a reference is sound because std::map does not move its
        // elements when others are added.
        auto& m = decoded[i];
        if (m.empty())
            m = decodeGrey (i);
        return m;
    };
    cv::Mat merged;
    for (auto& r : layer.transfers)
    {
        cv::Mat a, b, mask;
        cv::flip (picture (r->edge1), a, 1);
        // The quarter turn swaps the sides, 1500 x 1000 becoming 1000 x 1500. The resizes that
        // follow bring both pictures to one size, which cv::max requires.
        cv::rotate (picture (r->edge2), b, cv::ROTATE_90_CLOCKWISE);
        cv::resize (a, a, cv::Size (s.w, s.h), 0, 0, cv::INTER_LINEAR);
        cv::resize (b, b, cv::Size (s.w, s.h), 0, 0, cv::INTER_LINEAR);
        cv::max (a, b, mask);
        // The first record's mask is taken over by sharing its buffer. That works because mask is
        // declared inside the loop; one reused across records would overwrite merged at the next
        // cv::max.
        if (merged.empty())
            merged = mask;
        else
            cv::max (merged, mask, merged);
    }
    return merged;
}

// Composites picture onto below in place. The pixman images wrap the Mats' own memory, so nothing
// is copied, and the unrefs free the wrappers, not the pixels. Both Mats must have four 8-bit
// channels.
void overWithPixman (cv::Mat& below, const cv::Mat& picture, int opacity)
{
    auto* dst =
        pixman_image_create_bits (PIXMAN_a8r8g8b8, below.cols, below.rows, (uint32_t*) below.data, (int) below.step);
    auto* src = pixman_image_create_bits (PIXMAN_a8r8g8b8, picture.cols, picture.rows, (uint32_t*) picture.data,
                                          (int) picture.step);
    // Multiplying by 257 stretches 8 bits to pixman's 16: 255 becomes 65535, and 204 becomes
    // 52428, which is 0.8 of full.
    pixman_color_t c { 0, 0, 0, (uint16_t) (opacity * 257) };
    auto* mask = pixman_image_create_solid_fill (&c);
    // At full opacity the mask is left out, which saves pixman a multiplication per pixel.
    pixman_image_composite32 (PIXMAN_OP_OVER, src, opacity < 255 ? mask : nullptr, dst, 0, 0, 0, 0, 0, 0, below.cols,
                              below.rows);
    pixman_image_unref (mask);
    pixman_image_unref (src);
    pixman_image_unref (dst);
}

// Takes the same arguments in the same order as BM_EdgeRender, which lets main pair the two by the
// argument part of their names.
void BM_OpenCvPipeline (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    const int kind = (int) state.range (1);
    setThreads (state.range (2) != 0);
    EdgeRun counts (size, kind); // the records our layer drew
    const auto photo = makePhoto (size);
    // Wraps the photo's pixels without a copy, so photo has to outlive it. No row step is given,
    // so OpenCV takes the rows as packed, width times 4 bytes each.
    const cv::Mat picture4 (size.h, size.w, CV_8UC4, photo->getPixels());
    // OpenCV wants degrees, so the layer's 0.05 radians become about 2.865. The turn and the 0.995
    // scale are both about the centre of the picture.
    const cv::Mat turn = cv::getRotationMatrix2D (cv::Point2f ((float) size.w * 0.5f, (float) size.h * 0.5f),
                                                  0.05 * 180.0 / 3.14159265, 0.995);
    // Warm: the placed mask is kept, as our layer keeps it.
    cv::Mat warmPlaced;
    cv::warpAffine (edgeMask (*counts.layer, size), warmPlaced, turn, cv::Size (size.w, size.h), cv::INTER_LINEAR);
    // Allocated once here; copyTo and the other calls reuse a destination that already has the
    // right size and type, so the loop does not time these allocations.
    cv::Mat result (size.h, size.w, CV_8UC4), below (size.h, size.w, CV_8UC4), alpha;

    for (auto _ : state)
    {
        // Copies only the header, so in the cold kinds the warp below writes into warmPlaced's own
        // pixels. That does no harm, because kind is fixed for the whole run and only the warm
        // kind reads the kept mask.
        cv::Mat placed = warmPlaced;
        if (kind != 1)
        {
            const cv::Mat mask = edgeMask (*counts.layer, size);
            cv::warpAffine (mask, placed, turn, mask.size(), cv::INTER_LINEAR);
        }
        if (kind <= 1)
        {
            picture4.copyTo (result);
            cv::extractChannel (result, alpha, 0);
            // The factor brings the product back to 8 bits: 200 times 128 is 25600, and divided by
            // 255 that rounds to 100.
            cv::multiply (alpha, placed, alpha, 1.0 / 255.0);
            cv::insertChannel (alpha, result, 0);
        }
        else if (kind == 2)
        {
            // The colour blended into the picture where the mask is set.
            cv::Mat colour (size.h, size.w, CV_8UC4, cv::Scalar (255, 55, 21, 9)), blended;
            cv::addWeighted (picture4, 0.5, colour, 0.5, 0.0, blended);
            picture4.copyTo (result);
            // A masked copyTo is all or nothing: a mask value of 1 copies the blended pixel just
            // as fully as 255, and only 0 leaves the picture's own pixel.
            blended.copyTo (result, placed);
            picture4.copyTo (below);
            // 204 of 255 is 0.8, the layerOpacity that EdgeRun sets.
            overWithPixman (below, result, 204);
        }
        else
        {
            // The masked fill under the picture.
            result.setTo (cv::Scalar (255, 55, 21, 9));
            cv::extractChannel (result, alpha, 0);
            cv::multiply (alpha, placed, alpha, 1.0 / 255.0);
            cv::insertChannel (alpha, result, 0);
            // First the picture goes over the masked fill at full opacity, then that result goes
            // over a fresh copy of the picture at 0.8. The order matters, since OVER is not
            // symmetric.
            overWithPixman (result, picture4, 255);
            picture4.copyTo (below);
            overWithPixman (below, result, 204);
        }
        benchmark::DoNotOptimize (result.data);
    }
    setThreads (false);
}

// One picture read per iteration. The temporary reference releases the image at once, so memory
// does not grow, and main uses the resulting time as the price of one decode.
void BM_OurPictureRead (benchmark::State& state)
{
    for (auto _ : state)
        SxRef<SxImageAlphaByte>::adopt (loadResourceAlphaByte ("Inside_Edge", "Inside_Edge0"));
}

// Index 0 holds the same JPEG bytes as Inside_Edge0, the picture BM_OurPictureRead asks for.
void BM_OpenCvPictureRead (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (decodeGrey (0).data);
}

/** A record's picture mirrored and turned, then resized to a thumbnail, a
    preview and a full-size image: through a turned copy (0) or read turned
    in one walk (1). */
void BM_TurnedMaskResize (benchmark::State& state)
{
    const Size targets[] = { { 300, 300 }, { 1400, 930 }, { 6000, 4000 } };
    const auto target = targets[state.range (0)];
    const bool oneWalk = state.range (1) != 0;
    SxImageAlphaByte picture (3000, 2000);
    fillRandom (picture, 5);
    setThreads (false);
    for (auto _ : state)
    {
        // Created inside the loop, so the allocation of the target mask is part of the time in
        // both forms.
        SxImageAlphaByte mask;
        if (oneWalk)
            sx::reference::resizeTransformedMaskBilinear (picture, 1, 0, 1, mask, target.w, target.h);
        else
        {
            const auto turned = SxRef<SxImageAlphaByte>::adopt (sx::edges::transformedTransferMask (picture, 1, 0, 1));
            sx::edges::resizeMaskBilinearFrom (*turned, mask, target.w, target.h);
        }
        benchmark::DoNotOptimize (mask.values);
    }
}

/** A new random edge's last step: the merged mask (a pack picture's size)
    drawn through a turned placement into a fresh working-size mask, on 4
    threads, beside OpenCV's bilinear warp of the same mask. */
struct PlacementCase
{
    // Drawn at 1250 x 820, the picture shrinks to 0.625 of its width and about 0.615 of its
    // height.
    SxImageAlphaByte picture { 2000, 1333 };
    SxTransform placement;
    PlacementCase()
    {
        fillRandom (picture, 9);
        placement.center = { 650.0f, 433.0f };
        placement.size = { 1250.0f, 820.0f };
        placement.orientation = 0.05;
        placement.updateCorners();
    }
};

void BM_PlacementDraw (benchmark::State& state)
{
    // A function-local static is built once and kept, so repetitions reuse the same random picture
    // and its filling is not timed.
    static const PlacementCase c;
    sx::setStripThreadLimit (4);
    for (auto _ : state)
    {
        // A fresh mask each time puts its allocation in the measurement, unlike BM_PlacedMask,
        // which keeps one mask for all iterations.
        SxImageAlphaByte placed (1301, 867);
        sx::reference::drawPlacementIntoMaskInStrips (c.placement, placed, c.picture, true, 1.0f);
        benchmark::DoNotOptimize (placed.values);
    }
    sx::setStripThreadLimit (0);
}

/** A new edge's own placement: a working-size mask drawn centred at 0.995
    of its size, unturned. */
struct NewEdgeCase
{
    SxImageAlphaByte edge { 1301, 867 };
    SxTransform own;
    NewEdgeCase()
    {
        fillRandom (edge, 11);
        own.center = { 1301 * 0.5f, 867 * 0.5f };
        // About 1294.5 x 862.7, which leaves a margin of roughly 3.3 pixels at the left and right
        // and 2.2 at the top and bottom.
        own.size = { 0.995f * 1301, 0.995f * 867 };
        own.orientation = 0.0;
        own.updateCorners();
    }
};

/** The same placement written whole into a kept mask, as the edge layers
    draw it (0); a new edge's own placement (1); on 4 threads or one. */
void BM_PlacedMask (benchmark::State& state)
{
    static const PlacementCase c;
    static const NewEdgeCase e;
    const bool newEdge = state.range (0) != 0;
    sx::setStripThreadLimit ((int) state.range (1));
    SxImageAlphaByte placed (1301, 867);
    for (auto _ : state)
    {
        sx::edges::placeMaskInStrips (newEdge ? e.own : c.placement, placed, newEdge ? e.edge : c.picture);
        benchmark::DoNotOptimize (placed.values);
    }
    sx::setStripThreadLimit (0);
}

/** The kernels of a placed mask on one thread at the working size, by the
    eight-pixel AVX2 forms (8) or the sixteen-pixel AVX-512 ones (16): the
    row mapping and the bilinear samples of the kept turned placement (0) or
    a new edge's own (1), and the alpha times the mask of an edge's picture. */
bool lanesRunHere (benchmark::State& state, int64_t lanes)
{
    // Lane count 16 asks for AVX-512 VBMI and any other value for AVX2. Callers must return when
    // this is false, because running a kernel the processor lacks would end the whole process with
    // an illegal instruction.
    if (lanes == 16 ? sx::cpuHasAvx512Vbmi() : sx::cpuHasAvx2())
        return true;
    state.SkipWithError ("the processor lacks this form");
    return false;
}

void BM_PlacementRows (benchmark::State& state)
{
    static const PlacementCase kept;
    static const NewEdgeCase c;
    const SxTransform& t = state.range (0) != 0 ? c.own : kept.placement;
    const bool wide = state.range (1) == 16;
    if (! lanesRunHere (state, state.range (1)))
        return;
    // Room for one row of source positions. All 867 rows of a pass overwrite it, so the
    // measurement stays on the mapping and not on memory traffic.
    std::vector<float> u (1301), v (1301);
    for (auto _ : state)
        for (int y = 0; y < 867; ++y)
        {
            if (wide)
                sx::detail::placementRowToLocalAvx512 (t, 0, y, 1301, u.data(), v.data());
            else
                sx::detail::placementRowToLocalAvx2 (t, 0, y, 1301, u.data(), v.data());
            benchmark::DoNotOptimize (u.data());
        }
}

void BM_PlacedSamples (benchmark::State& state)
{
    static const PlacementCase kept;
    static const NewEdgeCase c;
    const bool newEdge = state.range (0) != 0, wide = state.range (1) == 16;
    const SxTransform& t = newEdge ? c.own : kept.placement;
    const SxImageAlphaByte& source = newEdge ? c.edge : kept.picture;
    if (! lanesRunHere (state, state.range (1)))
        return;
    // Sixteen rows' positions spread over the mask, kept in the cache as a row's are.
    std::vector<float> u (1301 * 16), v (u.size());
    // The rows run from 27 to 27 + 15 * 52 = 807, all inside the 867-row mask. The timed loop
    // below cycles through them with y % 16, so the mapping itself is not timed there.
    for (int r = 0; r < 16; ++r)
        placementRowToLocal (t, 0, 27 + r * 52, 1301, u.data() + r * 1301, v.data() + r * 1301);
    std::vector<uint8_t> out (1301);
    // Tells the kernels that a whole output row falls between the same two source rows. It must be
    // worked out from the same transform that filled u and v, or the samples would come from the
    // wrong rows.
    const bool oneRowPair = t.axisU.y == 0.0f && t.k2 == 0.0f;
    for (auto _ : state)
        for (int y = 0; y < 867; ++y)
        {
            const float* ru = u.data() + (y % 16) * 1301;
            const float* rv = v.data() + (y % 16) * 1301;
            if (wide)
                sx::edges::detail::placedSamplesAvx512 (ru, rv, 1301, source.values, source.width, source.height,
                                                        oneRowPair, out.data());
            else
                sx::edges::detail::placedSamplesAvx2 (ru, rv, 1301, source.values, source.width, source.height,
                                                      oneRowPair, out.data());
            benchmark::DoNotOptimize (out.data());
        }
}

void BM_AlphaTimesMask (benchmark::State& state)
{
    static const NewEdgeCase c;
    const bool wide = state.range (0) == 16;
    if (! lanesRunHere (state, state.range (0)))
        return;
    // The same size as the mask in NewEdgeCase, since both kernels walk a picture row and a mask
    // row together for 1301 pixels.
    SxImageRgbaBytes picture (1301, 867), out (1301, 867);
    std::mt19937 rng (13);
    for (size_t i = 0; i < picture.getByteCount(); ++i)
        picture.getPixels()[i] = (uint8_t) rng();
    for (auto _ : state)
    {
        for (int y = 0; y < 867; ++y)
        {
            const uint8_t* s = picture.getLinePointer (y);
            const uint8_t* m = c.edge.getLinePointer (y);
            if (wide)
                sx::edges::detail::copyWithAlphaTimesMaskAvx512 (out.getLinePointer (y), s, m, 1301);
            else
                sx::edges::detail::copyWithAlphaTimesMaskAvx2 (out.getLinePointer (y), s, m, 1301);
        }
        benchmark::DoNotOptimize (out.getPixels());
    }
}

void BM_OpenCvPlacementWarp (benchmark::State& state)
{
    static const PlacementCase c;
    cv::setNumThreads (4);
    const cv::Mat source (c.picture.height, c.picture.width, CV_8UC1, c.picture.values);
    // Target size over source size: 1250 / 2000 = 0.625 across and 820 / 1333, about 0.615, down.
    const double sx = c.placement.size.width / c.picture.width, sy = c.placement.size.height / c.picture.height;
    const double co = std::cos (c.placement.orientation), si = std::sin (c.placement.orientation);
    // Scale first, then the turn, with no shift yet. A positive angle turns counter-clockwise on
    // screen, the same convention as cv::getRotationMatrix2D.
    cv::Matx23d m (co * sx, si * sy, 0.0, -si * sx, co * sy, 0.0);
    // Where the picture's centre lands without a shift: (1000, 666.5) goes to about (644.7,
    // 378.3). The two lines below add the difference to the wanted centre (650, 433), a shift of
    // about (5.3, 54.7).
    const auto o = m * cv::Vec3d (c.picture.width * 0.5, c.picture.height * 0.5, 1.0);
    m (0, 2) = c.placement.center.x - o[0];
    m (1, 2) = c.placement.center.y - o[1];
    for (auto _ : state)
    {
        // BORDER_TRANSPARENT leaves pixels outside the source untouched, so this zero fill is what
        // makes the uncovered corners 0.
        cv::Mat placed (867, 1301, CV_8UC1, cv::Scalar (0));
        cv::warpAffine (source, placed, m, placed.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
        benchmark::DoNotOptimize (placed.data);
    }
    cv::setNumThreads (-1);
}

/** Two working-size masks merged by each rule (screen, multiply, subtract,
    subtract the inverse) on 4 threads, beside OpenCV's saturating subtract
    and scaled multiply of the same masks. */
struct MergeCase
{
    SxImageAlphaByte a { 1301, 867 }, b { 1301, 867 };
    MergeCase()
    {
        // One generator feeds both masks in turn, so they differ from each other yet are the same
        // in every run. The loop counts a's pixels for both, which needs a and b to be equal in
        // size.
        std::mt19937 rng (13);
        for (size_t i = 0, n = (size_t) a.width * (size_t) a.height; i < n; ++i)
        {
            a.values[i] = (uint8_t) rng();
            b.values[i] = (uint8_t) rng();
        }
    }
};

void BM_MaskMerge (benchmark::State& state)
{
    MergeCase c;
    // The argument is the enumerator's number, so reordering MergeRule would change what each
    // reported result measures without any error.
    const auto rule = (sx::edges::MergeRule) state.range (0);
    sx::setStripThreadLimit ((int) state.range (1));
    SxImageAlphaByte out (c.a);
    for (auto _ : state)
    {
        // mergeMasks writes its result into out, so out is restored first; otherwise repeated
        // multiplies would sink towards 0 and each pass would see different data. This copy is
        // inside the timing.
        std::memcpy (out.values, c.a.values, (size_t) out.width * (size_t) out.height);
        sx::edges::mergeMasks (out, c.b, rule);
        benchmark::DoNotOptimize (out.values);
    }
    sx::setStripThreadLimit (0);
}

/** A pack picture resized to the working size on one CPU, alone (0) or
    merged by screen into a working-size mask as it is resized (1). */
void BM_MaskResize (benchmark::State& state)
{
    MergeCase c;
    SxImageAlphaByte picture (1500, 1000);
    fillRandom (picture, 19);
    const bool merged = state.range (0) != 0;
    setThreads (true);
    // Starts as a copy of a because mergeResizedMask gets no target size and takes it from the
    // mask it merges into.
    SxImageAlphaByte out (c.a);
    for (auto _ : state)
    {
        if (merged)
            sx::edges::mergeResizedMask (out, picture, sx::edges::MergeRule::screen);
        else
            sx::edges::resizeMaskBilinearFrom (picture, out, c.a.width, c.a.height);
        benchmark::DoNotOptimize (out.values);
    }
    setThreads (false);
}

/** A preview's edge mask at the interactive working size, of the Photo
    Edge's (0) or the Outside Edge's (2) records, on 1 or 4 threads: the
    records' pictures resized and merged in one walk, and in the separate
    walks of each record's resize and merges, built in turn so both see the
    same load. */
void BM_EdgeMaskBuild (benchmark::State& state)
{
    const Size size { 1301, 867 };
    const int kind = (int) state.range (0);
    sx::setStripThreadLimit ((int) state.range (1));
    EdgeRun run (size, kind);
    std::vector<sx::edges::TransferMaskPart> parts;
    // Both ways of building read this one list, so they merge the same fields by the same rules.
    for (auto& r : run.layer->transfers)
        parts.push_back ({ r->getFields(), r->mergeRule() });
    LayerRenderContext context;
    context.current = run.photo.get();
    std::vector<double> oneWalk, passes;
    auto timed = [&] (bool walk) {
        // Made before the clock starts and destroyed when the lambda ends, so each build has its
        // own and neither its set-up nor its clean-up is timed.
        const sx::edges::ScopedTransferPictures pictures;
        const auto started = std::chrono::steady_clock::now();
        auto* mask = walk ? sx::edges::buildMergedTransferMasks (parts, context, EdgeCompositeTransfer::pictureSet,
                                                                 EdgeCompositeTransfer::previewPictureSet,
                                                                 sx::edges::MergeRule::screen)
                          : sx::reference::buildMergedTransferMasksInPasses (
                              parts, context, EdgeCompositeTransfer::pictureSet,
                              EdgeCompositeTransfer::previewPictureSet, sx::edges::MergeRule::screen);
        (walk ? oneWalk : passes)
            .push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count());
        benchmark::DoNotOptimize (mask->values);
        // Both builders return a counted raw pointer; without this release every iteration would
        // leak two masks.
        mask->decRef();
    };
    for (auto _ : state)
    {
        // Each iteration runs both ways, so the time the library reports is their sum. The
        // comparison is in the one_walk_ms and passes_ms counters.
        timed (false);
        timed (true);
    }
    // Takes its vector by value so that sorting leaves the caller's order alone. For an even count
    // it picks the upper middle, the third smallest of four, and an empty list gives 0.
    auto median = [] (std::vector<double> v) {
        std::sort (v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["records"] = (double) parts.size();
    state.counters["one_walk_ms"] = median (oneWalk);
    state.counters["passes_ms"] = median (passes);
    setThreads (false);
}

/** The Color Edge's product (3) and colour (4) styles over a working-size
    picture on one CPU, through a mask whose runs are zero about half the
    time, as an edge's mask is zero away from the edge. */
void BM_ColorizeOverMask (benchmark::State& state)
{
    const Size s { 1301, 867 };
    const auto photo = makePhoto ({ s.w, s.h });
    SxImageRgbaBytes out (s.w, s.h);
    SxImageAlphaByte mask (s.w, s.h);
    std::mt19937 rng (21);
    for (int i = 0, n = s.w * s.h; i < n;)
    {
        // A run is 1 to 64 pixels; the 1 guarantees that the loop advances, and the min cuts the
        // last run at the end of the mask.
        const int run = std::min (n - i, 1 + (int) (rng() % 64));
        const bool zero = rng() % 2 == 0;
        // A run that is not zero can still hold single zeros, since the random byte covers 0 to
        // 255.
        for (int k = 0; k < run; ++k)
            mask.values[i + k] = zero ? 0 : (uint8_t) rng();
        i += run;
    }
    setThreads (true);
    for (auto _ : state)
    {
        sx::edges::colorizeThroughMask (out, *photo, mask, 0xff3080c0u, (int) state.range (0));
        benchmark::DoNotOptimize (out.getPixels());
    }
    setThreads (false);
}

void BM_OpenCvMaskMerge (benchmark::State& state)
{
    MergeCase c;
    cv::setNumThreads (4);
    const cv::Mat a (c.a.height, c.a.width, CV_8U, c.a.values), b (c.b.height, c.b.width, CV_8U, c.b.values);
    cv::Mat out;
    for (auto _ : state)
    {
        // The numbers follow BM_MaskMerge's rules: 1 is the multiply and anything else the
        // saturating subtract, where 50 minus 80 gives 0.
        if (state.range (0) == 1)
            cv::multiply (a, b, out, 1.0 / 255.0);
        else
            cv::subtract (a, b, out);
        benchmark::DoNotOptimize (out.data);
    }
    cv::setNumThreads (-1);
}

// Two sizes, four kinds and two thread settings make 16 runs. main rebuilds the names from size,
// kind and thread flag in this order, so the order of the three must not change.
void renderArgs (benchmark::internal::Benchmark* b)
{
    for (int size : { 0, 1 })
        for (int kind : { 0, 1, 2, 3 })
            for (int one : { 1, 0 })
                b->Args ({ size, kind, one });
}

// Wall-clock time is needed because much of the work may run on other threads, which the calling
// thread's CPU time would miss.
BENCHMARK (BM_EdgeRender)->Apply (renderArgs)->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (3);
BENCHMARK (BM_OpenCvPipeline)->Apply (renderArgs)->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (3);
BENCHMARK (BM_TurnedMaskResize)
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions (3);
BENCHMARK (BM_MaskMerge)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 4, 1 } })
    ->Unit (benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions (3);
BENCHMARK (BM_EdgeMaskBuild)
    ->ArgsProduct ({ { 0, 2 }, { 1, 4 } })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions (3);
BENCHMARK (BM_MaskResize)->DenseRange (0, 1)->Unit (benchmark::kMicrosecond)->UseRealTime()->Repetitions (3);
BENCHMARK (BM_ColorizeOverMask)->Arg (3)->Arg (4)->Unit (benchmark::kMicrosecond)->UseRealTime()->Repetitions (3);
BENCHMARK (BM_OpenCvMaskMerge)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->UseRealTime()->Repetitions (3);
BENCHMARK (BM_PlacementDraw)->Unit (benchmark::kMicrosecond)->UseRealTime()->Repetitions (3);
BENCHMARK (BM_PlacedMask)
    ->ArgsProduct ({ { 0, 1 }, { 4, 1 } })
    ->Unit (benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions (3);
BENCHMARK (BM_PlacementRows)
    ->ArgsProduct ({ { 0, 1 }, { 8, 16 } })
    ->Unit (benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions (3);
BENCHMARK (BM_PlacedSamples)
    ->ArgsProduct ({ { 0, 1 }, { 8, 16 } })
    ->Unit (benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions (3);
BENCHMARK (BM_AlphaTimesMask)->Arg (8)->Arg (16)->Unit (benchmark::kMicrosecond)->UseRealTime()->Repetitions (3);
BENCHMARK (BM_OpenCvPlacementWarp)->Unit (benchmark::kMicrosecond)->UseRealTime()->Repetitions (3);
BENCHMARK (BM_OurPictureRead)->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (3);
BENCHMARK (BM_OpenCvPictureRead)->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (3);
/** A sheet of renders for the eye, 2 x 2: the photo on a grey ground, the
    Photo Edge, an Outside Edge in each of four styles, and a Color Edge over
    a Photo Edge. */
bool writeSheet (const juce::File& file)
{
    const Size s { 700, 465 };
    juce::Image sheet (juce::Image::ARGB, s.w * 2, s.h * 2, true);
    // Slots fill the sheet row by row: slot % 2 is the column and slot / 2 the row, so slot 3
    // starts at (700, 465). The grey is drawn first so that transparent edges show against it.
    auto draw = [&] (SxImageRgbaBytes* image, int slot) {
        juce::Image framework;
        image->createJuceImage (framework);
        juce::Graphics g (sheet);
        g.setColour (juce::Colours::grey);
        g.fillRect (s.w * (slot % 2), s.h * (slot / 2), s.w, s.h);
        g.drawImageAt (framework, s.w * (slot % 2), s.h * (slot / 2));
    };
    auto photo = makePhoto (s);
    host->source = photo.get();
    draw (photo.get(), 0);
    // Slot 1 is a Photo Edge alone, slot 2 an Outside Edge on the bare photo, and slot 3 a Color
    // Edge on top of a Photo Edge.
    for (int slot = 1; slot < 4; ++slot)
    {
        LayerManager stack;
        auto* photoLayer = new StaticImageLayer();
        photoLayer->sourceImage = photo.get();
        stack.appendLayer (photoLayer);
        auto* photoEdge = new InsideEdgeEffect();
        photoEdge->seed = 0.3f;
        // The stack takes over a layer only when it is appended, so in slot 2 the unused one has
        // to be deleted here.
        if (slot != 2)
            stack.appendLayer (photoEdge);
        else
            delete photoEdge;
        if (slot == 2)
        {
            auto* outside = new OutsideEdgeEffect();
            outside->seed = 0.6f;
            outside->style = 2;
            stack.appendLayer (outside);
        }
        if (slot == 3)
        {
            auto* colorEdge = new ColorEdgeEffect();
            colorEdge->seed = 0.7f;
            colorEdge->edgeColorStrength = 0.8f;
            stack.appendLayer (colorEdge);
        }
        for (auto* layer : stack.getLayers())
            layer->setSourceImage (photo.get(), false);
        // The cast finds all three edge kinds through their common base and skips the photo layer.
        // Only the Color Edge of slot 3 is turned, by 0.1 radians or about 5.7 degrees.
        for (auto* layer : stack.getLayers())
            if (auto* edge = dynamic_cast<InsideEdgeEffect*> (layer))
                edge->edgePlacement.orientation = slot == 3 && edge->getDisplayName() == "Color Edge" ? 0.1 : 0.0;
        // Adopting the pointer releases the rendered image at the end of each slot, after draw has
        // put it on the sheet.
        auto result = SxRef<SxImageRgbaBytes>::adopt (stack.render (nullptr, false, true));
        draw (result.get(), slot);
        stack.clearLayers (true, true);
    }
    host->source = nullptr;
    juce::FileOutputStream out (file);
    // A JUCE file stream opens an existing file at its end, so without going back to 0 and
    // truncating, a new PNG would be added behind the old one.
    out.setPosition (0);
    out.truncate();
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (sheet, out);
}
} // namespace

int main (int argc, char** argv)
{
    // Looks for the sheet option before the benchmark library sees the arguments; the first match
    // writes the sheet and returns, so no benchmark runs.
    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]).startsWith ("--sheet="))
        {
            // Declared before benchHost so that JUCE shuts down only after the component is
            // destroyed.
            juce::ScopedJuceInitialiser_GUI gui;
            BenchHost benchHost;
            host = &benchHost;
            benchHost.pack = writeBenchPack();
            // Has to follow the assignment of pack, because getResourcePackOverride opens that
            // file.
            resetResourcePackDirectory();
            // Takes everything after the first equals sign, so --sheet=a=b.png gives the name
            // a=b.png.
            const bool ok = writeSheet (juce::File (juce::String (argv[i]).fromFirstOccurrenceOf ("=", false, false)));
            benchHost.pack.deleteFile();
            host = nullptr;
            return ok ? 0 : 1;
        }

    {
        juce::ScopedJuceInitialiser_GUI gui;
        BenchHost benchHost;
        host = &benchHost;
        benchHost.pack = writeBenchPack();
        resetResourcePackDirectory();
        // Removes the flags it recognises from argc and argv, which is why both are passed so that
        // they can be changed.
        benchmark::Initialize (&argc, argv);
        sx::bench::RatioReporter reporter;
        reporter.preferMedian = false; // best of the repetitions on a shared machine
        benchmark::RunSpecifiedBenchmarks (&reporter);

        std::printf ("\nratios (time / reference time, lower is faster):\n");
        const double read = reporter.seconds ("BM_OurPictureRead");
        for (int size : { 0, 1 })
            for (int kind : { 0, 1, 2, 3 })
                for (int one : { 1, 0 })
                {
                    // Gives for example /0/2/1 for the Outside Edge at 1.3 MP on one thread,
                    // matching the arguments that renderArgs registered.
                    const auto args =
                        "/" + std::to_string (size) + "/" + std::to_string (kind) + "/" + std::to_string (one);
                    const auto ours = "BM_EdgeRender" + args;
                    const double render = reporter.seconds (ours);
                    const double decodes = reporter.counter (ours, "decodes");
                    const auto label = std::string (sizeLabels[size]) + " " + layerLabels[kind]
                                       + (one ? ", one thread" : ", all threads");
                    reporter.printRatio (label + ": ours / OpenCV + pixman", ours, "BM_OpenCvPipeline" + args);
                    // Guards the division and also leaves out the warm Photo Edge, whose decode
                    // count is 0.
                    if (render > 0 && decodes > 0)
                        std::printf ("      decode share %.2f\n", read * decodes / render);
                }
        reporter.printRatio ("picture read: ours / cv::imdecode", "BM_OurPictureRead", "BM_OpenCvPictureRead");
        reporter.printRatio ("placement draw: ours / cv::warpAffine", "BM_PlacementDraw", "BM_OpenCvPlacementWarp");
        reporter.printRatio ("placed mask, kept: ours / cv::warpAffine", "BM_PlacedMask", "BM_OpenCvPlacementWarp");
        benchHost.pack.deleteFile();
        // Cleared before benchHost goes out of scope, so the global does not keep pointing at a
        // destroyed component.
        host = nullptr;
    }
    return 0;
}
