#pragma once
// The canvas's own pixel steps: the tiled surface texture, the tint laid
// through a mask by a triple overlay, the film's edge mode blend and the
// relief on the CPU. Each has a plain form written from its formula
// (sx::reference) and the fast form the canvas runs, proven byte-equal.
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"

#include <cstdint>
#include <vector>

/** Fills destination with source repeated at scale times its size, offset by
    (offsetX, offsetY). Below a scale of 0.5 the source is shrunk once
    (bilinear, each side at least 1) and repeated with nearest sampling;
    otherwise it is sampled bilinearly with 8-bit weights. A scale that is not
    a positive finite number counts as the smallest one. */
void tileAlphaImageScaled (SxImageAlphaByte& destination, const SxImageAlphaByte& source, double offsetX,
                           double offsetY, double scale);

/** destination = mix (destination, triple overlay of source with the mask's
    grey-to-colour tint, colour alpha / 255) over the pixels of source (cut to
    what destination and mask cover). colour is a pixel word. */
void overlayTintThroughMask (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source,
                             const SxImageAlphaByte& mask, uint32_t colour);

/** The film's second edge pass: every pixel blended with the half edge
    colour through the mask by mode (0 to 9; others leave the paper as it is).
    strength is the edge colour strength (its 8-bit form is taken modulo 256
    by mode 2, clamped by the others). */
void blendEdgeMode (SxImageRgbaBytes& paper, const SxImageAlphaByte& mask, uint32_t edgeColour, float strength,
                    int mode);

/** The relief lighting of renderBumpMapRelief on the CPU: the GPU's formula
    in single precision, once per pair of height differences, applied to the
    channels in whole-number steps; within 2 levels of the GPU's result. */
void renderReliefOnCpu (SxImageRgbaBytes& image, const SxImageAlphaByte& heightMask, float bumpMapScale,
                        float lightAngle, float lightHeight, float depth, float lightAdjuster, float shadowAdjuster);

/** The relief's lighting table, kept between renders by its caller: it
    depends only on the light, the depth over the image size, the bump scale
    and the adjusters, never on the pixels. */
struct ReliefWeights
{
    float terms[7] {};
    std::vector<int16_t> weight;
    /** False when no weight is large enough to change a channel (a shallow
        relief, such as the surface texture at strength 0): the pass is skipped. */
    bool movesChannels = false;

    /** True when weight holds the table of these terms. */
    bool holds (const float (&key)[7]) const noexcept;
};

/** renderReliefOnCpu through a kept table, rebuilt only when its terms changed. */
void renderReliefOnCpu (SxImageRgbaBytes& image, const SxImageAlphaByte& heightMask, float bumpMapScale,
                        float lightAngle, float lightHeight, float depth, float lightAdjuster, float shadowAdjuster,
                        ReliefWeights& kept);

/** Where the canvas's relief runs: true for the CPU form, false for the GPU
    runner. The one place that decides it. */
bool canvasReliefRunsOnCpu();

namespace sx::edges
{
/** The triple overlay of the film and the tint. */
constexpr inline int overlayValue (int x, int c) noexcept
{
    if (x < 128)
    {
        const int v = 2 * x * c / 255;
        return v < 255 ? v : 255;
    }
    const int e = 2 * (255 - x) * (255 - c) / 255;
    return e > 255 ? 0 : 255 - e;
}

/** trunc (value x 255) clamped to 0..255, without an undefined cast for
    values far outside or not a number (0). */
int alphaFromStrength (double value) noexcept;
/** trunc (value x 255) taken modulo 256 (edge mode 2's strength). */
int alphaFromStrengthModulo (double value) noexcept;
} // namespace sx::edges

namespace sx::reference
{
void tileAlphaImageScaled (SxImageAlphaByte& destination, const SxImageAlphaByte& source, double offsetX,
                           double offsetY, double scale);
void overlayTintThroughMask (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source,
                             const SxImageAlphaByte& mask, uint32_t colour);
void blendEdgeMode (SxImageRgbaBytes& paper, const SxImageAlphaByte& mask, uint32_t edgeColour, float strength,
                    int mode);
} // namespace sx::reference
