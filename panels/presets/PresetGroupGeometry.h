#pragma once
// Sizes of the preset panel's group button and group list, from the widths
// of the group names.
#include <juce_graphics/juce_graphics.h>

class PresetGroupGeometry
{
public:
    /** The widest name in bold 14 of the bundled face, in pixels. */
    static int widestBoldName (const juce::StringArray& names);
    /** The widest name in plain 14 of the bundled face, in pixels. */
    static int widestPlainName (const juce::StringArray& names);

    /** The group button: 80 without groups or for names up to 33 pixels,
        200 from 154 pixels on, else the name + 46. */
    static int buttonWidth (int groupCount, int widestBold);
    /** Row height of the group list: e = (max (above, below) - 48) / rows
        (rows at least 1); 22 below 25, e - 3 below 29, else 26. */
    static int listRowHeight (int spaceAbove, int spaceBelow, int groupCount);
    /** Width of the group list: 110 for names up to 69 pixels, 240 from 200
        on, else the name + 40. */
    static int listWidth (int widestPlain);
    /** Left edge of the category strip beside the group button. */
    static int stripLeft (int groupCount, int buttonW, bool showsApplicationBar);
};
