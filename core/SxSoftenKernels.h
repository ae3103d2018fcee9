#pragma once
// The two pixel steps of the soft-focus look on the CPU: an alpha-weighted
// Gaussian (transparent pixels lend no colour to their neighbours) and a
// blend back towards a sharp source through a mask.
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"

/** Gaussian of the given spread (pixels, one axis) in place on the colours,
    weighted by alpha; alpha is kept, and a pixel with no opaque neighbours
    keeps its colour. A spread below 0.5 or a non-finite one does nothing. */
void alphaWeightedGaussianBlur (SxImageRgbaBytes& image, double sigma);
/** The same Gaussian of source written to destination (same size, another
    buffer); a spread below 0.5 or a non-finite one copies source. */
void alphaWeightedGaussianBlur (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, double sigma);
/** The same, and laid = source with destination over it at opacity (as
    compositeOverWithOpacity gives), each strip laid while its rows are still
    in the cache. All three must have one size and be distinct buffers,
    otherwise nothing is drawn. */
void alphaWeightedGaussianBlur (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, double sigma,
                                SxImageRgbaBytes& laid, float opacity);

/** image = mix (image, source, 1 - mask x strength) on all four bytes, with
    the weight of image k = round (mask x strength) in 0..255 and
    (image x k + source x (255 - k) + 127) / 255. Sizes must all match,
    otherwise nothing changes. */
void maskBlend (SxImageRgbaBytes& image, const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                float strength);

namespace sx::reference
{
void maskBlend (SxImageRgbaBytes& image, const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                float strength);
} // namespace sx::reference
