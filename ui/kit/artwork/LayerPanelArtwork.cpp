// The layers panel's pictures: the title-bar buttons, row backgrounds, the
// name plate, visibility dots, the lock, the source icon, the add-effect
// call-out pieces and the drag shadow.
#include "KitArtwork.h"

namespace
{
// Draws the layers panel's pictures and registers them through addLayerPanelArtwork, which appends
// names, pixel sizes and drawing functions to the caller's list. States such as selected, pressed
// or hidden are separate pictures: small lambdas fix the state and pass it to a shared painter, so
// the variants of a picture keep the same geometry. The painters take their measures from the size
// handed to them and hold no state, so they can run in any order after registration.
const juce::Colour accent (81, 196, 212);
const juce::Colour grey (128, 131, 134);

juce::Rectangle<float> area (int w, int h)
{
    return { 0.0f, 0.0f, (float) w, (float) h };
}

// Serves both row heights: the gradient stretches to h, while the 2 px lines at the top and bottom
// and the 6 px selection bar keep their thickness.
void drawRowBackground (juce::Graphics& g, int w, int h, bool selected)
{
    const auto top = selected ? juce::Colour (96, 112, 116) : juce::Colour (88, 88, 88);
    const auto bottom = selected ? juce::Colour (74, 90, 94) : juce::Colour (70, 70, 70);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, (float) h, false));
    g.fillRect (area (w, h));
    g.setColour (selected ? accent : juce::Colour (104, 104, 104));
    g.fillRect (0, 0, w, 2);
    g.setColour (juce::Colour (52, 52, 52));
    g.fillRect (0, h - 2, w, 2);
    if (selected)
    {
        g.setColour (accent);
        // Painted last so that the accent bar runs unbroken down the left edge, over the dark line
        // at the bottom.
        g.fillRect (0, 0, 6, h);
    }
}

void drawSubRowBackground (juce::Graphics& g, int w, int h, bool selected)
{
    g.setColour (selected ? juce::Colour (176, 214, 220) : juce::Colour (150, 150, 150));
    g.fillRect (area (w, h));
    g.setColour (juce::Colour (120, 120, 120));
    g.fillRect (0, h - 2, w, 2);
}

void drawNamePlate (juce::Graphics& g, int w, int h)
{
    // Inset by half the 2 px stroke, which straddles the box's edge; without this its outer half
    // would fall outside the picture.
    const auto box = area (w, h).reduced (1.0f);
    g.setColour (juce::Colour (58, 58, 58));
    g.fillRoundedRectangle (box, 8.0f);
    g.setColour (juce::Colour (40, 40, 40));
    g.drawRoundedRectangle (box, 8.0f, 2.0f);
}

// The ring and the disc share one outer size, so the dot doesn't jump between states. At 40 px the
// disc is 24 px wide; the ring's path is 20 px wide and its 4 px stroke adds 2 px on each side.
void drawDot (juce::Graphics& g, int w, int h, juce::Colour colour, bool hollow)
{
    const auto box = area (w, h).reduced (8.0f);
    g.setColour (colour);
    if (hollow)
        g.drawEllipse (box.reduced (2.0f), 4.0f);
    else
        g.fillEllipse (box);
}

void drawLock (juce::Graphics& g, int w, int h)
{
    const float fw = (float) w, fh = (float) h;
    g.setColour (juce::Colour (200, 200, 200));
    juce::Path shackle;
    // Angles run clockwise from twelve o'clock, so minus to plus half pi gives the upper half
    // circle. At 40 px its radius is 8 around (20, 16.8).
    shackle.addCentredArc (fw * 0.5f, fh * 0.42f, fw * 0.2f, fh * 0.2f, 0.0f, -juce::MathConstants<float>::halfPi,
                           juce::MathConstants<float>::halfPi, true);
    g.strokePath (shackle, juce::PathStrokeType (4.0f));
    g.fillRoundedRectangle (fw * 0.2f, fh * 0.45f, fw * 0.6f, fh * 0.42f, 4.0f);
}

void drawPictureIcon (juce::Graphics& g, int w, int h, bool down)
{
    const auto box = area (w, h).reduced (6.0f);
    g.setColour (down ? accent.darker (0.3f) : juce::Colour (210, 210, 210));
    g.drawRect (box, 3.0f);
    juce::Path hill;
    // The 4 px margins keep the hill clear of the 3 px frame: at 48 px the base runs from x = 10
    // to 38 at y = 38, with the peak at (24, 18).
    hill.addTriangle (box.getX() + 4.0f, box.getBottom() - 4.0f, box.getCentreX(), box.getY() + 12.0f,
                      box.getRight() - 4.0f, box.getBottom() - 4.0f);
    g.fillPath (hill);
}

// The title-bar icons: a glyph on a round plate, darker while pressed.
void drawTitleIcon (juce::Graphics& g, int w, int h, int glyph, bool down)
{
    const auto c = juce::Point<float> ((float) w * 0.5f, (float) h * 0.5f);
    // Based on the shorter side so that the plate stays round: 70 x 88 gives a radius of 21, and
    // the glyph's half width a below becomes 11.55.
    const float r = (float) std::min (w, h) * 0.3f;
    g.setColour (down ? accent.darker (0.3f) : juce::Colour (96, 96, 96));
    g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    // The colours swap with the plate's, so the glyph stays readable in both states: accent on
    // grey, or white on dark accent.
    g.setColour (down ? juce::Colours::white : accent);
    const float a = r * 0.55f, t = 4.0f;
    switch (glyph)
    {
        case 0: // add an effect: a plus with a spark
            g.fillRect (c.x - a, c.y - t * 0.5f, 2.0f * a, t);
            g.fillRect (c.x - t * 0.5f, c.y - a, t, 2.0f * a);
            // The spark sits up and to the right of the plus, just within the plate: its far edge
            // is about 20.98 from the centre, against a radius of 21.
            g.fillEllipse (c.x + a * 0.8f, c.y - a * 1.4f, 6.0f, 6.0f);
            break;
        case 1: // add a layer: plus
            g.fillRect (c.x - a, c.y - t * 0.5f, 2.0f * a, t);
            g.fillRect (c.x - t * 0.5f, c.y - a, t, 2.0f * a);
            break;
        case 2: // delete: minus
            g.fillRect (c.x - a, c.y - t * 0.5f, 2.0f * a, t);
            break;
        default: // duplicate: two offset sheets
            // The sheets span -a to 0.3a and -0.3a to a, so together they fill the same square as
            // the other glyphs. Both are outlines, so the overlap shows through.
            g.drawRect (c.x - a, c.y - a, a * 1.3f, a * 1.3f, 3.0f);
            g.drawRect (c.x - a * 0.3f, c.y - a * 0.3f, a * 1.3f, a * 1.3f, 3.0f);
            break;
    }
}

void drawHighlight (juce::Graphics& g, int w, int h)
{
    g.setColour (accent.withAlpha (0.6f));
    g.fillRoundedRectangle (area (w, h).reduced (2.0f), 10.0f);
}

void drawSeparator (juce::Graphics& g, int w, int)
{
    g.setColour (juce::Colour (110, 110, 110));
    g.fillRect (0, 0, w, 2);
}

void drawDragShadow (juce::Graphics& g, int w, int h)
{
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.5f), 0.0f, 0.0f,
                                             juce::Colours::transparentBlack, 0.0f, (float) h, false));
    g.fillRect (area (w, h));
}
} // namespace

void addLayerPanelArtwork (KitPictures& t)
{
    // The position in this array is the glyph number that drawTitleIcon switches on, so the order
    // must match its cases; the fourth name reaches the default case.
    const char* icons[] = { "addSubLayerButton", "addLayerButton", "removeLayerButton", "duplicateLayerButton" };
    for (int i = 0; i < 4; ++i)
    {
        // The index is captured by value because the function is called after the loop variable is
        // gone.
        t.push_back ({ icons[i], 70, 88, [i] (auto& g, int w, int h) {
                          drawTitleIcon (g, w, h, i, false);
                      } });
        // One side has to be a juce::String, since two C strings can't be joined with +.
        t.push_back ({ juce::String (icons[i]) + "Down", 70, 88, [i] (auto& g, int w, int h) {
                          drawTitleIcon (g, w, h, i, true);
                      } });
    }
    t.push_back ({ "layerRowBackground", 512, 82, [] (auto& g, int w, int h) {
                      drawRowBackground (g, w, h, false);
                  } });
    t.push_back ({ "layerRowBackgroundSelected", 512, 82, [] (auto& g, int w, int h) {
                      drawRowBackground (g, w, h, true);
                  } });
    // Same painter as the plain layer rows; the gradient is spread over 122 px in place of 82.
    t.push_back ({ "compositeRowBackground", 512, 122, [] (auto& g, int w, int h) {
                      drawRowBackground (g, w, h, false);
                  } });
    t.push_back ({ "compositeRowBackgroundSelected", 512, 122, [] (auto& g, int w, int h) {
                      drawRowBackground (g, w, h, true);
                  } });
    t.push_back ({ "subLayerRowBackground", 508, 52, [] (auto& g, int w, int h) {
                      drawSubRowBackground (g, w, h, false);
                  } });
    t.push_back ({ "subLayerRowBackgroundSelected", 508, 52, [] (auto& g, int w, int h) {
                      drawSubRowBackground (g, w, h, true);
                  } });
    t.push_back ({ "layerNamePlate", 184, 36, drawNamePlate });
    t.push_back ({ "layerVisibleOn", 40, 40, [] (auto& g, int w, int h) {
                      drawDot (g, w, h, accent, false);
                  } });
    t.push_back ({ "layerVisibleOff", 40, 40, [] (auto& g, int w, int h) {
                      drawDot (g, w, h, grey, true);
                  } });
    // A solid disc like the visible state, set apart by its half-transparent grey alone.
    t.push_back ({ "layerVisibleDimmed", 40, 40, [] (auto& g, int w, int h) {
                      drawDot (g, w, h, grey.withAlpha (0.5f), false);
                  } });
    t.push_back ({ "layerLock", 40, 40, drawLock });
    t.push_back ({ "sourceImageIcon", 48, 48, [] (auto& g, int w, int h) {
                      drawPictureIcon (g, w, h, false);
                  } });
    t.push_back ({ "sourceImageIconDown", 48, 48, [] (auto& g, int w, int h) {
                      drawPictureIcon (g, w, h, true);
                  } });
    t.push_back ({ "subLayerEntryHighlight", 516, 72, drawHighlight });
    t.push_back ({ "subLayerEntrySeparator", 294, 2, drawSeparator });
    t.push_back ({ "layerDragShadow", 82, 16, drawDragShadow });
}
