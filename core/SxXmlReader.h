#pragma once
// Stored XML text (nested sets, layer parameters, the pack directory, the
// plist form) into juce::XmlElement trees. JUCE's own XmlDocument can loop
// forever on hostile text, so stored XML is parsed by pugixml, a parser made
// for untrusted input, and only the resulting tree is handed to JUCE.
#include <juce_core/juce_core.h>

#include <memory>

namespace sx
{
/** Deepest element nesting accepted; JUCE frees a tree recursively. */
constexpr int maxXmlDepth = 256;

/** The document element of text, or null when text is not a well-formed
    document, starts with anything but markup, or nests too deep. Processing
    instructions, comments and the DOCTYPE are skipped; entities of a DTD are
    never expanded. Text made only of whitespace is dropped, as JUCE's own
    parser does. */
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text);

/** The same over UTF-8 bytes from a file (invalid sequences become U+FFFD). */
std::unique_ptr<juce::XmlElement> parseXmlBytes (const void* data, size_t size);
} // namespace sx
