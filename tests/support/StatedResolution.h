#pragma once
// The resolution a PNG or JPEG file states, read straight from its bytes, so
// a test sees what any other program reading the file would: the PNG pHYs
// chunk and the JPEG JFIF header, each as { unit, x, y }, and { -1, -1, -1 }
// when the file states none.
#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace sx::test
{
using StatedResolution = std::array<long, 3>;

inline StatedResolution pngResolution (const juce::MemoryBlock& file)
{
    const auto* b = static_cast<const uint8_t*> (file.getData());
    const size_t n = file.getSize();
    auto be32 = [b] (size_t at) {
        return (long) (((uint32_t) b[at] << 24) | ((uint32_t) b[at + 1] << 16) | ((uint32_t) b[at + 2] << 8) | b[at + 3]);
    };
    for (size_t at = 8; at + 12 <= n;)
    {
        const auto length = (size_t) be32 (at);
        if (std::memcmp (b + at + 4, "pHYs", 4) == 0 && length == 9 && at + 17 <= n)
            return { (long) b[at + 16], be32 (at + 8), be32 (at + 12) };
        if (std::memcmp (b + at + 4, "IDAT", 4) == 0)
            break; // pHYs comes before the pixels
        at += 12 + length;
    }
    return { -1, -1, -1 };
}

inline StatedResolution jpegResolution (const juce::MemoryBlock& file)
{
    const auto* b = static_cast<const uint8_t*> (file.getData());
    if (file.getSize() < 18 || b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF || b[3] != 0xE0
        || std::memcmp (b + 6, "JFIF", 5) != 0)
        return { -1, -1, -1 };
    return { (long) b[13], (long) ((b[14] << 8) | b[15]), (long) ((b[16] << 8) | b[17]) };
}
} // namespace sx::test
