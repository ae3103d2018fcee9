#pragma once
// Reading and writing effect parameters that come back from files: colours
// as the four ".red", ".green", ".blue", ".alpha" integer keys, clamped to
// bytes, and numbers that read as the default when the file holds inf or NaN.
#include "core/SxPixelWord.h"
#include "core/SxPropertySet.h"

#include <algorithm>
#include <cmath>

namespace sx
{
inline void writeStoredColour (juce::PropertySet& set, const juce::String& key, juce::uint32 word)
{
    setIntProperty (set, key + ".red", wordRed (word));
    setIntProperty (set, key + ".green", wordGreen (word));
    setIntProperty (set, key + ".blue", wordBlue (word));
    setIntProperty (set, key + ".alpha", wordAlpha (word));
}

inline juce::uint32 readStoredColour (const juce::PropertySet& set, const juce::String& key)
{
    auto channel = [&] (const char* suffix) {
        return (uint8_t) std::clamp (set.getIntValue (key + suffix, 0), 0, 255);
    };
    return makePixelWord (channel (".alpha"), channel (".red"), channel (".green"), channel (".blue"));
}

inline float readStoredFloat (const juce::PropertySet& set, const juce::String& key, float fallback)
{
    const float v = getFloatProperty (set, key, fallback);
    return std::isfinite (v) ? v : fallback;
}
} // namespace sx
