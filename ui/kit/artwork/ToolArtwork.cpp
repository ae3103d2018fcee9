// The document tools' pictures: the pan tool's hand in its three button
// states, and the placement tool's item buttons (delete, edit, duplicate),
// drawn at twice their size on screen.
#include "KitArtwork.h"

namespace
{
void drawHand (juce::Graphics& g, int w, int h, juce::Colour colour)
{
    // Scale from a 48-unit grid, 1 for the 48 by 48 pictures; taking the smaller side keeps the
    // hand's proportions.
    const float s = (float) juce::jmin (w, h) / 48.0f;
    juce::Path hand;
    // Four fingers, a thumb and the palm.
    const float fingerX[] = { 13.0f, 19.5f, 26.0f, 32.5f };
    const float fingerTop[] = { 12.0f, 7.0f, 8.0f, 13.0f };
    // Each finger ends at y 30 whatever its top: the second runs from 7 to 30, so it is 23 units
    // long. The palm starts at 22 and swallows the rounded lower ends.
    for (int i = 0; i < 4; ++i)
        hand.addRoundedRectangle (fingerX[i] * s, fingerTop[i] * s, 5.5f * s, (30.0f - fingerTop[i]) * s, 2.75f * s);
    hand.addRoundedRectangle (12.0f * s, 22.0f * s, 26.0f * s, 19.0f * s, 7.0f * s);
    juce::Path thumb;
    thumb.addRoundedRectangle (0.0f, 0.0f, 5.5f * s, 15.0f * s, 2.75f * s);
    // Tilts the thumb about 46 degrees anticlockwise around its own corner, then moves it, so that
    // its lower end reaches into the palm. Moving it first would swing it around the picture's
    // origin.
    thumb.applyTransform (juce::AffineTransform::rotation (-0.8f).translated (5.0f * s, 24.0f * s));
    hand.addPath (thumb);
    // The shadow goes first, so the hand covers all but its lower rim.
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillPath (hand, juce::AffineTransform::translation (0.0f, 1.5f * s));
    g.setColour (colour);
    g.fillPath (hand);
}

void drawButtonDisc (juce::Graphics& g, int w, int h)
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (2.0f);
    g.setColour (juce::Colour (40, 40, 40).withAlpha (0.85f));
    g.fillEllipse (area);
    g.setColour (juce::Colours::white);
    // A stroke is centred on its outline, so the 1.5 inset puts the ring's outer edge on the
    // disc's edge.
    g.drawEllipse (area.reduced (1.5f), 3.0f);
}

void drawDelete (juce::Graphics& g, int w, int h)
{
    drawButtonDisc (g, w, h);
    // Both axes use the width, so the picture must be square; at 46 the cross runs from 13.8 to
    // 32.2.
    const float c = (float) w / 2.0f, r = (float) w * 0.2f;
    g.setColour (juce::Colours::white);
    g.drawLine (c - r, c - r, c + r, c + r, 4.0f);
    g.drawLine (c - r, c + r, c + r, c - r, 4.0f);
}

void drawEdit (juce::Graphics& g, int w, int h)
{
    drawButtonDisc (g, w, h);
    const float c = (float) w / 2.0f;
    juce::Path pencil;
    // Built around the origin, from y -12 to 12, so the rotation turns it about its middle and the
    // tip ends at the lower left.
    pencil.addRectangle (-3.5f, -12.0f, 7.0f, 18.0f);
    pencil.addTriangle (-3.5f, 6.0f, 3.5f, 6.0f, 0.0f, 12.0f);
    g.setColour (juce::Colours::white);
    g.fillPath (pencil, juce::AffineTransform::rotation (0.785f).translated (c, c));
}

void drawDuplicate (juce::Graphics& g, int w, int h)
{
    drawButtonDisc (g, w, h);
    const float c = (float) w / 2.0f;
    g.setColour (juce::Colours::white);
    g.drawRect (juce::Rectangle<float> (c - 10.0f, c - 10.0f, 13.0f, 13.0f), 2.5f);
    g.fillRect (juce::Rectangle<float> (c - 3.0f, c - 3.0f, 13.0f, 13.0f));
}
} // namespace

void addToolArtwork (KitPictures& pictures)
{
    pictures.push_back ({ "panToolNormal", 48, 48, [] (juce::Graphics& g, int w, int h) { drawHand (g, w, h, juce::Colour (190, 190, 190)); } });
    pictures.push_back ({ "panToolOver", 48, 48, [] (juce::Graphics& g, int w, int h) { drawHand (g, w, h, juce::Colours::white); } });
    pictures.push_back ({ "panToolActive", 48, 48, [] (juce::Graphics& g, int w, int h) { drawHand (g, w, h, juce::Colour (78, 191, 208)); } });
    pictures.push_back ({ "placementDeleteButton", 46, 46, drawDelete });
    pictures.push_back ({ "placementEditButton", 46, 46, drawEdit });
    pictures.push_back ({ "placementDuplicateButton", 46, 46, drawDuplicate });
}
