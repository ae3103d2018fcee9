#pragma once
// The framework's base64 form ("<byte count>.<symbols>", as
// juce::MemoryBlock::toBase64Encoding writes it) read from stored or fetched
// text. The framework's own decoder trusts the count, and a count of "-1" or
// 2^63 asks for that much memory; this one checks it against the symbols
// present before anything is allocated.
#include <juce_core/juce_core.h>

namespace sx
{
/** The bytes of text; false (out unchanged) when text is not that form or
    states more bytes than its symbols hold. */
bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& out);
} // namespace sx
