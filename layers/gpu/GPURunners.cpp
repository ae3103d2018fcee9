/*
 * Runs GPU filters over images in memory, cutting an image too large for one texture into tiles
 * and joining the results. A runner holds the shared context, picks a tile side, sets up its
 * filter or program and hands a render callback to the tile walk, which cuts each tile with its
 * margin, calls back and copies the inner part into place. False means that the context or a step
 * failed or the input did not fit; true also covers having nothing to do. A separate group of
 * functions decides from a setting and the renderer's name whether the GPU should be used at all.
 */
#include "layers/gpu/GPURunners.h"

#include "core/SxGeometry.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxSmartPtr.h"
#include "layers/gpu/GLHeaders.h"
#include "layers/gpu/GLProgram.h"
#include "layers/gpu/GPUColourShaders.h"
#include "layers/gpu/GPUImageColorConversion.h"
#include "layers/gpu/GPUImageGaussianBlur.h"
#include "layers/gpu/GPUImageMaskBlend.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "layers/gpu/GPUImageRawDataInput.h"
#include "layers/gpu/GPUImageSaturateContrastGamma.h"
#include "layers/gpu/GPUImageUnsharpMaskChannelFilter.h"
#include "layers/gpu/GPUShaderText.h"

#include "platform/OffscreenGL.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

//==============================================================================
GPUTileGrid::GPUTileGrid (int w, int h, int side, int margin)
    : width (w), height (h), tileSide (side), overlap (std::max (margin, 0))
{
    if (width > 0 && height > 0 && tileSide > 0)
    {
        // Rounded up so that a last, partial tile covers the remainder: 4500 pixels at a side of
        // 2000 give 3 tiles.
        tilesX = (int) std::ceil ((float) width / (float) tileSide);
        tilesY = (int) std::ceil ((float) height / (float) tileSide);
    }
}

// The part of the image that tile (i, j) is responsible for. Both ends are included, hence the -
// 1: at width 4500 and side 2000, tile 2 spans x 4000 to 4499. Inner rectangles meet without
// overlapping, so each pixel is written once.
SxKernelRect GPUTileGrid::inner (int i, int j) const
{
    const float x0 = (float) i * (float) tileSide, y0 = (float) j * (float) tileSide, t = (float) tileSide;
    return { x0, y0, std::min (x0 + t - 1.0f, (float) width - 1.0f), std::min (y0 + t - 1.0f, (float) height - 1.0f) };
}

// The inner rectangle widened by the overlap and clipped to the image. At width 4500, side 2000
// and overlap 20, tile 1 spans x 1980 to 4019, while tile 0 still starts at 0.
SxKernelRect GPUTileGrid::outer (int i, int j) const
{
    const float x0 = (float) i * (float) tileSide, y0 = (float) j * (float) tileSide, t = (float) tileSide, o = (float) overlap;
    return { std::max (x0 - o, 0.0f), std::max (y0 - o, 0.0f),
             std::min (x0 + t + o - 1.0f, (float) width - 1.0f), std::min (y0 + t + o - 1.0f, (float) height - 1.0f) };
}

namespace
{
// Zero means no limit. It is atomic so that it can be set while a runner reads it on another
// thread.
std::atomic<int> tileSideLimitForTesting { 0 };

// A rectangle in whole pixels with both ends included, so x0 equal to x1 is one pixel wide. The
// casts drop any fraction.
struct Span
{
    int x0, y0, x1, y1;
    explicit Span (const SxKernelRect& r) : x0 ((int) r.left), y0 ((int) r.top), x1 ((int) r.right), y1 ((int) r.bottom) {}
    int width() const  { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

// Copies a block of w × h pixels between two images whose rows follow each other without padding.
// Offsets and widths count pixels, not bytes. The block must lie inside both images, and the two
// memory areas must not overlap, as memcpy does the copying. Widening to size_t before multiplying
// keeps the offsets of large images from overflowing int.
void copyRows (uint8_t* destination, int destinationWidth, int dx, int dy,
               const uint8_t* source, int sourceWidth, int sx, int sy, int w, int h, size_t pixelBytes)
{
    for (int y = 0; y < h; ++y)
        std::memcpy (destination + (((size_t) (dy + y) * (size_t) destinationWidth + (size_t) dx) * pixelBytes),
                     source + (((size_t) (sy + y) * (size_t) sourceWidth + (size_t) sx) * pixelBytes),
                     (size_t) w * pixelBytes);
}

// The span must lie inside the source. The tile is a copy with its own pixels, so writing to the
// image afterwards does not change it.
SxRef<SxImageRgbaBytes> cutImage (const SxImageRgbaBytes& source, const Span& s)
{
    auto tile = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (s.width(), s.height()));
    copyRows (tile->getPixels(), s.width(), 0, 0, source.getPixels(), source.getWidth(), s.x0, s.y0, s.width(), s.height(), 4);
    return tile;
}

SxRef<SxImageAlphaByte> cutMask (const SxImageAlphaByte& source, const Span& s)
{
    auto tile = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (s.width(), s.height()));
    copyRows (tile->getValues(), s.width(), 0, 0, source.getValues(), source.getWidth(), s.x0, s.y0, s.width(), s.height(), 1);
    return tile;
}

/** The part of an image of another size that covers an image rectangle,
    scaled per axis and clipped to that image. */
Span scaledSpan (const SxKernelRect& rect, int imageWidth, int imageHeight, int otherWidth, int otherHeight)
{
    const float fx = (float) otherWidth / (float) imageWidth, fy = (float) otherHeight / (float) imageHeight;
    // The right and bottom edges are made exclusive for the scaling and inclusive again after it,
    // so neighbouring tiles stay flush. For x 1000 to 1999 of a 4000 wide image and another 1000
    // wide, this gives 1000 × 0.25 = 250 to 2000 × 0.25 - 1 = 499.
    SxKernelRect r { rect.left * fx, rect.top * fy, (rect.right + 1.0f) * fx - 1.0f, (rect.bottom + 1.0f) * fy - 1.0f };
    clipRectToBounds (r, SxKernelRect::ofSize (otherWidth, otherHeight));
    Span s (r);
    // In a much smaller image the right edge can land before the left one: x 60 to 69 of 100 over
    // a width of 5 gives 3 to 2.5, which is cut to 3 and 2. Keeping one pixel means that the cut
    // is never empty.
    s.x1 = std::max (s.x1, s.x0);
    s.y1 = std::max (s.y1, s.y0);
    return s;
}


/** render (tile, result, outer) renders one tile of source and reads it into
    result, which has the tile's size; for a single tile they are source and
    destination themselves. A failure leaves destination partly written. */
template <typename Render>
bool runTilesFrom (const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, int tileSide, int overlap,
                   Render&& render)
{
    const GPUTileGrid grid (source.getWidth(), source.getHeight(), tileSide, overlap);
    // An empty image counts as success, since there is nothing to render.
    if (grid.tilesX == 0 || grid.tilesY == 0 || source.getPixels() == nullptr)
        return true;

    if (grid.tilesX == 1 && grid.tilesY == 1)
        return render (source, destination, grid.outer (0, 0));

    for (int i = 0; i < grid.tilesX; ++i)
        for (int j = 0; j < grid.tilesY; ++j)
        {
            const auto outerRect = grid.outer (i, j);
            const Span outer (outerRect), inner (grid.inner (i, j));
            const auto tile = cutImage (source, outer);
            SxImageRgbaBytes result (outer.width(), outer.height());

            if (! render (*tile, result, outerRect))
                return false;

            // The difference between inner and outer is the margin this tile really has: the full
            // overlap inside the image, but 0 at the left and top edges, where it was clipped.
            // Only the inner part is kept, because pixels near a cut edge were rendered without
            // all their neighbours.
            copyRows (destination.getPixels(), destination.getWidth(), inner.x0, inner.y0,
                      result.getPixels(), result.getWidth(), inner.x0 - outer.x0, inner.y0 - outer.y0,
                      inner.width(), inner.height(), 4);
        }

    return true;
}

/** runTilesFrom in place; a failure puts the image back as it was. */
template <typename Render>
bool runTiles (SxImageRgbaBytes& image, int tileSide, int overlap, Render&& render)
{
    const GPUTileGrid grid (image.getWidth(), image.getHeight(), tileSide, overlap);
    if (grid.tilesX == 0 || grid.tilesY == 0 || image.getPixels() == nullptr)
        return true;

    // Passing the image as both tile and result lets a callback recognise this case by its
    // address, as the mask blend and the relief do. A callback must therefore upload the whole
    // tile before it writes to the result.
    if (grid.tilesX == 1 && grid.tilesY == 1)
        return render (image, image, grid.outer (0, 0));

    // Tiles come from a copy, so overlaps read unprocessed pixels; on a GPU
    // failure the copy also puts the image back as it was.
    const auto source = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (&image));
    if (runTilesFrom (*source, image, tileSide, overlap, render))
        return true;
    std::memcpy (image.getPixels(), source->getPixels(), image.getByteCount());
    return false;
}

/** Uploads the tile, runs the chain from first and reads last back. */
bool renderChain (const SxImageRgbaBytes& tile, SxImageRgbaBytes& result, GPUImageOutput& first, GPUImageOutput& last)
{
    GPUImageRawDataInput input;
    bool ok = input.uploadImage (tile);
    if (ok)
    {
        input.attachTarget (&first);
        // This pushes the tile through the attached filters; last holds its result only
        // afterwards, so the read has to follow.
        input.processData();
        ok = last.readPixelsInto (result);
    }
    // Reached on success and failure alike, so a tile's texture does not outlive its turn.
    input.releaseResources();
    return ok;
}

// Lowers a wanted tile side to the testing limit and to the size the GPU reports, each taken into
// account only when above 0. A wanted 2000 with a reported 1024 gives 1024. The result is at least
// 1, because GPUTileGrid makes no tiles for a side of 0.
int capSide (int side)
{
    const int limit = tileSideLimitForTesting.load();
    if (limit > 0)
        side = std::min (side, limit);

    // getMaxTextureSize never answers below 2048; a GPU that takes less
    // still gets tiles it can hold.
    const int reported = getReportedMaxTextureSize();
    if (reported > 0)
        side = std::min (side, reported);

    return std::max (side, 1);
}

/** Makes the context current for a runner; the matching release comes from
    the guard's destructor. */
struct RunnerContext
{
    // Callers must test available before making GL calls. The guard is declared ahead of the
    // filters in each runner: locals are destroyed in reverse order, so the filters go while the
    // context is still held.
    RunnerContext() : available (makeSharedGLContextCurrent()) {}
    ~RunnerContext() { releaseSharedGLContext(); }
    const bool available;
};
} // namespace

// The wanted tile side for each kind of work, which capSide may lower further. limit counts only
// for filterChain and cpuCount only for gaussianBlur. The factor 0.95 keeps a tile below the
// largest texture: 2048 gives 1945, while 4096 gives 3891 and is held to 2000.
int gpuTileSide (GPURunnerKind kind, int maxTextureSize, int limit, int cpuCount)
{
    const float size = (float) maxTextureSize;
    switch (kind)
    {
        case GPURunnerKind::filterChain:    return std::min ((int) std::min (2000.0f, 0.95f * size), limit);
        case GPURunnerKind::lookupTable:    return std::min ((int) std::min (2000.0f, 0.95f * size), 2000);
        // With fewer than two processors the side is 768 whatever the texture size; capSide still
        // applies.
        case GPURunnerKind::gaussianBlur:   return cpuCount < 2 ? 768 : (int) std::min (2000.0f, size);
        case GPURunnerKind::labUnsharpMask: return (int) std::min (2000.0f, 0.95f * size);
        case GPURunnerKind::saturateContrastGamma:
        case GPURunnerKind::maskBlend:
        case GPURunnerKind::bumpMapRelief:  return (int) std::min (2000.0f, size);
    }
    return 2000;
}

//==============================================================================
GPUSetting gpuSettingFromEnvironment()
{
    // getenv answers null for an unset variable, and a std::string must not be built from null.
    const char* value = std::getenv ("PRISMAL_GPU");
    std::string v = value != nullptr ? value : "";
    // The parameter is unsigned because tolower is undefined for negative values other than EOF,
    // which a plain char can hold.
    std::transform (v.begin(), v.end(), v.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    if (v == "on")
        return GPUSetting::on;
    if (v == "off")
        return GPUSetting::off;
    // Unset, empty and unknown values all end here.
    return GPUSetting::automatic;
}

// A fixed setting wins without a look at the renderer. Under automatic, an empty renderer name
// means no, and so does a software rasteriser. The step does not change the answer.
bool gpuRunsStep (GPUStep step, const std::string& renderer, GPUSetting setting)
{
    if (setting != GPUSetting::automatic)
        return setting == GPUSetting::on;
    if (renderer.empty())
        return false;
    // A software rasteriser is slower than every CPU form, the lookup's
    // table-driven samples included (see the benchmarks).
    (void) step;
    return ! sx::OffscreenGL::isSoftwareRasteriser (renderer);
}

bool shouldRunOnGPU (GPUStep step)
{
    const auto setting = gpuSettingFromEnvironment();
    // The renderer is asked for only when the setting leaves it to the policy.
    return gpuRunsStep (step, setting == GPUSetting::automatic ? sx::OffscreenGL::rendererName() : std::string(), setting);
}

// Differs from gpuRunsStep in one case: under automatic, an empty renderer name means yes here.
bool interfacePaintsThroughGL (const std::string& renderer, GPUSetting setting)
{
    if (setting != GPUSetting::automatic)
        return setting == GPUSetting::on;
    return renderer.empty() || ! sx::OffscreenGL::isSoftwareRasteriser (renderer);
}

bool shouldPaintInterfaceThroughGL()
{
    const auto setting = gpuSettingFromEnvironment();
    // Under a fixed setting the empty name is only a filler, as interfacePaintsThroughGL returns
    // before looking at it.
    return interfacePaintsThroughGL (setting == GPUSetting::automatic ? sx::OffscreenGL::rendererName() : std::string(),
                                     setting);
}

void setGPUTileSideLimitForTesting (int limit)
{
    // Negative limits become 0, which capSide takes as no limit. The value is shared by all
    // runners and stays until it is set again.
    tileSideLimitForTesting.store (std::max (limit, 0));
}

//==============================================================================
bool runFilterChainTiled (SxImageRgbaBytes& image, GPUImageOutput& firstFilter, GPUImageOutput& lastFilter,
                          int limit, int overlap)
{
    // The filters stay the caller's: they must be ready for use on entry and are not released
    // here, unlike those the other runners build themselves.
    const RunnerContext context;
    if (! context.available)
        return false;

    const int side = capSide (gpuTileSide (GPURunnerKind::filterChain, getMaxTextureSize(), limit));
    // The caller's overlap has to cover the reach of the whole chain, or seams show where tiles
    // meet.
    return runTiles (image, side, overlap, [&] (const SxImageRgbaBytes& tile, SxImageRgbaBytes& result, const SxKernelRect&)
    {
        return renderChain (tile, result, firstFilter, lastFilter);
    });
}

namespace
{
/** The lookup filter over the tiles that runTiles (side, render) walks. */
template <typename Tiles>
bool runLookup (const SxImageRgbaBytes& lookupImage, float strength, Tiles&& tiles)
{
    // The shader's tile arithmetic is fixed to 512 × 512.
    if (lookupImage.getWidth() != 512 || lookupImage.getHeight() != 512)
        return false;

    const RunnerContext context;
    if (! context.available)
        return false;

    GPUImageTextureSamplingFilter filter;
    filter.initWithShaders (sx::gpu::defaultVertexShader(), sx::gpu::lookupTableFragmentShader());
    filter.queueFloatUniform ("strength", std::clamp (strength, 0.0f, 1.0f));
    // The shader finds the table on unit 3, where the callback binds it by hand instead of
    // attaching it as a second input.
    filter.queueIntUniform ("inputImageTexture2", 3);

    GPUImageRawDataInput lookup;
    // The table is uploaded once and serves all tiles.
    bool ok = lookup.uploadImage (lookupImage);

    const int side = capSide (gpuTileSide (GPURunnerKind::lookupTable, getMaxTextureSize()));
    // A failed table upload skips the tiles, but both releases below still run.
    ok = ok && tiles (side, [&] (const SxImageRgbaBytes& tile, SxImageRgbaBytes& result, const SxKernelRect&)
    {
        GPUImageRawDataInput input;
        bool done = input.uploadImage (tile);
        if (done)
        {
            // Bound again for every tile: each upload binds on the active unit.
            glActiveTexture (GL_TEXTURE3);
            glBindTexture (GL_TEXTURE_2D, lookup.getOutputTexture());
            input.attachTarget (&filter);
            input.processData();
            done = filter.readPixelsInto (result);
        }
        input.releaseResources();
        return done;
    });

    filter.releaseResources();
    lookup.releaseResources();
    return ok;
}
} // namespace

bool runLookupTableFilter (SxImageRgbaBytes& image, const SxImageRgbaBytes& lookupImage, float strength)
{
    // With more than one tile, runTiles holds a full copy of the image meanwhile; the overload
    // with a separate destination does without it.
    return runLookup (lookupImage, strength, [&] (int side, auto&& render) { return runTiles (image, side, 0, render); });
}

bool runLookupTableFilter (const SxImageRgbaBytes& source, SxImageRgbaBytes& destination,
                           const SxImageRgbaBytes& lookupImage, float strength)
{
    // The in-place form can put the image back after a failed tile, which runTilesFrom cannot.
    if (&source == &destination)
        return runLookupTableFilter (destination, lookupImage, strength);
    // Tiles are written at the positions they were read from, so both images must have the same
    // size.
    if (source.getWidth() != destination.getWidth() || source.getHeight() != destination.getHeight()
        || destination.getPixels() == nullptr)
        return false;
    // The tiles do not overlap: each is read from the untouched source.
    return runLookup (lookupImage, strength,
                      [&] (int side, auto&& render) { return runTilesFrom (source, destination, side, 0, render); });
}

bool runGaussianBlurFilter (SxImageRgbaBytes& image, bool alphaMode, float radius)
{
    const RunnerContext context;
    if (! context.available)
        return false;

    const int side = capSide (gpuTileSide (GPURunnerKind::gaussianBlur, getMaxTextureSize(), 2000, getCachedCpuCount()));
    // The margin is twice the radius, in whole pixels: 7.5 gives 15. A smaller one would let tile
    // edges show in the blurred image. A negative radius gives 0.
    const int overlap = std::max (0, (int) (2.0f * radius));

    GPUImageGaussianBlur blur;
    blur.configure (2, alphaMode, radius);

    const bool ok = runTiles (image, side, overlap, [&] (const SxImageRgbaBytes& tile, SxImageRgbaBytes& result, const SxKernelRect&)
    {
        // The blur is both ends of its own chain: it takes the tile and is read back.
        return renderChain (tile, result, blur, blur);
    });

    // Released here, while the guard still holds the context.
    blur.releaseResources();
    return ok;
}

bool runLabUnsharpMaskFilter (SxImageRgbaBytes& image, float radius, float lightnessAmount, float aAmount, float bAmount)
{
    const RunnerContext context;
    if (! context.available)
        return false;

    const int side = capSide (gpuTileSide (GPURunnerKind::labUnsharpMask, getMaxTextureSize()));
    // The blur inside reaches twice its radius, as the blur runner's overlap.
    const int overlap = std::max (0, (int) (2.0f * radius));

    GPUImageRGBToLabColorConversion toLab;
    GPUImageUnsharpMaskChannelFilter sharpen;
    GPUImageLabToRGBColorConversion toRgb;
    toLab.prepare();
    // The sharpening runs between the two conversions, so its red, green and blue amounts act on
    // lightness, a and b.
    sharpen.configure (radius, lightnessAmount, aAmount, bAmount);
    toRgb.prepare();
    // These links are made once and serve every tile; renderChain only attaches its input to
    // toLab.
    toLab.attachTarget (&sharpen);
    sharpen.attachTarget (&toRgb);

    const bool ok = runTiles (image, side, overlap, [&] (const SxImageRgbaBytes& tile, SxImageRgbaBytes& result, const SxKernelRect&)
    {
        return renderChain (tile, result, toLab, toRgb);
    });

    toRgb.releaseResources();
    sharpen.releaseResources();
    toLab.releaseResources();
    return ok;
}

bool runSaturateContrastGammaFilter (SxImageRgbaBytes& image, float saturation, float contrast, float gamma,
                                     const float luminanceWeights[4])
{
    const RunnerContext context;
    if (! context.available)
        return false;

    GPUImageSaturateContrastGamma filter;
    filter.prepare();
    // Null leaves the filter's own weights in place; otherwise four floats are read.
    if (luminanceWeights != nullptr)
        filter.setLuminanceWeights (luminanceWeights[0], luminanceWeights[1], luminanceWeights[2], luminanceWeights[3]);
    filter.setSaturation (saturation);
    filter.setContrast (contrast);
    filter.setGamma (gamma);

    const int side = capSide (gpuTileSide (GPURunnerKind::saturateContrastGamma, getMaxTextureSize()));
    const bool ok = runTiles (image, side, 0, [&] (const SxImageRgbaBytes& tile, SxImageRgbaBytes& result, const SxKernelRect&)
    {
        return renderChain (tile, result, filter, filter);
    });

    filter.releaseResources();
    return ok;
}

bool runMaskBlendFilter (SxImageRgbaBytes& image, SxImageRgbaBytes* sourceImage, SxImageAlphaByte* mask, float strength)
{
    // Nothing to blend with: the image passes through.
    if (sourceImage == nullptr || mask == nullptr || sourceImage->getWidth() <= 0 || sourceImage->getHeight() <= 0
        || mask->getWidth() <= 0 || mask->getHeight() <= 0)
        return true;

    const RunnerContext context;
    if (! context.available)
        return false;

    GPUImageMaskBlend filter;
    filter.prepare();
    filter.setStrength (strength);

    // The callback needs the size of the whole image to scale a tile's rectangle to the source and
    // the mask.
    const int w = image.getWidth(), h = image.getHeight();
    const int side = capSide (gpuTileSide (GPURunnerKind::maskBlend, getMaxTextureSize()));

    const bool ok = runTiles (image, side, 0, [&] (const SxImageRgbaBytes& tile, SxImageRgbaBytes& result, const SxKernelRect& rect)
    {
        // The addresses match only when the image fits one tile. Source and mask are then used
        // whole, with no cutting.
        if (&tile == &image)
        {
            filter.setSourceImage (sourceImage);
            filter.setMaskImage (mask);
            return renderChain (tile, result, filter, filter);
        }

        // Source and mask are cut to the tile in their own scale, so a mask
        // of another size can never be read outside its rows.
        const auto tileSource = cutImage (*sourceImage, scaledSpan (rect, w, h, sourceImage->getWidth(), sourceImage->getHeight()));
        const auto tileMask = cutMask (*mask, scaledSpan (rect, w, h, mask->getWidth(), mask->getHeight()));
        filter.setSourceImage (tileSource.get());
        filter.setMaskImage (tileMask.get());
        const bool done = renderChain (tile, result, filter, filter);
        // The filter lives on to the next tile, but the cut copies end with this callback, so it
        // must not keep pointers to them.
        filter.setSourceImage (nullptr);
        filter.setMaskImage (nullptr);
        return done;
    });

    filter.releaseResources();
    return ok;
}

//==============================================================================
void reliefLightNormal (float lightAngle, float lightHeight, float normal[3])
{
    // The quarter turn back makes an angle of 0 point along negative y and an angle of 90 along
    // positive x.
    const float a = (lightAngle - 90.0f) / 360.0f * 2.0f * (float) M_PI;
    // A height of 360 becomes a right angle, with the light straight along z; 180 becomes 45
    // degrees, and 0 leaves the light in the image plane.
    const float e = (lightHeight / 360.0f) * (float) M_PI * 0.5f;
    normal[0] = std::cos (e) * std::cos (a);
    normal[1] = std::cos (e) * std::sin (a);
    normal[2] = std::sin (e);
    // The length is already 1 but for rounding, which this evens out.
    normalizeVector3 (normal);
}

namespace
{
GLuint makeTexture (GLenum unit, int w, int h, const void* pixels)
{
    // The active unit decides where the texture is bound, so the shader can read it from that unit
    // without another bind.
    glActiveTexture (unit);
    return GPUImageOutput::makeSampledTexture (w, h, pixels);
}
} // namespace

bool renderBumpMapRelief (SxImageRgbaBytes& image, SxImageAlphaByte* heightMask, float bumpMapScale,
                          float lightAngle, float lightHeight, float depth, float lightAdjuster, float shadowAdjuster)
{
    // No heights is a flat surface, which the lighting leaves as it is.
    if (heightMask == nullptr || heightMask->getWidth() <= 0 || heightMask->getHeight() <= 0)
        return true;

    const RunnerContext context;
    if (! context.available)
        return false;

    const int w = image.getWidth(), h = image.getHeight();
    const int maxSide = std::max (w, h);
    // A mask of the image's size is cut along with each tile. Another size is uploaded whole for
    // every tile and addressed through bumpMapOffset.
    const bool maskMatches = heightMask->getWidth() == w && heightMask->getHeight() == h;

    float lightNormal[3];
    reliefLightNormal (lightAngle, lightHeight, lightNormal);
    // Depth grows with the longer side: the factor in brackets is 1 at 1024 pixels and 2 at 3072.
    // It takes the side of the whole image, not the tile's, so that all tiles get the same relief.
    const float scaledDepth = depth * (((float) maxSide / 1024.0f + 1.0f) * 0.5f) * 0.4f;
    // A greater depth gives a smaller value: a scaled depth of 4 gives 2550 / 4 / 255 = 2.5. The
    // floor of 0.001 keeps a depth of zero or less from dividing by zero or changing the sign.
    const float normalizedHeight = 2550.0f / std::max (scaledDepth, 0.001f) / 255.0f;

    // One program for the whole call; the two bodies differ in where they
    // read the mask.
    GLProgram program (sx::gpu::defaultVertexShader(),
                       sx::gpu::swizzlePrelude() + (maskMatches ? sx::gpu::reliefBody() : sx::gpu::reliefWholeMaskBody()));
    // The order matters: the draw below uses attribute 0 for the position and 1 for the texture
    // coordinate. Both are added before the link, when GL fixes the locations.
    program.addAttribute ("position");
    program.addAttribute ("inputTextureCoordinate");
    if (! program.link())
        return false;

    const int side = capSide (gpuTileSide (GPURunnerKind::bumpMapRelief, getMaxTextureSize()));

    // The margin of 20 pixels gives the shader real neighbours at the inner edges of a tile and is
    // cut off again afterwards.
    return runTiles (image, side, 20, [&] (const SxImageRgbaBytes& tile, SxImageRgbaBytes& result, const SxKernelRect& rect)
    {
        const bool single = &tile == &image;
        // Holds the cut mask until the callback returns, since mask may point to it.
        SxRef<SxImageAlphaByte> tileMask;
        const SxImageAlphaByte* mask = heightMask;
        if (! single && maskMatches)
        {
            // The tile's rectangle fits the mask unscaled, because both images have the same size.
            tileMask = cutMask (*heightMask, Span (rect));
            mask = tileMask.get();
        }

        const int tw = tile.getWidth(), th = tile.getHeight();
        // The heights are one byte per pixel, so they are spread into a grey RGBA image before the
        // upload.
        SxImageRgbaBytes grey (mask->getWidth(), mask->getHeight());
        grey.copyGreyFromAlpha (*mask);

        // Null pixels reserve storage without filling it; the clear below gives the target its
        // first content.
        const GLuint target = makeTexture (GL_TEXTURE0, tw, th, nullptr);
        GLuint framebuffer = 0;
        glGenFramebuffers (1, &framebuffer);
        glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        glCheckFramebufferStatus (GL_FRAMEBUFFER);

        const GLuint picture = makeTexture (GL_TEXTURE1, tw, th, tile.getPixels());
        const GLuint heights = makeTexture (GL_TEXTURE2, grey.getWidth(), grey.getHeight(), grey.getPixels());

        program.use();
        glViewport (0, 0, tw, th);
        glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
        glClear (GL_COLOR_BUFFER_BIT);

        // The values 1 and 2 are the units on which picture and heights were made.
        glUniform1i (program.uniformIndex ("inputImageTexture"), 1);
        glUniform1i (program.uniformIndex ("bumpMapTexture"), 2);
        glUniform4f (program.uniformIndex ("lightColor"), 1.0f, 1.0f, 1.0f, 1.0f);
        glUniform3f (program.uniformIndex ("lightNormal"), lightNormal[0], lightNormal[1], lightNormal[2]);
        glUniform1f (program.uniformIndex ("normalizedHeight"), normalizedHeight);
        glUniform2f (program.uniformIndex ("bumpMapTextureResolution"), (float) grey.getWidth(), (float) grey.getHeight());
        glUniform1f (program.uniformIndex ("bumpMapTextureScale"), bumpMapScale);
        // A matching mask was cut to the tile or covers the whole image, so it starts at the
        // tile's corner. A mask of another size is still whole, and the shader needs the tile's
        // position in the image to find its place.
        if (maskMatches)
            glUniform2f (program.uniformIndex ("bumpMapOffset"), 0.0f, 0.0f);
        else
            glUniform2f (program.uniformIndex ("bumpMapOffset"), single ? 0.0f : rect.left, single ? 0.0f : rect.top);
        glUniform1f (program.uniformIndex ("lightAdjuster"), lightAdjuster);
        glUniform1f (program.uniformIndex ("shadowAdjuster"), shadowAdjuster);

        // The corners are in triangle strip order and must go corner for corner with quadVertices.
        static const float coordinates[8] = { 0, 0, 1, 0, 0, 1, 1, 1 };
        glEnableVertexAttribArray (0);
        glVertexAttribPointer (0, 2, GL_FLOAT, GL_FALSE, 0, GPUImageFilter::quadVertices());
        glEnableVertexAttribArray (1);
        glVertexAttribPointer (1, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
        glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
        glDisableVertexAttribArray (0);
        glDisableVertexAttribArray (1);

        // Rows of four-byte pixels are multiples of 4 long, so this alignment adds no padding and
        // they land packed in the result.
        glPixelStorei (GL_PACK_ALIGNMENT, 4);
        // For a single tile this writes over the image itself, whose pixels were uploaded above.
        // It must come before the framebuffer is unbound.
        glReadPixels (0, 0, tw, th, GL_RGBA, GL_UNSIGNED_BYTE, result.getPixels());

        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        const GLuint textures[3] = { target, picture, heights };
        // These objects are made anew for each tile and would pile up over a large image if they
        // were kept.
        glDeleteTextures (3, textures);
        glDeleteFramebuffers (1, &framebuffer);
        return true;
    });
}

bool renderBumpMapReliefDefaultLight (SxImageRgbaBytes& image, SxImageAlphaByte* heightMask, float bumpMapScale,
                                      float depth, float lightAdjuster, float shadowAdjuster)
{
    // An angle of -45 and a height of 55 put the light towards negative x and y, 55 / 360 × 90 =
    // 13.75 degrees above the image plane.
    return renderBumpMapRelief (image, heightMask, bumpMapScale, -45.0f, 55.0f, depth, lightAdjuster, shadowAdjuster);
}

//==============================================================================
std::string unscrambleShaderSource (const std::string& scrambled, const std::string& key)
{
    // Without a key the text is taken as it stands; the modulo below would otherwise divide by
    // zero.
    if (key.empty())
        return scrambled;

    const auto bytes = sx::gpu::decodeBase64 (scrambled);
    std::string text (bytes.size(), '\0');
    // The key repeats along the decoded bytes: with a key of 3 bytes, byte 4 is combined with key
    // byte 1.
    for (size_t i = 0; i < bytes.size(); ++i)
        text[i] = (char) (bytes[i] ^ (uint8_t) key[i % key.size()]);
    return text;
}
