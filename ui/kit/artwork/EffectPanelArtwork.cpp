// The effect panels' pictures: the Adjust tab head, the two background style
// icons, the add and remove buttons of the random/add/remove row and its
// separator.
#include "KitArtwork.h"

namespace
{
const juce::Colour accent (79, 195, 212);
const juce::Colour muted (96, 99, 102);

void drawSliders (juce::Graphics& g, int w, int h, juce::Colour colour)
{
    // Three slider tracks with knobs: the "adjust" sign.
    g.setColour (colour);
    // Tracks and knob positions follow the picture's size, while stroke and knob sizes are fixed.
    // At 100 x 60 the tracks run from x = 25 to 75 at y = 18, 30 and 42, and the first knob sits
    // at 25 + 50 * 0.35 = 42.5.
    const float left = (float) w * 0.25f, right = (float) w * 0.75f;
    const float knobs[3] = { 0.35f, 0.65f, 0.45f };
    for (int i = 0; i < 3; ++i)
    {
        const float y = (float) h * (0.3f + 0.2f * (float) i);
        g.drawLine (left, y, right, y, 3.0f);
        const float x = left + (right - left) * knobs[i];
        g.fillEllipse (x - 6.0f, y - 6.0f, 12.0f, 12.0f);
    }
}

void drawSolidStyle (juce::Graphics& g, int w, int h)
{
    const auto box = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (6.0f);
    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (box, 6.0f);
    // The outline comes after the fill, which would otherwise cover the inner half of the stroke.
    g.setColour (muted);
    g.drawRoundedRectangle (box, 6.0f, 2.5f);
}

void drawFilmStyle (juce::Graphics& g, int w, int h)
{
    const auto box = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (6.0f);
    g.setColour (juce::Colour (40, 34, 28));
    g.fillRoundedRectangle (box, 6.0f);
    // Sprocket holes along both long edges.
    g.setColour (juce::Colour (230, 226, 214));
    for (int i = 0; i < 5; ++i)
    {
        // The 16 is a 4-pixel margin on both sides plus one hole's width, so the last hole ends
        // inside the box. At width 60 the box spans 6 to 54 and the holes start at 10, 18, 26, 34
        // and 42.
        const float x = box.getX() + 4.0f + (box.getWidth() - 16.0f) * (float) i / 4.0f;
        g.fillRect (x, box.getY() + 3.0f, 8.0f, 6.0f);
        g.fillRect (x, box.getBottom() - 9.0f, 8.0f, 6.0f);
    }
    g.setColour (juce::Colour (150, 120, 90));
    // The holes reach 9 pixels in from the long edges, so an inset of 14 keeps the frame clear of
    // them.
    g.fillRect (box.reduced (4.0f, 14.0f));
}

// The horizontal bar is common to both signs, and plus only adds the upright one. down darkens the
// disc and leaves the sign white.
void drawPlusMinus (juce::Graphics& g, int w, int h, bool plus, bool down)
{
    const auto c = juce::Point<float> ((float) w * 0.5f, (float) h * 0.5f);
    // Taking the shorter side keeps the disc round and inside a picture that is not square: at 70
    // x 88 the radius is 22.4.
    const float r = (float) std::min (w, h) * 0.32f;
    g.setColour (down ? accent.darker (0.3f) : accent);
    g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    g.setColour (juce::Colours::white);
    g.fillRect (c.x - r * 0.55f, c.y - 2.5f, r * 1.1f, 5.0f);
    if (plus)
        g.fillRect (c.x - 2.5f, c.y - r * 0.55f, 5.0f, r * 1.1f);
}

// Draws a dark band above a light one, each two pixels high whatever the picture's height, so the
// registered height must stay 4 for them to fill it.
void drawRowSeparator (juce::Graphics& g, int w, int)
{
    g.setColour (juce::Colour (70, 73, 76));
    g.fillRect (0, 0, w, 2);
    g.setColour (juce::Colour (120, 123, 126));
    g.fillRect (0, 2, w, 2);
}
} // namespace

void addEffectPanelArtwork (KitPictures& t)
{
    // The two tab states share one shape and differ in colour alone. The colours are file-level
    // constants, so the lambdas need no capture.
    t.push_back ({ "adjustTab", 100, 60, [] (auto& g, int w, int h) {
                      drawSliders (g, w, h, muted);
                  } });
    t.push_back ({ "adjustTabDown", 100, 60, [] (auto& g, int w, int h) {
                      drawSliders (g, w, h, accent);
                  } });
    t.push_back ({ "backgroundStyleSolid", 60, 60, drawSolidStyle });
    t.push_back ({ "backgroundStyleFilm", 60, 60, drawFilmStyle });
    t.push_back ({ "addItemButton", 70, 88, [] (auto& g, int w, int h) {
                      drawPlusMinus (g, w, h, true, false);
                  } });
    t.push_back ({ "addItemButtonDown", 70, 88, [] (auto& g, int w, int h) {
                      drawPlusMinus (g, w, h, true, true);
                  } });
    t.push_back ({ "removeItemButton", 70, 88, [] (auto& g, int w, int h) {
                      drawPlusMinus (g, w, h, false, false);
                  } });
    t.push_back ({ "removeItemButtonDown", 70, 88, [] (auto& g, int w, int h) {
                      drawPlusMinus (g, w, h, false, true);
                  } });
    t.push_back ({ "panelRowSeparator", 16, 4, drawRowSeparator });
}
