#pragma once
// "Adjustment Layer": sharpening, brightness and flattening, local contrast,
// saturation, inversion and a lateral colour fringe on a copy of the image
// below, laid over it at the layer opacity.
#include "core/SxSmartPtr.h"
#include "effects/support/SupportEffectLayerBase.h"

class SxCheckbox;

class AdjustImageEffect : public SupportEffectLayerBase
{
public:
    AdjustImageEffect();
    ~AdjustImageEffect() override = default;

    Layer* clone() override { return new AdjustImageEffect(); }
    void deleteControls() override;
    void initParameters() override;
    void randomize() override;
    juce::String getDisplayName() override { return "Adjustment Layer"; }
    void createAdjustPanel() override;
    void controlChanged (juce::Component* control) override;
    void updateControls() override;
    void saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index) override;
    void loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index) override;
    void render (LayerRenderContext& context) override;

    float brightness = 0.0f;
    float contrast = 0.0f;
    float saturation = 0.0f;
    float prismal = 0.0f;
    float sharpness = 0.0f;
    bool inverse = false;

private:
    /** The image below sharpened: the last result is kept with its input and
        settings and reused while they stay the same (a full-size pass
        sharpens into the effect image and keeps nothing). */
    const SxImageRgbaBytes& sharpenedBelow (const LayerRenderContext& context, float radius);

    SxCheckbox* inverseCheckbox = nullptr; ///< owned by the panel

    /** The last sharpening: its input, its result, its settings and steps. */
    SxRef<SxImageRgbaBytes> sharpenedInput, sharpened;
    float sharpenedRadius = 0.0f, sharpenedAmount = 0.0f;
    const sx::support::SupportKernels* sharpenedBy = nullptr;
    /** The local contrast's blur, kept between previews. */
    SxRef<SxImageRgbaBytes> contrastScratch;

    JUCE_DECLARE_NON_COPYABLE (AdjustImageEffect)
};
