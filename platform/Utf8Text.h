#pragma once
// Text from outside bytes into juce::String. JUCE copies invalid UTF-8 as it
// is and later walks past the end of it, so every string read from a file,
// a database or a pack goes through here first.
#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

namespace sx
{
/** True when the bytes are strict UTF-8: no overlong forms, no surrogates,
    nothing above U+10FFFF, no sequence cut short and no 0 byte. */
bool isStrictUtf8 (const char* data, size_t size) noexcept;

/** The bytes as UTF-8 with every invalid sequence (and every 0 byte)
    replaced by U+FFFD; unchanged when they are valid already. */
std::string repairUtf8 (const char* data, size_t size);

/** A string of the bytes, invalid sequences replaced by U+FFFD. */
juce::String stringFromUtf8 (const char* data, size_t size);
} // namespace sx
