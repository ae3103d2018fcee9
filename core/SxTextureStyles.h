#pragma once
// The colour styles through which a texture or scratch mask changes a
// picture: 0 fades alpha, 1 tints towards a colour, 2 to 6 lay a derived
// colour (negative, two contrast flips, colour subtracted, negative plus
// colour) over the pixel with the mask's coverage. Integer steps throughout.
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"

#include <cstdint>

/** In place, where mask m is low the style shows most. strength is clamped
    to 0..1 (not finite: 0); colour is a pixel word (alpha unused) and
    colourStrength the target alpha of style 1. A style outside 0..6, or a
    mask of another size, leaves the picture as it is. */
void applyTextureStyle (SxImageRgbaBytes& image, const SxImageAlphaByte& mask, int style, float strength,
                        uint32_t colour, float colourStrength);

/** image = source (copyPixelsFrom) and then the style, in one walk over the
    rows when both have the same size: the same bytes as the two steps. */
void applyTextureStyle (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, const SxImageAlphaByte& mask, int style,
                        float strength, uint32_t colour, float colourStrength);
