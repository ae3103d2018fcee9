#pragma once
// The lighting of the relief and shadow looks: an ambient light, surface
// flags and an ordered list of owned lights, with the Lambert shading of one
// pixel and the soft shadows an image's opaque parts cast around them.
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxKernelRect.h"
#include "core/SxLight.h"
#include "core/SxMaterial.h"

#include <juce_core/juce_core.h>

/** Owned by each support layer; the light tool edits its first light on the
    message thread between renders. Copies are deep (lights are duplicated). */
class SxShading
{
public:
    /** The defaults with one default light, selected. */
    SxShading();
    SxShading (const SxShading& other);
    SxShading& operator= (const SxShading& other);
    virtual ~SxShading();

    /** The shading and its lights as a nested record under key. */
    virtual void saveToPropertySet (juce::PropertySet& parent, const juce::String& key) const;
    /** Unchanged when there is no record under key. Otherwise replaces the
        parameters and the whole light list (at most maxStoredLights). */
    virtual void loadFromPropertySet (const juce::PropertySet& parent, const juce::String& key);

    /** Fills the prepared values of the shading and its lights from the
        parameters and the image's size (null counts as 0 x 0). */
    void prepareLights (const SxImageRgbaBytes* image, bool calibrate);

    /** Lambert shading of one pixel word, in place, for a unit normal. */
    void shadePixel (uint32_t& pixel, const float* normal) const noexcept;

    /** Casts every light's soft shadow into image around its opaque parts, in
        place. mask (optional, else the image's alpha) marks the shape; the
        height field (optional, else 0) lifts it; rect (optional) limits the
        work. Pixels where the mask is 255 never change. A mask or height
        field of another size than the image is ignored. */
    void renderShading (SxImageRgbaBytes& image, const SxImageAlphaByte* mask, const SxHeightField* heightField,
                        const SxKernelRect* rect, float renderScale, float heightGain, bool supersample) const;

    int getNumLights() const noexcept { return lights.size(); }
    SxLight* getLight (int index) const noexcept { return lights[index]; }

    static constexpr int maxStoredLights = 64;

    SxLightColour ambientLight { 127, 255, 255, 255 };
    float caustic = 0.0f;
    float highlightWidth = 0.25f;
    bool edgeIlluminate = false;
    float depthFactor = 1.0f;
    float imageScale = 1.0f;
    float imageSize[2] {};
    float unitValue[4] {};
    bool illuminateAsTranslucent = false;
    float heightFactor = 0.02f;
    float preparedAmbient[4] {};
    juce::OwnedArray<SxLight> lights;
    float calibrationGain = 1.0f;

    // Carried for the relief renders of the layers; nothing here reads them.
    SxLightColour surfaceColour { 255, 255, 255, 255 };
    bool surfaceFlagA = false;
    bool surfaceFlagB = true;

private:
    void copyFrom (const SxShading& other);
};
