/*
 * Paints a scroll bar's thumb as one path that is used three times: filled with the thumb colour,
 * shaded on its right or lower half, then outlined thinly. The thumb's inset, its round ends and
 * its minimum length are derived from the bar's thickness, so its shape follows the width the bar
 * is given.
 */
#include "ui/kit/lookandfeel/SxScrollerLookAndFeel.h"

#include "ui/kit/base/SxFonts.h"

juce::Typeface::Ptr SxScrollerLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return SxFonts::getTypefaceFor (font);
}

void SxScrollerLookAndFeel::drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int, int, int, bool, bool, bool)
{
}

void SxScrollerLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                           bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                           bool, bool)
{
    g.fillAll (bar.findColour (juce::ScrollBar::backgroundColourId));

    // A bar 16 thick gets an inset of 2 and a thumb 12 across; one 15 thick gets an inset of 1 and
    // a thumb 13 across.
    const int indent = juce::jmin (width, height) >= 16 ? 1 : 0;
    const int thumbIndent = indent + 1;

    juce::Path thumb;
    // Without a thumb the path stays empty, and the fills and the stroke below draw nothing.
    if (thumbSize > 0)
    {
        if (isScrollbarVertical)
        {
            const float w = (float) (width - 2 * thumbIndent);
            thumb.addRoundedRectangle ((float) (x + thumbIndent), (float) (thumbStartPosition + thumbIndent),
                                       w, (float) (thumbSize - 2 * thumbIndent), w * 0.5f);
        }
        else
        {
            const float h = (float) (height - 2 * thumbIndent);
            thumb.addRoundedRectangle ((float) (thumbStartPosition + thumbIndent), (float) (y + thumbIndent),
                                       (float) (thumbSize - 2 * thumbIndent), h, h * 0.5f);
        }
    }

    g.setColour (bar.findColour (juce::ScrollBar::thumbColourId));
    g.fillPath (thumb);

    {
        // The scope ends the half-width clip before the outline is stroked, which would otherwise
        // show on one side only.
        juce::Graphics::ScopedSaveState state (g);
        if (isScrollbarVertical)
        {
            // Subtracting the rounded-down half covers odd widths: with 15 the clip starts at 7
            // and spans 8.
            g.reduceClipRegion (x + width / 2, y, width - width / 2, height);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0x10000000), (float) x + 0.6f * (float) width, 0.0f,
                                                     juce::Colours::transparentBlack, (float) (x + width), 0.0f, false));
        }
        else
        {
            g.reduceClipRegion (x, y + height / 2, width, height - height / 2);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0x10000000), 0.0f, (float) y + 0.6f * (float) height,
                                                     juce::Colours::transparentBlack, 0.0f, (float) (y + height), false));
        }
        g.fillPath (thumb);
    }

    g.setColour (juce::Colour (0x4c000000));
    g.strokePath (thumb, juce::PathStrokeType (0.4f));
}

int SxScrollerLookAndFeel::getMinimumScrollbarThumbSize (juce::ScrollBar& bar)
{
    // A bar 12 wide asks for 24, which leaves 22 by 10 after the insets, so a straight part
    // remains between the round ends.
    return 2 * juce::jmin (bar.getWidth(), bar.getHeight());
}

int SxScrollerLookAndFeel::getDefaultScrollbarWidth()
{
    return 0;
}

int SxScrollerLookAndFeel::getScrollbarButtonSize (juce::ScrollBar& bar)
{
    return 2 + (bar.isVertical() ? bar.getWidth() : bar.getHeight());
}
