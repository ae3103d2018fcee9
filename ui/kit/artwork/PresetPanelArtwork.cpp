// The preset panel's pictures: the tab strip's background and arrows (normal,
// over and down), the group button's small down arrow, and the chevrons
// that close and reopen the panel.
#include "KitArtwork.h"

namespace
{
// Draws the preset panel's arrows, chevrons and tab strip backgrounds, with colour and direction
// passed in so that the variants share their geometry. addPresetPanelArtwork builds the names from
// side and state and appends the entries to the caller's list; the shapes are painted later, when
// the stored functions run. In the arrow pictures the pressed plate comes first, then the arrow's
// shadow, then the arrow itself, and this order keeps the arrow on top.
void drawStripArrow (juce::Graphics& g, int w, int h, bool pointsLeft, juce::Colour colour, bool pressed)
{
    if (pressed)
    {
        g.setColour (juce::Colours::black.withAlpha (0.25f));
        g.fillRoundedRectangle (juce::Rectangle<float> (4.0f, 4.0f, (float) w - 8.0f, (float) h - 8.0f), 8.0f);
    }
    // At 60 x 56 the shorter side gives s = 12.32, so the arrow is about 25 px high and 15 px
    // wide.
    const float cx = (float) w * 0.5f, cy = (float) h * 0.5f, s = (float) juce::jmin (w, h) * 0.22f;
    juce::Path p;
    if (pointsLeft)
        p.addTriangle (cx - s * 0.7f, cy, cx + s * 0.5f, cy - s, cx + s * 0.5f, cy + s);
    else
        p.addTriangle (cx + s * 0.7f, cy, cx - s * 0.5f, cy - s, cx - s * 0.5f, cy + s);
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    // The same triangle moved down by 1.5 px; the coloured one drawn after it leaves a thin dark
    // edge showing below.
    g.fillPath (p, juce::AffineTransform::translation (0.0f, 1.5f));
    g.setColour (colour);
    g.fillPath (p);
}

void drawTabBar (juce::Graphics& g, int w, int h, juce::Colour top, juce::Colour bottom, juce::Colour line)
{
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, (float) h, false));
    g.fillRect (0, 0, w, h);
    g.setColour (line);
    // Covers the gradient's last two rows, so the line has to come after the fill.
    g.fillRect (0, h - 2, w, 2);
}

void drawChevron (juce::Graphics& g, int w, int h, bool up)
{
    const float cx = (float) w * 0.5f, cy = (float) h * 0.5f, s = (float) juce::jmin (w, h) * 0.22f;
    juce::Path p;
    // Flips the chevron vertically. As y grows downward, +1 puts the tip below the ends and -1
    // above them.
    const float d = up ? -1.0f : 1.0f;
    p.startNewSubPath (cx - s * 1.4f, cy - d * s * 0.6f);
    p.lineTo (cx, cy + d * s * 0.6f);
    p.lineTo (cx + s * 1.4f, cy - d * s * 0.6f);
    g.setColour (juce::Colour (81, 196, 212));
    g.strokePath (p, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawGroupArrow (juce::Graphics& g, int w, int h)
{
    juce::Path p;
    // Keeps a 2 px margin: at 26 x 16 the corners are (2, 2), (24, 2) and (13, 14).
    p.addTriangle (2.0f, 2.0f, (float) w - 2.0f, 2.0f, (float) w * 0.5f, (float) h - 2.0f);
    g.setColour (juce::Colour (81, 196, 212));
    g.fillPath (p);
}
} // namespace

void addPresetPanelArtwork (KitPictures& t)
{
    const juce::Colour normal (176, 176, 176), over (245, 245, 245), down (81, 196, 212);
    // Two sides by three states give six pictures, for example presetArrowLeft,
    // presetArrowLeftOver and presetArrowLeftDown.
    for (bool left : { true, false })
    {
        const juce::String side = left ? "Left" : "Right";
        // Captured by value because the colours and the side are locals that are gone when the
        // stored function runs.
        t.push_back ({ "presetArrow" + side, 60, 56, [=] (auto& g, int w, int h) { drawStripArrow (g, w, h, left, normal, false); } });
        t.push_back ({ "presetArrow" + side + "Over", 60, 56, [=] (auto& g, int w, int h) { drawStripArrow (g, w, h, left, over, false); } });
        // Pressed differs in two ways: the accent colour and the dark plate behind the arrow.
        t.push_back ({ "presetArrow" + side + "Down", 60, 56, [=] (auto& g, int w, int h) { drawStripArrow (g, w, h, left, down, true); } });
    }
    t.push_back ({ "presetGroupArrow", 26, 16, drawGroupArrow });
    // Closing and reopening the panel.
    t.push_back ({ "presetPanelClose", 82, 60, [] (auto& g, int w, int h) { drawChevron (g, w, h, false); } });
    // The closing chevron mirrored: it points up.
    t.push_back ({ "presetPanelOpen", 82, 60, [] (auto& g, int w, int h) { drawChevron (g, w, h, true); } });
    // The tab strip's background: light under dark captions, dark below an application bar.
    t.push_back ({ "presetTabBarBackground", 64, 56, [] (auto& g, int w, int h) {
        drawTabBar (g, w, h, juce::Colour (176, 176, 176), juce::Colour (150, 150, 150), juce::Colour (110, 110, 110)); } });
    t.push_back ({ "presetTabBarBackgroundDark", 64, 56, [] (auto& g, int w, int h) {
        drawTabBar (g, w, h, juce::Colour (72, 72, 72), juce::Colour (58, 58, 58), juce::Colour (40, 40, 40)); } });
}
