#pragma once
// Toning through a 512 x 512 lookup image (an 8 x 8 grid of 64 x 64 red-green
// tiles, one per blue step), byte for byte the GPU colour reference's
// sampling and mix: each pixel samples the two tiles about its blue with the
// sampler's 8-bit bilinear steps and mixes them and the pixel in double.
#include <cstdint>
#include <vector>

namespace sx
{
/** A lookup laid out for the wide form, kept beside the lookup while it
    stays the same: per blue tile k, texel row and red byte the sampler's
    red steps on that row and the row below, in tiles k and k + 1, side by
    side in 12 bytes, so one load holds what a pixel's samples need.
    12.6 MB; a grey lookup's (every texel's three channels alike) keeps one
    channel, in its first 4.2 MB. Stays empty where the processor has no
    AVX2. */
class LookupGradingTable
{
public:
    /** Lays out lookup (512 x 512 pixel words) anew, in strips. */
    void layOut (const uint32_t* lookup);
    bool isEmpty() const noexcept { return entries.empty(); }
    bool isGrey() const noexcept { return grey; }
    const uint8_t* data() const noexcept { return entries.data(); }

private:
    std::vector<uint8_t> entries;
    bool grey = false;
};

/** destination = source toned through lookup (512 x 512 pixel words, rows
    without gaps) at strength 0..1, for count pixels; source may be
    destination. Eight pixels a step where the processor has AVX2. */
void lookupGradeRow (const uint8_t* source, uint8_t* destination, int count, const uint32_t* lookup,
                     float strength) noexcept;
/** The same through lookup's laid-out table, which may be empty. */
void lookupGradeRow (const uint8_t* source, uint8_t* destination, int count, const uint32_t* lookup,
                     const LookupGradingTable& table, float strength) noexcept;
} // namespace sx
