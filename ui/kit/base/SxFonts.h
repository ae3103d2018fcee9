#pragma once
#include <juce_graphics/juce_graphics.h>

/** The kit's one bundled sans family (regular and bold), embedded in the
    program. On Linux a family the system does not know draws no glyphs, so
    every look-and-feel of the kit answers getTypefaceForFont with these for
    any face name. */
class SxFonts
{
public:
    static juce::Typeface::Ptr getRegular();
    static juce::Typeface::Ptr getBold();

    /** The bundled face matching font's bold flag (any name, any style). */
    static juce::Typeface::Ptr getTypefaceFor (const juce::Font& font);
};
