#pragma once
// Seeded grey "cloudy" JPEGs standing in for the pack's pictures in benches,
// and a resource pack of them.
#include "core/SxResourcePackWriter.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <tuple>
#include <vector>

namespace sx::bench
{
/** A w x h grey picture of waves (amplitude around mid-grey) plus uniform
    noise of noiseSpan levels, as a quality-0.9 JPEG. Same seed, same bytes. */
inline juce::MemoryBlock cloudyJpeg (int w, int h, uint32_t seed, float amplitude = 60.0f, int noiseSpan = 60)
{
    juce::Image image (juce::Image::RGB, w, h, false);
    std::mt19937 rng (seed);
    const float fx = 0.004f + (float) (rng() % 100) * 0.0001f, fy = 0.006f + (float) (rng() % 100) * 0.0001f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float v = 127.5f + amplitude * std::sin ((float) x * fx) * std::cos ((float) y * fy)
                            + (float) (rng() % (uint32_t) noiseSpan) - (float) noiseSpan * 0.5f;
            const auto g = (juce::uint8) juce::jlimit (0.0f, 255.0f, v);
            image.setPixelAt (x, y, juce::Colour (g, g, g));
        }
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.9f);
    jpeg.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** A temporary pack file with three cloudy pictures per group (name, width,
    height), named group + index + ".jpg", seeds counting from 1; each
    picture is also handed to keep when given. */
inline juce::File writeCloudyPack (
    const std::vector<std::tuple<const char*, int, int>>& groups, const char* fileName,
    const std::function<void (const juce::String& group, const juce::String& name, const juce::MemoryBlock& jpeg)>&
        keep = {})
{
    std::vector<SxResourcePackGroup> pack;
    uint32_t seed = 1;
    for (auto [group, w, h] : groups)
    {
        SxResourcePackGroup g;
        g.name = group;
        for (int i = 0; i < 3; ++i)
        {
            const auto name = juce::String (group) + juce::String (i);
            auto jpeg = cloudyJpeg (w, h, seed++);
            if (keep)
                keep (group, name, jpeg);
            g.entries.push_back ({ name + ".jpg", std::move (jpeg) });
        }
        pack.push_back (std::move (g));
    }
    const auto file = juce::File::createTempFile (fileName);
    writeResourcePack (file, 0, pack, {});
    return file;
}
} // namespace sx::bench
