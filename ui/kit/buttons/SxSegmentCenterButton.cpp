/*
 * Draws a middle segment with the slices of its base class table, using the inherited opacity and
 * drawing helpers.
 */
#include "ui/kit/buttons/SxSegmentCenterButton.h"

void SxSegmentCenterButton::paintButton (juce::Graphics& g, bool, bool isButtonDown)
{
    g.setOpacity (ownerOpacity());
    if (isButtonDown || selected)
        drawSlices (g, slice ("Filled"), slice ("Filled"), slice ("Filled"));
    else
        drawSlices (g, slice ("Lines"), slice ("Lines"), slice ("LinesDivider"));
}
