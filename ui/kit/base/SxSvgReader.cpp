#include "ui/kit/base/SxSvgReader.h"

#include "core/SxXmlReader.h"

#include <cmath>

namespace
{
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
