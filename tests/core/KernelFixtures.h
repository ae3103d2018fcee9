/*
 * Builds pictures and masks whose bytes depend only on size and seed, so a failing comparison can
 * be repeated exactly. A test makes its inputs here, uses copyOf where a kernel will write in
 * place and the old pixels are still needed, then passes result and expectation to
 * firstDifference, whose text becomes the failure message.
 */
#pragma once
// Small fixtures shared by the pixel-kernel tests: seeded random pictures and
// masks (with alpha drawn often from the rounding edges) and byte comparison.
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxSmartPtr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace sx::test
{
inline SxRef<SxImageRgbaBytes> randomImage (int w, int h, uint32_t seed)
{
    auto image = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (w, h));
    std::mt19937 rng (seed);
    static const uint8_t edges[] = { 0, 1, 2, 41, 127, 128, 129, 254, 255 };
    uint8_t* p = image->getPixels();
    // One draw picks the source and a second gives the value, so about one byte in three is taken
    // from edges, colour bytes included. Colour may therefore exceed alpha.
    for (size_t i = 0; i < image->getByteCount(); ++i)
        p[i] = (rng() % 3 == 0) ? edges[rng() % sizeof (edges)] : (uint8_t) rng();
    return image;
}

inline SxRef<SxImageRgbaBytes> filledImage (int w, int h, uint32_t word)
{
    auto image = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (w, h));
    image->fill (word);
    return image;
}

inline SxRef<SxImageAlphaByte> randomMask (int w, int h, uint32_t seed)
{
    auto mask = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (w, h));
    std::mt19937 rng (seed);
    for (int i = 0; i < w * h; ++i)
        mask->values[i] = (uint8_t) rng();
    return mask;
}

/** Empty string when equal, else where the first difference is. */
inline std::string firstDifference (const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    // Checking sizes first also keeps the reads from b below inside its bounds.
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return "sizes differ";
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixel (x, y) != b.getPixel (x, y))
                return "pixel (" + std::to_string (x) + ", " + std::to_string (y) + "): "
                     + std::to_string (a.getPixel (x, y)) + " vs " + std::to_string (b.getPixel (x, y));
    return {};
}

inline std::string firstDifference (const SxImageAlphaByte& a, const SxImageAlphaByte& b)
{
    if (a.width != b.width || a.height != b.height)
        return "sizes differ";
    // The flat index is turned back into column and row: 13 in a mask 5 wide is reported as 3, 2.
    for (int i = 0; i < a.width * a.height; ++i)
        if (a.values[i] != b.values[i])
            return "value " + std::to_string (i % a.width) + ", " + std::to_string (i / a.width) + ": "
                 + std::to_string (a.values[i]) + " vs " + std::to_string (b.values[i]);
    return {};
}

// Callers rely on the copy having its own pixels, as they write to one image and still read the
// other.
inline SxRef<SxImageRgbaBytes> copyOf (const SxImageRgbaBytes& image)
{
    return SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (image));
}
} // namespace sx::test
