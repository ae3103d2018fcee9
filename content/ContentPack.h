#pragma once
// The built-in content as pack groups: what each group holds, in index order.
#include "core/SxResourcePackWriter.h"

#include <functional>

namespace sx::content
{
struct ContentOptions
{
    /** Items drawn per kind (0: all). Tests draw a few. */
    int itemsPerKind = 0;
    /** Full-size side of edges and scratches, of textures and papers. */
    int largeSide = 3072, mediumSide = 2048;
};

struct ContentPack
{
    std::vector<SxResourcePackGroup> groups;
    juce::StringPairArray optionTexts;
};

/** Draws and encodes every item, on the shared strip pool. */
ContentPack buildContent (const ContentOptions& options = {});

/** The stem of an entry name (up to its last "."). */
juce::String stemOfEntry (const juce::String& name);

/** Every group, entry (descrambled) and option text of the pack at file, so
    a later build step can add groups; false when it cannot be read whole. */
bool readContentPack (const juce::File& file, ContentPack& pack);

/** Reads every group of the pack at file back through the core reader and
    decodes every entry; the problems found, one a line, empty when none. */
juce::String checkContentPack (const juce::File& file);
} // namespace sx::content
