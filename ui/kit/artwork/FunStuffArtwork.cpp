// The placed items' pictures: the fun-stuff tools' six item buttons (drawn at
// 23 x 23 on screen), their turning knob, the text and alignment buttons of
// the item edit panels.
#include "KitArtwork.h"

namespace
{
// Base of the round item buttons: an ellipse two pixels inside the picture, so it is a true circle
// only when w equals h.
void disc (juce::Graphics& g, int w, int h, juce::Colour fill, bool ring)
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (2.0f);
    g.setColour (fill);
    g.fillEllipse (area);
    if (ring)
    {
        g.setColour (juce::Colours::white);
        // A 3-pixel stroke is centred on its path, so moving the path in by 1.5 puts the ring's
        // outer edge exactly on the disc's edge.
        g.drawEllipse (area.reduced (1.5f), 3.0f);
    }
}

// c serves as both the x and the y of the centre, so the picture must be square. The sizes are
// fixed pixels and do not follow c.
void padlock (juce::Graphics& g, float c, juce::Colour colour, bool open)
{
    g.setColour (colour);
    g.fillRoundedRectangle (c - 9.0f, c - 2.0f, 18.0f, 14.0f, 2.0f);
    juce::Path shackle;
    // Arc angles count clockwise from the top, so minus to plus a quarter turn is the upper half
    // of the ellipse. Open moves the shackle 6 pixels right: its left leg then stands at c and its
    // right leg at c + 12, outside the body, which ends at c + 9.
    shackle.addCentredArc (c + (open ? 6.0f : 0.0f), c - 4.0f, 6.0f, 7.0f, 0.0f, -juce::MathConstants<float>::halfPi,
                           juce::MathConstants<float>::halfPi, true);
    g.strokePath (shackle, juce::PathStrokeType (3.0f));
}

// Draws two arcs half a turn apart, each with a triangle at its end. Every size is a share of r,
// which lets the same code draw the small reset button and the large rotate knob.
void circlingArrows (juce::Graphics& g, float cx, float cy, float r, juce::Colour colour)
{
    g.setColour (colour);
    for (int i = 0; i < 2; ++i)
    {
        const float start = (float) i * juce::MathConstants<float>::pi + 0.3f;
        juce::Path arc;
        // Each arc covers 2.4 of the roughly 3.14 radians in its half, which leaves a gap of about
        // 0.74 for the triangle before the other arc starts.
        arc.addCentredArc (cx, cy, r, r, 0.0f, start, start + 2.4f, true);
        g.strokePath (arc, juce::PathStrokeType (r * 0.28f));
        const float end = start + 2.4f;
        // With angles measured clockwise from the top and y growing downwards, a point on the
        // circle is at plus sine and minus cosine.
        const float tx = cx + r * std::sin (end), ty = cy - r * std::cos (end);
        juce::Path head;
        head.addTriangle (-r * 0.35f, 0.0f, r * 0.35f, 0.0f, 0.0f, r * 0.45f);
        // The triangle is built around the origin, so it must be rotated before it is moved; the
        // other order would swing it away from the arc's end.
        g.fillPath (head, juce::AffineTransform::rotation (end + juce::MathConstants<float>::halfPi).translated (tx, ty));
    }
}

void plainButton (juce::Graphics& g, int w, int h, juce::Colour top, juce::Colour bottom)
{
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, (float) h, false));
    // The one-pixel inset keeps the 1.5-pixel border, which reaches 0.75 outwards, within the
    // picture.
    g.fillRoundedRectangle (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f, 6.0f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawRoundedRectangle (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f, 6.0f, 1.5f);
}

// align is 0 for left and 1 for centre; any other value gives right.
void textLines (juce::Graphics& g, int w, int h, int align)
{
    g.setColour (juce::Colour (220, 220, 220));
    const float widths[] = { 30.0f, 20.0f, 30.0f, 16.0f };
    for (int i = 0; i < 4; ++i)
    {
        const float lw = widths[i];
        // At width 48 the 30-pixel lines start at x = 9 in every alignment, so the short ones
        // carry the difference: the 20-pixel line starts at 9, 14 or 19.
        const float x = align == 0 ? 9.0f : align == 1 ? ((float) w - lw) / 2.0f : (float) w - 9.0f - lw;
        // The four lines share the height less 16 pixels: at height 42 they are 6.5 apart, from y
        // = 8 to 27.5.
        g.fillRect (x, 8.0f + (float) i * ((float) h - 16.0f) / 4.0f, lw, 3.0f);
    }
}

void letterT (juce::Graphics& g, int w, int h, bool wrap)
{
    g.setColour (juce::Colour (220, 220, 220));
    g.fillRect ((float) w * 0.2f, (float) h * 0.2f, (float) w * 0.6f, 4.0f);
    g.fillRect ((float) w * 0.5f - 2.0f, (float) h * 0.2f, 4.0f, (float) h * 0.6f);
    // The frame stands for the box that text wraps in and lies outside the letter, which keeps to
    // the middle 60 percent.
    if (wrap)
        g.drawRect ((float) w * 0.1f, (float) h * 0.1f, (float) w * 0.8f, (float) h * 0.8f, 1.5f);
}

} // namespace

void addFunStuffArtwork (KitPictures& t)
{
    const juce::Colour darkGrey = juce::Colour (40, 40, 40).withAlpha (0.85f);
    const juce::Colour cyan (78, 191, 208);
    // The lambdas are stored in t and outlive this call, so they capture the local colours by
    // value; references would dangle.
    t.push_back ({ "funStuffDeleteButton", 46, 46, [=] (juce::Graphics& g, int w, int h) {
                      disc (g, w, h, darkGrey, true);
                      const float c = (float) w / 2.0f, r = (float) w * 0.2f;
                      g.setColour (juce::Colours::white);
                      g.drawLine (c - r, c - r, c + r, c + r, 4.0f);
                      g.drawLine (c - r, c + r, c + r, c - r, 4.0f);
                  } });
    t.push_back ({ "funStuffDuplicateButton", 46, 46, [=] (juce::Graphics& g, int w, int h) {
                      disc (g, w, h, darkGrey, false);
                      const float c = (float) w / 2.0f;
                      g.setColour (juce::Colours::white);
                      g.drawRect (juce::Rectangle<float> (c - 10.0f, c - 10.0f, 13.0f, 13.0f), 2.5f);
                      // The filled square overlaps the outlined one by 6 pixels each way, so the
                      // front copy hides the back one's lower right corner.
                      g.fillRect (juce::Rectangle<float> (c - 3.0f, c - 3.0f, 13.0f, 13.0f));
                  } });
    t.push_back ({ "funStuffUnlockedButton", 46, 46, [=] (juce::Graphics& g, int w, int h) {
                      disc (g, w, h, juce::Colour (40, 110, 220), false);
                      padlock (g, (float) w / 2.0f, juce::Colours::white, true);
                  } });
    t.push_back ({ "funStuffLockedButton", 46, 46, [=] (juce::Graphics& g, int w, int h) {
                      disc (g, w, h, juce::Colour (215, 215, 215), false);
                      padlock (g, (float) w / 2.0f, juce::Colour (210, 30, 30), false);
                  } });
    t.push_back ({ "funStuffEditButton", 46, 46, [=] (juce::Graphics& g, int w, int h) {
                      disc (g, w, h, darkGrey, false);
                      const float c = (float) w / 2.0f;
                      juce::Path pencil;
                      // The pencil is drawn upright around the origin with its point at y = 12.
                      // Turning it by 0.785 radians, about 45 degrees clockwise, swings the point
                      // to the lower left, and the move then centres it on the disc.
                      pencil.addRectangle (-3.5f, -12.0f, 7.0f, 18.0f);
                      pencil.addTriangle (-3.5f, 6.0f, 3.5f, 6.0f, 0.0f, 12.0f);
                      g.setColour (juce::Colours::white);
                      g.fillPath (pencil, juce::AffineTransform::rotation (0.785f).translated (c, c));
                  } });
    t.push_back ({ "funStuffResetButton", 45, 45, [=] (juce::Graphics& g, int w, int h) {
                      disc (g, w, h, cyan, false);
                      circlingArrows (g, (float) w / 2.0f, (float) h / 2.0f, (float) w * 0.25f, juce::Colours::white);
                  } });

    // The edit panels' pictures, by the names the items know them by.
    auto button = [] (juce::Colour top, juce::Colour bottom) {
        // Returns a drawing function holding its own copies of the two colours, since top and
        // bottom are gone once button returns.
        return [=] (juce::Graphics& g, int w, int h) { plainButton (g, w, h, top, bottom); };
    };
    // The up pair runs from light to dark and the down pair from dark to light; the reversed
    // shading makes a pressed button look sunken.
    const juce::Colour up1 (120, 120, 120), up2 (70, 70, 70), down1 (50, 50, 50), down2 (90, 90, 90);
    t.push_back ({ "align_center", 48, 42, [] (juce::Graphics& g, int w, int h) { textLines (g, w, h, 1); } });
    t.push_back ({ "align_left", 48, 42, [] (juce::Graphics& g, int w, int h) { textLines (g, w, h, 0); } });
    t.push_back ({ "align_right", 48, 42, [] (juce::Graphics& g, int w, int h) { textLines (g, w, h, 2); } });
    t.push_back ({ "butn-text-color", 46, 52, [] (juce::Graphics& g, int w, int h) {
                      // The gradient runs corner to corner over the whole picture, so the inset
                      // rectangle starts a little past pure red and ends a little before pure
                      // blue.
                      g.setGradientFill (juce::ColourGradient (juce::Colours::red, 0.0f, 0.0f, juce::Colours::blue,
                                                               (float) w, (float) h, false));
                      g.fillRoundedRectangle (4.0f, 4.0f, (float) w - 8.0f, (float) h - 8.0f, 5.0f);
                  } });
    t.push_back ({ "butn-textured-down", 118, 60, button (down1, down2) });
    t.push_back ({ "butn-textured", 118, 60, button (up1, up2) });
    t.push_back ({ "butn-top-down", 118, 54, button (down1, down2) });
    t.push_back ({ "butn-top", 118, 54, button (up1, up2) });
    t.push_back ({ "butn_calender", 58, 50, [=] (juce::Graphics& g, int w, int h) {
                      plainButton (g, w, h, up1, up2);
                      g.setColour (juce::Colours::white);
                      // Subtracting twice the offset centres the frame: at 58 x 50 it is 30 x 26,
                      // starting at (14, 12).
                      g.drawRect (juce::Rectangle<float> (14.0f, 12.0f, (float) w - 28.0f, (float) h - 24.0f), 2.0f);
                  } });
    t.push_back ({ "butn_clear-text", 70, 48, [=] (juce::Graphics& g, int w, int h) {
                      plainButton (g, w, h, up1, up2);
                      g.setColour (juce::Colours::white);
                      // The cross is placed by shares of both sides, so it is taller than wide: at
                      // 70 x 48 it spans 28 to 42 across and 14.4 to 33.6 down.
                      g.drawLine ((float) w * 0.4f, (float) h * 0.3f, (float) w * 0.6f, (float) h * 0.7f, 3.0f);
                      g.drawLine ((float) w * 0.4f, (float) h * 0.7f, (float) w * 0.6f, (float) h * 0.3f, 3.0f);
                  } });
    t.push_back ({ "butn_keyboard", 66, 54, [=] (juce::Graphics& g, int w, int h) {
                      plainButton (g, w, h, up1, up2);
                      g.setColour (juce::Colours::white);
                      // Four 8-pixel keys with 3-pixel gaps: they start at 12, 23, 34 and 45 and
                      // end at 53, nearly centred in the 66-pixel width.
                      for (int i = 0; i < 4; ++i)
                          g.fillRect (12.0f + (float) i * 11.0f, (float) h / 2.0f - 4.0f, 8.0f, 8.0f);
                  } });
    t.push_back ({ "FunStuff-close-over", 69, 71, [] (juce::Graphics& g, int w, int h) {
                      // The hover and normal pictures differ only in fill. At 69 x 71 the disc is
                      // very slightly taller than wide.
                      disc (g, w, h, juce::Colour (200, 40, 40), true);
                  } });
    t.push_back ({ "FunStuff-close", 69, 71, [] (juce::Graphics& g, int w, int h) {
                      disc (g, w, h, juce::Colour (40, 40, 40), true);
                  } });
    t.push_back ({ "funStuffrotate", 377, 430, [] (juce::Graphics& g, int w, int h) {
                      // The radius comes from the width, the shorter side here: 377 * 0.35 is
                      // about 132, which leaves room for the thick stroke and the triangles.
                      circlingArrows (g, (float) w / 2.0f, (float) h / 2.0f, (float) w * 0.35f,
                                      juce::Colours::white.withAlpha (0.9f));
                  } });
    t.push_back ({ "text-bar", 640, 88, button (up1, up2) });
    t.push_back ({ "text-editor_bkgnd", 640, 960, [] (juce::Graphics& g, int w, int h) {
                      // The fill must come first, because it covers the whole picture and would
                      // wipe out the border.
                      g.fillAll (juce::Colour (30, 30, 30));
                      g.setColour (juce::Colour (60, 60, 60));
                      g.drawRect (0, 0, w, h, 2);
                  } });
    t.push_back ({ "text-editor_panel", 640, 176, button (juce::Colour (60, 60, 60), juce::Colour (35, 35, 35)) });
    t.push_back ({ "tool_text", 38, 34, [] (juce::Graphics& g, int w, int h) { letterT (g, w, h, false); } });
    t.push_back ({ "tool_text_wrap", 38, 34, [] (juce::Graphics& g, int w, int h) { letterT (g, w, h, true); } });
}
