#pragma once
#include <juce_graphics/juce_graphics.h>

/** The pictures of the tab bar, the tab bubble and the tool strip, drawn in
    code once and kept for the process (shown at half their pixel size). */
class SxTabArtwork
{
public:
    /** 48 x 48 grey outline house: the default tab's normal picture. */
    static juce::Image getHomeOutline();
    /** 48 x 48 turquoise house: the default tab's pressed and selected picture. */
    static juce::Image getHomeFilled();
    /** 190 x 104 rounded translucent white box with a soft dark edge. */
    static juce::Image getBubble();
    /** 4 x 46 grey bar between the tool buttons and the tool controls. */
    static juce::Image getToolSeparator();
};
