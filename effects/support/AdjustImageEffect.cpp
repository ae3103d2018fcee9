/*
 * Builds the adjusted effect image in a fixed order: sharpening, tone, local contrast, saturation,
 * inversion, colour fringe. When the image below has the output's size, render takes its toned
 * picture from contrastedBelow, which keeps the result of each stage between previews and redoes
 * only what a change affects. Otherwise the same steps run in place on the effect image. The valid
 * flags form a chain, so redoing an early stage must clear the flags of the stages after it. The
 * panel's sliders are bound to the fields by pointer, while the invert checkbox is copied by hand
 * in controlChanged and updateControls.
 */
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
    // The checkbox belongs to the panel, so the pointer is cleared with it; updateControls and
    // controlChanged treat null as "no panel".
    inverseCheckbox = nullptr;
    SupportEffectLayerBase::deleteControls();
}

void AdjustImageEffect::initParameters()
{
    brightness = contrast = saturation = prismal = sharpness = 0.0f;
    inverse = false;
    // The base version is named on purpose: this class's own randomize would overwrite the amounts
    // just set to zero.
    SupportEffectLayerBase::randomize();
}

// Picks mild amounts only; prismal and inverse keep their values. For a unit draw of 0.75,
// brightness becomes 0.1 - 0.15 = -0.05 and saturation 0.15.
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
    // Matched by index with the names above, so both arrays and the loop's count of 4 have to
    // change together.
    float* values[] = { &brightness, &contrast, &saturation, &sharpness };
    for (size_t i = 0; i < 4; ++i)
    {
        auto* slider = new SxNegativeToOneLabelSlider (centred[i].first, main, centred[i].second, {});
        // The slider is given the field's address, so the field must stay in place for as long as
        // the slider uses it.
        slider->setValuePointer (values[i]);
        slider->addSliderListener (this);
        slider->getSliderBase()->setTooltip ({});
        page->appendRow (slider);
    }
    // The fringe has no negative side (loadParameters limits it to 0 to 1), hence the plain slider
    // instead of the centred kind.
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
    // Before the panel exists the checkbox is null, and a null sender would match it; the first
    // test prevents that dereference.
    if (control != nullptr && control == inverseCheckbox)
        inverse = inverseCheckbox->getToggleState();
    // Runs after the field is updated, so the base class handles the change with the new inverse
    // value in place.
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
        // The finite check comes first because std::clamp hands a NaN back unchanged. A missing
        // key reads as 0, and a stored contrast of 3.5 becomes 1.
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

// Called only for a positive contrast. With keep off, the scratch picture is dropped before the
// work as well as after it, so a preview's scratch is not held beside a full-size one.
void AdjustImageEffect::addLocalContrast (SxImageRgbaBytes& image, bool keep, float scale)
{
    // The blur goes to the scratch picture, which may have held a tone.
    tonedSharpening = {};
    if (! keep)
        contrastScratch = {};
    if (! contrastScratch || contrastScratch->getWidth() != image.getWidth()
        || contrastScratch->getHeight() != image.getHeight())
        contrastScratch = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (image.getWidth(), image.getHeight()));
    kernels->localContrast (image, *contrastScratch, 120.0f * scale, contrast);
    if (! keep)
        contrastScratch = {};
}

// Needs a non-null context.current of the output's size, which render checks first. The returned
// reference points to the effect image in a full-size pass and to the kept contrasted picture
// otherwise, so it lasts only until that picture is replaced.
const SxImageRgbaBytes& AdjustImageEffect::contrastedBelow (const LayerRenderContext& context, float scale,
                                                            bool& saturated)
{
    saturated = false;
    const auto& below = *context.current;
    const float sharpenRadius = 2.5f * scale;
    // Negative contrast flattens the tone curve and positive contrast goes to the local contrast,
    // never both: -0.4 gives a flatten of -0.3, while 0.4 gives 0.
    const float flatten = contrast < 0.0f ? contrast * 0.75f : 0.0f;
    auto sameSize = [] (const SxImageRgbaBytes* a, const SxImageRgbaBytes& b) {
        return a != nullptr && a->getWidth() == b.getWidth() && a->getHeight() == b.getHeight();
    };
    auto sized = [&] (SxRef<SxImageRgbaBytes>& image) -> SxImageRgbaBytes& {
        if (! sameSize (image.get(), below))
        {
            // The record identifies its picture by raw address. A new picture could be allocated
            // at the old address and pass for the recorded one, so the record goes first.
            if (image.get() == tonedSharpening.picture)
                tonedSharpening = {};
            image = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (below.getWidth(), below.getHeight()));
        }
        return *image;
    };
    // A full-size pass keeps nothing: more pictures of that size cost more than they save.
    if (context.releaseIntermediates)
    {
        keptBelow = sharpened = contrasted = {};
        sharpenedValid = contrastedValid = finishedValid = false;
        tonedSharpening = {};
        sharpenedLab = {};
        auto& image = *effectImage;
        if (sharpness != 0.0f)
            kernels->sharpenAndTone (below, image, image, sharpenRadius, sharpness, brightness * 0.5f, flatten);
        else
            kernels->toneCurve (below, image, brightness * 0.5f, flatten);
        if (contrast > 0.0f)
            addLocalContrast (image, false, scale);
        return image;
    }

    // Only a change of the image below or of a step's own settings redoes it.
    bool sharpenedBeforeChange = false;
    if (! sameSize (keptBelow.get(), below))
    {
        copyInStrips (sized (keptBelow), below);
        sharpenedValid = contrastedValid = false;
    }
    else if (sx::support::takeChangedBlocks (*keptBelow, below, changedBelow))
    {
        // Remembers that the sharpening was right for the image before this change, which the
        // block-wise update below relies on. After a size change this stays false and the whole
        // picture is sharpened.
        sharpenedBeforeChange = sharpenedValid;
        sharpenedValid = contrastedValid = false;
    }
    // The local contrast reads the toned picture to write the contrasted
    // one, so the tone then goes to the scratch picture.
    auto tonedTo = [&]() -> SxImageRgbaBytes& {
        return sized (contrast > 0.0f ? contrastScratch : contrasted);
    };
    const SxImageRgbaBytes* toned = &below;
    // A new sharpening always needs a new tone, made in the same walk.
    bool tonedAlready = false;
    if (sharpness != 0.0f)
    {
        const bool sameSharpening = sharpenedBy == kernels && sharpenedRadius == sharpenRadius
                                    && sharpenedAmount == sharpness && sameSize (sharpened.get(), below);
        const bool kept = sharpenedValid && sameSharpening;
        // Calling tonedTo here may allocate the target and so clear tonedSharpening, which is why
        // this comes before the comparison with it.
        const TonedSharpening tone { &tonedTo(), brightness * 0.5f, flatten, kernels };
        // The kernel call stands last because it writes into the kept pictures: it may run only
        // when both the sharpening and its tone were made with the present settings. If it returns
        // false, the full walk below takes over.
        if (! kept && sharpenedBeforeChange && sameSharpening && tonedSharpening == tone
            && kernels->sharpenAndToneWhereChanged (below, changedBelow, *sharpened, tonedTo(), sharpenRadius,
                                                    sharpness, brightness * 0.5f, flatten, sharpenedLab))
        {
            tonedAlready = true;
            sharpenedValid = true;
        }
        else if (! kept)
        {
            // This walk leaves the kept Lab behind.
            sharpenedLab.valid = false;
            // Without a local contrast the effect image is saturated in the same walk too.
            if (contrast <= 0.0f && effectImage != nullptr)
            {
                // Possible only without a positive contrast, since saturation has to read the
                // picture after the local contrast.
                kernels->sharpenToneAndSaturate (below, sized (sharpened), tonedTo(), *effectImage, sharpenRadius,
                                                 sharpness, brightness * 0.5f, flatten, saturation);
                saturated = true;
            }
            else
                kernels->sharpenAndTone (below, sized (sharpened), tonedTo(), sharpenRadius, sharpness,
                                         brightness * 0.5f, flatten);
            tonedAlready = true;
            tonedSharpening = tone;
            sharpenedBy = kernels;
            sharpenedRadius = sharpenRadius;
            sharpenedAmount = sharpness;
            sharpenedValid = true;
            // The contrasted picture was derived from the previous sharpening, so it may not be
            // reused even if its settings match.
            contrastedValid = false;
        }
        toned = sharpened.get();
    }
    const ToneSettings settings { sharpness, brightness, contrast, scale, kernels };
    if (contrastedValid && contrastedWith == settings && sameSize (contrasted.get(), below))
        return *contrasted;
    // FinishSettings holds no brightness, contrast or sharpness. Without this reset, moving
    // brightness from 0.1 to 0.2 would leave the finish looking current and render would return
    // the old effect image.
    finishedValid = false;
    auto& image = sized (contrasted);
    if (! tonedAlready)
    {
        kernels->toneCurve (*toned, tonedTo(), brightness * 0.5f, flatten);
        // Only a tone of the sharpening serves a later change below.
        tonedSharpening = {};
        if (toned == sharpened.get())
            tonedSharpening = { &tonedTo(), brightness * 0.5f, flatten, kernels };
    }
    if (contrast > 0.0f && effectImage != nullptr)
    {
        // The effect image is saturated from each run of rows as it is
        // contrasted and, where no step follows, laid over the image below.
        const bool last = ! inverse && ! ((double) prismal > 0.01) && canLayResult (context);
        // Laying early is allowed only when neither inversion nor fringe follows, because both
        // still alter the effect image. The fringe limit of 0.01 must therefore stay equal to the
        // one in render.
        const sx::support::ResultLaying laying { &below, outputImage, resultOpacity() };
        resultLaid = kernels->localContrastAndSaturate (*contrastScratch, image, *effectImage, 120.0f * scale,
                                                        contrast, saturation, last ? &laying : nullptr);
        saturated = true;
    }
    else if (contrast > 0.0f)
        kernels->localContrastFrom (*contrastScratch, image, 120.0f * scale, contrast);
    // At zero or negative contrast no further step was needed, as tonedTo already wrote the tone
    // into this same picture.
    contrastedWith = settings;
    contrastedValid = true;
    return image;
}

void AdjustImageEffect::render (LayerRenderContext& context)
{
    Layer::render (context);
    const juce::ScopedLock lock (globalRenderLock);
    // The first step reads the image below and writes the whole effect image:
    // no copy of it first.
    const bool fromBelow = context.current != nullptr && outputImage != nullptr
                           && context.current->getWidth() == outputImage->getWidth()
                           && context.current->getHeight() == outputImage->getHeight();
    // A pass over the same image below with the same settings finds its result in the kept effect image.
    finishedValid = finishedValid && fromBelow && keepsEffectImage (context);
    // Every path from here, the early return included, has to reach endEffectRender.
    beginEffectRender (context, ! fromBelow);
    if (effectImage != nullptr && effectImage->getWidth() > 0 && effectImage->getHeight() > 0)
    {
        // A scale that is NaN, infinite, zero or negative counts as 1, keeping the radii positive.
        // At 0.5 the sharpening radius is 1.25 and the local contrast's is 60.
        const float s = std::isfinite (context.scale) && context.scale > 0.0f ? context.scale : 1.0f;
        auto& image = *effectImage;

        if (fromBelow)
        {
            bool saturated = false;
            const auto& toned = contrastedBelow (context, s, saturated);
            const FinishSettings finish { saturation, prismal, s, inverse, kernels };
            // Tested only after contrastedBelow, which clears finishedValid when it makes a new
            // contrasted picture. With the flag still set and equal settings, the effect image
            // already includes inversion and fringe, and running them again would apply them
            // twice.
            if (! saturated && finishedValid && finishedWith == finish)
            {
                endEffectRender();
                return;
            }
            if (! saturated)
                kernels->saturate (toned, image, saturation);
            // Recorded ahead of the inversion and fringe, which follow in this same call before
            // the lock is released.
            finishedWith = finish;
            finishedValid = ! context.releaseIntermediates;
        }
        else
        {
            // The effect image is overwritten here without going through the kept pictures, so a
            // later pass must not take it for their finished result.
            finishedValid = false;
            if (sharpness != 0.0f)
                kernels->sharpenLightness (image, image, 2.5f * s, sharpness);
            kernels->toneCurve (image, image, brightness * 0.5f, contrast < 0.0f ? contrast * 0.75f : 0.0f);
            if (contrast > 0.0f)
                addLocalContrast (image, ! context.releaseIntermediates, s);
            kernels->saturate (image, image, saturation);
        }
        if (inverse)
            kernels->invert (image);
        // Works on the already inverted picture, and its strength shrinks with the preview:
        // prismal 0.4 at scale 0.5 passes 0.2. Amounts up to 0.01 are skipped.
        if ((double) prismal > 0.01)
            kernels->colourFringe (image, (double) s * (double) prismal);
    }
    endEffectRender();
}
