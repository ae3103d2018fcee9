#pragma once
#include <juce_graphics/juce_graphics.h>

/** The kit's built-in pictures, drawn at build time and embedded as PNG.
    Each is shown at half its pixel size. The names are listed in
    ui/kit/artwork/ArtworkNames.txt. */
class SxKitArtwork
{
public:
    /** A picture by file name ("notificationBadge.png"), decoded once through
        the image cache; an invalid image for an unknown name. */
    static juce::Image get (const juce::String& fileName);

    /** Every picture's file name. */
    static juce::StringArray getNames();

    /** Half the picture's pixel size: its size on screen. */
    static juce::Rectangle<int> displayBounds (const juce::Image& image);

    /** The program's icon from the core resources, or the kit's stand-in
        ("applicationIconStandIn.png") if those lack it. */
    static juce::Image getApplicationIcon();
};
