/*
 * Adds a combo box to a layer row and ties it to an integer owned elsewhere. buildRow fills the
 * box and shows the stored mode; handleControlEvent writes the user's choice back through the
 * pointer, which must therefore outlive the row's use of it. Combo ids are the stored mode plus
 * one, since JUCE reserves id 0 for no selection.
 */
#include "panels/layers/CompositeModeLayerItem.h"

#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/controls/SxComboBox.h"

CompositeModeLayerItem::CompositeModeLayerItem (Layer* l, int32_t* m) : LayerItem (l), mode (m) {}

const juce::StringArray& CompositeModeLayerItem::getModeNames()
{
    // The position is the stored value, so reordering or inserting names changes what existing
    // values mean: "Multiply" is mode 2, id 3.
    static const juce::StringArray names { "Normal",     "Darken",     "Multiply",    "Color Burn",
                                           "Lighten",    "Screen",     "Color Dodge", "Overlay",
                                           "Soft Light", "Hard Light", "Vivid Light", "Linear Light" };
    return names;
}

juce::Image CompositeModeLayerItem::getBackgroundImage (bool selected)
{
    return SxKitArtwork::get (selected ? "compositeRowBackgroundSelected.png" : "compositeRowBackground.png");
}

void CompositeModeLayerItem::buildRow()
{
    LayerItem::buildRow();

    modeBox = new SxComboBox ("paintComboBox", -1);
    modeBox->setColour (juce::ComboBox::backgroundColourId, juce::Colours::white);
    modeBox->setColour (juce::ComboBox::textColourId, juce::Colours::black);
    modeBox->setColour (juce::PopupMenu::backgroundColourId, juce::Colours::white);
    modeBox->setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (139, 139, 139));
    modeBox->setColour (juce::PopupMenu::textColourId, juce::Colours::black);
    modeBox->setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::black);
    modeBox->setTooltip ("Controls Layer Opacity");
    addAndMakeVisible (modeBox, -1);
    sx::setBounds (*modeBox, "80, 38, left + 100, top + 17");
    modeBox->addListener (this);

    const auto& names = getModeNames();
    for (int i = 0; i < names.size(); ++i)
        modeBox->addItem (names[i], i + 1);
    // Extras must be set before this runs, with ids that differ from 1 to 12; the shorter list
    // sets the count.
    for (int i = 0; i < extraNames.size() && i < extraIds.size(); ++i)
        modeBox->addItem (extraNames[i], extraIds[i]);

    // A stored value without an entry selects nothing and stays as stored.
    if (mode != nullptr && modeBox->indexOfItemId (*mode + 1) >= 0)
        modeBox->setSelectedId (*mode + 1, juce::dontSendNotification);
}

void CompositeModeLayerItem::handleControlEvent (juce::Component* sender)
{
    // With nothing selected the id is 0, and the guard keeps -1 out of the mode. The value is
    // written before the base handles the event, so the base already finds the new mode.
    if (sender != nullptr && sender == modeBox && mode != nullptr && modeBox->getSelectedId() > 0)
        *mode = modeBox->getSelectedId() - 1;
    LayerItem::handleControlEvent (sender);
}
