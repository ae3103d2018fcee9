/*
 * Supplies the kit's regular and bold typefaces from font data built into the program.
 */
#include "ui/kit/base/SxFonts.h"
#include "SxFontData.h"

juce::Typeface::Ptr SxFonts::getRegular()
{
    // Created on the first call and shared by later ones, so the font data is parsed once.
    static juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (SxFontData::DejaVuSans_ttf,
                                                                               (size_t) SxFontData::DejaVuSans_ttfSize);
    return face;
}

juce::Typeface::Ptr SxFonts::getBold()
{
    static juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (SxFontData::DejaVuSansBold_ttf,
                                                                               (size_t) SxFontData::DejaVuSansBold_ttfSize);
    return face;
}

juce::Typeface::Ptr SxFonts::getTypefaceFor (const juce::Font& font)
{
    // Only the bold flag counts; the font's name and italic flag are ignored.
    return font.isBold() ? getBold() : getRegular();
}
