/*
 * Tints the lookup image of a colour filter layer by luminance and stores the tint's colour and
 * amount with the layer's settings. Rendering stays in ColorFilter, which asks lookupPreparation()
 * for a key and calls prepareLookup() on a copy of the lookup when that key changes. Both hooks
 * take the amount from tintAmount(), so the key and the tinted texels agree.
 */
#include "effects/support/BlackWhiteEffect.h"

#include "core/GenericAppComponent.h"
#include "core/SxGrain.h"
#include "core/SxPropertySet.h"
#include "ui/kit/controls/SxColorChipSelectionSlider.h"
#include "ui/kit/tabs/SxMainTabComponent.h"

#include <algorithm>
#include <cstring>

BlackWhiteEffect::BlackWhiteEffect()
{
    // Virtual calls resolve to this class by now, so the randomize() inside picks a name from the
    // black and white lookup set.
    BlackWhiteEffect::initParameters();
}

void BlackWhiteEffect::initParameters()
{
    colorTintStrength = 0.0f;
    colorTint = defaultTint;
    randomize();
}

void BlackWhiteEffect::createAdjustPanel()
{
    addAdjustTabHead (true);
    if (auto* page = getAdjustPage())
    {
        auto* tint = new SxColorChipSelectionSlider ("tintSlider", GenericAppComponent::getInstance(), "Tint",
                                                     &colorTint, false);
        tint->setValuePointer (&colorTintStrength);
        tint->owner = this;
        tint->addSliderListener (this);
        tint->getSliderBase()->setTooltip ({});
        page->appendRow (tint);
    }
    // The list starts at 80 where ColorFilter's own panel uses 40, which leaves room for the tint
    // row above it.
    addImageList ("0,80,parent.width,parent.height");
    layOutAdjustRows();
    updateControls();
}

void BlackWhiteEffect::saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index)
{
    ColorFilter::saveParameters (set, options, index);
    setFloatProperty (set, "colorTintStrength", colorTintStrength);
    setIntProperty (set, "colorTint.red", sx::wordRed (colorTint));
    setIntProperty (set, "colorTint.green", sx::wordGreen (colorTint));
    setIntProperty (set, "colorTint.blue", sx::wordBlue (colorTint));
    setIntProperty (set, "colorTint.alpha", sx::wordAlpha (colorTint));
}

void BlackWhiteEffect::loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index)
{
    colorTintStrength = finiteOr (getFloatProperty (set, "colorTintStrength", 0.0f), 0.0f);
    // Clamped before the cast, so a stored 300 becomes 255 and not 44. A missing key gives 0, not
    // the default tint.
    auto byte = [&set] (const char* key) { return (uint8_t) std::clamp (set.getIntValue (key, 0), 0, 255); };
    colorTint = sx::makePixelWord (byte ("colorTint.alpha"), byte ("colorTint.red"), byte ("colorTint.green"),
                                   byte ("colorTint.blue"));
    ColorFilter::loadParameters (set, options, index);
}

float BlackWhiteEffect::tintAmount() const noexcept
{
    return std::clamp (colorTintStrength, 0.0f, 1.0f);
}

void BlackWhiteEffect::prepareLookup (SxImageRgbaBytes& lookup)
{
    tintByLuminance (lookup, colorTint, nullptr, tintAmount());
}

juce::String BlackWhiteEffect::lookupPreparation() const
{
    // No amount leaves every texel as it is: the decoded lookup itself, whatever the colour.
    const float amount = tintAmount();
    if (amount == 0.0f)
        return {};
    // The amount's own bits: any change of it tints anew.
    uint32_t bits = 0;
    std::memcpy (&bits, &amount, sizeof bits);
    // An amount of 0.5 ends the key in "/3f000000"; the slash keeps two hex numbers of varying
    // length apart.
    return juce::String::toHexString ((juce::int64) colorTint) + "/" + juce::String::toHexString ((juce::int64) bits);
}
