#pragma once
// Reading and writing effect parameters that come back from files: colours
// as the four ".red", ".green", ".blue", ".alpha" integer keys, clamped to
// bytes, numbers that read as the default when the file holds inf or NaN,
// and list lengths that stop where the stored entries do.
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

/** A stored list's length: the count under countKey, but no more than the
    entries entryKey + 0, 1, ... present one after the other. */
inline int storedRecordCount (const juce::PropertySet& set, const juce::String& countKey, const juce::String& entryKey)
{
    const int count = set.getIntValue (countKey, 0);
    int present = 0;
    while (present < count && set.containsKey (entryKey + juce::String (present)))
        ++present;
    return present;
}
} // namespace sx
