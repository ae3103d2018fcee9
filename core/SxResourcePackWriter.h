#pragma once
// Builds resource pack files in the format the reader (core/SxResourcePack.h)
// expects, for the build step that packs the built-in content.
#include <juce_core/juce_core.h>

#include <vector>

struct SxResourcePackEntry
{
    juce::String name;       ///< usually a file name with extension
    juce::MemoryBlock bytes; ///< stored as given (scrambled when the version is above 0)
};

struct SxResourcePackGroup
{
    juce::String name;
    std::vector<SxResourcePackEntry> entries;
};

/** Writes the pack through a temporary file and a rename. optionTexts maps a
    group name to its option text, stored under name + "_optionData". Entries
    are placed one after the other from offset 8; false when an offset or
    length would not fit the directory's 32-bit fields, or the write fails. */
bool writeResourcePack (const juce::File& target, int version, const std::vector<SxResourcePackGroup>& groups,
                        const juce::StringPairArray& optionTexts = {});
