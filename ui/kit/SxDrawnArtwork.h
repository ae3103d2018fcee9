#pragma once
#include <juce_graphics/juce_graphics.h>

/** The pictures of the panel frames and segment controls, drawn in code on
    first use at their double-density pixel sizes and kept for the process
    (each is shown at half its pixel size, like the embedded kit artwork).

    Frame strips ("panelTitleLeft" ... "panelBottomRight", 52 or 118 x 54),
    insets ("panelTopInset", "panelCenterInset", "panelBottomInset", 446 x 54),
    segment slices ("segmentLeftOutline", "segmentLines", "segmentLinesDivider",
    "segmentRightOutline", "segmentLeftFilled", "segmentFilled",
    "segmentRightFilled", with the suffix "Small" (12 x 44) or "Large"
    (12 x 54)), and the segment strip's "segmentBarTopLine",
    "segmentBarBottomLine" (224 x 4), "segmentBarBackground" (216 x 48),
    "segmentArrowLeft" and "segmentArrowRight" (60 x 60). */
class SxDrawnArtwork
{
public:
    /** The picture of that name; an invalid image for an unknown name. */
    static juce::Image get (const juce::String& name);

    /** Every name get() knows. */
    static juce::StringArray getNames();
};
