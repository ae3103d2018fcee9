#pragma once
// The emulsion lift's render steps: the crumple displacement field from two
// fractal noises, the resampling of the picture through it (inset, border
// fade, stretch alpha and fold shading) and the smoothing of the shading
// mask. Each step is pure per row; the plain forms in sx::reference walk
// the whole image on one thread one pixel at a time, and the render form
// spreads row bands over the strip pool, eight pixels at a time where the
// processor has AVX2 (the resampling sixteen where it has AVX-512), with
// bytes equal to them.
#include "core/SxFractalNoise.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"

#include <cstddef>
#include <vector>

namespace sx::edges
{
/** The layer's parameters as the render reads them. */
struct EmulsionLiftSettings
{
    float influence = 0.0f;
    float smoothness = 0.0f;
    float crumpleSize = 0.0f;
    float edgePush = 0.0f;
    float seed = 0.0f;
    float imageInset = 0.0f;
    /** The render scale. */
    float scale = 1.0f;
    /** Full-size renders smooth a shading mask; previews darken directly. */
    bool fullSize = false;
};

/** The polar noise's feature size, ((crumpleSize x 0.35) + 0.35) x 0.45,
    kept within 0.01 .. 0.99 (a NaN size becomes 0.01). */
float emulsionFeatureSize (float crumpleSize) noexcept;

/** floor (seed x 10000), saturated to +-1e9 and 0 for NaN, so stored seeds
    far outside 0..1 still give a defined integer. */
int emulsionNoiseSeed (float seed) noexcept;

/** The two noises of a render: polar (6 octaves, the feature size) and
    plane (4 octaves, feature size 0.5), both seeded with the noise seed. */
struct EmulsionNoises
{
    FractalNoise polar, plane;
};
EmulsionNoises makeEmulsionNoises (const EmulsionLiftSettings& settings);

/** What the field needs of the image size and the settings. */
struct EmulsionFieldConstants
{
    int width = 0, height = 0;
    float cx = 0, cy = 0; ///< the centre
    float diagonal = 0;   ///< sqrt (w^2 + h^2), formed in double
    float amplitude = 0;  ///< (influence x 0.45 + 0.15) x 15 x feature size
    float push = 0;       ///< edgePush x 1.65 + 0.15
    float scale = 1;
};
EmulsionFieldConstants makeFieldConstants (int width, int height, const EmulsionLiftSettings& settings) noexcept;

/** Writes the field of rows [y0, y1) to field, two floats (x then y offset)
    per pixel, row y0 first. A non-finite offset is written as 0. Equal to
    reference::buildDisplacementRows. */
void buildDisplacementRows (float* field, int y0, int y1, const EmulsionNoises& noises,
                            const EmulsionFieldConstants& c);

/** What the resampling needs besides the field. */
struct EmulsionResampleConstants
{
    int width = 0, height = 0;
    float cx = 0, cy = 0;
    float insetScale = 1; ///< 1 / (1 - 0.1 x imageInset), formed in double
    float smoothness = 0;
};
EmulsionResampleConstants makeResampleConstants (int width, int height, const EmulsionLiftSettings& settings) noexcept;

/** Rows [y0, y1) of the emulsion image (width x height) from source through
    the field. fieldRows points at the field of row fieldRow0 and must hold
    rows y0 .. min (y1, height - 1). With a shading mask (of the image's size)
    the shading goes there and the colours stay; without one the colours are
    darkened by it directly. Equal to reference::resampleEmulsionRows. */
void resampleEmulsionRows (SxImageRgbaBytes& emulsion, SxImageAlphaByte* shadingMask, const SxImageRgbaBytes& source,
                           const float* fieldRows, int fieldRow0, int y0, int y1,
                           const EmulsionResampleConstants& c);

/** The mask resized (area) so its long side is 3000 pixels (each side at
    least 1) and back (bilinear) to its own size, in row strips over the pool;
    equal to reference::smoothShadingMask. */
void smoothShadingMask (SxImageAlphaByte& mask);

/** Rows [y0, y1): red, green and blue times mask / 255, truncated; alpha stays. */
void applyShadingMaskRows (SxImageRgbaBytes& emulsion, const SxImageAlphaByte& mask, int y0, int y1) noexcept;

/** Where a render also lays its result as it goes: each finished row of
    image cleared and the emulsion row laid over it at opacity (the over
    step), so the output needs no walk of its own. Ignored when image is null,
    the emulsion image itself or of another size. */
struct EmulsionLaying
{
    SxImageRgbaBytes* image = nullptr;
    float opacity = 1.0f;
};

/** The whole render into emulsion (every pixel written) from source:
    row bands of the field over the strip pool, each band keeping its last
    field row for the next. Equal to reference::renderEmulsionLift. */
void renderEmulsionLift (SxImageRgbaBytes& emulsion, const SxImageRgbaBytes& source,
                         const EmulsionLiftSettings& settings, const EmulsionLaying& laying = {});

/** What the resampling reads of a whole displacement field, kept between
    renders: per pixel the source offset from the centre, the stretch and the
    shading term (four floats, each row as four planes). It depends on the
    size and on the settings the field reads (influence, crumple size, edge
    push, seed, scale), never on the picture, the inset or the smoothness. */
struct EmulsionFieldCache
{
    int width = 0, height = 0;
    EmulsionLiftSettings settings;
    std::vector<float> values;
    /** What the field reads of each position and the size alone (four
        floats a pixel), kept while the size stays. */
    int geometryWidth = 0, geometryHeight = 0;
    std::vector<float> geometry;

    /** True when values hold the field of w x h for these settings. */
    bool holds (int w, int h, const EmulsionLiftSettings& s) const noexcept;
};

/** renderEmulsionLift through a kept field: the field and its terms are
    built (row bands) only when the cache does not hold them, then the
    picture is resampled through them. Equal to reference::renderEmulsionLift. */
void renderEmulsionLift (SxImageRgbaBytes& emulsion, const SxImageRgbaBytes& source,
                         const EmulsionLiftSettings& settings, EmulsionFieldCache& cache,
                         const EmulsionLaying& laying = {});

/** Rows of one field band, the neighbour row excluded. */
constexpr int emulsionBandRows = 32;
} // namespace sx::edges

namespace sx::reference
{
/** The field one pixel at a time, every step in scalar form. */
void buildDisplacementRows (float* field, int y0, int y1, const sx::edges::EmulsionNoises& noises,
                            const sx::edges::EmulsionFieldConstants& c);

/** The resampling one pixel at a time, every step in scalar form. */
void resampleEmulsionRows (SxImageRgbaBytes& emulsion, SxImageAlphaByte* shadingMask, const SxImageRgbaBytes& source,
                           const float* fieldRows, int fieldRow0, int y0, int y1,
                           const sx::edges::EmulsionResampleConstants& c) noexcept;

/** The smoothing as two whole-mask resizes on the calling thread. */
void smoothShadingMask (SxImageAlphaByte& mask);

/** The plain render: one w x h field, every step over the whole image on the
    calling thread in the scalar forms above. */
void renderEmulsionLift (SxImageRgbaBytes& emulsion, const SxImageRgbaBytes& source,
                         const sx::edges::EmulsionLiftSettings& settings);
} // namespace sx::reference
