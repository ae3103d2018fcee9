// The custom image slot's add and close pictures and the preferences panel's
// rebuild button.
#include "KitArtwork.h"

namespace
{
const juce::Colour turquoise (84, 197, 213);

void drawAddImage (juce::Graphics& g, int w, int h)
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (6.0f);
    g.setColour (juce::Colour (58, 58, 62));
    g.fillRoundedRectangle (area, 12.0f);

    // Dash and gap lengths in pixels. The count passed to createDashedStroke must match this
    // array, and must be even because the lengths come in pairs.
    const float dashes[] = { 10.0f, 7.0f };
    juce::Path outline;
    outline.addRoundedRectangle (area, 12.0f);
    juce::Path dashed;
    juce::PathStrokeType (4.0f).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (juce::Colour (150, 150, 150));
    // createDashedStroke yields the outlines of the finished dashes, so they are filled; stroking
    // them would trace around each dash.
    g.fillPath (dashed);

    // A plus sign: "add a picture".
    const auto c = area.getCentre();
    g.setColour (turquoise);
    // Both bars have the same centre and an opaque colour, so their overlap does not show.
    g.fillRoundedRectangle (juce::Rectangle<float> (8.0f, 44.0f).withCentre (c), 4.0f);
    g.fillRoundedRectangle (juce::Rectangle<float> (44.0f, 8.0f).withCentre (c), 4.0f);
}

void drawClose (juce::Graphics& g, int w, int h)
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (3.0f);
    g.setColour (juce::Colour (40, 40, 44));
    g.fillEllipse (area);
    g.setColour (juce::Colour (220, 220, 220));
    g.drawEllipse (area, 3.0f);

    juce::Path cross;
    // At 46 x 46 the disc spans 3 to 43 and this leaves a 16-pixel square for the cross, well
    // inside the rim.
    const auto inner = area.reduced (12.0f);
    cross.startNewSubPath (inner.getTopLeft());
    cross.lineTo (inner.getBottomRight());
    // A new sub-path lifts the pen; a lineTo here would join the two strokes along the side.
    cross.startNewSubPath (inner.getTopRight());
    cross.lineTo (inner.getBottomLeft());
    g.strokePath (cross, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// The 3-pixel inset leaves room for the rim, whose stroke reaches 1.5 pixels outside the area. The
// gradient runs between the area's edges, so both end colours appear in full.
void drawWideButton (juce::Graphics& g, int w, int h, juce::Colour top, juce::Colour bottom, juce::Colour rim)
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (3.0f);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, 12.0f);
    g.setColour (rim);
    g.drawRoundedRectangle (area, 12.0f, 3.0f);
}
} // namespace

void addFormArtwork (KitPictures& t)
{
    t.push_back ({ "customImageAdd", 116, 116, drawAddImage });
    t.push_back ({ "customImageClose", 46, 46, drawClose });
    t.push_back ({ "rebuildButton", 386, 62, [] (auto& g, int w, int h) {
        drawWideButton (g, w, h, juce::Colour (92, 92, 96), juce::Colour (58, 58, 62), juce::Colour (130, 130, 136)); } });
    t.push_back ({ "rebuildButtonPressed", 386, 62, [] (auto& g, int w, int h) {
        // The pressed state keeps the size and shape, and shows itself by a darker face and a
        // turquoise rim.
        drawWideButton (g, w, h, juce::Colour (40, 40, 44), juce::Colour (28, 28, 30), turquoise); } });
}
