/*
 * Builds and runs the row of a single sub-layer inside its parent row. buildRow replaces the
 * inherited one completely, so the opacity box, source button, disclosure button and sub-row
 * container stay null, and the inherited methods check for that. A click on the visibility button
 * is handled here, and other control events go on to LayerItem. The picture on that button also
 * depends on the parent's visibility, so the parent's refresh calls this one.
 */
#include "panels/layers/SubLayerItem.h"

#include "core/GenericAppComponent.h"
#include "layers/Layer.h"
#include "panels/layers/LayerController.h"
#include "panels/layers/SubLayerCenterItem.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/base/SxLabel.h"
#include "ui/kit/buttons/SxImageButton.h"

namespace
{
juce::Image picture (const char* name)
{
    return SxKitArtwork::get (juce::String (name) + ".png");
}
} // namespace

// The sub-layer is also the base class's layer, so inherited methods act on it. The controller is
// copied only once: the parent needs its own before it makes sub-rows, or setController has to be
// called on them later. With a null controller, clicks select nothing.
SubLayerItem::SubLayerItem (Layer* sub, LayerItem* parent) : LayerItem (sub), subLayer (sub), parentRow (parent)
{
    if (parentRow != nullptr)
        controller = parentRow->getController();
}

void SubLayerItem::buildRow()
{
    background = new SxImageComponent ({});
    sx::setBounds (*background, "0, 0, left + parent.width, top + 26");
    background->addMouseListener (this, true);
    addAndMakeVisible (background, -1);
    background->setImage (getBackgroundImage (subLayer->isSelected()), juce::RectanglePlacement::stretchToFit);

    centerItem = new SubLayerCenterItem (subLayer->getName(), this);
    addAndMakeVisible (centerItem, -1);
    centerItem->build();
    centerItem->setSize (100, 20);
    // Centred on y 14, the plate of height 20 covers 4 to 24 of the 26 pixel row.
    centerItem->setCentrePosition (130, 14);
    centerItem->owner = this;

    // Kind 1 is labelled AFTER and any other kind BEFORE.
    const bool after = subLayer->getSubLayerKind() == 1;
    groupLabel = new SxLabel ({}, after ? "AFTER" : "BEFORE");
    groupLabel->setFont (juce::Font (9.0f));
    groupLabel->setColour (juce::Label::textColourId, juce::Colour (70, 70, 70));
    groupLabel->setJustificationType (juce::Justification::centredLeft);
    // Measured from "AFTER" whichever word is shown, so the labels of both groups start at the
    // same x. A text width of 30 with a left border of 5 would give 30 + 10 + 21 = 61.
    const int w = groupLabel->getFont().getStringWidth ("AFTER") + 2 * groupLabel->getBorderSize().getLeft() + 21;
    addAndMakeVisible (groupLabel, -1);
    // The last term is the bottom edge and not a height, so the label is 20 high.
    sx::setBounds (*groupLabel, "parent.width - " + juce::String (w) + ", 3, left + 47, 23");
    groupLabel->setTooltip (after ? "Applied after painting, before the parent opacity and mask. The top FX is applied "
                                    "last. Drag to reorder within AFTER."
                                  : "Applied to the source before painting. The top BEFORE FX is applied last. Drag "
                                    "to reorder within BEFORE.");
    groupLabel->setVisible (subLayer->showsSubLayerGroupLabel());

    visibilityCheckbox = new SxImageButton ("layerVisibleCheckbox");
    visibilityCheckbox->setTooltip ("Click to hide or show the chosen layer");
    visibilityCheckbox->addListener (this);
    addAndMakeVisible (visibilityCheckbox, -1);
    sx::setBounds (*visibilityCheckbox, "43, 3, left + 20, top + 20");
    refresh();
}

void SubLayerItem::refresh()
{
    if (visibilityCheckbox != nullptr)
    {
        const bool parentVisible = parentRow == nullptr || parentRow->getLayer()->isVisible();
        const bool own = subLayer->isVisible();
        const auto on = picture ("layerVisibleOn"), off = picture ("layerVisibleOff"),
                   dimmed = picture ("layerVisibleDimmed");
        // A visible sub-layer under a hidden parent gets the dimmed picture, and a hidden one gets
        // the off picture whatever the parent's state. The pressed picture is the one the click
        // will lead to.
        const auto& normal = own ? (parentVisible ? on : dimmed) : off;
        const auto& down = own ? off : (parentVisible ? on : dimmed);
        visibilityCheckbox->setImages (false, true, true, normal, 1.0f, juce::Colours::transparentBlack, normal, 1.0f,
                                       juce::Colours::transparentBlack, down, 1.0f, juce::Colours::transparentBlack);
    }
    if (background != nullptr)
        background->setImage (getBackgroundImage (subLayer->isSelected()), juce::RectanglePlacement::stretchToFit);
}

juce::Image SubLayerItem::getBackgroundImage (bool selected)
{
    return picture (selected ? "subLayerRowBackgroundSelected" : "subLayerRowBackground");
}

void SubLayerItem::handleControlEvent (juce::Component* sender)
{
    // The parent row's checkbox has the same name, so this case must return before the base class
    // sees it, or the visibility would be switched twice.
    if (sender != nullptr && sender->getName() == "layerVisibleCheckbox")
    {
        subLayer->setVisible (! subLayer->isVisible());
        subLayer->notifyChanged (nullptr);
        refresh();
        if (auto* main = GenericAppComponent::getInstance())
            main->pushUndoState();
        return;
    }
    LayerItem::handleControlEvent (sender);
}

// A sub-row is selected on the press already, while a LayerItem waits for the release.
void SubLayerItem::mouseDown (const juce::MouseEvent&)
{
    if (! ignoreMouseUp && controller != nullptr)
        controller->selectItem (this, false, false);
}

void SubLayerItem::mouseUp (const juce::MouseEvent&)
{
    if (! ignoreMouseUp && controller != nullptr)
        controller->selectItem (this, false, false);
}
