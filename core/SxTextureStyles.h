#pragma once
// The colour styles through which a texture or scratch mask changes a
// picture: 0 fades alpha, 1 tints towards a colour, 2 to 6 lay a derived
// colour (negative, two contrast flips, colour subtracted, negative plus
// colour) over the pixel with the mask's coverage. Integer steps throughout.
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"

#include <cstdint>
#include <memory>

/** The 64 K table of mask value and alpha pairs a style walk takes from the
    strength, kept by its caller between walks: a walk at the same style kind
    and strength (a new picture below, say) reads it as it is. */
class TextureStyleTables
{
public:
    TextureStyleTables();
    ~TextureStyleTables();
    TextureStyleTables (const TextureStyleTables&) = delete;
    TextureStyleTables& operator= (const TextureStyleTables&) = delete;

    /** The table of style's kind (0, or any of 2 to 6) at the clamped
        strength k, built when the kept one is of another. */
    const uint8_t* pairsFor (int style, float k);

private:
    std::unique_ptr<uint8_t[]> values;
    int kind = -1;
    uint32_t strengthBits = 0;
};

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
/** The same through tables kept between calls. */
void applyTextureStyle (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, const SxImageAlphaByte& mask,
                        int style, float strength, uint32_t colour, float colourStrength, TextureStyleTables& kept);
