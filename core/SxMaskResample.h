#pragma once
// Copies, scaled drawing, resizing and point sampling of 8-bit masks. The
// rectangle arguments are truncated to whole numbers in place when the caller
// passes a modifiable rectangle; every read and write stays inside the masks.
#include "core/SxImageAlphaByte.h"

#include <juce_graphics/juce_graphics.h>

namespace sx
{
/** Resampling modes of drawAlphaImageScaled and resizeAlphaImage. */
enum MaskResampleMode : unsigned
{
    maskNearest = 0,
    maskBilinear = 1,
    maskBicubic = 2,
    maskArea = 3,
    maskAreaOrBilinear = 4, // area when shrinking, bilinear when enlarging
    maskNoResample = 50     // resizeAlphaImage only: a zeroed mask of the new size
};
} // namespace sx

/** Copies the region (inclusive ends, truncated in place) of source to
    destination with its corner at position, clipped to both masks. */
void copyAlphaImageRegion (SxImageAlphaByte& destination, const SxImageAlphaByte& source, SxKernelRect& region,
                           juce::Point<float> position);
void copyAlphaImageRegion (SxImageAlphaByte& destination, const SxImageAlphaByte& source, const SxKernelRect& region,
                           juce::Point<float> position);

/** Draws sourceRect of source scaled into destRect, clipped to the
    destination; equal truncated sizes copy. Modes above 4 draw nothing. */
void drawAlphaImageScaled (SxImageAlphaByte& destination, const SxImageAlphaByte& source, SxKernelRect& sourceRect,
                           SxKernelRect& destRect, unsigned mode);
void drawAlphaImageScaled (SxImageAlphaByte& destination, const SxImageAlphaByte& source, const SxKernelRect& sourceRect,
                           const SxKernelRect& destRect, unsigned mode);

/** Replaces the mask's values by a newWidth x newHeight block holding the old
    content drawn in mode (mode 50: zeros). The mask object stays the same. A
    negative size leaves the mask as it is. */
void resizeAlphaImage (SxImageAlphaByte& mask, int newWidth, int newHeight, unsigned mode);

/** The value at (x, y): kind 0 nearest, 1 bilinear, 2 bicubic, 3 a centre
    weighted average of the value and its four neighbours. 0 for an empty mask
    or an unknown kind. */
int sampleAlphaImage (const SxImageAlphaByte& mask, int kind, float x, float y);
