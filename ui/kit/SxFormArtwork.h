#pragma once
#include <juce_graphics/juce_graphics.h>

/** The pictures of the custom image slot and the preferences panel, drawn in
    code on first use at their double-density pixel sizes (each is shown at
    half its pixel size, like the embedded kit artwork). Message thread only.

    "customImageAdd" (116 x 116), "customImageClose" (46 x 46),
    "rebuildButton" and "rebuildButtonPressed" (386 x 62). */
class SxFormArtwork
{
public:
    /** The picture of that name; an invalid image for an unknown name. */
    static juce::Image get (const juce::String& name);
};
