#pragma once
// Pixel buffers of the built-in artwork and their encodings.
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sx::content
{
/** Grey (channels 1) or RGB (channels 3) pixels, rows without padding. */
struct ContentImage
{
    int width = 0, height = 0, channels = 1;
    std::vector<uint8_t> pixels;

    ContentImage() = default;
    ContentImage (int w, int h, int c, uint8_t fill = 0) : width (w), height (h), channels (c), pixels ((size_t) w * (size_t) h * (size_t) c, fill) {}
    uint8_t* row (int y) noexcept { return pixels.data() + (size_t) y * (size_t) width * (size_t) channels; }
    const uint8_t* row (int y) const noexcept { return pixels.data() + (size_t) y * (size_t) width * (size_t) channels; }
};

/** Area-average reduction (or bilinear growth) to w x h. */
ContentImage resizeImage (const ContentImage& source, int w, int h);

/** PNG with a fast deflate level; grey or RGB as the image holds. */
juce::MemoryBlock encodePng (const ContentImage& image);

/** Baseline JPEG at the given quality (grey or 4:4:4 RGB). */
juce::MemoryBlock encodeJpeg (const ContentImage& image, int quality);

/** Darkness accumulated from anti-aliased marks, 0 (none) .. 1 (black). */
class MarkCanvas
{
public:
    MarkCanvas (int w, int h) : width (w), height (h), dark ((size_t) w * (size_t) h, 0.0f) {}

    /** A stroke from a to b with round caps. Marks keep the darker of what
        is there and their own coverage, so strokes drawn as joined pieces
        stay even where the pieces overlap. */
    void segment (float ax, float ay, float bx, float by, float radius, float strength);
    /** A soft disc: full strength inside radius, fading over softness. */
    void disc (float cx, float cy, float radius, float softness, float strength);

    float at (int x, int y) const noexcept { return dark[(size_t) y * (size_t) width + (size_t) x]; }
    int width, height;
    std::vector<float> dark;

private:
    void add (int x, int y, float a) noexcept
    {
        float& d = dark[(size_t) y * (size_t) width + (size_t) x];
        d = std::max (d, a);
    }
};
} // namespace sx::content
