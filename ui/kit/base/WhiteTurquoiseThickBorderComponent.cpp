/*
 * Draws a white two-pixel frame along the edge and a turquoise one directly inside it, leaving the
 * interior unpainted.
 */
#include "ui/kit/base/WhiteTurquoiseThickBorderComponent.h"

void WhiteTurquoiseThickBorderComponent::paint (juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState state (g);
    g.setColour (juce::Colours::white);
    g.drawRect (0, 0, getWidth(), getHeight(), 2);
    g.setColour (juce::Colour (78, 191, 208));
    g.drawRect (2, 2, getWidth() - 4, getHeight() - 4, 2);
}
