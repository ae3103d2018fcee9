/*
 * Draws the last segment, which differs from a middle one in its right slice and in its opacity
 * when selected.
 */
#include "ui/kit/buttons/SxSegmentRightButton.h"

void SxSegmentRightButton::paintButton (juce::Graphics& g, bool, bool isButtonDown)
{
    // A selected last segment is never dimmed.
    g.setOpacity (selected ? 1.0f : ownerOpacity());
    // A press alone also fills the segment but keeps the owner's opacity.
    if (selected || isButtonDown)
        drawSlices (g, slice ("Filled"), slice ("Filled"), slice ("RightFilled"));
    else
        drawSlices (g, slice ("Lines"), slice ("Lines"), slice ("RightOutline"));
}
