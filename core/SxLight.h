#pragma once
// One light of the relief and shadow looks: direction, colour and strength,
// and the shadow it casts.
#include <juce_core/juce_core.h>

#include <cstdint>

/** Four colour bytes in pixel order (alpha, red, green, blue). */
struct SxLightColour
{
    uint8_t alpha = 255, red = 255, green = 255, blue = 255;
};

/** A light owned by an SxShading. Azimuth is in turns (1 = full circle),
    elevation 0..1 across [lower modifier, upper modifier] of a quarter turn.
    The prepared values are filled by SxShading::prepareLights. */
class SxLight
{
public:
    SxLight() = default;
    SxLight (const SxLight&) = default;
    SxLight& operator= (const SxLight&) = default;
    virtual ~SxLight() = default;

    /** Stores the light as a nested record under key in parent. */
    virtual void saveToPropertySet (juce::PropertySet& parent, const juce::String& key) const;
    /** Reads the record under key; unchanged when there is none. Missing keys
        read as 0 (the upper modifier as 1); colour values are kept in 8 bits;
        non-finite values read as their defaults of 0 (1). */
    virtual void loadFromPropertySet (const juce::PropertySet& parent, const juce::String& key);

    int lightType = 0; // 0: the directional light that shades
    float azimuth = -0.375f;
    float elevation = 0.5f;
    SxLightColour lightColour { 127, 255, 255, 255 };
    float lightStrength = 0.5f;
    SxLightColour shadowColour { 255, 0, 0, 0 };
    float shadowStrength = 0.6f;
    float shadowHeight = 10.0f;
    float shadowRadius = 10.0f;
    float featherDistance = 0.375f;

    float preparedDirection[3] { -0.5f, -0.5f, 0.70710677f };
    float preparedIntensity = 0.0f;
    float preparedColour[3] {};

    bool selected = false;
    float elevationLowerModifier = 0.0f;
    float elevationUpperModifier = 1.0f;
};
