#pragma once
// The tiled GPU runners that effects call. Each takes an image and a few
// numbers, runs its filter chain on the shared context tile by tile and
// changes the image in place. Callers hold the render lock.
//
// Every runner answers true when the GPU did the work (or there was none to
// do) and false when no GPU context was usable, leaving the image as it was
// so that the caller can fall back.
#include "core/SxKernelRect.h"

#include <string>

class GPUImageOutput;
class SxImageAlphaByte;
class SxImageRgbaBytes;

/** Square tiles of side T over a w × h image; each tile is rendered with an
    overlap margin o (clipped to the image) and only its inner rectangle is
    copied back. Rectangles are inclusive, computed in float and truncated. */
struct GPUTileGrid
{
    GPUTileGrid (int width, int height, int tileSide, int overlap);

    int width, height, tileSide, overlap;
    int tilesX = 0, tilesY = 0;

    /** The copied-back rectangle of tile (i, j). */
    SxKernelRect inner (int i, int j) const;
    /** The rendered rectangle of tile (i, j). */
    SxKernelRect outer (int i, int j) const;
    /** tilesX < 2 and tilesY < 2. */
    bool fitsOneTile() const { return tilesX < 2 && tilesY < 2; }
};

/** Which runner a tile side is asked for. */
enum class GPURunnerKind
{
    filterChain,   ///< min(int(min(2000, 0.95 × max)), limit)
    lookupTable,   ///< the filter chain with limit 2000
    gaussianBlur,  ///< 768 on one core, else int(min(2000, max))
    labUnsharpMask,///< int(min(2000, 0.95 × max))
    saturateContrastGamma, maskBlend, bumpMapRelief ///< int(min(2000, max))
};

/** The steps an effect may run on the GPU (through the runner named) or on
    the CPU. */
enum class GPUStep
{
    lookupGrading,         ///< runLookupTableFilter
    gaussianBlur,          ///< runGaussianBlurFilter
    labUnsharpMask,        ///< runLabUnsharpMaskFilter
    saturateContrastGamma, ///< runSaturateContrastGammaFilter
    maskBlend,             ///< runMaskBlendFilter
    bumpMapRelief,         ///< renderBumpMapRelief
    filterChain            ///< runFilterChainTiled
};

/** The PRISMAL_GPU environment setting: "on" puts every step on the GPU,
    "off" none (for a broken driver), "auto" or anything else the policy. */
enum class GPUSetting { automatic, on, off };

/** PRISMAL_GPU as set now. */
GPUSetting gpuSettingFromEnvironment();

/** The policy: a hardware renderer runs every step; a software rasteriser
    (see sx::OffscreenGL::isSoftwareRasteriser) none, as the benchmarks show
    every CPU form faster there; no renderer (empty) none. The setting
    overrides it. */
bool gpuRunsStep (GPUStep step, const std::string& renderer, GPUSetting setting);

/** The question every effect asks before a step: the policy for this
    machine's renderer and PRISMAL_GPU. When it says no, the effect runs the
    step's CPU form. */
bool shouldRunOnGPU (GPUStep step);

/** Whether the interface paints through an OpenGL context: yes on a hardware
    renderer, and on an unknown one (the window may still get a context where
    the offscreen one failed); no on a software rasteriser, where the
    framework's software renderer draws the first paints faster. PRISMAL_GPU
    overrides as for the steps. */
bool interfacePaintsThroughGL (const std::string& renderer, GPUSetting setting);

/** interfacePaintsThroughGL for this machine's renderer and PRISMAL_GPU. */
bool shouldPaintInterfaceThroughGL();

/** The tile side of a runner for a maximum texture size. */
int gpuTileSide (GPURunnerKind kind, int maxTextureSize, int limit = 2000, int cpuCount = 2);

/** Caps every runner's tile side (0: no cap), so tests can tile small images. */
void setGPUTileSideLimitForTesting (int limit);

/** Runs the caller's chain, first filter attached to the input, last one read
    back. The caller builds, owns and may reuse the filters. */
bool runFilterChainTiled (SxImageRgbaBytes& image, GPUImageOutput& firstFilter, GPUImageOutput& lastFilter,
                          int limit, int overlap);

/** Colour toning through a 512 × 512 lookup image; strength 0..1. */
bool runLookupTableFilter (SxImageRgbaBytes& image, const SxImageRgbaBytes& lookupImage, float strength);
/** The same toning of source written to destination (same size); on false
    destination may be partly written. */
bool runLookupTableFilter (const SxImageRgbaBytes& source, SxImageRgbaBytes& destination,
                           const SxImageRgbaBytes& lookupImage, float strength);

/** Gaussian-like blur of two passes; alphaMode weights by alpha. */
bool runGaussianBlurFilter (SxImageRgbaBytes& image, bool alphaMode, float radius);

/** Sharpening of L, a and b by their own amounts. */
bool runLabUnsharpMaskFilter (SxImageRgbaBytes& image, float radius, float lightnessAmount, float aAmount, float bAmount);

/** weights: an ignored first value, then the red, green and blue weights. */
bool runSaturateContrastGammaFilter (SxImageRgbaBytes& image, float saturation, float contrast, float gamma,
                                     const float luminanceWeights[4]);

/** image = mix(image, sourceImage, 1 - mask × strength) per pixel; the mask
    is addressed in image coordinates, sourceImage scaled onto the image.
    Without a source or a mask the image stays as it is. */
bool runMaskBlendFilter (SxImageRgbaBytes& image, SxImageRgbaBytes* sourceImage, SxImageAlphaByte* mask, float strength);

/** Relief lighting of the image by the height mask. */
bool renderBumpMapRelief (SxImageRgbaBytes& image, SxImageAlphaByte* heightMask, float bumpMapScale,
                          float lightAngle, float lightHeight, float depth, float lightAdjuster, float shadowAdjuster);

/** renderBumpMapRelief lit from the angle -45 and the height 55. */
bool renderBumpMapReliefDefaultLight (SxImageRgbaBytes& image, SxImageAlphaByte* heightMask, float bumpMapScale,
                                      float depth, float lightAdjuster, float shadowAdjuster);

/** The relief's light direction: the unit vector of (cos E cos A, cos E sin A,
    sin E) with A = (angle - 90) / 360 × 2π and E = height / 360 × π / 2. */
void reliefLightNormal (float lightAngle, float lightHeight, float normal[3]);

/** base64-decoded text XORed with the repeated key. Our shader sources are
    kept as plain text, so nothing needs it; an empty key returns the text
    unchanged. */
std::string unscrambleShaderSource (const std::string& scrambled, const std::string& key);
