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

/** Why the groups cannot form a readable pack, naming the group or item; empty
    when they can. The directory is one flat set of names, and items are found
    by name or stem: a repeated group or stem, an empty, "." or ".." name, one
    holding "/" or NUL, or a group "binaryFileVersion" or ending "_optionData"
    would overwrite or hide another entry. Option groups follow group rules. */
juce::String checkResourcePackNames (const std::vector<SxResourcePackGroup>& groups,
                                     const juce::StringPairArray& optionTexts = {});

/** Writes the pack through a temporary file and a rename. optionTexts maps a
    group name to its option text, stored under name + "_optionData". Entries
    are placed one after the other from offset 8; false (nothing written, the
    reason in problem when given) when the names fail checkResourcePackNames,
    when an offset or length would not fit the directory's 32-bit fields, or
    when the write fails. */
bool writeResourcePack (const juce::File& target, int version, const std::vector<SxResourcePackGroup>& groups,
                        const juce::StringPairArray& optionTexts = {}, juce::String* problem = nullptr);
