// The tab bar's, tab bubble's and tool strip's pictures: the default tab's
// house, the bubble behind the tab text and the tool strip's separator.
#include "KitArtwork.h"

namespace
{
juce::Path housePath()
{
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

void drawHouse (juce::Graphics& g, bool filled)
{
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
}

void drawBubble (juce::Graphics& g, int, int)
{
    const juce::Rectangle<float> box (6.0f, 6.0f, 178.0f, 92.0f);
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
}

void drawToolSeparator (juce::Graphics& g, int, int h)
{
    g.setColour (juce::Colour (70, 73, 76));
    g.fillRect (0, 0, 2, h);
    g.setColour (juce::Colour (120, 123, 126));
    g.fillRect (2, 0, 2, h);
}
} // namespace

void addTabArtwork (KitPictures& t)
{
    t.push_back ({ "homeOutline", 48, 48, [] (auto& g, int, int) { drawHouse (g, false); } });
    t.push_back ({ "homeFilled", 48, 48, [] (auto& g, int, int) { drawHouse (g, true); } });
    t.push_back ({ "bubble", 190, 104, drawBubble });
    t.push_back ({ "toolSeparator", 4, 46, drawToolSeparator });
}
