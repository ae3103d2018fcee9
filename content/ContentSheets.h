#pragma once
// Contact sheets of the built-in content, for looking at it.
#include <juce_core/juce_core.h>

namespace sx::content
{
/** Writes one numbered sheet per group and one of items applied to our
    sample scene the way their layers apply them; false when a write fails. */
bool writeContentSheets (const juce::File& folder);
} // namespace sx::content
