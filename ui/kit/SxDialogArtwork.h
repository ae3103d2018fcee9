#pragma once
#include <juce_graphics/juce_graphics.h>

/** The pictures of the kit's overlays and dialogs, drawn in code on first use
    at their double-density pixel sizes and kept for the process (each is shown
    at half its pixel size, like the embedded kit artwork). Message thread only.

    "activityBackground" (472 x 338), "alertButtonPrimary",
    "alertButtonSecondary", "alertButtonPressed" (194 x 62),
    "popoverRowHighlight" (516 x 72), "popoverRowSeparator" (294 x 2) and
    "applicationIcon" (the embedded "icon_png", or a drawn stand-in). */
class SxDialogArtwork
{
public:
    /** The picture of that name; an invalid image for an unknown name. */
    static juce::Image get (const juce::String& name);
};
