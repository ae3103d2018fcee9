/*
 * Draws, masks and colours the outside edge and runs its settings rows, leaving placement and the
 * user-edge list to the base class. A render draws missing records from the seed, builds and
 * places the mask, then colours the picture below through it, straight into the output where that
 * works. Otherwise fillResult writes the cached result, which copyResultToOutput lays over the
 * picture below.
 */
#include "effects/edges/OutsideEdgeEffect.h"

#include "effects/edges/EffectPanelRows.h"
#include "core/GenericAppComponent.h"
#include "core/SxGeometry.h"
#include "core/SxRandom.h"
#include "effects/edges/EdgeColorStyles.h"
#include "layers/GlobalRenderLock.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/controls/SxColorPickerStandAlone.h"
#include "ui/kit/controls/SxComboBox.h"
#include "ui/kit/controls/SxLabelComboBox.h"
#include "ui/kit/controls/SxLabelSlider.h"
#include "ui/kit/tabs/SxMainTabComponent.h"

#include <cmath>

OutsideEdgeEffect::~OutsideEdgeEffect()
{
    // Called here because a virtual call made from the base destructor no longer reaches this
    // class's override.
    deleteControls();
}

void OutsideEdgeEffect::ensureTransfers()
{
    // Read before any draw, so drawRecords can tell whether the list was replaced meanwhile. The
    // seeding below happens for a filled list too. A draw of 0.5 gives 3.5, cut to 3 records.
    const auto generation = emptyRecordsGeneration();
    setSharedRandomSeed (truncateCoordinate (std::floor (seed * 100000.0f)));
    if (generation >= 0)
        drawRecords ((int) (nextSharedRandomFloat() * 3.0f + 2.0f), generation);
}

void OutsideEdgeEffect::buildEdgeMask (LayerRenderContext& context)
{
    // Seeded again, so the base build starts from one generator state whether or not
    // ensureTransfers has just used some draws.
    setSharedRandomSeed (truncateCoordinate (std::floor (seed * 100000.0f)));
    InsideEdgeEffect::buildEdgeMask (context);
}

void OutsideEdgeEffect::render (LayerRenderContext& context)
{
    Layer::render (context);
    const juce::ScopedLock lock (globalRenderLock);
    forgetLaidOutput();
    if (prepareResult (context))
    {
        ensureTransfers();
        buildEdgeMask (context);
        // Laid over the picture below as each row is coloured, the result is
        // neither written nor read back; a lay without a render fills it.
        auto placed = placedEdgeMask();
        if (placed && outputImage != nullptr
            && sx::edges::colorizeThroughMaskOnto (*outputImage, *context.current, *placed, edgeColor, style,
                                                   context.rectangle, layerOpacity))
            noteLaidOutput (context);
        else
            fillResult (*context.current, placed.get());
    }
    makeSharedGLContextCurrent();
    resetSharedGLContextUseCount();
}

SxImageRgbaBytes* OutsideEdgeEffect::getRenderedImage (LayerRenderContext& context)
{
    return renderedOverBelow (context);
}

void OutsideEdgeEffect::fillResult (const SxImageRgbaBytes& below, const SxImageAlphaByte* placed)
{
    // The copy of the picture below is made inside the colour walk.
    if (placed == nullptr || ! sx::edges::colorizeThroughMask (*cachedResult, below, *placed, edgeColor, style))
        cachedResult->copyPixelsFrom (below);
}

SxImageRgbaBytes* OutsideEdgeEffect::copyResultToOutput (LayerRenderContext& context, const SxKernelRect& rect)
{
    return layResultOverBelow (context, rect, [this, &context] {
        fillResult (*context.current, placedEdgeMask().get());
    });
}

void OutsideEdgeEffect::controlChanged (juce::Component* sender)
{
    // The new seed is set before the base class handles the click, so that handling already sees
    // it.
    if (sender != nullptr && sender->getName() == "randomButton")
        seed = randomSeedFloat();
    InsideEdgeEffect::controlChanged (sender);
}

void OutsideEdgeEffect::updateControls()
{
    // JUCE keeps combo id 0 for "nothing selected", so style 0 is id 1. No notification is sent,
    // or a mere refresh would count as an edit.
    if (styleCombo != nullptr && styleCombo->comboBox != nullptr)
        styleCombo->comboBox->setSelectedId (style + 1, juce::dontSendNotification);
    InsideEdgeEffect::updateControls();
}

void OutsideEdgeEffect::createAdjustPanel()
{
    auto* page = beginAdjustPanel();
    if (page == nullptr)
        return;

    opacitySlider = sx::edges::makeLayerOpacitySlider (&layerOpacity, this);
    page->appendRow (opacitySlider);

    auto* row = new SxComponent (juce::String());
    sx::setBounds (*row, "0,0, parent.width, 25");
    page->addRow (row, true);
    styleCombo = new SxLabelComboBox ("styleComboBox", "Color Style", this, 380);
    // Ids follow the order of the entries, from 1 for Soft Light to 10 for Divide, and style is
    // the id less one. Moving an entry would change the look of stored layers.
    for (const char* entry : { "Soft Light", "Overlay", "Screen", "Multiply", "Color", "Negative", "Difference",
                               "Exclusive", "Subtract", "Divide" })
        styleCombo->addItem (entry, styleCombo->comboBox != nullptr ? styleCombo->comboBox->getNumItems() + 1 : 1);
    row->addAndMakeVisible (styleCombo, -1);
    sx::setBounds (*styleCombo, "0,0, 200, top + 25");
    if (styleCombo->comboBox != nullptr)
        styleCombo->comboBox->setSelectedId (style + 1, juce::dontSendNotification);
    colorPicker = new SxColorPickerStandAlone ("colorPicker", {}, &edgeColor);
    colorPicker->owner = this;
    row->addAndMakeVisible (colorPicker, -1);
    sx::setBounds (*colorPicker, "210, 0, 235, 25");

    finishAdjustPanel (*page, 142);
}

void OutsideEdgeEffect::deleteControls()
{
    // updateControls tests styleCombo, so a refresh after this finds null and not a deleted
    // control.
    opacitySlider = nullptr;
    styleCombo = nullptr;
    colorPicker = nullptr;
    InsideEdgeEffect::deleteControls();
}
