/*
 * Names the label, deletes its children with it and measures its text.
 */
#include "ui/kit/base/SxLabel.h"

SxLabel::SxLabel (const juce::String& name, const juce::String& text) : juce::Label ({}, {})
{
    setName (name);
    setText (text, juce::dontSendNotification);
}

SxLabel::~SxLabel()
{
    deleteAllChildren();
}

int SxLabel::getTextWidth()
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (getFont(), getText(), 0.0f, 0.0f);
    // Only the glyph width is truncated: 41.8 with a left border of 5 gives 46.
    return (int) glyphs.getBoundingBox (0, -1, true).getWidth() + getBorderSize().getLeft();
}
