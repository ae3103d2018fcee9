/*
 * Crumples the picture below into a separate emulsion image and lays that over a transparent
 * output at the layer opacity. getRenderedImage decides how much work is due: with nothing dirty
 * and the sizes equal it only runs composeOutput, otherwise renderEmulsion rebuilds the emulsion
 * image and, for a whole picture, fills the output in the same walk. The sliders hold pointers to
 * the float members that the next render reads, so controlChanged only has to announce the change.
 * The emulsion image is one counted reference, dropped when the source or size changes and after a
 * full-size render.
 */
#include "effects/edges/EmulsionLiftOffEffect.h"

#include "core/GenericAppComponent.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxKernelRect.h"
#include "core/SxParallel.h"
#include "core/SxPropertySet.h"
#include "core/SxRandom.h"
#include "effects/edges/EffectPanelRows.h"
#include "effects/edges/EmulsionLiftKernels.h"
#include "layers/GlobalRenderLock.h"
#include "layers/LayerCallback.h"
#include "layers/LayerManager.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "effects/edges/EffectStoredValues.h"
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/controls/SxLabelSlider.h"
#include "ui/kit/tabs/SxMainTabComponent.h"

#include <cmath>

namespace
{

bool hasSizeOf (const SxImageRgbaBytes* image, const SxImageRgbaBytes* like) noexcept
{
    return image != nullptr && like != nullptr && image->getWidth() == like->getWidth()
           && image->getHeight() == like->getHeight();
}

const char* const opacityTooltip =
    "Controls the overal opacity of this layer. Use this to cut back on the overall strength of the layer.";
} // namespace

//==============================================================================
EmulsionLiftOffEffect::EmulsionLiftOffEffect()
{
    layerOpacity = 0.75f;
    initParameters();
}

EmulsionLiftOffEffect::~EmulsionLiftOffEffect()
{
    // The sliders point into this object's members: they go first.
    deleteControls();
    releaseEmulsionImage();
}

void EmulsionLiftOffEffect::releaseEmulsionImage() noexcept
{
    // The pointer has to be null afterwards: renderEmulsion allocates a new image only when it
    // finds null here.
    releaseImage (emulsionImage);
}

Layer* EmulsionLiftOffEffect::clone()
{
    // None of this layer's values go along: the constructor draws new random ones, so a caller
    // that wants the same look has to load the parameters into the new layer.
    return new EmulsionLiftOffEffect();
}

juce::Component* EmulsionLiftOffEffect::createToolPanel()
{
    return panelComponent;
}

void EmulsionLiftOffEffect::deleteControls()
{
    Layer::deleteControls();
}

void EmulsionLiftOffEffect::initParameters()
{
    layerOpacity = 0.75f;
    depth = 0.5f;
    canvasDepth = 0.25f;
    imageInset = 0.4f;
    randomize();
}

void EmulsionLiftOffEffect::randomize()
{
    // A draw of 0.5 gives 0.5 * 0.53 + 0.1 = 0.365. The offsets keep the drawn values off zero, so
    // a random look has some crinkle, inset and edge push. layerOpacity is not drawn.
    influence = randomUnitFloat() * 0.53f + 0.1f;
    imageInset = randomUnitFloat() * 0.8f + 0.2f;
    smoothness = randomUnitFloat() * 0.35f + 0.25f;
    crumpleSize = randomUnitFloat() * 0.35f + 0.25f;
    edgePush = randomUnitFloat() * 0.75f + 0.25f;
    seed = randomSeedFloat();
    // The constructor comes through here too, before a panel exists.
    if (getAdjustPage() != nullptr)
        updateControls();
}

void EmulsionLiftOffEffect::loadUserContent (GenericImageList*, int)
{
    reportParametersChanged();
    notifyChanged (nullptr);
    updateControls();
}

//==============================================================================
void EmulsionLiftOffEffect::controlChanged (juce::Component* sender)
{
    const auto name = sender != nullptr ? sender->getName() : juce::String();
    if (name == "resetButton")
    {
        resetParameters();
        return;
    }
    if (name == "layerOpacitySlider")
    {
        // The emulsion image stays: only the composition changes.
        reportParametersChanged();
        // notifyChanged is not called on this path. As long as dirty stays clear, getRenderedImage
        // finds the emulsion image reusable and only composes it again with the new opacity.
        if (layerManager != nullptr)
            layerManager->layersAboveChanged (this, true);
        return;
    }
    updateControls();
    reportParametersChanged();
    notifyChanged (nullptr);
}

//==============================================================================
SxMainTabComponent* EmulsionLiftOffEffect::getAdjustPage() const noexcept
{
    return panelPages.empty() ? nullptr : panelPages.front();
}

void EmulsionLiftOffEffect::createAdjustPanel()
{
    Layer::createAdjustPanel();
    auto* page = getAdjustPage();
    if (page == nullptr)
        return;
    auto* main = GenericAppComponent::getInstance();
    sx::edges::prepareAdjustTab (*page);

    // The id matters beyond the panel: controlChanged compares the sender's name with
    // "layerOpacitySlider", so a renamed opacity slider would take the general path and lose the
    // shortcut. value must point at a member that outlives the slider.
    auto slider = [&] (const char* id, const char* title, float* value, const juce::String& tooltip) {
        auto* s = new SxLabelSlider (id, main, title, 0);
        s->setValuePointer (value);
        s->addSliderListener (this);
        s->getSliderBase()->setTooltip (tooltip);
        return s;
    };
    page->appendRow (slider ("layerOpacitySlider", "Layer Opacity", &layerOpacity, opacityTooltip));
    page->appendRow (slider ("seedSlider", "Variation", &seed, "Change to get different lift off patterns."));
    page->addTwoColumnRow (slider ("influenceSlider", "Crinkle", &influence, {}),
                           slider ("smoothnessSlider", "Smoothness", &smoothness, {}), false);
    page->appendRow (slider ("crumpleSizeSlider", "Crinkle Size", &crumpleSize, {}));
    page->addTwoColumnRow (slider ("edgePushSlider", "Edge Push", &edgePush, {}),
                           slider ("insetSlider", "Image Inset", &imageInset, {}), false);
    page->layoutRows();
    updateControls();
}

//==============================================================================
void EmulsionLiftOffEffect::saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index)
{
    Layer::saveParameters (set, options, index);
    setFloatProperty (set, "seed", seed);
    setFloatProperty (set, "influence", influence);
    setFloatProperty (set, "smoothness", smoothness);
    setFloatProperty (set, "crumpleSize", crumpleSize);
    setFloatProperty (set, "edgePush", edgePush);
    setFloatProperty (set, "canvasDepth", canvasDepth);
    setFloatProperty (set, "imageInset", imageInset);
    setFloatProperty (set, "depth", depth);
    const auto* source = layerCallback != nullptr ? layerCallback->getSourceImage() : nullptr;
    setFloatProperty (set, "docSize.x", source != nullptr ? (float) source->getWidth() : 0.0f);
    setFloatProperty (set, "docSize.y", source != nullptr ? (float) source->getHeight() : 0.0f);
}

void EmulsionLiftOffEffect::loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index)
{
    // The fallbacks passed are 0, not the values of initParameters, so a missing key does not
    // leave the constructor's random draw in place.
    seed = sx::readStoredFloat (set, "seed", 0.0f);
    influence = sx::readStoredFloat (set, "influence", 0.0f);
    smoothness = sx::readStoredFloat (set, "smoothness", 0.0f);
    crumpleSize = sx::readStoredFloat (set, "crumpleSize", 0.0f);
    edgePush = sx::readStoredFloat (set, "edgePush", 0.0f);
    canvasDepth = sx::readStoredFloat (set, "canvasDepth", 0.0f);
    imageInset = sx::readStoredFloat (set, "imageInset", 0.0f);
    depth = sx::readStoredFloat (set, "depth", 0.0f);
    // "docSize" tells the size the set was saved at; nothing here scales by it.
    (void) sx::readStoredFloat (set, "docSize.x", 0.0f);
    (void) sx::readStoredFloat (set, "docSize.y", 0.0f);
    updateControls();
    Layer::loadParameters (set, options, index);
    // A NaN or infinite opacity would go straight into the compositing. The check has to follow
    // the base call, as this class does not load the opacity itself.
    if (! std::isfinite (layerOpacity))
        layerOpacity = 1.0f;
}

//==============================================================================
void EmulsionLiftOffEffect::setSourceImage (SxImageRgbaBytes* image, bool flag)
{
    Layer::setSourceImage (image, flag);
    clearSourceImage();
}

void EmulsionLiftOffEffect::clearSourceImage()
{
    Layer::clearSourceImage();
    releaseEmulsionImage();
}

void EmulsionLiftOffEffect::mapToImageSize (SxImageRgbaBytes*, SxImageRgbaBytes*)
{
    // No parameter is rescaled with the picture; the next getRenderedImage finds no emulsion image
    // and renders again.
    releaseEmulsionImage();
}

void EmulsionLiftOffEffect::mapFromImageSize (SxImageRgbaBytes*, SxImageRgbaBytes*)
{
    releaseEmulsionImage();
}

//==============================================================================
void EmulsionLiftOffEffect::render (LayerRenderContext& context)
{
    renderEmulsion (context, false);
}

bool EmulsionLiftOffEffect::renderEmulsion (LayerRenderContext& context, bool layWhole)
{
    bool laid = false;
    Layer::render (context);
    beforeRenderHook (context);

    // The shared random seed set below is state outside this object. The lock is held until the
    // function returns, so another holder of it cannot reseed in mid-render.
    const juce::ScopedLock lock (globalRenderLock);
    // An emulsion image of the right size that nobody else holds is reused:
    // the render clears it first anyway.
    const bool reusable = emulsionImage != nullptr && outputImage != nullptr && emulsionImage->getReferenceCount() == 1
                          && hasSizeOf (emulsionImage, outputImage);
    if (! reusable)
        releaseEmulsionImage();
    if (outputImage != nullptr && context.current != nullptr)
    {
        // Null here means the old image was missing, of another size or still held elsewhere; in
        // the last case the other holder keeps its pixels untouched.
        if (emulsionImage == nullptr)
            emulsionImage = new SxImageRgbaBytes (outputImage->getWidth(), outputImage->getHeight());
        setSharedRandomSeed (sx::edges::emulsionNoiseSeed (seed));

        sx::edges::EmulsionLiftSettings settings;
        settings.influence = influence;
        settings.smoothness = smoothness;
        settings.crumpleSize = crumpleSize;
        settings.edgePush = edgePush;
        settings.seed = seed;
        settings.imageInset = imageInset;
        settings.scale = context.scale;
        settings.fullSize = context.releaseIntermediates;
        // The whole output laid row by row as the render finishes them, while they are in the cache.
        sx::edges::EmulsionLaying laying;
        // A true result tells getRenderedImage to skip composeOutput. For an area render or an
        // empty output, laying stays default-constructed.
        laid = layWhole && outputImage->getWidth() > 0 && outputImage->getHeight() > 0;
        if (laid)
            laying = { outputImage, layerOpacity };
        if (settings.fullSize)
        {
            sx::edges::renderEmulsionLift (*emulsionImage, *context.current, settings, laying);
        }
        else
        {
            // Made at the first preview and then kept with the layer. A full-size render takes the
            // other branch and leaves the field untouched for the next preview.
            if (previewField == nullptr)
                previewField = std::make_unique<sx::edges::EmulsionFieldCache>();
            sx::edges::renderEmulsionLift (*emulsionImage, *context.current, settings, *previewField, laying);
        }
    }
    else
    {
        // With no input or no output, an old emulsion image must not be composed as if it were
        // current.
        releaseEmulsionImage();
    }
    resetSharedGLContextUseCount();
    return laid;
}

SxImageRgbaBytes* EmulsionLiftOffEffect::getRenderedImage (LayerRenderContext& context)
{
    // A null context.current fails the size test and leads to a render. So does an emulsion image
    // dropped after a full-size render, even while dirty is false.
    const bool reusable =
        ! dirty && hasSizeOf (outputImage, context.current) && hasSizeOf (emulsionImage, context.current);
    bool laid = false;
    if (! reusable)
    {
        // The output's size is the picture below's, so the rectangle is known before the render.
        auto whole = context.rectangle;
        if (context.current != nullptr)
        {
            const auto bounds = SxKernelRect::ofSize (context.current->getWidth(), context.current->getHeight());
            clipRectToBounds (whole, bounds);
            // On an 800 by 600 picture, a rectangle reaching past the borders is clipped to the
            // full bounds and laid during the render; one over the left half differs from bounds
            // and waits for composeOutput.
            laid = renderEmulsion (context, whole == bounds);
        }
        else
        {
            render (context);
        }
        dirty = false;
    }
    if (outputImage == nullptr)
        return nullptr;

    auto rect = context.rectangle;
    clipRectToBounds (rect, SxKernelRect::ofSize (outputImage->getWidth(), outputImage->getHeight()));
    if (! laid)
        composeOutput (context, rect);

    // The next preview renders afresh, so a full-size image is not kept.
    if (context.releaseIntermediates)
        releaseEmulsionImage();
    return outputImage;
}

void EmulsionLiftOffEffect::composeOutput (LayerRenderContext&, const SxKernelRect& rect)
{
    if (outputImage == nullptr || outputImage->getWidth() <= 0 || outputImage->getHeight() <= 0)
        return;
    const int w = outputImage->getWidth(), h = outputImage->getHeight();
    if (rect == SxKernelRect::ofSize (w, h) && hasSizeOf (emulsionImage, outputImage))
    {
        // The whole picture: each strip cleared and composed while its rows are in the cache.
        sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1) {
            // Right and bottom name the last pixel, while y1 is one past the strip: y0 = 0 and y1
            // = 64 at a width of 800 give { 0, 0, 799, 63 }. Without the - 1, neighbouring strips,
            // which may run on different workers, would share a row.
            const auto strip = SxKernelRect { 0.0f, (float) y0, (float) (w - 1), (float) (y1 - 1) };
            // The output still holds the last result; without the clear the emulsion would blend
            // over it.
            outputImage->fillRect (strip, 0);
            outputImage->compositeOverWithOpacity (*emulsionImage, &strip, layerOpacity);
        });
        return;
    }
    // Only the rectangle: an area render keeps what lies outside it.
    outputImage->fillRect (rect, 0);
    if (emulsionImage != nullptr)
        outputImage->compositeOverWithOpacity (*emulsionImage, &rect, layerOpacity);
}
