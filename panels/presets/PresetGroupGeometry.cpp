/*
 * Turns text widths and free space into the pixel sizes of the group button, the group list and
 * the strip beside them. It keeps no state: a caller measures the names first and passes the
 * result on.
 */
#include "panels/presets/PresetGroupGeometry.h"

#include "ui/kit/base/SxFonts.h"

namespace
{
int widest (const juce::StringArray& names, const juce::Font& font)
{
    int w = 0;
    for (auto& n : names)
        w = juce::jmax (w, font.getStringWidth (n));
    return w;
}
} // namespace

int PresetGroupGeometry::widestBoldName (const juce::StringArray& names)
{
    return widest (names, juce::Font (SxFonts::getBold()).withHeight (14.0f));
}

int PresetGroupGeometry::widestPlainName (const juce::StringArray& names)
{
    return widest (names, juce::Font (SxFonts::getRegular()).withHeight (14.0f));
}

int PresetGroupGeometry::buttonWidth (int groupCount, int w)
{
    if (groupCount < 1 || w <= 33)
        return 80;
    // The limits meet the formula: 34 gives 80, 153 gives 199 and 154 gives 200.
    return w >= 154 ? 200 : w + 46;
}

int PresetGroupGeometry::listRowHeight (int above, int below, int groupCount)
{
    // With 348 pixels below and 12 groups, e is 300 / 12 = 25 and a row gets 22.
    const int e = (juce::jmax (above, below) - 48) / juce::jmax (1, groupCount);
    if (e < 25)
        return 22;
    return e < 29 ? e - 3 : 26;
}

int PresetGroupGeometry::listWidth (int w)
{
    if (w >= 200)
        return 240;
    return w > 69 ? w + 40 : 110;
}

int PresetGroupGeometry::stripLeft (int groupCount, int buttonW, bool showsApplicationBar)
{
    if (groupCount >= 1)
        return buttonW + 30;
    return showsApplicationBar ? 30 : 60;
}
