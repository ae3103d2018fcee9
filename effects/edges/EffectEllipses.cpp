/*
 * Turns a list of ellipses into numbered property keys and back. Saving rescales a copy of each
 * ellipse from photo pixels to the reference space before writing it; loading reads the same keys,
 * rescales to the current photo and then refreshes the rotation. Both directions build their keys
 * through the same suffix rule, so a key changed on one side must change on the other.
 */
#include "effects/edges/EffectEllipses.h"

#include "core/SxPropertySet.h"

#include <cmath>

namespace sx
{
namespace
{
const SxSize referenceSpace { 1000.0f, 1000.0f };
constexpr int stretchPerAxis = 1;

// Index 0 gives no suffix, so three ellipses use "ellipseXValue", "ellipseXValue1" and
// "ellipseXValue2".
juce::String keySuffix (int index)
{
    return index == 0 ? juce::String() : juce::String (index);
}

double readNumber (const juce::PropertySet& set, const juce::String& key)
{
    const double v = set.getDoubleValue (key, 0.0);
    return std::isfinite (v) ? v : 0.0;
}

void writeEllipse (juce::PropertySet& set, const SxDetailEllipse& e, int index)
{
    const auto s = keySuffix (index);
    setFloatProperty (set, "ellipseXValue" + s, e.center.x);
    setFloatProperty (set, "ellipseYValue" + s, e.center.y);
    setFloatProperty (set, "ellipseRadiusXValue" + s, e.radiusX);
    setFloatProperty (set, "ellipseRadiusYValue" + s, e.radiusY);
    setFloatProperty (set, "mOrientation" + s, (float) e.angle);
}

SxDetailEllipse readEllipse (const juce::PropertySet& set, int index, SxSize photoSize)
{
    const auto s = keySuffix (index);
    SxDetailEllipse e;
    e.center.x = (float) readNumber (set, "ellipseXValue" + s);
    e.center.y = (float) readNumber (set, "ellipseYValue" + s);
    e.radiusX = (float) readNumber (set, "ellipseRadiusXValue" + s);
    e.radiusY = (float) readNumber (set, "ellipseRadiusYValue" + s);
    e.angle = readNumber (set, "mOrientation" + s);
    e.innerFraction = 0.0;
    // The target size comes before the source size, the reverse of the call in saveDetailEllipses.
    // On a 2000 x 500 photo a stored centre of (500, 500) becomes (1000, 250).
    rescaleEllipse (e, photoSize, referenceSpace, stretchPerAxis);
    updateEllipseRotation (e);
    return e;
}
} // namespace

void saveDetailEllipses (juce::PropertySet& set, const std::vector<SxDetailEllipse>& ellipses, SxSize photoSize)
{
    if (ellipses.empty())
        return;

    // Copies: the live list may be read by a render while a preset is saved.
    for (size_t i = 0; i < ellipses.size(); ++i)
    {
        SxDetailEllipse e = ellipses[i];
        rescaleEllipse (e, referenceSpace, photoSize, stretchPerAxis);
        writeEllipse (set, e, (int) i);
        // The count includes the first ellipse, so the loader runs its index from 1 to count - 1.
        if (i == 0)
            setIntProperty (set, "numberEllipses", (int) ellipses.size());
    }
}

void loadDetailEllipses (const juce::PropertySet& set, std::vector<SxDetailEllipse>& ellipses, SxSize photoSize)
{
    ellipses.clear();

    if (set.containsKey ("ellipseXValue"))
    {
        auto first = readEllipse (set, 0, photoSize);
        first.selected = true;
        if (first.radiusX != 0.0f && first.radiusY != 0.0f)
            ellipses.push_back (first);
    }

    // Without the key the count is 0 and the loop does not run, so a set holding just the plain
    // keys still loads its one ellipse.
    const int count = set.getIntValue ("numberEllipses", 0);
    for (int i = 1; i < count; ++i)
    {
        if (! set.containsKey ("ellipseXValue" + juce::String (i)))
            break; // a count beyond the stored ellipses
        auto e = readEllipse (set, i, photoSize);
        e.selected = false;
        ellipses.push_back (e);
    }
}
} // namespace sx
