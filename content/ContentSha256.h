#pragma once
// The digest that shows two runs drew the same pack.
#include <juce_core/juce_core.h>

namespace sx::content
{
/** SHA-256 of a block, as lower-case hex. */
juce::String sha256Hex (const void* data, size_t size);
} // namespace sx::content
