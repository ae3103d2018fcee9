#pragma once
// A contact sheet of the baked previews, one row of tiles per category, for
// looking at the built-in presets.
#include <juce_core/juce_core.h>

#include <vector>

namespace sx::content
{
struct BakeSheetEntry
{
    juce::String category, name;
    /** The whole preset file; its preview is cut from it. */
    juce::MemoryBlock file;
};

/** Writes the sheet as PNG; false when a preview does not decode or the write fails. */
bool writeBakeSheet (const juce::File& target, const juce::StringArray& categories, const std::vector<BakeSheetEntry>& entries);
} // namespace sx::content
