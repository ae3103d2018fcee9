/*
 * Paints its whole area in one flat colour, ignoring its size.
 */
#include "ui/kit/ColorComponent.h"

void ColorComponent::paint (juce::Graphics& g)
{
    g.fillAll (colour);
}
