/*
 * Picks the two sides a tour balloon may take, leaving the choice between them to placeAgainst,
 * and paints its outline.
 */
#include "ui/kit/dialogs/SxWizardCallOutBox.h"

void SxWizardCallOutBox::updatePosition (const juce::Rectangle<int>& newTargetArea,
                                         const juce::Rectangle<int>& newAvailableArea)
{
    if (verticalOnly)
        placeAgainst (newTargetArea, newAvailableArea, { below, above });
    else
        placeAgainst (newTargetArea, newAvailableArea, { rightOf, leftOf });
}

void SxWizardCallOutBox::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour ((juce::uint8) 58, (juce::uint8) 70, (juce::uint8) 184,
                               (juce::uint8) (backgroundAlpha * 255.0f)));
    // Order matters: the 2-pixel white stroke covers the middle of the 4-pixel turquoise one,
    // leaving a pixel of turquoise on either side.
    g.fillPath (outline);
    g.setColour (juce::Colour (84, 197, 213));
    g.strokePath (outline, juce::PathStrokeType (4.0f));
    g.setColour (juce::Colours::white);
    g.strokePath (outline, juce::PathStrokeType (2.0f));
}
