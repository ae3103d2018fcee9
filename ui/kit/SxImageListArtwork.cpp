/*
 * Draws the image list's pictures on request and keeps each one in a map that lives as long as the
 * process. The drawing code runs once per name, since the result is stored whatever it is, even
 * the invalid image of an unknown name. Callers receive a juce::Image handle that shares its
 * pixels with the stored one, so drawing into it would alter the kept picture too.
 */
#include "ui/kit/SxImageListArtwork.h"

#include <map>

namespace
{
const juce::Colour turquoise (81, 196, 212);

juce::Image draw (const juce::String& name)
{
    if (name == "shadow")
    {
        juce::Image im (juce::Image::ARGB, 220, 220, true);
        juce::Graphics g (im);
        // Each layer sits 1.5 pixels further in, so the darkness builds up from the edge: one
        // layer gives alpha 0.05, all fourteen together about 0.51 (1 - 0.95^14).
        for (int i = 0; i < 14; ++i)
        {
            g.setColour (juce::Colours::black.withAlpha (0.05f));
            g.fillRoundedRectangle (juce::Rectangle<float> (220.0f, 220.0f).reduced ((float) i * 1.5f), 12.0f);
        }
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.fillRect (24, 24, 172, 172);
        return im;
    }
    if (name == "selectionFrame")
    {
        juce::Image im (juce::Image::ARGB, 108, 108, true);
        juce::Graphics g (im);
        g.setColour (juce::Colours::white);
        g.drawRect (0, 0, 108, 108, 2);
        g.setColour (turquoise);
        // Starts 2 pixels in, right against the white line, and leaves a clear 96 x 96 middle.
        g.drawRect (2, 2, 104, 104, 4);
        return im;
    }
    if (name == "numberBadge")
    {
        juce::Image im (juce::Image::ARGB, 60, 59, true);
        juce::Graphics g (im);
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillEllipse (3.0f, 3.0f, 54.0f, 53.0f);
        g.setColour (juce::Colours::white);
        g.drawEllipse (3.0f, 3.0f, 54.0f, 53.0f, 4.0f);
        return im;
    }
    if (name == "mainButtonBevel")
    {
        juce::Image im (juce::Image::ARGB, 110, 110, true);
        juce::Graphics g (im);
        for (int i = 0; i < 6; ++i)
        {
            // Rings of one pixel, fading inwards from alpha 0.5 at the edge to 0.1 at the sixth.
            g.setColour (juce::Colours::black.withAlpha (0.5f - 0.08f * (float) i));
            g.drawRect (i, i, 110 - 2 * i, 110 - 2 * i, 1);
        }
        return im;
    }
    if (name == "mainButtonPlaceholder")
    {
        // Not cleared first, as fillAll covers the whole picture with an opaque colour.
        juce::Image im (juce::Image::ARGB, 100, 100, false);
        juce::Graphics g (im);
        g.fillAll (juce::Colour (90, 92, 94));
        g.setColour (juce::Colour (150, 152, 154));
        const float dashes[] = { 6.0f, 4.0f };
        juce::Path outline;
        outline.addRectangle (12.0f, 12.0f, 76.0f, 76.0f);
        juce::Path dashed;
        juce::PathStrokeType (2.0f).createDashedStroke (dashed, outline, dashes, 2);
        g.fillPath (dashed);
        g.fillRect (48, 34, 4, 32);
        g.fillRect (34, 48, 32, 4);
        return im;
    }
    if (name == "closeNormal" || name == "closeDown")
    {
        juce::Image im (juce::Image::ARGB, 194, 62, true);
        juce::Graphics g (im);
        g.setColour (turquoise);
        const juce::Rectangle<float> r (2.0f, 2.0f, 190.0f, 58.0f);
        if (name == "closeDown")
            g.fillRoundedRectangle (r, 12.0f);
        else
            g.drawRoundedRectangle (r, 12.0f, 3.0f);
        return im;
    }
    if (name == "panelTopEdge")
    {
        juce::Image im (juce::Image::ARGB, 82, 16, true);
        juce::Graphics g (im);
        // Half way down, at y = 8, the black is at alpha 0.3.
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.6f), 0.0f, 0.0f,
                                                 juce::Colours::transparentBlack, 0.0f, 16.0f, false));
        g.fillAll();
        return im;
    }
    return {};
}
} // namespace

juce::Image SxImageListArtwork::get (const juce::String& name)
{
    static std::map<juce::String, juce::Image> pictures;
    auto it = pictures.find (name);
    if (it == pictures.end())
        it = pictures.emplace (name, draw (name)).first;
    return it->second;
}
