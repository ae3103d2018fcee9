/*
 * Blurs the image below and, where focus ellipses are set, blends the sharp image back in through
 * a mask. render() turns blurAmount and the context's scale into a radius, then picks a GPU blur,
 * a CPU blur that lays its result in the same pass, a plain CPU blur or a plain copy. The
 * single-pass form is kept for layers without ellipses, because the mask blend has to change the
 * effect image before it is laid over the output. The panel methods reword the inherited ellipse
 * controls and tie the sliders to the fields that render() reads.
 */
#include "effects/support/DreamyEffect.h"

#include "core/GenericAppComponent.h"
#include "core/SxEllipse.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxParallel.h"
#include "core/SxPropertySet.h"
#include "core/SxRandom.h"
#include "core/SxSoftenKernels.h"
#include "effects/edges/EdgeTransferMasks.h"
#include "effects/edges/EffectPanelRows.h"
#include "layers/GlobalRenderLock.h"
#include "layers/gpu/GPUBlurReference.h"
#include "layers/gpu/GPURunners.h"
#include "tools/SxEllipseTool.h"
#include "ui/kit/base/SxLabel.h"
#include "ui/kit/controls/SxLabelSlider.h"
#include "ui/kit/tabs/SxMainTabComponent.h"

#include <algorithm>
#include <cmath>
#include <vector>

DreamyEffect::DreamyEffect() = default;

void DreamyEffect::randomize()
{
    seed = randomSeedFloat();
    // Gives 0.25 to 0.7, so a random layer has some blur but not the full amount.
    blurAmount = randomUnitFloat() * 0.45f + 0.25f;
    strength = randomUnitFloat() * 0.35f + 0.65f;
    grainStyle = (int) std::floor (randomUnitFloat() * 2.0f);
    // Gives 0.4 to 0.75; after the three quarters taken in resultOpacity() the blur is laid at
    // about 0.3 to 0.56.
    layerOpacity = randomUnitFloat() * 0.35f + 0.4f;
    if (! panelPages.empty())
        updateControls();
}

juce::Component* DreamyEffect::createToolPanel()
{
    auto* panel = SupportEffectLayerBase::createToolPanel();
    if (ellipseTool == nullptr)
        return panel;
    ellipseTool->setTooltip ("Show or hide the focus tool. Move and resize the ellipse to an area where fine detail "
                             "or focus is needed");
    auto* area = ellipseTool->getToolUIComponent();
    for (auto* child : area->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            // Matched by component name, not by the text shown, so the match still holds after the
            // text has been replaced.
            if (label->getName() == "Add Detail")
                label->setText ("Add Focus:", juce::dontSendNotification);
            else if (label->getName() == "Delete Detail")
                label->setText ("Delete Focus:", juce::dontSendNotification);
        }
    if (addButton != nullptr)
        addButton->setTooltip ("Add a focus ellipse. Move and resize each ellipse to the area where fine detail or "
                               "focus is needed.");
    if (removeButton != nullptr)
        removeButton->setTooltip ("Use this to delete the focus ellipse(s)");
    if (ellipseStrengthSlider != nullptr)
    {
        if (auto* label = ellipseStrengthSlider->getLabel())
            label->setText ("Focus:", juce::dontSendNotification);
        ellipseStrengthSlider->getSliderBase()->setTooltip (
            "Change the strength of the focus for the area inside the ellipse");
    }
    return panel;
}

void DreamyEffect::createAdjustPanel()
{
    addAdjustTabHead (false);
    auto* page = getAdjustPage();
    if (page == nullptr)
        return;
    // This slider edits layerOpacity, despite its title; the strength field has no control here.
    page->appendRow (sx::edges::makeLayerOpacitySlider (&layerOpacity, this, "Soften Strength"));

    auto* amount = new SxLabelSlider ("blurAmountSlider", GenericAppComponent::getInstance(), "Soften Amount", 0);
    amount->setValuePointer (&blurAmount);
    amount->addSliderListener (this);
    amount->getSliderBase()->setTooltip ({});
    page->appendRow (amount);
    layOutAdjustRows();
    updateControls();
}

void DreamyEffect::saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index)
{
    SupportEffectLayerBase::saveParameters (set, options, index);
    setFloatProperty (set, "blurAmount", blurAmount);
    setFloatProperty (set, "strength", strength);
    setIntProperty (set, "grainStyle", grainStyle);
}

void DreamyEffect::loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index)
{
    // A set without this key loads as 0, which means no blur, and not as the member's default of
    // 0.5.
    blurAmount = finiteOr (getFloatProperty (set, "blurAmount", 0.0f), 0.0f);
    strength = finiteOr (getFloatProperty (set, "strength", 0.0f), 0.0f);
    grainStyle = set.getIntValue ("grainStyle", 0);
    SupportEffectLayerBase::loadParameters (set, options, index);
}

void DreamyEffect::buildFocusMask (SxImageAlphaByte& mask) const
{
    const int w = mask.getWidth(), h = mask.getHeight();
    uint8_t* m = mask.getValues();
    if (m == nullptr || w <= 0 || h <= 0)
        return;
    std::vector<SxDetailEllipse> copies;
    for (const auto& ellipse : detailEllipses)
    {
        // A copy is enlarged, so the ellipse the user placed keeps its size: a radius of 100 is
        // drawn here as 175.
        SxDetailEllipse copy = ellipse;
        copy.innerFraction = 0.35;
        copy.radiusX *= 1.75f;
        copy.radiusY *= 1.75f;
        // Called after the radii have changed, so that whatever it works out from the copy matches
        // the enlarged shape.
        updateEllipseRotation (copy);
        copies.push_back (copy);
    }
    // The share of blur left at the heart of an ellipse: strength 1 gives 0, strength 0.35 gives
    // 0.4875 and strength 0 gives 0.75, so some focus remains even at the lowest setting.
    const float e = (1.0f - std::clamp (finiteOr (ellipseStrength, 0.35f), 0.0f, 1.0f)) * 0.75f;
    // Each strip draws its rows of every ellipse (the dither picks up where
    // a whole-mask draw would be), screens them together and eases them.
    sx::parallelRows (0, h, 16, [&] (int y0, int y1)
    {
        const size_t n = (size_t) (y1 - y0) * (size_t) w;
        uint8_t* out = m + (size_t) y0 * (size_t) w;
        std::fill (out, out + n, (uint8_t) 0);
        // The first ellipse is drawn straight into the mask, so scratch rows are needed only from
        // the second on. Each strip has its own scratch and writes only its own rows, so strips
        // need no locking.
        std::vector<uint8_t> one (copies.size() > 1 ? n : 0);
        for (size_t i = 0; i < copies.size(); ++i)
        {
            renderEllipseMaskRows (copies[i], i == 0 ? out : one.data(), w, h, y0, y1, true);
            if (i > 0)
                for (size_t k = 0; k < n; ++k)
                    out[k] = (uint8_t) sx::edges::screenValue (out[k], one[k]);
        }
        for (size_t k = 0; k < n; ++k)
        {
            // M (1 - e) + 255 e written so that 255 stays 255 in floats.
            const int inverted = 255 - out[k];
            // At strength 0.35 a fully covered pixel (255) becomes 0 + 255 * 0.4875, floored to
            // 124, while an uncovered one (0) stays at 255 and keeps the whole blur.
            out[k] = (uint8_t) std::clamp ((int) std::floor ((float) inverted + (float) (255 - inverted) * e), 0, 255);
        }
    });
}

namespace
{
/** The GPU's alpha-weighted blur reads and writes colour premultiplied by
    alpha, where the layers keep it straight: the soft blur goes through it
    premultiplied and comes back straight (a clear pixel keeps no colour). */
void scaleColoursByAlpha (SxImageRgbaBytes& image, bool divide)
{
    const int w = image.getWidth();
    sx::parallelRows (0, image.getHeight(), sx::rowsForPixels (w), [&] (int y0, int y1) {
        for (int y = y0; y < y1; ++y)
        {
            uint8_t* p = image.getLinePointer (y);
            for (int x = 0; x < w; ++x, p += 4)
            {
                const int a = p[0];
                // Scaling by 255 / 255 changes nothing in either direction, so opaque pixels are
                // skipped.
                if (a == 255)
                    continue;
                // Byte 0 is alpha and stays as it is. At alpha 128 a colour of 100 is stored as 50
                // and comes back as (50 * 255 + 64) / 128 = 100. The min catches a colour above
                // its alpha: 130 would give 259, which does not fit a byte.
                for (int k = 1; k < 4; ++k)
                    p[k] = (uint8_t) (divide ? (a == 0 ? 0 : std::min (255, (p[k] * 255 + a / 2) / a))
                                             : div255Round (p[k] * a));
            }
        }
    });
}

bool blurOnGpu (SxImageRgbaBytes& image, float radius)
{
    if (! shouldRunOnGPU (GPUStep::gaussianBlur))
        return false;
    // Past this point the image is premultiplied, so both outcomes of the runner have to pass
    // through the division below before returning.
    scaleColoursByAlpha (image, false);
    const bool done = runGaussianBlurFilter (image, true, radius);
    // Straight again either way: a refused runner left the image as it was.
    scaleColoursByAlpha (image, true);
    return done;
}
} // namespace

void DreamyEffect::render (LayerRenderContext& context)
{
    Layer::render (context);
    const juce::ScopedLock lock (globalRenderLock);
    // The blur writes the whole effect image from the image below.
    beginEffectRender (context, false);
    if (effectImage != nullptr && context.current != nullptr && effectImage->getWidth() > 0
        && effectImage->getHeight() > 0)
    {
        // The CPU form is the Gaussian of the spread the GPU blur group gives this radius.
        const float s = finiteOr (context.scale, 1.0f);
        // Scaling the radius keeps the softness in proportion to the picture: amount 0.5 gives
        // 12.5 at scale 1 and 25 at scale 2. The max turns a negative scale into no blur.
        const float radius = std::max (0.0f, s * std::clamp (finiteOr (blurAmount, 0.0f), 0.0f, 1.0f) * 25.0f);
        const double sigma = sx::gpu::gaussianBlurSigma (radius, 2);
        if (radius > 0.0f && shouldRunOnGPU (GPUStep::gaussianBlur))
        {
            // The GPU blur works in place, so the effect image first needs the pixels from below;
            // the CPU fallback then blurs that same copy.
            copyInStrips (*effectImage, *context.current);
            if (! blurOnGpu (*effectImage, radius))
                alphaWeightedGaussianBlur (*effectImage, sigma);
        }
        else if (detailEllipses.empty() && canLayResult (context))
        {
            // Without ellipses the blur is laid over the image below as each strip is done.
            alphaWeightedGaussianBlur (*effectImage, *context.current, radius > 0.0f ? sigma : 0.0, *outputImage,
                                       resultOpacity());
            // Records that the output already holds the result, so it is not laid a second time.
            resultLaid = true;
        }
        else if (radius > 0.0f)
        {
            alphaWeightedGaussianBlur (*effectImage, *context.current, sigma);
        }
        else
        {
            copyInStrips (*effectImage, *context.current);
        }
        // Never reached with the result already laid, since that branch requires an empty ellipse
        // list.
        if (! detailEllipses.empty())
        {
            SxImageAlphaByte mask (effectImage->getWidth(), effectImage->getHeight());
            buildFocusMask (mask);
            // The CPU blend runs both when the GPU is not chosen for this step and when its runner
            // returns false. Low mask values bring back the sharp image below.
            if (! (shouldRunOnGPU (GPUStep::maskBlend) && runMaskBlendFilter (*effectImage, context.current, &mask, 1.0f)))
                maskBlend (*effectImage, *context.current, mask, 1.0f);
        }
    }
    endEffectRender();
}
