#pragma once
// CPU references of the GPU colour filters, from the same formulas, for the
// tests and benchmarks. Pixels are packed A, R, G, B rows.
#include <cstdint>
#include <vector>

namespace sx::gpu
{
std::vector<uint8_t> referenceRgbToLab (const std::vector<uint8_t>& pixels);
std::vector<uint8_t> referenceLabToRgb (const std::vector<uint8_t>& pixels);

/** The 512 × 512 lookup image that maps every colour to itself. */
std::vector<uint8_t> makeIdentityLookupImage();

/** Lookup toning with the GPU's 8-bit bilinear sampling of the lookup image. */
std::vector<uint8_t> referenceLookup (const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& lookup, float strength);

/** Saturation, contrast and gamma with the filter's amounts (contrast and
    gamma already + 1) and luminance weights. */
std::vector<uint8_t> referenceSaturateContrastGamma (const std::vector<uint8_t>& pixels, float saturateAmount,
                                                     float contrastAmount, float gammaAmount,
                                                     float redWeight, float greenWeight, float blueWeight);
} // namespace sx::gpu
