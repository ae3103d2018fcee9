/*
 * Builds the name label, 95 by 20 pixels at the plate's origin, with dark text.
 */
#include "panels/layers/SubLayerCenterItem.h"

#include "ui/kit/base/SxLabel.h"

void SubLayerCenterItem::build()
{
    nameLabel = new SxLabel ({}, nameText);
    addAndMakeVisible (nameLabel, -1);
    sx::setBounds (*nameLabel, "0, 0, left + 95, top + 20");
    styleLabel (juce::Colour (52, 52, 52));
}
