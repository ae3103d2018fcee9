#pragma once
#include <juce_graphics/juce_graphics.h>

/** The image list's pictures, drawn in code once and kept for the process:
    "shadow" (220 x 220), "selectionFrame" (108 x 108), "numberBadge"
    (60 x 59), "mainButtonBevel" (110 x 110), "mainButtonPlaceholder"
    (100 x 100), "closeNormal" and "closeDown" (194 x 62), "panelTopEdge"
    (82 x 16). */
class SxImageListArtwork
{
public:
    /** The picture of that name; an invalid image for an unknown name. */
    static juce::Image get (const juce::String& name);
};
