/*
 * Shows a layer's name on a plate, lets it be edited and selects the row on a click. The label
 * exists only once build has run; build creates the plate, then the label above it, and registers
 * this object for the label's text and mouse events. Edits go to the callback, clicks to the
 * owner's controller.
 */
#include "panels/layers/LayerCenterItem.h"

#include "layers/Layer.h"
#include "panels/layers/LayerCenterItemCallback.h"
#include "panels/layers/LayerController.h"
#include "panels/layers/LayerItem.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/base/SxLabel.h"

LayerCenterItem::LayerCenterItem (const juce::String& text, LayerCenterItemCallback* cb)
    : nameText (text), callback (cb)
{}

LayerCenterItem::~LayerCenterItem()
{
    // The label is null when build never ran.
    if (nameLabel != nullptr)
        nameLabel->removeListener (this);
}

void LayerCenterItem::build()
{
    auto* plate = new SxImageComponent ({});
    plate->setImage (SxKitArtwork::get ("layerNamePlate.png"), juce::RectanglePlacement::stretchToFit);
    // Clicks pass through the plate to this component, whose mouseUp selects the row.
    plate->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (plate, -1);
    sx::setBounds (*plate, "0, 0, left + parent.width, top + parent.height");

    nameLabel = new SxLabel ({}, nameText);
    addAndMakeVisible (nameLabel, -1);
    sx::setBounds (*nameLabel, "3, -1, left + 95, top + 22");
    styleLabel (juce::Colours::white);
}

// Needs nameLabel, which build creates before the call. The colour passed in applies only while
// the label is at rest; text being edited is white whatever the argument.
void LayerCenterItem::styleLabel (juce::Colour text)
{
    nameLabel->setFont (juce::Font (12.0f));
    nameLabel->setJustificationType (juce::Justification::centred);
    nameLabel->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    nameLabel->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    nameLabel->setColour (juce::Label::textColourId, text);
    // The label hands these to its editor.
    nameLabel->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    nameLabel->setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    nameLabel->setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    nameLabel->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    nameLabel->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    nameLabel->setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    nameLabel->setColour (juce::TextEditor::highlightColourId, juce::Colour (142, 210, 219));
    nameLabel->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    nameLabel->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    nameLabel->setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    nameLabel->addListener (this);
    // The label takes the clicks that land on it, so they are forwarded to mouseUp here. The false
    // leaves out events from its child components, such as the open text editor.
    nameLabel->addMouseListener (this, false);
}

void LayerCenterItem::setEditable (bool editable)
{
    // Before build this does nothing, and the setting is not remembered. When on, a single click
    // opens the editor, and losing focus keeps the typed text.
    if (nameLabel != nullptr)
        nameLabel->setEditable (editable, false, false);
}

void LayerCenterItem::labelTextChanged (juce::Label* label)
{
    if (label == nameLabel && callback != nullptr)
        callback->nameChanged (label->getText());
}

void LayerCenterItem::mouseUp (const juce::MouseEvent&)
{
    // The owner is tested before it is used, but its layer is not, so an owner must have a layer
    // by the time a click arrives.
    if (owner == nullptr || owner->ignoreMouseUp || owner->getLayer()->isSelected())
        return;
    if (auto* controller = owner->getController())
        controller->selectItem (owner, false, false);
}
