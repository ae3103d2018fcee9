#pragma once
// "Adjustment Layer": sharpening, brightness and flattening, local contrast,
// saturation, inversion and a lateral colour fringe on a copy of the image
// below, laid over it at the layer opacity.
#include "core/SxSmartPtr.h"
#include "effects/support/SupportEffectLayerBase.h"
#include "effects/support/SupportKernels.h"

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
    /** The image below sharpened, toned and given its local contrast. Each
        step's result is kept with the image below and the settings it read,
        and reused while they stay the same, so a change of the saturation
        alone does none of them and one of the brightness no sharpening. A
        full-size pass works in the effect image and keeps nothing. saturated
        tells whether the local contrast also wrote the effect image
        saturated from it. */
    const SxImageRgbaBytes& contrastedBelow (const LayerRenderContext& context, float scale, bool& saturated);
    /** The local contrast in place, with the kept blur picture. */
    void addLocalContrast (SxImageRgbaBytes& image, bool keep, float scale);

    SxCheckbox* inverseCheckbox = nullptr; ///< owned by the panel

    /** The image below as last rendered, to tell whether it changed. */
    SxRef<SxImageRgbaBytes> keptBelow;
    /** The last sharpening of it and its settings and steps. */
    SxRef<SxImageRgbaBytes> sharpened;
    bool sharpenedValid = false;
    float sharpenedRadius = 0.0f, sharpenedAmount = 0.0f;
    const sx::support::SupportKernels* sharpenedBy = nullptr;
    /** Where the image below last changed: where the kept sharpening was
        that of the image before, only the blocks the change reaches are
        sharpened and toned again. */
    sx::support::ChangedBlocks changedBelow;
    /** The Lab of the image below that such a sharpening keeps. */
    sx::support::SharpenedLab sharpenedLab;
    /** The picture holding the tone of the whole kept sharpening, and the
        tone it read; no picture when none does. */
    struct TonedSharpening
    {
        const SxImageRgbaBytes* picture = nullptr;
        float brightness = 0.0f, flatten = 0.0f;
        const sx::support::SupportKernels* kernels = nullptr;
        bool operator== (const TonedSharpening& o) const
        {
            return picture == o.picture && brightness == o.brightness && flatten == o.flatten && kernels == o.kernels;
        }
    };
    TonedSharpening tonedSharpening;
    /** The last tone and local contrast and what they read. */
    struct ToneSettings
    {
        float sharpness = 0.0f, brightness = 0.0f, contrast = 0.0f, scale = 0.0f;
        const sx::support::SupportKernels* kernels = nullptr;
        bool operator== (const ToneSettings& o) const
        {
            return sharpness == o.sharpness && brightness == o.brightness && contrast == o.contrast
                   && scale == o.scale && kernels == o.kernels;
        }
    };
    SxRef<SxImageRgbaBytes> contrasted;
    bool contrastedValid = false;
    ToneSettings contrastedWith;
    /** What the effect image was last finished with from the kept contrast:
        while they and the contrast stay, the effect image is the result. */
    struct FinishSettings
    {
        float saturation = 0.0f, prismal = 0.0f, scale = 0.0f;
        bool inverse = false;
        const sx::support::SupportKernels* kernels = nullptr;
        bool operator== (const FinishSettings& o) const
        {
            return saturation == o.saturation && prismal == o.prismal && scale == o.scale && inverse == o.inverse
                   && kernels == o.kernels;
        }
    };
    bool finishedValid = false;
    FinishSettings finishedWith;
    /** The toned picture the local contrast reads (or its blur), kept between previews. */
    SxRef<SxImageRgbaBytes> contrastScratch;

    JUCE_DECLARE_NON_COPYABLE (AdjustImageEffect)
};
