#pragma once
#include <juce_graphics/juce_graphics.h>

/** The kit's built-in pictures, drawn at build time and embedded as PNG.
    Each is shown at half its pixel size. */
class SxKitArtwork
{
public:
    /** A picture by file name ("notificationBadge.png"), decoded once through
        the image cache; an invalid image for an unknown name. */
    static juce::Image get (const juce::String& fileName);

    /** Half the picture's pixel size: its size on screen. */
    static juce::Rectangle<int> displayBounds (const juce::Image& image);
};
