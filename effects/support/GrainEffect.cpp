/*
 * Generates a grain field from the seed, size and style, then adds it to the image below to fill
 * the effect image. The field is cached under a key, so a change in the picture underneath reuses
 * the grain, while a new seed, size, style or picture size rebuilds it. Where the pass allows, the
 * blended result goes into the output in the same sweep; otherwise the base class blends the
 * effect image afterwards.
 */
#include "effects/support/GrainEffect.h"

#include "core/GenericAppComponent.h"
#include "core/SxGrain.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxPropertySet.h"
#include "core/SxRandom.h"
#include "layers/GlobalRenderLock.h"
#include "ui/kit/controls/SxLabelSegmentController.h"
#include "ui/kit/controls/SxLabelSlider.h"
#include "ui/kit/tabs/SxMainTabComponent.h"

#include <cmath>

GrainEffect::GrainEffect() = default;

// With a draw of 0.5 the size becomes 0.475 and the strength 0.825. The style is the floor of
// twice the draw, so 0.3 gives 0 and 0.7 gives 1.
void GrainEffect::randomize()
{
    seed = randomSeedFloat();
    grainSize = randomUnitFloat() * 0.45f + 0.25f;
    strength = randomUnitFloat() * 0.35f + 0.65f;
    grainStyle = (int) std::floor (randomUnitFloat() * 2.0f);
    if (! panelPages.empty())
        updateControls();
}

void GrainEffect::createAdjustPanel()
{
    addAdjustTabHead (true);
    auto* page = getAdjustPage();
    if (page == nullptr)
        return;

    auto* style = new SxLabelSegmentController ("grainStyleSegment", "Grain Style", &grainStyle, 0, false);
    style->changedCallback = this;
    style->setSize (page->getWidth(), 53);
    style->setDefaultTooltip ({});
    style->addSegments ("Tonal", 1);
    style->addSegments ("Color", 1);
    style->setDefaultTooltip ("Choose the paint style");
    style->buildSegments();
    page->addRow (style, true);

    auto* size = new SxLabelSlider ("grainSizeSlider", GenericAppComponent::getInstance(), "Grain Size", 0);
    size->setValuePointer (&grainSize);
    size->addSliderListener (this);
    size->getSliderBase()->setTooltip ({});
    page->appendRow (size);
    layOutAdjustRows();
    updateControls();
}

void GrainEffect::saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index)
{
    SupportEffectLayerBase::saveParameters (set, options, index);
    setFloatProperty (set, "grainSize", grainSize);
    setFloatProperty (set, "strength", strength);
    setIntProperty (set, "grainStyle", grainStyle);
}

// The own fields are read before the base call because the base refreshes the controls, which
// would otherwise show the old values. A non-finite number is replaced before the clamp, since NaN
// passes through std::clamp unchanged.
void GrainEffect::loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index)
{
    grainSize = std::clamp (finiteOr (getFloatProperty (set, "grainSize", 0.0f), 0.0f), 0.0f, 1.0f);
    strength = finiteOr (getFloatProperty (set, "strength", 0.0f), 0.0f);
    grainStyle = set.getIntValue ("grainStyle", 0);
    SupportEffectLayerBase::loadParameters (set, options, index);
}

void GrainEffect::render (LayerRenderContext& context)
{
    Layer::render (context);
    const juce::ScopedLock lock (globalRenderLock);
    // The grain is laid straight from the image below into the effect image.
    beginEffectRender (context, false);
    if (effectImage != nullptr && effectImage->getWidth() > 0 && effectImage->getHeight() > 0)
    {
        // Seed 0.1234 becomes 123, so seeds that agree to three decimals share a grain. A grain
        // size of 0.5 becomes 3.25, within a range of 1 to 5.5.
        const GrainKey key { grainStyle != 0, (int) (seed * 1000.0f), std::clamp (grainSize, 0.0f, 1.0f) * 4.5f + 1.0f,
                             effectImage->getWidth(), effectImage->getHeight() };
        if (! (key == grainKey) || grain.width != key.width || grain.height != key.height)
        {
            // The old grain's memory takes the new one: no fresh pages to fault in.
            auto storage = std::move (grain.values);
            grain = key.colour ? makeColourNoiseBytes (key.width, key.height, key.seed, key.size, 1.0f, std::move (storage))
                               : makeTonalGrainBytes (key.width, key.height, key.seed, key.size, 1.0f, std::move (storage));
            grainKey = key;
        }
        const auto* below = context.current;
        const bool sameSize = below != nullptr && below->getWidth() == key.width && below->getHeight() == key.height;
        // With unequal sizes the picture is first brought into the effect image, and the grain is
        // then added there in place.
        if (below != nullptr && ! sameSize)
            copyInStrips (*effectImage, *below);
        if (sameSize && canLayResult (context))
        {
            // The grained rows are laid over the image below while they are in the cache.
            addGrainBytes (*effectImage, *below, grain, 0.65f, *outputImage, resultOpacity());
            // Tells getRenderedImage that the opacity is already applied, so it does not blend a
            // second time.
            resultLaid = true;
        }
        else
        {
            addGrainBytes (*effectImage, sameSize ? *below : *effectImage, grain, 0.65f);
        }
        // A full-size render keeps nothing of its size.
        if (context.releaseIntermediates)
        {
            grain = {};
            grainKey = {};
        }
    }
    endEffectRender();
}
