/*
 * Saves a light as a nested property record and reads it back. Saving fills a fresh record and
 * puts it under the key last; loading fetches the record first and returns before touching a
 * member if there is none. Non-finite floats are replaced in both directions. The prepared values
 * are not stored, so after a load they still describe the earlier light until they are computed
 * again.
 */
#include "core/SxLight.h"

#include "core/SxPropertySet.h"

#include <cmath>

namespace
{
float readFloat (const juce::PropertySet& set, const char* key, float fallback)
{
    const float v = getFloatProperty (set, key, fallback);
    return std::isfinite (v) ? v : fallback;
}

// Stored colour values are truncated and kept in 8 bits (300 reads as 44).
uint8_t readColourByte (const juce::PropertySet& set, const juce::String& key)
{
    const float v = getFloatProperty (set, key, 0.0f);
    // This test must precede the cast, since converting a NaN or a float beyond the integer's
    // range is undefined.
    if (! std::isfinite (v) || std::abs (v) > 2.0e9f)
        return 0;
    // The cast drops the fraction and the mask wraps what is left: 255.9 reads as 255, -0.5 as 0
    // and -1 as 255.
    return (uint8_t) ((int64_t) v & 0xff);
}

// The four suffixes must match those in readColour. Each byte value is exact as a float, so
// colours survive a save and load unchanged.
void writeColour (juce::PropertySet& set, const juce::String& prefix, const SxLightColour& c)
{
    setFloatProperty (set, prefix + ".red", c.red);
    setFloatProperty (set, prefix + ".green", c.green);
    setFloatProperty (set, prefix + ".blue", c.blue);
    setFloatProperty (set, prefix + ".alpha", c.alpha);
}

SxLightColour readColour (const juce::PropertySet& set, const juce::String& prefix)
{
    SxLightColour c;
    c.red = readColourByte (set, prefix + ".red");
    c.green = readColourByte (set, prefix + ".green");
    c.blue = readColourByte (set, prefix + ".blue");
    c.alpha = readColourByte (set, prefix + ".alpha");
    return c;
}

float finiteOrZero (float v) { return std::isfinite (v) ? v : 0.0f; }
} // namespace

void SxLight::saveToPropertySet (juce::PropertySet& parent, const juce::String& key) const
{
    SxPropertySet record;
    setIntProperty (record, "lightType", lightType);
    setFloatProperty (record, "lightDirection.azimuth", finiteOrZero (azimuth));
    setFloatProperty (record, "lightDirection.elevation", finiteOrZero (elevation));
    writeColour (record, "lightColor", lightColour);
    setFloatProperty (record, "lightStrength", finiteOrZero (lightStrength));
    writeColour (record, "shadowColor", shadowColour);
    setFloatProperty (record, "shadowStrength", finiteOrZero (shadowStrength));
    setFloatProperty (record, "shadowHeight", finiteOrZero (shadowHeight));
    setFloatProperty (record, "shadowRadius", finiteOrZero (shadowRadius));
    setFloatProperty (record, "featherDistance", finiteOrZero (featherDistance));
    setIntProperty (record, "selected", selected ? 1 : 0);
    setFloatProperty (record, "lightElevationLowerModifier", finiteOrZero (elevationLowerModifier));
    // Falls back to 1, as the load does: an upper modifier of 0 with a lower one of 0 would
    // flatten every elevation to nothing.
    setFloatProperty (record, "lightElevationUpperModifier", std::isfinite (elevationUpperModifier) ? elevationUpperModifier : 1.0f);
    setNestedSetProperty (parent, key, record);
}

void SxLight::loadFromPropertySet (const juce::PropertySet& parent, const juce::String& key)
{
    SxPropertySet record;
    if (! getNestedSetProperty (parent, key, record))
        return;

    // From here each stored member is replaced. The fallbacks are not the member initialisers: a
    // record without lightStrength gives 0 rather than 0.5, and one without colour keys gives
    // alpha 0.
    lightType = record.getIntValue ("lightType", 0);
    azimuth = readFloat (record, "lightDirection.azimuth", 0.0f);
    elevation = readFloat (record, "lightDirection.elevation", 0.0f);
    lightColour = readColour (record, "lightColor");
    lightStrength = readFloat (record, "lightStrength", 0.0f);
    shadowColour = readColour (record, "shadowColor");
    shadowStrength = readFloat (record, "shadowStrength", 0.0f);
    shadowHeight = readFloat (record, "shadowHeight", 0.0f);
    shadowRadius = readFloat (record, "shadowRadius", 0.0f);
    featherDistance = readFloat (record, "featherDistance", 0.0f);
    selected = record.getIntValue ("selected", 0) != 0;
    elevationLowerModifier = readFloat (record, "lightElevationLowerModifier", 0.0f);
    elevationUpperModifier = readFloat (record, "lightElevationUpperModifier", 1.0f);
}
