/*
 * Turns stored XML into juce::XmlElement trees by letting pugixml parse the text and then copying
 * its nodes. Both public functions end in parseUtf8, which skips a byte order mark and leading
 * whitespace, parses the rest and hands the document element to the recursive copyNode. Null
 * stands for any refusal: no markup at the start, a parse error, an unusable element name or too
 * deep a nesting.
 */
#include "core/SxXmlReader.h"

#include "platform/Utf8Text.h"

#include <pugixml.hpp>

#include <cstring>

namespace
{
juce::String textOf (const char* s) { return sx::stringFromUtf8 (s, std::strlen (s)); }

bool isValidName (const juce::String& name)
{
    if (name.isEmpty())
        return false;
    for (auto c : name)
        if (c <= ' ' || c == '<' || c == '>' || c == '/' || c == '=' || c == '"' || c == '\'')
            return false;
    return true;
}

// Fills element from node; false when the tree goes deeper than allowed.
bool copyNode (const pugi::xml_node& node, juce::XmlElement& element, int depth)
{
    // parseUtf8 passes 1 for the root, so 256 nested levels are copied and an element at level 257
    // fails the parse.
    if (depth > sx::maxXmlDepth)
        return false;
    for (auto a = node.first_attribute(); a; a = a.next_attribute())
    {
        const auto name = textOf (a.name());
        // An attribute with an unusable name is dropped, while an element with one, further down,
        // fails the whole parse.
        if (isValidName (name))
            element.setAttribute (name, textOf (a.value()));
    }
    for (auto child = node.first_child(); child; child = child.next_sibling())
    {
        switch (child.type())
        {
            case pugi::node_element:
            {
                const auto name = textOf (child.name());
                if (! isValidName (name))
                    return false;
                auto* e = element.createNewChildElement (name);
                // The children added so far stay in the tree on failure; the unique_ptr in
                // parseUtf8 frees them with the root.
                if (! copyNode (child, *e, depth + 1))
                    return false;
                break;
            }
            case pugi::node_pcdata:
            case pugi::node_cdata:
                element.addTextElement (textOf (child.value()));
                break;
            default:
                break;
        }
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseUtf8 (const char* data, size_t size)
{
    // JUCE reads only text that starts with markup; option texts and other
    // plain values must stay plain.
    size_t start = 0;
    if (size >= 3 && std::memcmp (data, "\xEF\xBB\xBF", 3) == 0)
        start = 3;
    while (start < size && (data[start] == ' ' || data[start] == '\t' || data[start] == '\r' || data[start] == '\n'))
        ++start;
    if (start >= size || data[start] != '<')
        return nullptr;

    pugi::xml_document doc;
    // Leaving out parse_ws_pcdata drops text made only of whitespace, and parse_wconv_attribute
    // turns tabs and line breaks in attribute values into spaces.
    const unsigned options = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute;
    const auto result = doc.load_buffer (data + start, size - start, options, pugi::encoding_utf8);
    if (! result)
        return nullptr;
    const auto root = doc.document_element();
    if (! root)
        return nullptr;
    const auto name = textOf (root.name());
    if (! isValidName (name))
        return nullptr;
    auto element = std::make_unique<juce::XmlElement> (name);
    if (! copyNode (root, *element, 1))
        return nullptr;
    return element;
}
} // namespace

namespace sx
{
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    return parseUtf8 (utf8, std::strlen (utf8));
}

std::unique_ptr<juce::XmlElement> parseXmlBytes (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;
    const auto text = repairUtf8 (static_cast<const char*> (data), size);
    return parseUtf8 (text.data(), text.size());
}
} // namespace sx
