#pragma once
// The pixel (and colour) word: the four bytes A, R, G, B of a pixel read as a
// little-endian 32-bit value, so alpha is the lowest byte. 0xFFFFFFFF is
// opaque white, 0x000000FF opaque black.
#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// Kernels read the four bytes of a pixel as one native 32-bit word.
#if ! JUCE_LITTLE_ENDIAN
 #error "The pixel word layout assumes a little-endian processor"
#endif

namespace sx
{
constexpr inline uint32_t makePixelWord (uint8_t a, uint8_t r, uint8_t g, uint8_t b) noexcept
{
    return (uint32_t) a | ((uint32_t) r << 8) | ((uint32_t) g << 16) | ((uint32_t) b << 24);
}
constexpr inline uint8_t wordAlpha (uint32_t w) noexcept { return (uint8_t) w; }
constexpr inline uint8_t wordRed (uint32_t w) noexcept { return (uint8_t) (w >> 8); }
constexpr inline uint8_t wordGreen (uint32_t w) noexcept { return (uint8_t) (w >> 16); }
constexpr inline uint8_t wordBlue (uint32_t w) noexcept { return (uint8_t) (w >> 24); }

/** The framework colour of a pixel word (straight alpha). */
inline juce::Colour colourFromWord (uint32_t w) noexcept
{
    return juce::Colour (wordRed (w), wordGreen (w), wordBlue (w), wordAlpha (w));
}
/** The pixel word of a framework colour. */
inline uint32_t wordFromColour (juce::Colour c) noexcept
{
    return makePixelWord (c.getAlpha(), c.getRed(), c.getGreen(), c.getBlue());
}
} // namespace sx
