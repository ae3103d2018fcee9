/*
 * Shows nothing until colour is assigned, as the default is fully transparent.
 */
#include "ui/kit/base/ColorComponent.h"

void ColorComponent::paint (juce::Graphics& g)
{
    g.fillAll (colour);
}
