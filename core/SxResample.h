#pragma once
// Scaled drawing and region copies between colour buffers. The sampler and
// the resizers are members of SxImageRgbaBytes (declared with it, defined in
// SxResample.cpp). Every mode treats all four bytes alike; no mode weights
// colours by alpha.
#include "core/SxImageRgbaBytes.h"

#include <juce_graphics/juce_graphics.h>

namespace sx
{
/** Resampling modes of drawRgbaImageScaled (and resize, which adds
    resampleAuto: box when narrower, else bilinear). */
enum RgbaResampleMode
{
    resampleBilinear = 1,
    resampleBox = 3,
    resampleAuto = 4
};
} // namespace sx

/** Draws sourceRect of source into destRect of destination (kernel
    rectangles), clipped to the destination. Equal truncated spans copy pixels
    exactly; otherwise mode 1 samples bilinearly and mode 3 averages the
    covered source pixels. Any other mode draws nothing, as do rectangles that
    are not finite or a destination span below one pixel. */
void drawRgbaImageScaled (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxKernelRect& sourceRect,
                          const SxKernelRect& destRect, int mode);

/** Copies sourceRect of source to destination with its corner at point,
    clipped to both buffers. */
void copyRgbaImageRegion (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxKernelRect& sourceRect,
                          juce::Point<float> point);

/** The row-by-row copy for callers that have placed both regions inside
    their buffers already. Rows or columns that would fall outside either
    buffer are left out rather than copied. */
void copyRgbaImageRegionUnclipped (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source,
                                   const SxKernelRect& sourceRect, juce::Point<float> point);

namespace sx::reference
{
/** The bilinear sampler channel by channel, every step truncating (what
    SxImageRgbaBytes::sampleInterpolated gives). */
uint32_t sampleBilinear (const SxImageRgbaBytes& image, float x, float y) noexcept;

/** Pixel by pixel through SxImageRgbaBytes::sampleInterpolated (mode 1) or
    single-precision sums in row order (mode 3). */
void drawRgbaImageScaled (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxKernelRect& sourceRect,
                          const SxKernelRect& destRect, int mode);
} // namespace sx::reference
