#include "effects/support/AdjustImageEffect.h"

#include "core/GenericAppComponent.h"
#include "core/SxPropertySet.h"
#include "core/SxRandom.h"
#include "effects/support/SupportKernels.h"
#include "layers/GlobalRenderLock.h"
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/buttons/SxCheckbox.h"
#include "ui/kit/controls/SxLabelSlider.h"
#include "ui/kit/controls/SxNegativeToOneLabelSlider.h"
#include "ui/kit/tabs/SxMainTabComponent.h"

#include <algorithm>
#include <cmath>

AdjustImageEffect::AdjustImageEffect()
{
    AdjustImageEffect::initParameters();
}

void AdjustImageEffect::deleteControls()
{
    inverseCheckbox = nullptr;
    SupportEffectLayerBase::deleteControls();
}

void AdjustImageEffect::initParameters()
{
    brightness = contrast = saturation = prismal = sharpness = 0.0f;
    inverse = false;
    SupportEffectLayerBase::randomize();
}

void AdjustImageEffect::randomize()
{
    seed = randomSeedFloat();
    brightness = 0.1f - randomUnitFloat() * 0.2f;
    contrast = 0.1f - randomUnitFloat() * 0.2f;
    saturation = randomUnitFloat() * 0.2f;
    sharpness = randomUnitFloat() * 0.2f;
    if (! panelPages.empty())
        updateControls();
}

void AdjustImageEffect::createAdjustPanel()
{
    addAdjustTabHead (false);
    auto* page = getAdjustPage();
    if (page == nullptr)
        return;
    auto* main = GenericAppComponent::getInstance();

    const std::pair<const char*, const char*> centred[] = { { "brightnessSlider", "Brightness" },
                                                            { "contrastSlider", "Contrast" },
                                                            { "saturationSlider", "Saturation" },
                                                            { "sharpnessSlider", "Sharpen" } };
    float* values[] = { &brightness, &contrast, &saturation, &sharpness };
    for (size_t i = 0; i < 4; ++i)
    {
        auto* slider = new SxNegativeToOneLabelSlider (centred[i].first, main, centred[i].second, {});
        slider->setValuePointer (values[i]);
        slider->addSliderListener (this);
        slider->getSliderBase()->setTooltip ({});
        page->appendRow (slider);
    }
    auto* fringe = new SxLabelSlider ("prismalSlider", main, "Prismal Aberation", 0);
    fringe->setValuePointer (&prismal);
    fringe->addSliderListener (this);
    fringe->getSliderBase()->setTooltip ({});
    page->appendRow (fringe);

    auto* row = new SxComponent (juce::String());
    sx::setBounds (*row, "0, 0, parent.width, 30");
    inverseCheckbox = new SxCheckbox ("inverseCheckbox", "Invert Image", this);
    inverseCheckbox->setBounds (5, 0, 180, 30);
    inverseCheckbox->setToggleState (inverse);
    row->addAndMakeVisible (inverseCheckbox);
    page->addRow (row, true);
    layOutAdjustRows();
    updateControls();
}

void AdjustImageEffect::controlChanged (juce::Component* control)
{
    if (control != nullptr && control == inverseCheckbox)
        inverse = inverseCheckbox->getToggleState();
    SupportEffectLayerBase::controlChanged (control);
}

void AdjustImageEffect::updateControls()
{
    if (inverseCheckbox != nullptr)
        inverseCheckbox->setToggleState (inverse);
    Layer::updateControls();
}

void AdjustImageEffect::saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index)
{
    SupportEffectLayerBase::saveParameters (set, options, index);
    setFloatProperty (set, "brightness", brightness);
    setFloatProperty (set, "contrast", contrast);
    setFloatProperty (set, "saturation", saturation);
    setFloatProperty (set, "prismal", prismal);
    setFloatProperty (set, "sharpness", sharpness);
    setBoolProperty (set, "inverse", inverse);
}

void AdjustImageEffect::loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index)
{
    auto read = [&set] (const char* key, float low, float high)
    {
        return std::clamp (finiteOr (getFloatProperty (set, key, 0.0f), 0.0f), low, high);
    };
    brightness = read ("brightness", -1.0f, 1.0f);
    contrast = read ("contrast", -1.0f, 1.0f);
    saturation = read ("saturation", -1.0f, 1.0f);
    prismal = read ("prismal", 0.0f, 1.0f);
    sharpness = read ("sharpness", -1.0f, 1.0f);
    inverse = set.getBoolValue ("inverse", false);
    SupportEffectLayerBase::loadParameters (set, options, index);
}

void AdjustImageEffect::render (LayerRenderContext& context)
{
    Layer::render (context);
    const juce::ScopedLock lock (globalRenderLock);
    beginEffectRender (context);
    if (effectImage != nullptr && effectImage->getWidth() > 0 && effectImage->getHeight() > 0)
    {
        const float s = std::isfinite (context.scale) && context.scale > 0.0f ? context.scale : 1.0f;
        auto& image = *effectImage;

        if (sharpness != 0.0f)
            kernels->sharpenLightness (image, 2.5f * s, sharpness);
        kernels->toneCurve (image, brightness * 0.5f, contrast < 0.0f ? contrast * 0.75f : 0.0f);
        if (contrast > 0.0f)
            kernels->localContrast (image, 120.0f * s, contrast);
        kernels->saturate (image, saturation);
        if (inverse)
            kernels->invert (image);
        if ((double) prismal > 0.01)
            kernels->colourFringe (image, (double) s * (double) prismal);
    }
    endEffectRender();
}
