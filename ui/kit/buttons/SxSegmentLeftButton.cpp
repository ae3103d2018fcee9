/*
 * Draws the first segment, which differs from a middle one only in its left slice, in both states.
 */
#include "ui/kit/buttons/SxSegmentLeftButton.h"

void SxSegmentLeftButton::paintButton (juce::Graphics& g, bool, bool isButtonDown)
{
    g.setOpacity (ownerOpacity());
    if (isButtonDown || selected)
        drawSlices (g, slice ("LeftFilled"), slice ("Filled"), slice ("Filled"));
    else
        drawSlices (g, slice ("LeftOutline"), slice ("Lines"), slice ("LinesDivider"));
}
