/*
 * Keeps the colour as a word and converts it to a juce::Colour at each paint.
 */
#include "ui/kit/base/SxColorComponent.h"
#include "core/SxPixelWord.h"

SxColorComponent::SxColorComponent() : SxComponent ("") {}

void SxColorComponent::setColour (uint32_t newColour)
{
    colour = newColour;
}

void SxColorComponent::paint (juce::Graphics& g)
{
    g.fillAll (sx::colourFromWord (colour));
}
