#pragma once
// "Black & White": the lookup layer with its own set, and a tint that
// recolours the chosen lookup image by luminance before it is applied.
#include "effects/support/ColorFilter.h"

#include "core/SxPixelWord.h"

class BlackWhiteEffect : public ColorFilter
{
public:
    BlackWhiteEffect();
    ~BlackWhiteEffect() override = default;

    Layer* clone() override { return new BlackWhiteEffect(); }
    void initParameters() override;
    juce::String getDisplayName() override { return "Black & White"; }
    void createAdjustPanel() override;
    void saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index) override;
    void loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index) override;
    juce::String getThumbnailSetName() const override { return "Thumbnail_Ostlen_BW"; }
    juce::String getLookupSetName() const override { return "Ostlen_BW"; }

    static constexpr juce::uint32 defaultTint = sx::makePixelWord (255, 89, 89, 38);

    float colorTintStrength = 0.0f;
    /** A pixel word. */
    juce::uint32 colorTint = defaultTint;

protected:
    void prepareLookup (SxImageRgbaBytes& lookup) override;
    juce::String lookupPreparation() const override;

private:
    float tintAmount() const noexcept;

    JUCE_DECLARE_NON_COPYABLE (BlackWhiteEffect)
};
