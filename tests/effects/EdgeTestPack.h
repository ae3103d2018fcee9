#pragma once
// Small resource packs for the edge tests: grey pictures given as masks,
// written with the pack writer and handed to the reader through the test
// main component.
#include "core/SxImageAlphaByte.h"
#include "core/SxResourcePack.h"
#include "core/SxResourcePackWriter.h"
#include "tests/support/TestAppComponent.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace sx::test
{
/** A PNG whose grey is the mask value, so (r + g + b) / 3 reads it back exactly. */
inline juce::MemoryBlock greyPng (int w, int h, const std::function<int (int, int)>& value)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto v = (juce::uint8) value (x, y);
            image.setPixelAt (x, y, juce::Colour (v, v, v));
        }
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock flatPng (int w, int h, int value)
{
    return greyPng (w, h, [value] (int, int) {
        return value;
    });
}

struct PackPicture
{
    juce::String name;
    juce::MemoryBlock png;
};

/** Writes a pack of the groups into a fresh folder and makes it the one the
    reader sees (the directory is reloaded). */
inline void installTestPack (TestAppComponent& app,
                             const std::vector<std::pair<juce::String, std::vector<PackPicture>>>& groups,
                             const juce::StringPairArray& options = {})
{
    std::vector<SxResourcePackGroup> packGroups;
    for (auto& [name, pictures] : groups)
    {
        SxResourcePackGroup g;
        g.name = name;
        for (auto& p : pictures)
            g.entries.push_back ({ p.name + ".png", p.png });
        packGroups.push_back (std::move (g));
    }
    const auto file = freshFolder ("pack").getChildFile ("test.bin");
    ASSERT_TRUE (writeResourcePack (file, 0, packGroups, options));
    app.resourcePackFile = file;
    resetResourcePackDirectory();
}

/** Back to no pack at all. */
inline void removeTestPack (TestAppComponent& app)
{
    app.resourcePackFile = juce::File();
    resetResourcePackDirectory();
}

inline std::vector<uint8_t> maskValues (const SxImageAlphaByte& m)
{
    return std::vector<uint8_t> (m.values, m.values + (size_t) m.width * (size_t) m.height);
}
} // namespace sx::test
