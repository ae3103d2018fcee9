// The light tool's pictures: the light icon (plain and selected) that marks
// a light's direction over the document, and the delete, duplicate and edit
// icons around the selected light.
#include "KitArtwork.h"

namespace
{
// Draws the light tool's pictures: a sun with a glow, optionally ringed when selected, and three
// round icons. The sun is built from back to front, each layer partly covering the one before, so
// the order of the calls matters. The icons start with drawBadge, which paints the plate and
// returns the inner square where the symbol goes. addLightToolArtwork appends the entries to the
// caller's list, and the drawing happens later when the stored functions are called.
const juce::Colour accent (79, 195, 212);

// A small sun in the middle of the picture, kept inside the ring of the
// three small icons that sit around the selected light; the selection ring
// runs outside them.
void drawLight (juce::Graphics& g, int w, int h, bool selected)
{
    const juce::Point<float> c ((float) w * 0.5f, (float) h * 0.5f);
    const float r = 22.0f;

    // For a radial gradient the second point sets the radius, here 100 px. Both stops have the
    // same RGB, so the glow loses strength without shifting in hue.
    juce::ColourGradient glow (juce::Colour (255, 236, 150).withAlpha (0.6f), c.x, c.y,
                               juce::Colour (255, 236, 150).withAlpha (0.0f), c.x + 100.0f, c.y, true);
    g.setGradientFill (glow);
    g.fillEllipse (c.x - 100.0f, c.y - 100.0f, 200.0f, 200.0f);

    juce::Path rays;
    for (int i = 0; i < 12; ++i)
    {
        // Twelve rays in steps of 30 degrees, each from 29 to 39 px off the centre. The rounded
        // caps lengthen them by half the stroke width at both ends.
        const float a = juce::MathConstants<float>::twoPi * (float) i / 12.0f;
        const juce::Point<float> d (std::cos (a), std::sin (a));
        rays.startNewSubPath (c + d * (r + 7.0f));
        rays.lineTo (c + d * (r + 17.0f));
    }
    g.setColour (juce::Colour (60, 60, 60).withAlpha (0.7f));
    // The wide dark stroke goes under the 4.5 px yellow one, leaving a 1.75 px edge on both sides
    // that keeps the rays visible on a bright document.
    g.strokePath (rays, juce::PathStrokeType (8.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (juce::Colour (255, 214, 90));
    g.strokePath (rays, juce::PathStrokeType (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (juce::Colour (60, 60, 60).withAlpha (0.7f));
    // A dark disc of radius 25; the body of radius 22 covers its middle and leaves a 3 px rim.
    g.fillEllipse (c.x - r - 3.0f, c.y - r - 3.0f, 2.0f * r + 6.0f, 2.0f * r + 6.0f);
    // The gradient's centre lies up and to the left of the disc's, which makes the body look like
    // a lit ball.
    juce::ColourGradient body (juce::Colour (255, 250, 220), c.x - r * 0.4f, c.y - r * 0.4f,
                               juce::Colour (255, 190, 40), c.x + r, c.y + r, true);
    g.setGradientFill (body);
    g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);

    if (selected)
    {
        // A 7 px white ring with a 3.5 px accent ring on top. The outer edge is at 92 + 3.5 = 95.5
        // px, within the 110 px from the centre to the picture's side.
        const float ring = 92.0f;
        g.setColour (juce::Colours::white.withAlpha (0.9f));
        g.drawEllipse (c.x - ring, c.y - ring, 2.0f * ring, 2.0f * ring, 7.0f);
        g.setColour (accent);
        g.drawEllipse (c.x - ring, c.y - ring, 2.0f * ring, 2.0f * ring, 3.5f);
    }
}

// The round badge the three small icons share.
juce::Rectangle<float> drawBadge (juce::Graphics& g, int w, int h, juce::Colour fill)
{
    const auto box = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (2.0f);
    g.setColour (juce::Colours::white);
    g.fillEllipse (box);
    g.setColour (fill);
    g.fillEllipse (box.reduced (3.0f));
    // The room left for the symbol: a 44 px picture gives a 40 px plate and a 16 px square from 14
    // to 30. The plate's colour is still set on return, so callers must choose their own before
    // drawing.
    return box.reduced (12.0f);
}

void drawDelete (juce::Graphics& g, int w, int h)
{
    const auto inner = drawBadge (g, w, h, juce::Colour (200, 60, 55));
    juce::Path cross;
    cross.startNewSubPath (inner.getTopLeft());
    cross.lineTo (inner.getBottomRight());
    cross.startNewSubPath (inner.getTopRight());
    cross.lineTo (inner.getBottomLeft());
    g.setColour (juce::Colours::white);
    g.strokePath (cross, juce::PathStrokeType (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawDuplicate (juce::Graphics& g, int w, int h)
{
    const auto inner = drawBadge (g, w, h, accent);
    // Two sheets of 11.2 px in the 16 px square overlap by 6.4 px. The solid one is painted second
    // and covers the outline's corner.
    const float s = inner.getWidth() * 0.7f;
    g.setColour (juce::Colours::white);
    g.drawRoundedRectangle (inner.getX(), inner.getY(), s, s, 2.0f, 3.0f);
    g.fillRoundedRectangle (inner.getRight() - s, inner.getBottom() - s, s, s, 2.0f);
}

void drawEdit (juce::Graphics& g, int w, int h)
{
    const auto inner = drawBadge (g, w, h, juce::Colour (96, 99, 102));
    // Two slider tracks with knobs: "settings".
    g.setColour (juce::Colours::white);
    // In a 44 px picture the tracks lie at y = 18.8 and 26, and the knobs are centred at x = 24.4
    // and 18.8.
    const float ys[2] = { inner.getY() + inner.getHeight() * 0.3f, inner.getY() + inner.getHeight() * 0.75f };
    const float knobs[2] = { 0.65f, 0.3f };
    for (int i = 0; i < 2; ++i)
    {
        g.drawLine (inner.getX(), ys[i], inner.getRight(), ys[i], 3.0f);
        const float x = inner.getX() + inner.getWidth() * knobs[i];
        g.fillEllipse (x - 4.5f, ys[i] - 4.5f, 9.0f, 9.0f);
    }
}
} // namespace

void addLightToolArtwork (KitPictures& t)
{
    // Shown at 110 x 116 and 22 x 22.
    t.push_back ({ "lightToolLight", 220, 232, [] (auto& g, int w, int h) { drawLight (g, w, h, false); } });
    t.push_back ({ "lightToolLightSelected", 220, 232, [] (auto& g, int w, int h) { drawLight (g, w, h, true); } });
    t.push_back ({ "lightToolDelete", 44, 44, drawDelete });
    t.push_back ({ "lightToolDuplicate", 44, 44, drawDuplicate });
    t.push_back ({ "lightToolEdit", 44, 44, drawEdit });
}
