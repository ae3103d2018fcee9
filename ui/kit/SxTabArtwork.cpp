/*
 * Draws the tab bar's pictures, each held in a function-local static. The first call to a getter
 * runs the drawing code and later calls return the same image, so no set-up call is needed. The
 * two house pictures share one path and differ in colour and in being filled or stroked.
 */
#include "ui/kit/SxTabArtwork.h"

namespace
{
juce::Path housePath()
{
    // One closed outline, mirrored about x = 24: roof from 7 to 41, walls from 12 to 36, and a
    // door notch from 20 to 28.
    juce::Path p;
    p.startNewSubPath (24.0f, 7.0f);
    p.lineTo (41.0f, 22.0f);
    p.lineTo (36.0f, 22.0f);
    p.lineTo (36.0f, 40.0f);
    p.lineTo (28.0f, 40.0f);
    p.lineTo (28.0f, 30.0f);
    p.lineTo (20.0f, 30.0f);
    p.lineTo (20.0f, 40.0f);
    p.lineTo (12.0f, 40.0f);
    p.lineTo (12.0f, 22.0f);
    p.lineTo (7.0f, 22.0f);
    p.closeSubPath();
    return p;
}

juce::Image drawHouse (bool filled)
{
    juce::Image image (juce::Image::ARGB, 48, 48, true);
    juce::Graphics g (image);
    if (filled)
    {
        g.setColour (juce::Colour (79, 195, 212));
        g.fillPath (housePath());
    }
    else
    {
        g.setColour (juce::Colour (96, 99, 102));
        g.strokePath (housePath(), juce::PathStrokeType (2.5f, juce::PathStrokeType::curved));
    }
    return image;
}
} // namespace

juce::Image SxTabArtwork::getHomeOutline()
{
    static const juce::Image image = drawHouse (false);
    return image;
}

juce::Image SxTabArtwork::getHomeFilled()
{
    static const juce::Image image = drawHouse (true);
    return image;
}

juce::Image SxTabArtwork::getBubble()
{
    static const juce::Image image = [] {
        juce::Image im (juce::Image::ARGB, 190, 104, true);
        juce::Graphics g (im);
        const juce::Rectangle<float> box (6.0f, 6.0f, 178.0f, 92.0f);
        // Draws the soft edge from the outside in: i = 5 gives alpha 0.05 one pixel from the image
        // border, i = 1 gives 0.25 next to the box. The radius grows with the spread to keep the
        // corners concentric.
        for (int i = 5; i >= 1; --i)
        {
            g.setColour (juce::Colours::black.withAlpha (0.05f * (float) (6 - i)));
            g.fillRoundedRectangle (box.expanded ((float) i), 16.0f + (float) i);
        }
        // Translucent white over the dark settings column, so the light text reads.
        g.setColour (juce::Colours::white.withAlpha (0.28f));
        g.fillRoundedRectangle (box, 16.0f);
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.drawRoundedRectangle (box, 16.0f, 1.5f);
        return im;
    }();
    return image;
}

juce::Image SxTabArtwork::getToolSeparator()
{
    static const juce::Image image = [] {
        juce::Image im (juce::Image::ARGB, 4, 46, true);
        juce::Graphics g (im);
        g.setColour (juce::Colour (70, 73, 76));
        g.fillRect (0, 0, 2, 46);
        g.setColour (juce::Colour (120, 123, 126));
        g.fillRect (2, 0, 2, 46);
        return im;
    }();
    return image;
}
