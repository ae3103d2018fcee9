/*
 * Carries the state, tools and render frame that the support layers build on. A render passes
 * through beginEffectRender, which prepares the output and effect images and seeds the shared
 * generator, then the layer's own pixel work, then endEffectRender. getRenderedImage decides
 * whether that render is needed and blends the effect image over the image below unless the render
 * has already done so. Panel and tool events meet in controlChanged, which finds its action by
 * component name. The light tool holds a plain pointer to the shading, so replacing the shading
 * means updating the tool first.
 */
#include "effects/support/SupportEffectLayerBase.h"

#include "core/GenericAppComponent.h"
#include "core/SxKernelRect.h"
#include "core/SxParallel.h"
#include "core/SxPropertySet.h"
#include "core/SxRandom.h"
#include "core/SxShading.h"
#include "effects/edges/EffectEllipses.h"
#include "effects/edges/EffectPanelRows.h"
#include "effects/support/SupportKernels.h"
#include "layers/GlobalRenderLock.h"
#include "layers/LayerCallback.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "tools/SxEllipseTool.h"
#include "tools/SxLightTool.h"
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/controls/SxLabelSlider.h"
#include "ui/kit/tabs/SxMainTabComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The normal picture also serves as the mouse-over picture. The button does not size itself to the
// image, so the caller must set its bounds; the image then scales to fit with its proportions
// kept.
juce::ImageButton* makeToolButton (const juce::String& name, const char* normalName, const char* downName)
{
    auto* button = new juce::ImageButton (name);
    const auto normal = SxKitArtwork::get (normalName);
    const auto down = SxKitArtwork::get (downName);
    button->setImages (false, true, true, normal, 1.0f, juce::Colours::transparentBlack, normal, 1.0f,
                       juce::Colours::transparentBlack, down, 1.0f, juce::Colours::transparentBlack);
    return button;
}

juce::Label* makeToolLabel (const juce::String& name, const juce::String& text, int x, int width)
{
    auto* label = new juce::Label (name, text);
    label->setFont (juce::Font (12.0f));
    label->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    label->setJustificationType (juce::Justification::centredLeft);
    label->setBounds (x, 4, width, 23);
    return label;
}
} // namespace

// The qualified calls make it plain that only this class's versions run: a subclass is not yet
// constructed here, so its own defaults must come from its member initialisers or its own
// constructor.
SupportEffectLayerBase::SupportEffectLayerBase()
    : kernels (&sx::support::SupportKernels::standard())
{
    if (auto* main = GenericAppComponent::getInstance())
        placementItem.document = main->getDocument();
    shading = makeSupportShading();
    SupportEffectLayerBase::initParameters();
    SupportEffectLayerBase::randomize();
}

SupportEffectLayerBase::~SupportEffectLayerBase()
{
    releaseImage (effectImage);
    delete shading;
    shading = nullptr;
}

// Hands back a new object that the caller must delete. The shadow settings go to the first light
// only, and only if the shading starts with one.
SxShading* SupportEffectLayerBase::makeSupportShading()
{
    auto* s = new SxShading();
    s->ambientLight = { 191, 255, 255, 255 };
    if (s->getNumLights() > 0)
    {
        auto* light = s->getLight (0);
        light->shadowStrength = 0.5f;
        light->shadowHeight = 5.0f;
        light->shadowRadius = 4.0f;
        light->elevationLowerModifier = 0.3f;
    }
    return s;
}

void SupportEffectLayerBase::loadUserContent (GenericImageList*, int)
{
    reportParametersChanged();
    notifyChanged (nullptr);
    updateControls();
}

Layer* SupportEffectLayerBase::clone()
{
    return new SupportEffectLayerBase();
}

// The pointers are cleared because other methods, such as randomize and enableEllipseControls,
// test them for null before use and may run while no panel exists.
void SupportEffectLayerBase::deleteControls()
{
    ellipseTool = nullptr;
    lightTool = nullptr;
    addButton = removeButton = nullptr;
    ellipseStrengthSlider = nullptr;
    Layer::deleteControls();
}

// The last call is virtual, so on a finished subclass object it runs that class's randomize, which
// may change more than the seed and the shading.
void SupportEffectLayerBase::initParameters()
{
    layerOpacity = 1.0f;
    detailEllipses.clear();
    ellipseStrength = 0.35f;
    randomize();
}

// The shading object itself is replaced, so a pointer taken earlier from getShading is dead after
// this call.
void SupportEffectLayerBase::randomize()
{
    seed = randomSeedFloat();
    // The tool lets go of the old lights before they are freed.
    auto* old = shading;
    shading = makeSupportShading();
    if (lightTool != nullptr)
        lightTool->setShading (shading);
    delete old;
    if (! panelPages.empty())
        updateControls();
}

//==============================================================================
SxSize SupportEffectLayerBase::sourcePhotoSize() const
{
    // The layer callback's picture comes first and the application's is the fallback. With
    // neither, the caller gets a default size rather than an error.
    SxImageRgbaBytes* photo = layerCallback != nullptr ? layerCallback->getSourceImage() : nullptr;
    if (photo == nullptr)
        if (auto* main = GenericAppComponent::getInstance())
            photo = main->getSourceImage();
    if (photo == nullptr)
        return {};
    return { (float) photo->getWidth(), (float) photo->getHeight() };
}

// Whole-number division sets the geometry: a photo of 1003 by 750 gives a centre of 501, 375 and
// radii of 200 and 150. The rotation is updated last because it follows from the angle chosen just
// before.
SxDetailEllipse SupportEffectLayerBase::makeNewDetailEllipse() const
{
    const auto size = sourcePhotoSize();
    const int w = (int) size.width, h = (int) size.height;
    SxDetailEllipse e;
    e.center = { (float) (w / 2), (float) (h / 2) };
    e.radiusX = (float) (w / 5);
    e.radiusY = (float) (h / 5);
    auto* main = GenericAppComponent::getInstance();
    // The angle is a small random tilt, so a draw of 0.75 gives 0.05. Host kind 7 gets exactly
    // zero and takes no draw from the generator.
    e.angle = (main != nullptr && main->isHostKind (7)) ? 0.0 : randomUnitFloat() * 0.2 - 0.1;
    e.innerFraction = 0.4;
    e.selected = true;
    updateEllipseRotation (e);
    return e;
}

void SupportEffectLayerBase::deselectEllipses()
{
    for (auto& e : detailEllipses)
        e.selected = false;
}

void SupportEffectLayerBase::ellipsesChanged()
{
    updateControls();
    notifyChanged (nullptr);
}

// Without the flag nothing happens at all, so the steps in the middle of a drag do not cause a new
// render.
void SupportEffectLayerBase::placedItemsChanged (bool notify)
{
    if (! notify)
        return;
    updateControls();
    notifyChanged (nullptr);
}

// The item is made to fill the output, unlike setSourceImage, which leaves it at 95 percent.
// Without an output the centre and size stay as they were, while the orientation and selection are
// still reset.
void SupportEffectLayerBase::resetPlacedItem()
{
    if (outputImage != nullptr)
    {
        const float w = (float) outputImage->getWidth(), h = (float) outputImage->getHeight();
        placementItem.center = { w * 0.5f, h * 0.5f };
        placementItem.size = { w, h };
    }
    placementItem.orientation = 0.0;
    placementItem.selected = true;
    placementItem.updateCorners();
    reportParametersChanged();
    notifyChanged (nullptr);
}

void SupportEffectLayerBase::lightChanged (SxLight*)
{
    updateControls();
    reportParametersChanged();
    notifyChanged (nullptr);
}

// Choosing another light changes the controls but not the picture, so no change is reported and no
// render is asked for, unlike in lightChanged.
void SupportEffectLayerBase::lightSelected (SxLight* light)
{
    if (lightTool != nullptr)
        lightTool->buildLightControls (light);
    updateControls();
}

//==============================================================================
juce::Component* SupportEffectLayerBase::createToolPanel()
{
    // A second build replaces the tools rather than adding another set.
    if (ellipseTool != nullptr || lightTool != nullptr)
    {
        // The buttons and the strength slider sit in the ellipse tool's option area, so their
        // pointers are dropped together with the tools. The panel component itself is kept and
        // filled again.
        deleteTools();
        ellipseTool = nullptr;
        lightTool = nullptr;
        addButton = removeButton = nullptr;
        ellipseStrengthSlider = nullptr;
    }
    if (panelComponent == nullptr)
        panelComponent = new SxComponent (juce::String());

    if (usesEllipseTool())
    {
        const auto add = SxKitArtwork::get ("addItemButton.png");
        const auto addDown = SxKitArtwork::get ("addItemButtonDown.png");
        ellipseTool = new SxEllipseTool ("ellipseTool", add, add, addDown);
        ellipseTool->setEllipseToolCallback (this);
        addTool (ellipseTool, false);
        ellipseTool->setBounds (115, 0, 50, 27);
        ellipseTool->setTooltip ("Show or hide the detail tool ellipse. Move and resize the ellipse to an area where "
                                 "fine detail or focus is needed (D)");

        auto* area = ellipseTool->getToolUIComponent();
        area->addAndMakeVisible (makeToolLabel ("Add Detail", "Add Detail:", 0, 90));
        addButton = makeToolButton ("addEllipseTool", "addItemButton.png", "addItemButtonDown.png");
        addButton->setBounds (52, 2, 52, 27);
        addButton->setTooltip ("Add a detail tool ellipse or several. Move and resize each ellipse to the area where "
                               "fine detail or focus is needed.");
        addButton->addListener (this);
        area->addAndMakeVisible (addButton);
        area->addAndMakeVisible (makeToolLabel ("Delete Detail", "Delete Detail:", 103, 99));
        removeButton = makeToolButton ("removeEllipseTool", "removeItemButton.png", "removeItemButtonDown.png");
        removeButton->setBounds (167, 2, 50, 27);
        removeButton->setTooltip ("Use this to delete the detail tool ellipse(s)");
        removeButton->addListener (this);
        area->addAndMakeVisible (removeButton);
        ellipseStrengthSlider =
            new SxLabelSlider ("ellipseStrengthSlider", GenericAppComponent::getInstance(), "Strength:", 1);
        // The slider works directly on the member, so this layer must outlive the slider.
        ellipseStrengthSlider->setValuePointer (&ellipseStrength);
        ellipseStrengthSlider->getSliderBase()->setTooltip (
            "Change the strength of the detail for the area inside the ellipse");
        // As an expression: the caption slider's own constructor placed it
        // across its parent's whole width, and plain bounds would be undone
        // by that positioner as soon as the option bar is laid out.
        ellipseStrengthSlider->setBounds ("212, -1, 402, 49");
        ellipseStrengthSlider->addSliderListener (this);
        area->addAndMakeVisible (ellipseStrengthSlider);
        // Ellipses may already be present, from loaded parameters for example, so the new controls
        // take their enabled state from the current count.
        enableEllipseControls();
    }
    else
    {
        // The extra tools are an alternative to the ellipse tool: a layer that uses ellipses never
        // gets this call.
        addExtraTools();
    }

    if (usesLightTool())
    {
        const auto img = SxKitArtwork::get ("addItemButton.png");
        lightTool = new SxLightTool ("lightTool", img, img, img, this, shading);
        lightTool->setTooltip ("Loads the on-document light source with options to edit lighting and shadows : "
                               "keyboard ( S )");
        if (auto* main = GenericAppComponent::getInstance())
            lightTool->setDocument (main->getDocument());
        addTool (lightTool, false);
        auto* reset = makeToolButton ("resetLightButton", "removeItemButton.png", "removeItemButtonDown.png");
        reset->setTooltip ("Resets the light source to the default settings");
        reset->setBounds (0, 3, 24, 24);
        reset->addListener (this);
        lightTool->getToolUIComponent()->addAndMakeVisible (reset);
    }

    updateControls();
    return panelComponent;
}

// The base call comes first because it is what may create the page. Subclasses append their own
// rows after this and then call layOutAdjustRows.
void SupportEffectLayerBase::addAdjustTabHead (bool withOpacity)
{
    Layer::createAdjustPanel();
    auto* page = getAdjustPage();
    if (page == nullptr)
        return;
    sx::edges::prepareAdjustTab (*page);
    if (withOpacity)
    {
        page->appendRow (sx::edges::makeLayerOpacitySlider (&layerOpacity, this));
    }
}

void SupportEffectLayerBase::createAdjustPanel()
{
    addAdjustTabHead (true);
    layOutAdjustRows();
    updateControls();
}

void SupportEffectLayerBase::layOutAdjustRows()
{
    // Rows become the page's children (and so owned) at the first layout.
    if (auto* page = getAdjustPage())
        page->layoutRows();
}

// To be called after each change in the number of ellipses. With a maximum of 4, three ellipses
// leave adding enabled and four disable it; with none, the delete button and the strength slider
// are disabled. Missing controls are skipped, so it also works before the panel is built.
void SupportEffectLayerBase::enableEllipseControls()
{
    const int count = (int) detailEllipses.size();
    const int maximum = ellipseTool != nullptr ? ellipseTool->maximumCount : 4;
    if (addButton != nullptr)
        addButton->setEnabled (count < maximum);
    if (removeButton != nullptr)
        removeButton->setEnabled (count > 0);
    if (ellipseStrengthSlider != nullptr)
        ellipseStrengthSlider->setEnabled (count > 0);
}

// A tool that is already active is left alone. Otherwise the current tool is cleared before the
// new one is set, so the change always goes through the state with no active tool.
void SupportEffectLayerBase::setToolCurrent (SxTool* tool)
{
    auto* main = GenericAppComponent::getInstance();
    if (main == nullptr || tool == nullptr || main->getActiveTool() == tool)
        return;
    main->setActiveTool (nullptr);
    main->setActiveTool (tool);
}

// The names compared here are those given to the controls when they are built, so renaming one
// there breaks its action without an error. A control with an unknown name, such as a slider, goes
// straight to the common steps at the end: refresh, report and notify.
void SupportEffectLayerBase::controlChanged (juce::Component* control)
{
    const auto name = control != nullptr ? control->getName() : juce::String();

    // resetParameters is empty in this class, so the button has an effect only where a subclass
    // overrides it. The return skips the common steps, which leaves any notice to that override.
    if (name == "resetButton")
    {
        resetParameters();
        return;
    }
    if (name == "addEllipseTool" && ellipseTool != nullptr)
    {
        if ((int) detailEllipses.size() >= ellipseTool->maximumCount)
            return;
        // A new ellipse arrives selected, so the others are deselected first to leave it as the
        // only selection.
        deselectEllipses();
        ellipseTool->addEllipse (makeNewDetailEllipse());
        enableEllipseControls();
        ellipseTool->clearDragState();
        ellipseTool->handlesHidden = false;
        setToolCurrent (ellipseTool);
        updateControls();
        reportParametersChanged();
        if (layerCallback != nullptr)
            layerCallback->repaintView();
        return;
    }
    if (name == "removeEllipseTool" && ellipseTool != nullptr)
    {
        ellipseTool->removeSelectedEllipses (true);
        enableEllipseControls();
        ellipseTool->handlesHidden = false;
        setToolCurrent (ellipseTool);
    }
    else if (name == "addLightButton" && lightTool != nullptr)
    {
        lightTool->addLight();
    }
    else if (name == "removeLightButton" && lightTool != nullptr)
    {
        lightTool->removeLight();
    }
    else if (name == "resetLightButton" && shading != nullptr)
    {
        // The shading is reset in place, so the light tool's pointer to it stays valid. Its
        // controls are rebuilt for the new light because the old lights are gone from the list.
        shading->lights.clear();
        auto* light = new SxLight();
        light->selected = true;
        light->shadowStrength = 0.5f;
        light->shadowHeight = 5.0f;
        light->shadowRadius = 4.0f;
        shading->lights.add (light);
        shading->ambientLight = { 191, 255, 255, 255 };
        if (lightTool != nullptr)
            lightTool->buildLightControls (light);
    }

    updateControls();
    reportParametersChanged();
    notifyChanged (nullptr);
}

// D returns false even when it activates the ellipse tool, so the key press travels on to other
// handlers. The bracket keys are consumed after the change is reported.
bool SupportEffectLayerBase::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == 'D' || code == 'd')
    {
        if (ellipseTool != nullptr && ! ellipseTool->isToolActive())
            setToolCurrent (ellipseTool);
        return false;
    }
    if (code == '[' || code == ']')
    {
        reportParametersChanged();
        return true;
    }
    return false;
}

//==============================================================================
void SupportEffectLayerBase::saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index)
{
    Layer::saveParameters (set, options, index);
    setFloatProperty (set, "seed", seed);
    if (shading != nullptr)
        shading->saveToPropertySet (set, "SxShading");
    placementItem.saveToPropertySet (set, nullptr);
    // The photo size is read once, so the stored document size and the size handed to the ellipse
    // writer are the same.
    const auto photo = sourcePhotoSize();
    setFloatProperty (set, "docSize.x", photo.width);
    setFloatProperty (set, "docSize.y", photo.height);
    setFloatProperty (set, "ellipseStrength", ellipseStrength);
    sx::saveDetailEllipses (set, detailEllipses, photo);
}

// A missing or non-finite seed becomes 0, and a seed of 1 or more becomes the largest float below
// 1. The base class loads last, and the opacity is checked after that because a non-finite value
// could arrive with it.
void SupportEffectLayerBase::loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index)
{
    // The seed feeds whole-number seeds of the renders: kept inside [0, 1).
    seed = std::clamp (finiteOr (getFloatProperty (set, "seed", 0.0f), 0.0f), 0.0f, 0.99999994f);
    placementItem.loadFromPropertySet (set, nullptr);
    placementItem.updateCorners();
    if (shading != nullptr)
    {
        // The load replaces the lights: the tool lets go of them first.
        if (lightTool != nullptr)
            lightTool->setShading (shading);
        shading->loadFromPropertySet (set, "SxShading");
    }
    ellipseStrength = std::clamp (finiteOr (getFloatProperty (set, "ellipseStrength", 0.0f), 0.0f), 0.0f, 1.0f);
    sx::loadDetailEllipses (set, detailEllipses, sourcePhotoSize());
    enableEllipseControls();
    updateControls();
    Layer::loadParameters (set, options, index);
    if (! std::isfinite (layerOpacity))
        layerOpacity = 1.0f;
}

//==============================================================================
void SupportEffectLayerBase::setSourceImage (SxImageRgbaBytes* image, bool flag)
{
    // A new photo discards the detail ellipses and the effect image. For a photo of 1000 by 800
    // the placement item becomes 950 by 760, centred at 500, 400; a null image leaves its centre
    // and size but still clears its orientation.
    Layer::setSourceImage (image, flag);
    clearSourceImage();
    detailEllipses.clear();
    enableEllipseControls();
    if (image != nullptr)
    {
        const float w = (float) image->getWidth(), h = (float) image->getHeight();
        placementItem.center = { w * 0.5f, h * 0.5f };
        placementItem.size = { w * 0.95f, h * 0.95f };
    }
    placementItem.orientation = 0.0;
    placementItem.updateCorners();
}

void SupportEffectLayerBase::clearSourceImage()
{
    Layer::clearSourceImage();
    releaseImage (effectImage);
}

void SupportEffectLayerBase::mapToImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage)
{
    Layer::mapToImageSize (newImage, oldImage);
    // The cached pixels belong to the old size, so they go even when one of the images is null and
    // the ellipses cannot be rescaled.
    releaseImage (effectImage);
    if (newImage == nullptr || oldImage == nullptr)
        return;
    const SxSize to { (float) newImage->getWidth(), (float) newImage->getHeight() };
    const SxSize from { (float) oldImage->getWidth(), (float) oldImage->getHeight() };
    for (auto& e : detailEllipses)
    {
        updateEllipseRotation (e);
        rescaleEllipse (e, to, from, 1);
    }
}

void SupportEffectLayerBase::mapFromImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage)
{
    Layer::mapFromImageSize (newImage, oldImage);
    if (newImage == nullptr || oldImage == nullptr)
        return;
    const SxSize to { (float) newImage->getWidth(), (float) newImage->getHeight() };
    const SxSize from { (float) oldImage->getWidth(), (float) oldImage->getHeight() };
    for (auto& e : detailEllipses)
    {
        updateEllipseRotation (e);
        // The two sizes are passed in the opposite order to mapToImageSize; keep that difference
        // when changing either method.
        rescaleEllipse (e, from, to, 1);
    }
}

//==============================================================================
void SupportEffectLayerBase::beginEffectRender (const LayerRenderContext& context, bool fillEffectImage)
{
    // Without an output this method leaves no effect image and does not seed the generator, so a
    // caller must test effectImage before drawing.
    resultLaid = false;
    if (! keepsEffectImage (context))
        releaseImage (effectImage);
    if (outputImage == nullptr)
        return;
    const auto* below = context.current;
    // The blend after the render writes the whole output from the image
    // below; only a pass that keeps the output or covers part of it needs
    // the copy here.
    if (below != nullptr && (context.returnOwnOutput || ! coversWhole (context, *outputImage)))
        copyInStrips (*outputImage, *below);
    if (effectImage == nullptr)
        effectImage = new SxImageRgbaBytes (outputImage->getWidth(), outputImage->getHeight());
    // When the fill is skipped, a reused effect image still holds the previous render's pixels and
    // a new one has no picture yet, so the layer has to write every pixel.
    if (below != nullptr && fillEffectImage)
        copyInStrips (*effectImage, *below);
    // The same stored seed restarts the generator at the same point, which makes renders
    // repeatable: 0.25 gives 25000, and the largest loaded seed gives 99999.
    setSharedRandomSeed ((int) std::floor ((double) seed * 100000.0));
}

// If someone else also holds the effect image, this is false and beginEffectRender only drops its
// own reference, so the other holder's pixels are not overwritten.
bool SupportEffectLayerBase::keepsEffectImage (const LayerRenderContext& context) const
{
    auto sameSize = [] (const SxImageRgbaBytes* a, const SxImageRgbaBytes* b) {
        return a != nullptr && b != nullptr && a->getWidth() == b->getWidth() && a->getHeight() == b->getHeight();
    };
    // An effect image nobody else holds is refilled in place when the copy of
    // the image below covers it whole: a fresh one costs its page faults.
    return effectImage != nullptr && effectImage->getReferenceCount() == 1 && sameSize (effectImage, outputImage)
           && sameSize (effectImage, context.current);
}

// The effect image is measured separately because coversWhole compares only the output with the
// image below. A pass that wants its own output is ruled out, since getRenderedImage hands that
// output back without a blend.
bool SupportEffectLayerBase::canLayResult (const LayerRenderContext& context) const
{
    const auto* below = context.current;
    return below != nullptr && outputImage != nullptr && effectImage != nullptr && ! context.returnOwnOutput
           && coversWhole (context, *outputImage) && effectImage->getWidth() == below->getWidth()
           && effectImage->getHeight() == below->getHeight();
}

// The area is clipped first, so one larger than the picture still counts as whole. The span ends
// are inclusive: a picture of 100 by 80 must reach 99 and 79.
bool SupportEffectLayerBase::coversWhole (const LayerRenderContext& context, const SxImageRgbaBytes& image)
{
    const int w = image.getWidth(), h = image.getHeight();
    if (context.current == nullptr || context.current->getWidth() != w || context.current->getHeight() != h)
        return false;
    auto area = context.rectangle;
    clipRectToBounds (area, SxKernelRect::ofSize (w, h));
    const auto span = kernelSpan (area, w, h);
    return span.x0 == 0 && span.y0 == 0 && span.x1 == w - 1 && span.y1 == h - 1;
}

void SupportEffectLayerBase::copyInStrips (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source)
{
    if (&destination == &source || destination.getPixels() == nullptr || source.getPixels() == nullptr)
        return;
    if (destination.getWidth() != source.getWidth() || destination.getHeight() != source.getHeight())
    {
        destination.copyPixelsFrom (source);
        return;
    }
    // Each strip is copied in one block, which relies on the rows lying one after another without
    // gaps. At four bytes a pixel, a row of 1000 pixels is 4000 bytes and a strip of 16 such rows
    // is 64000.
    const size_t rowBytes = (size_t) source.getWidth() * 4;
    sx::parallelRows (0, source.getHeight(), sx::rowsForPixels (source.getWidth()), [&] (int y0, int y1) {
        std::memcpy (destination.getLinePointer (y0), source.getLinePointer (y0), rowBytes * (size_t) (y1 - y0));
    });
}

void SupportEffectLayerBase::endEffectRender()
{
    resetSharedGLContextUseCount();
}

// With no pixel work between the two steps, the effect image stays a plain copy of a same-sized
// image below. Subclasses keep this frame and hold the lock across all of it.
void SupportEffectLayerBase::render (LayerRenderContext& context)
{
    Layer::render (context);
    const juce::ScopedLock lock (globalRenderLock);
    beginEffectRender (context);
    endEffectRender();
}

// Renders only when the layer is dirty or an image is missing or of the wrong size. With no image
// below the sizes never match, so each call renders.
SxImageRgbaBytes* SupportEffectLayerBase::getRenderedImage (LayerRenderContext& context)
{
    const auto* below = context.current;
    auto sameSize = [] (const SxImageRgbaBytes* a, const SxImageRgbaBytes* b)
    {
        return a != nullptr && b != nullptr && a->getWidth() == b->getWidth() && a->getHeight() == b->getHeight();
    };
    if (dirty || outputImage == nullptr || effectImage == nullptr || ! sameSize (effectImage, below)
        || ! sameSize (outputImage, effectImage))
    {
        render (context);
        dirty = false;
    }
    // The caller gets the output without the blend, and the effect image is kept even if the pass
    // asks for intermediates to be released.
    if (context.returnOwnOutput)
        return outputImage;

    SxImageRgbaBytes* result = outputImage;
    if (effectImage != nullptr && ! resultLaid)
        result = blendResultOverBelow (context, *effectImage, resultOpacity());
    // A later result without a render lays the effect image again (a new opacity, say).
    resultLaid = false;
    // This must follow the blend, which reads the effect image. The next call then finds none and
    // renders again.
    if (context.releaseIntermediates)
        releaseImage (effectImage);
    return result;
}
