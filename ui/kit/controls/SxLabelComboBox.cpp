/*
 * Lays out a caption with a combo box beside it and relays the box's changes to owner. The row
 * listens to its own box from the constructor to the destructor. Adding, selecting and querying
 * items are passed straight to the box, which holds all the state.
 */
#include "ui/kit/controls/SxLabelComboBox.h"

SxLabelComboBox::SxLabelComboBox (const juce::String& name, const juce::String& title, SxComboBoxCallback* client,
                                  int maxPopupHeight)
    : SxComponent (name),
      owner (client)
{
    setBounds ("0, 0, left + parent.width, top + 20");

    label = new SxLabel ("SxLabelSliderLabel", title);
    label->setFont (juce::Font (12.0f, juce::Font::plain));
    label->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    addAndMakeVisible (label, -1);
    label->setBounds (0, 1, 190, 23);
    label->setJustificationType (juce::Justification::left);
    label->setInterceptsMouseClicks (false, false);
    const int textWidth = label->getTextWidth();

    comboBox = new SxComboBox (name, maxPopupHeight);
    comboBox->setColour (juce::PopupMenu::backgroundColourId, juce::Colour (65, 65, 65));
    addAndMakeVisible (comboBox, -1);
    sx::setBounds (*comboBox, "0, 0, left + parent.width, top + 24");
    // Replaces the bounds set just above; the left edge follows the measured text, so font and
    // title must be set first. A 60 pixel caption gives left 65 and right 65 + width - 65, the
    // row's edge.
    sx::setBounds (*comboBox, juce::String (textWidth) + " + 5, 0, left + parent.width - left, top + parent.height");
    comboBox->addListener (this);
}

SxLabelComboBox::~SxLabelComboBox()
{
    comboBox->removeListener (this);
}

void SxLabelComboBox::addItem (const juce::String& text, int itemId)
{
    comboBox->addItem (text, itemId);
}

void SxLabelComboBox::setSelectedId (int itemId)
{
    comboBox->setSelectedId (itemId, juce::sendNotification);
}

int SxLabelComboBox::getSelectedItemIndex()
{
    return comboBox->getSelectedItemIndex();
}

// owner receives the inner box as sender, not this row, so it must compare against comboBox.
void SxLabelComboBox::comboBoxChanged (juce::ComboBox*)
{
    if (owner != nullptr)
        owner->comboBoxChanged (comboBox);
}
