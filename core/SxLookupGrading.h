#pragma once
// Toning through a 512 x 512 lookup image (an 8 x 8 grid of 64 x 64 red-green
// tiles, one per blue step), byte for byte the GPU colour reference's
// sampling and mix: each pixel samples the two tiles about its blue with the
// sampler's 8-bit bilinear steps and mixes them and the pixel in double.
#include <cstdint>

namespace sx
{
/** destination = source toned through lookup (512 x 512 pixel words, rows
    without gaps) at strength 0..1, for count pixels; source may be
    destination. Eight pixels a step where the processor has AVX2. */
void lookupGradeRow (const uint8_t* source, uint8_t* destination, int count, const uint32_t* lookup,
                     float strength) noexcept;
} // namespace sx
