/*
 * Draws two nested frames of equal thickness and leaves the interior unpainted. With lineWidth 3
 * in a 100 x 60 component, the turquoise frame is 94 x 54 at (3, 3).
 */
#include "ui/kit/base/WhiteTurquoiseFrameComponent.h"

WhiteTurquoiseFrameComponent::WhiteTurquoiseFrameComponent (const juce::String& name, int width)
    : SxComponent (name), lineWidth (width)
{
}

void WhiteTurquoiseFrameComponent::paint (juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState state (g);
    g.setColour (juce::Colours::white);
    g.drawRect (0, 0, getWidth(), getHeight(), lineWidth);
    g.setColour (juce::Colour (78, 191, 208));
    g.drawRect (lineWidth, lineWidth, getWidth() - 2 * lineWidth, getHeight() - 2 * lineWidth, lineWidth);
}
