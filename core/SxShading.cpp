/*
 * Turns the stored angles, colours and strengths of a list of lights into prepared directions and
 * factors, and shades single pixels with them. prepareLights has to run after a change or a load
 * and before shadePixel, which reads only the prepared values; for calibration it calls shadePixel
 * itself. Copies get their own light objects, and loading replaces the whole list. Shadow casting
 * is handed on with the same lights.
 */
#include "core/SxShading.h"

#include "core/SxPropertySet.h"
#include "core/SxShadowCasting.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// Slightly below the true value; a more exact constant would shift the prepared directions.
constexpr float pi = 3.141592f;

float readFloat (const juce::PropertySet& set, const char* key)
{
    const float v = getFloatProperty (set, key, 0.0f);
    return std::isfinite (v) ? v : 0.0f;
}

uint8_t readColourByte (const juce::PropertySet& set, const juce::String& key)
{
    // Keeps the low eight bits of the truncated value: 12.7 gives 12, 300 gives 44 and -1 gives
    // 255. Missing, non-finite or huge values give 0.
    const float v = getFloatProperty (set, key, 0.0f);
    if (! std::isfinite (v) || std::abs (v) > 2.0e9f)
        return 0;
    return (uint8_t) ((int64_t) v & 0xff);
}

// NaN fails the comparison and gives 0. The inner limit comes before the cast because converting a
// float beyond the int range is undefined.
inline uint8_t toByte (float v) noexcept
{
    // Raised to at least 0, truncated, at most 255.
    return v > 0.0f ? (uint8_t) std::min ((int) std::min (v, 1.0e6f), 255) : 0;
}
} // namespace

//==============================================================================
SxShading::SxShading()
{
    // A new object starts with one light, already selected; loading a record or copying another
    // object replaces it.
    auto* light = new SxLight();
    light->selected = true;
    lights.add (light);
}

SxShading::SxShading (const SxShading& other)
{
    copyFrom (other);
}

SxShading& SxShading::operator= (const SxShading& other)
{
    // copyFrom empties the list before it reads the other one, so assigning an object to itself
    // would lose its lights.
    if (this != &other)
        copyFrom (other);
    return *this;
}

SxShading::~SxShading() = default;

void SxShading::copyFrom (const SxShading& o)
{
    // The copy constructor and the assignment both rely on this list, so a new member has to be
    // added here by hand. The prepared ambient, height factor and gain are copied too.
    ambientLight = o.ambientLight;
    caustic = o.caustic;
    highlightWidth = o.highlightWidth;
    edgeIlluminate = o.edgeIlluminate;
    depthFactor = o.depthFactor;
    imageScale = o.imageScale;
    std::copy (std::begin (o.imageSize), std::end (o.imageSize), imageSize);
    std::copy (std::begin (o.unitValue), std::end (o.unitValue), unitValue);
    illuminateAsTranslucent = o.illuminateAsTranslucent;
    heightFactor = o.heightFactor;
    std::copy (std::begin (o.preparedAmbient), std::end (o.preparedAmbient), preparedAmbient);
    calibrationGain = o.calibrationGain;
    surfaceColour = o.surfaceColour;
    surfaceFlagA = o.surfaceFlagA;
    surfaceFlagB = o.surfaceFlagB;
    lights.clear();
    // Each light is duplicated, so later edits to one object's lights do not reach the other.
    for (auto* l : o.lights)
        lights.add (new SxLight (*l));
}

//==============================================================================
void SxShading::saveToPropertySet (juce::PropertySet& parent, const juce::String& key) const
{
    auto finiteOrZero = [] (float v) { return std::isfinite (v) ? v : 0.0f; };
    SxPropertySet record;
    setFloatProperty (record, "ambientLight.red", ambientLight.red);
    setFloatProperty (record, "ambientLight.green", ambientLight.green);
    setFloatProperty (record, "ambientLight.blue", ambientLight.blue);
    setFloatProperty (record, "ambientLight.alpha", ambientLight.alpha);
    setFloatProperty (record, "caustic", finiteOrZero (caustic));
    setFloatProperty (record, "highlightWidth", finiteOrZero (highlightWidth));
    // The key's spelling is part of the stored form and matches the one in loadFromPropertySet;
    // changing it would lose the setting in existing records.
    setBoolProperty (record, "edgeIlliminate", edgeIlluminate);
    setBoolProperty (record, "illuminateAsTranslucent", illuminateAsTranslucent);
    // The count tells the loader how many records, from "light0" upwards, to read back.
    setIntProperty (record, "lightCount", lights.size());
    for (int i = 0; i < lights.size(); ++i)
        lights[i]->saveToPropertySet (record, "light" + juce::String (i));
    setNestedSetProperty (parent, key, record);
}

void SxShading::loadFromPropertySet (const juce::PropertySet& parent, const juce::String& key)
{
    SxPropertySet record;
    // Without a readable record the object keeps all its values, lights included.
    if (! getNestedSetProperty (parent, key, record))
        return;

    // Only stored settings are read from here on; the prepared ambient, gain and height factor
    // keep their old values until prepareLights runs.
    ambientLight.red = readColourByte (record, "ambientLight.red");
    ambientLight.green = readColourByte (record, "ambientLight.green");
    ambientLight.blue = readColourByte (record, "ambientLight.blue");
    ambientLight.alpha = readColourByte (record, "ambientLight.alpha");
    caustic = readFloat (record, "caustic");
    highlightWidth = readFloat (record, "highlightWidth");
    edgeIlluminate = record.getIntValue ("edgeIlliminate", 0) != 0;
    illuminateAsTranslucent = record.getIntValue ("illuminateAsTranslucent", 0) != 0;
    // A stored count is not trusted: a file could ask for billions of lights.
    const int count = std::clamp (record.getIntValue ("lightCount", 0), 0, maxStoredLights);

    // The old lights go only once the record has been read. A record without "lightCount" leaves
    // an empty list, not the constructor's single light.
    lights.clear();
    for (int i = 0; i < count; ++i)
    {
        auto* light = new SxLight();
        light->loadFromPropertySet (record, "light" + juce::String (i));
        lights.add (light);
    }
}

//==============================================================================
void SxShading::prepareLights (const SxImageRgbaBytes* image, bool calibrate)
{
    for (auto* l : lights)
    {
        // The elevation runs between the two modifiers, and the lower one is added in radians.
        // With modifiers 0 and 1, an elevation of 0.5 gives pi / 4, or 45 degrees.
        const float e = (l->elevationUpperModifier - l->elevationLowerModifier) * l->elevation * pi * 0.5f
                        + l->elevationLowerModifier;
        // An azimuth of 1 is a full turn, so 0.25 is 90 degrees.
        const float phi = l->azimuth * pi * 2.0f;
        // The result has length 1, with z pointing straight up from the surface, so its dot
        // product with a unit normal is the cosine of the angle between them.
        l->preparedDirection[0] = std::cos (phi) * std::cos (e);
        l->preparedDirection[1] = std::sin (phi) * std::cos (e);
        l->preparedDirection[2] = std::sin (e);

        const float r = l->lightColour.red / 255.0f, g = l->lightColour.green / 255.0f, b = l->lightColour.blue / 255.0f;
        const float i0 = (l->lightColour.alpha / 255.0f) * l->lightStrength;
        if (l->lightType == 0)
        {
            // A strength of 0.75 leaves the colour as it is. The strength also enters the
            // intensity through i0: 0.75 at full alpha gives s = 1 and an intensity of 0.75.
            const float s = l->lightStrength / 0.75f;
            l->preparedColour[0] = r * s;
            l->preparedColour[1] = g * s;
            l->preparedColour[2] = b * s;
            l->preparedIntensity = s * i0;
        }
        else
        {
            // Other types keep the plain colour, with the strength only in the intensity;
            // shadePixel passes over them.
            l->preparedColour[0] = r;
            l->preparedColour[1] = g;
            l->preparedColour[2] = b;
            l->preparedIntensity = i0 * 0.7f;
        }
    }

    const float a = ambientLight.alpha / 255.0f;
    // The order is alpha, red, green, blue, the same as the arrays in shadePixel, which multiplies
    // them index by index.
    preparedAmbient[0] = a;
    preparedAmbient[1] = a * (ambientLight.red / 255.0f);
    preparedAmbient[2] = a * (ambientLight.green / 255.0f);
    preparedAmbient[3] = a * (ambientLight.blue / 255.0f);
    calibrationGain = 1.0f;

    if (calibrate)
    {
        // Shades a dark grey that faces straight up and derives the gain that would bring its mean
        // back to 64: a mean of 32 gives 2, and 128 gives 0.5. It needs the lights and ambient
        // prepared above. shadePixel itself does not apply the gain.
        uint32_t grey = sx::makePixelWord (255, 64, 64, 64);
        const float up[3] = { 0.0f, 0.0f, 1.0f };
        shadePixel (grey, up);
        const int t = (int) ((float) (sx::wordRed (grey) + sx::wordGreen (grey) + sx::wordBlue (grey)) / 3.0f);
        calibrationGain = t > 0 ? 64.0f / (float) t : 1.0f; // a black result has no gain to give
    }

    const int w = image != nullptr ? image->getWidth() : 0, h = image != nullptr ? image->getHeight() : 0;
    imageScale = (float) std::max (w, h) / 1024.0f;
    // An image of 2048 x 1024 has scale 2, so a depth factor of 10 gives 0.2 / 2 / 10 = 0.01. A
    // null image has scale 0 and a depth factor of 0 divides by zero too; both end at 0.02.
    const float factor = 0.2f / imageScale / depthFactor;
    heightFactor = std::isfinite (factor) ? factor : 0.02f;
    imageSize[0] = (float) w;
    imageSize[1] = (float) h;
    unitValue[0] = 1.0f;
    unitValue[1] = unitValue[2] = unitValue[3] = 0.0f;
}

void SxShading::shadePixel (uint32_t& pixel, const float* n) const noexcept
{
    const float c[4] = { sx::wordAlpha (pixel) / 255.0f, sx::wordRed (pixel) / 255.0f,
                         sx::wordGreen (pixel) / 255.0f, sx::wordBlue (pixel) / 255.0f };
    float acc[4];
    // The sum starts with the ambient share of each channel, so a pixel no light reaches still
    // shows that much.
    for (int i = 0; i < 4; ++i)
        acc[i] = preparedAmbient[i] * c[i];

    for (auto* l : lights)
    {
        if (l->lightType != 0)
            continue;
        const float* dir = l->preparedDirection;
        const float d = dir[0] * n[0] + dir[1] * n[1] + dir[2] * n[2];
        // Skips lights level with or behind the surface, which would otherwise darken the pixel;
        // written as a negation, it skips NaN as well.
        if (! (d > 0.0f))
            continue;
        const float p[4] = { l->preparedIntensity, l->preparedColour[0], l->preparedColour[1], l->preparedColour[2] };
        for (int i = 0; i < 4; ++i)
            acc[i] += d * p[i] * c[i];
    }

    // The colours hold only the lit share, while alpha adds its share to the original. A red of
    // 255 with ambient 0.2 and one light of d = 0.5 and red 1 gives 0.7, stored as 178.
    pixel = sx::makePixelWord (toByte ((c[0] + acc[0]) * 255.0f), toByte (acc[1] * 255.0f),
                               toByte (acc[2] * 255.0f), toByte (acc[3] * 255.0f));
}

void SxShading::renderShading (SxImageRgbaBytes& image, const SxImageAlphaByte* mask, const SxHeightField* heightField,
                               const SxKernelRect* rect, float renderScale, float heightGain, bool supersample) const
{
    // The lights go along as they stand, but the ambient values and the gain are not passed, so
    // changing those has no effect on this call.
    sx::castShadows (image, lights, mask, heightField, rect, renderScale, heightGain, supersample);
}
