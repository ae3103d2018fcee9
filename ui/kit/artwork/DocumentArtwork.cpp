// The document view's pictures: the placeholder shown before the first photo
// and the eight pieces of the shadow framing the picture.
#include "KitArtwork.h"

namespace
{
constexpr int shadowSide = 24; // pixels; shown at half

// Alpha of the shadow at a distance from its inner edge (0 .. 1 of the side).
juce::Colour shadowAt (float d)
{
    // The clamp matters in the corners, where the distance can exceed 1: the outermost pixel of a
    // 24-pixel corner has d of about 1.36 and must come out fully transparent.
    const float a = juce::jlimit (0.0f, 1.0f, 1.0f - d);
    // Squaring makes the shadow fade quickly at first and softly at the end: halfway out, alpha is
    // 0.55 * 0.25, about 0.14.
    return juce::Colours::black.withAlpha (0.55f * a * a);
}

// right and bottom say which corner of the frame is drawn; the darkest pixel is the one nearest
// the picture, so for the bottom right piece it is (0, 0). Distance is divided by the width alone,
// which needs a square piece.
void drawCorner (juce::Graphics& g, int w, int h, bool right, bool bottom)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float dx = right ? (float) x : (float) (w - 1 - x);
            const float dy = bottom ? (float) y : (float) (h - 1 - y);
            g.setColour (shadowAt (std::sqrt (dx * dx + dy * dy) / (float) w));
            g.fillRect (x, y, 1, 1);
        }
}

// axis 0 fades vertically and axis 1 horizontally. far picks the bottom or right piece, whose
// shadow starts at coordinate 0 rather than at the last pixel. Along its border a corner piece has
// the same distances, so the pieces join without a seam.
void drawEdge (juce::Graphics& g, int w, int h, int axis, bool far)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const int along = axis == 0 ? y : x;
            const int side = axis == 0 ? h : w;
            const float d = (float) (far ? along : side - 1 - along) / (float) side;
            g.setColour (shadowAt (d));
            g.fillRect (x, y, 1, 1);
        }
}

void drawPlaceholder (juce::Graphics& g, int w, int h)
{
    // The insets and offsets below are fixed pixels, chosen against the registered 546 x 546 size:
    // the area is then 498 wide, and another size would move the hills' two ends apart or together
    // without scaling the peaks.
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (24.0f);
    g.setColour (juce::Colour (200, 200, 200).withAlpha (0.55f));
    g.drawRoundedRectangle (area, 36.0f, 6.0f);
    // A mountain and a sun: "a photo goes here".
    juce::Path hills;
    hills.startNewSubPath (area.getX() + 60.0f, area.getBottom() - 90.0f);
    hills.lineTo (area.getX() + 190.0f, area.getY() + 230.0f);
    hills.lineTo (area.getX() + 290.0f, area.getBottom() - 200.0f);
    hills.lineTo (area.getX() + 350.0f, area.getY() + 290.0f);
    hills.lineTo (area.getRight() - 60.0f, area.getBottom() - 90.0f);
    hills.closeSubPath();
    g.fillPath (hills);
    g.fillEllipse (area.getRight() - 170.0f, area.getY() + 70.0f, 80.0f, 80.0f);
}
} // namespace

void addDocumentArtwork (KitPictures& pictures)
{
    const int s = shadowSide;
    pictures.push_back ({ "documentPlaceholder", 546, 546, drawPlaceholder });
    pictures.push_back ({ "documentShadowTopLeft", s, s, [] (juce::Graphics& g, int w, int h) { drawCorner (g, w, h, false, false); } });
    pictures.push_back ({ "documentShadowTopRight", s, s, [] (juce::Graphics& g, int w, int h) { drawCorner (g, w, h, true, false); } });
    pictures.push_back ({ "documentShadowBottomLeft", s, s, [] (juce::Graphics& g, int w, int h) { drawCorner (g, w, h, false, true); } });
    pictures.push_back ({ "documentShadowBottomRight", s, s, [] (juce::Graphics& g, int w, int h) { drawCorner (g, w, h, true, true); } });
    // Two pixels are enough across the edge, because the colour changes only along the fading
    // direction and the piece can be stretched.
    pictures.push_back ({ "documentShadowTop", 2, s, [] (juce::Graphics& g, int w, int h) { drawEdge (g, w, h, 0, false); } });
    pictures.push_back ({ "documentShadowBottom", 2, s, [] (juce::Graphics& g, int w, int h) { drawEdge (g, w, h, 0, true); } });
    pictures.push_back ({ "documentShadowLeft", s, 2, [] (juce::Graphics& g, int w, int h) { drawEdge (g, w, h, 1, false); } });
    pictures.push_back ({ "documentShadowRight", s, 2, [] (juce::Graphics& g, int w, int h) { drawEdge (g, w, h, 1, true); } });
}
