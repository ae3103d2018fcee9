#pragma once
// JPEG and PNG writing with the picture's resolution in the file: the JFIF
// density in dots per inch and the PNG pHYs chunk in pixels per metre, taken
// from the image's properties "resX" and "resY" (72 when absent).
#include <juce_graphics/juce_graphics.h>

namespace sx
{
struct ImageWriter
{
    /** The JFIF densities for resX, resY: each rounded; both 72 when either
        lies outside 1..65535 (or a value is missing or not a number). */
    static std::pair<int, int> jpegDensity (const juce::var& resX, const juce::var& resY);
    /** pHYs pixels per metre: floor (res * 39.3701 + 0.5); both 2835 when
        either value is not above 0. */
    static std::pair<unsigned, unsigned> pngPixelsPerMetre (const juce::var& resX, const juce::var& resY);

    /** quality 0..1 (0.85 when negative). False when encoding failed. */
    static bool writeJpeg (const juce::Image& image, juce::OutputStream& out, float quality = -1.0f);
    static bool writePng (const juce::Image& image, juce::OutputStream& out);
};
} // namespace sx
