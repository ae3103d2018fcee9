#include "ui/kit/base/SxSvgReader.h"

#include "core/SxXmlReader.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
/** Whether text holds a number beyond a million (or one too large for a
    double). */
bool holdsFarNumber (const juce::String& text)
{
    const std::string bytes = text.toStdString();
    const char* p = bytes.c_str();
    for (const char* c = p; *c != 0; ++c)
    {
        const bool starts = (*c >= '0' && *c <= '9') || (*c == '.' && c[1] >= '0' && c[1] <= '9');
        if (! starts || (c > p && ((c[-1] >= '0' && c[-1] <= '9') || c[-1] == '.')))
            continue;
        char* end = nullptr;
        const double v = std::strtod (c, &end);
        if (! (std::fabs (v) <= 1.0e6))
            return true;
        c = end > c ? end - 1 : c;
    }
    return false;
}

/** Whether element or a child gives a coordinate, size or transform far
    beyond any icon: the builder keeps whole-number bounds of what it
    builds, whose sums such numbers overflow. Names and links are left out. */
bool reachesFar (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto name = element.getAttributeName (i);
        if (name == "id" || name == "class" || name.endsWith ("href") || name.startsWith ("xmlns"))
            continue;
        if (holdsFarNumber (element.getAttributeValue (i)))
            return true;
    }
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (reachesFar (*child))
            return true;
    return false;
}

void removeWhatTheBuilderFollows (juce::XmlElement& element)
{
    for (auto* child = element.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->hasTagNameIgnoringNamespace ("image") || child->hasTagNameIgnoringNamespace ("clipPath"))
        {
            element.removeChildElement (child, true);
        }
        else
        {
            // Nothing may name a <use>, so no chain of them can form.
            if (child->hasTagNameIgnoringNamespace ("use"))
                child->removeAttribute ("id");
            // The builder reads past the end of path data that ends in an
            // "H" or "V" without its number (it skips spaces, then one more
            // character); a final character that is no number stops it there.
            if (child->hasAttribute ("d"))
                child->setAttribute ("d", child->getStringAttribute ("d") + " #");
            removeWhatTheBuilderFollows (*child);
        }
        child = next;
    }
}
} // namespace

namespace sx
{
std::unique_ptr<juce::Drawable> drawableFromSvg (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > maxSvgBytes)
        return {};
    auto xml = parseXmlBytes (data, size);
    if (xml == nullptr || ! xml->hasTagNameIgnoringNamespace ("svg"))
        return {};
    if (reachesFar (*xml))
        return {};
    removeWhatTheBuilderFollows (*xml);
    auto drawable = juce::Drawable::createFromSVG (*xml);
    if (drawable == nullptr || drawable->getDrawableBounds().isEmpty())
        return {};
    // The framework's components keep whole-number bounds: drawn, content
    // far outside an icon's size overflows their sums.
    const auto bounds = drawable->getDrawableBounds();
    constexpr float farthest = 1.0e6f;
    for (const float edge : { bounds.getX(), bounds.getY(), bounds.getRight(), bounds.getBottom() })
        if (! (std::abs (edge) <= farthest))
            return {};
    return drawable;
}
} // namespace sx
