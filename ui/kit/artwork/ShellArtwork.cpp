// The main interface's pictures: the top-bar icons and shadow, the column
// arrows, the splitter, the crop panel's button and corners, the placement
// tool's button and its reset button, the share menu's row icons. Drawn at
// twice their shown size.
#include "KitArtwork.h"

namespace
{
// Draws the main interface's pictures and appends them to the caller's list in addShellArtwork.
// Two wrappers, icon and the local shareIcon, store a small drawing function, and when the picture
// is drawn they set the colour and pass it an inset square. The shape helpers, such as arrowHead,
// curvedArrow, magnifier and dice, don't choose a colour; they paint with whatever is set on the
// context, which is how normal and pressed pictures share them. A caller that uses them without a
// wrapper must set the colour first.
const juce::Colour ink (210, 210, 210);
constexpr int iconSide = 48; // shown 24 x 24

using Draw = std::function<void (juce::Graphics&, juce::Rectangle<float>)>;

// Wraps a drawing function into a picture: it sets the ink colour and hands over the 48 px square
// less a 6 px margin, so icons work in a 36 px square from 6 to 42. The function is copied into
// the stored lambda and outlives this call.
KitPicture icon (const char* name, Draw draw)
{
    return { name, iconSide, iconSide, [draw] (juce::Graphics& g, int w, int h) {
                g.setColour (ink);
                draw (g, juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (6.0f));
            } };
}

// Fills a triangle whose tip lands exactly on the given point. An angle of 0 points right, and
// because y grows downward a quarter turn of 1.5708 points down. The size is the length from tip
// to base; the base is 1.2 times as wide.
void arrowHead (juce::Graphics& g, juce::Point<float> tip, float angle, float size)
{
    juce::Path p;
    // Built with the tip at the origin, so the rotation turns the head about its tip and the
    // translation then puts the tip in place.
    p.addTriangle (0.0f, 0.0f, -size, -size * 0.6f, -size, size * 0.6f);
    g.fillPath (p, juce::AffineTransform::rotation (angle).translated (tip));
}

// Undo, redo and the reset button share this shape; undo is redo mirrored left to right, by
// negating the angles.
void curvedArrow (juce::Graphics& g, juce::Rectangle<float> r, bool forward)
{
    juce::Path arc;
    const auto c = r.getCentre();
    const float radius = r.getWidth() * 0.36f;
    // Radians clockwise from twelve o'clock. Forward sweeps 3.6 radians, about 206 degrees, from
    // the lower left over the top to the right.
    const float from = forward ? -2.4f : 2.4f, to = forward ? 1.2f : -1.2f;
    arc.addCentredArc (c.x, c.y + 3.0f, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (4.0f));
    // The arc's last point, read from the path itself so that the head stays attached if the
    // radius or the angles change.
    const auto end = arc.getCurrentPosition();
    arrowHead (g, end, forward ? 1.2f + 1.57f : -1.2f - 1.57f + 3.14159f, 9.0f);
}

void magnifier (juce::Graphics& g, juce::Rectangle<float> r, bool plus)
{
    // The lens keeps the top left corner and takes 70% of the square, leaving the lower right for
    // the handle: 25.2 px of 36.
    const auto lens = r.withSize (r.getWidth() * 0.7f, r.getHeight() * 0.7f);
    g.drawEllipse (lens.reduced (2.0f), 4.0f);
    // Starts 4 px inside the corner of the lens's box, where the ring's stroke passes, so no gap
    // shows between ring and handle.
    g.drawLine (lens.getRight() - 4.0f, lens.getBottom() - 4.0f, r.getRight(), r.getBottom(), 6.0f);
    const auto c = lens.getCentre();
    // The minus bar belongs to both pictures; zooming in adds the upright bar to make a plus.
    g.drawLine (c.x - 6.0f, c.y, c.x + 6.0f, c.y, 3.0f);
    if (plus)
        g.drawLine (c.x, c.y - 6.0f, c.x, c.y + 6.0f, 3.0f);
}

void dice (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.drawRoundedRectangle (r.reduced (2.0f), 6.0f, 3.5f);
    const auto c = r.getCentre();
    // The pips spread with the square while keeping their 7 px size: d is 7.92 for the 36 px icon
    // and 9.68 for the 44 px effect button.
    const float d = r.getWidth() * 0.22f;
    for (auto p : { c, c.translated (-d, -d), c.translated (d, d), c.translated (-d, d), c.translated (d, -d) })
        g.fillEllipse (p.x - 3.5f, p.y - 3.5f, 7.0f, 7.0f);
}

void applyButton (juce::Graphics& g, int w, int h, juce::Colour fill)
{
    // The 2 px inset leaves room for the 3 px outline, which reaches 1.5 px beyond the edge.
    const auto r = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (2.0f);
    g.setColour (fill);
    g.fillRoundedRectangle (r, 10.0f);
    g.setColour (juce::Colour (0xff51c4d4));
    g.drawRoundedRectangle (r, 10.0f, 3.0f);
}
} // namespace

void addShellArtwork (KitPictures& pictures)
{
    pictures.push_back (icon ("topBarGetPhoto", [] (juce::Graphics& g, juce::Rectangle<float> r) {
        g.drawRoundedRectangle (r.withTrimmedTop (10.0f), 4.0f, 3.5f);
        // The shaft ends 4 px short of the tip. The head is 9 px long and covers that end, so the
        // blunt line doesn't show past the point.
        g.drawLine (r.getCentreX(), r.getY(), r.getCentreX(), r.getY() + 24.0f, 4.0f);
        arrowHead (g, { r.getCentreX(), r.getY() + 28.0f }, 1.5708f, 9.0f);
    }));
    pictures.push_back (icon ("topBarSavePhoto", [] (juce::Graphics& g, juce::Rectangle<float> r) {
        g.drawRoundedRectangle (r.withTrimmedTop (10.0f), 4.0f, 3.5f);
        // The import arrow turned round: the shaft runs from y = 34 up to 12 and the head has its
        // tip at y = 8, above the frame's top edge at 16.
        g.drawLine (r.getCentreX(), r.getY() + 28.0f, r.getCentreX(), r.getY() + 6.0f, 4.0f);
        arrowHead (g, { r.getCentreX(), r.getY() + 2.0f }, -1.5708f, 9.0f);
    }));
    pictures.push_back (icon ("topBarCrop", [] (juce::Graphics& g, juce::Rectangle<float> r) {
        // Two overlapping corner brackets. With the 36 px square, a = 14 and b = 34, so they
        // enclose a 20 px square and their ends stick out by 8 px.
        const float a = r.getX() + 8.0f, b = r.getBottom() - 8.0f;
        g.drawLine (a, r.getY(), a, b, 4.0f);
        g.drawLine (r.getX(), b, r.getRight() - 8.0f, b, 4.0f);
        g.drawLine (r.getRight() - 8.0f, r.getY() + 8.0f, r.getRight() - 8.0f, r.getBottom(), 4.0f);
        g.drawLine (a, r.getY() + 8.0f, r.getRight(), r.getY() + 8.0f, 4.0f);
    }));
    pictures.push_back (icon ("topBarUndo", [] (juce::Graphics& g, juce::Rectangle<float> r) { curvedArrow (g, r, false); }));
    pictures.push_back (icon ("topBarRedo", [] (juce::Graphics& g, juce::Rectangle<float> r) { curvedArrow (g, r, true); }));
    pictures.push_back (icon ("topBarZoomIn", [] (juce::Graphics& g, juce::Rectangle<float> r) { magnifier (g, r, true); }));
    pictures.push_back (icon ("topBarZoomOut", [] (juce::Graphics& g, juce::Rectangle<float> r) { magnifier (g, r, false); }));
    pictures.push_back (icon ("topBarOriginal", [] (juce::Graphics& g, juce::Rectangle<float> r) {
        // Half picture, half outline: before and after.
        g.drawRect (r.reduced (2.0f), 3.5f);
        // Fills the left part: the frame is 32 px wide and 18 px are trimmed off the right, which
        // leaves 14 px solid.
        g.fillRect (r.reduced (2.0f).withTrimmedRight (r.getWidth() * 0.5f));
    }));
    pictures.push_back (icon ("topBarInfo", [] (juce::Graphics& g, juce::Rectangle<float> r) {
        g.drawEllipse (r.reduced (1.0f), 3.5f);
        const auto c = r.getCentre();
        g.fillEllipse (c.x - 3.0f, r.getY() + 7.0f, 6.0f, 6.0f);
        g.drawLine (c.x, c.y - 3.0f, c.x, r.getBottom() - 7.0f, 5.0f);
    }));
    pictures.push_back (icon ("topBarProducts", [] (juce::Graphics& g, juce::Rectangle<float> r) {
        // Four tiles in two rows: i % 2 picks the column and i / 2 the row. Each is 15.12 px wide,
        // so the gap between them is 36 - 2 x 15.12 = 5.76 px.
        const float s = r.getWidth() * 0.42f;
        for (int i = 0; i < 4; ++i)
            g.fillRoundedRectangle (r.getX() + (float) (i % 2) * (r.getWidth() - s),
                                    r.getY() + (float) (i / 2) * (r.getHeight() - s), s, s, 3.0f);
    }));
    pictures.push_back (icon ("topBarNews", [] (juce::Graphics& g, juce::Rectangle<float> r) {
        g.drawRoundedRectangle (r.reduced (2.0f, 5.0f), 3.0f, 3.5f);
        // Three lines of text at y = 18, 25 and 32, each 20 px long.
        for (int i = 0; i < 3; ++i)
            g.fillRect (r.getX() + 8.0f, r.getY() + 12.0f + 7.0f * (float) i, r.getWidth() - 16.0f, 3.0f);
    }));
    pictures.push_back (icon ("topBarRandomize", [] (juce::Graphics& g, juce::Rectangle<float> r) { dice (g, r); }));
    pictures.push_back ({ "topBarShadow", 16, 16, [] (juce::Graphics& g, int w, int h) {
                             g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.45f), 0.0f, 0.0f,
                                                                      juce::Colours::transparentBlack, 0.0f, (float) h,
                                                                      false));
                             g.fillRect (0, 0, w, h);
                         } });
    for (auto right : { true, false })
        pictures.push_back ({ right ? "columnArrowRight" : "columnArrowLeft", 82, 60,
                              [right] (juce::Graphics& g, int w, int h) {
                                  g.setColour (ink);
                                  const float cx = (float) w * 0.5f, cy = (float) h * 0.5f;
                                  // The tip is half the head's 20 px length from the middle, which
                                  // centres the arrow in both directions.
                                  arrowHead (g, { cx + (right ? 10.0f : -10.0f), cy }, right ? 0.0f : 3.14159f, 20.0f);
                              } });
    pictures.push_back ({ "randomizeEffect", 88, 88, [] (juce::Graphics& g, int w, int h) {
                             g.setColour (ink);
                             // An inset of 22 leaves a 44 px die in the middle of the 88 px
                             // button.
                             dice (g, juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (22.0f));
                         } });
    pictures.push_back ({ "randomizeEffectDown", 88, 88, [] (juce::Graphics& g, int w, int h) {
                             g.setColour (juce::Colour (0xff51c4d4));
                             dice (g, juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (22.0f));
                         } });
    pictures.push_back ({ "splitterBar", 16, 16, [] (juce::Graphics& g, int w, int h) {
                             g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4d4d4d), 0.0f, 0.0f,
                                                                      juce::Colour (0xff2c2c2c), 0.0f, (float) h, false));
                             g.fillRect (0, 0, w, h);
                         } });
    pictures.push_back ({ "splitterGrip", 12, 12, [] (juce::Graphics& g, int w, int h) {
                             g.setColour (juce::Colour (0xff9a9a9a));
                             // Three 2 px lines at y = 2, 6 and 10, the last ending on the
                             // picture's lower edge at 12.
                             for (int i = 0; i < 3; ++i)
                                 g.fillRect (0, 2 + i * 4, w, 2);
                         } });
    pictures.push_back ({ "cropApply", 184, 62, [] (juce::Graphics& g, int w, int h) {
                             applyButton (g, w, h, juce::Colour (0xff3b3b3b));
                         } });
    pictures.push_back ({ "cropApplyDown", 184, 62, [] (juce::Graphics& g, int w, int h) {
                             applyButton (g, w, h, juce::Colour (0xff272727));
                         } });
    pictures.push_back ({ "cropCorner", 40, 40, [] (juce::Graphics& g, int w, int h) {
                             g.setColour (juce::Colours::white);
                             // A 24 px disc with an 8 px clear margin around it; the 3 px outline
                             // uses 1.5 px of that margin.
                             g.fillEllipse (8.0f, 8.0f, (float) w - 16.0f, (float) h - 16.0f);
                             g.setColour (juce::Colour (0xff51c4d4));
                             g.drawEllipse (8.0f, 8.0f, (float) w - 16.0f, (float) h - 16.0f, 3.0f);
                         } });
    for (auto active : { false, true })
        pictures.push_back ({ active ? "placementToolActive" : "placementTool", 100, 54,
                              [active] (juce::Graphics& g, int w, int h) {
                                  g.setColour (active ? juce::Colour (0xff51c4d4) : ink);
                                  // The 36 px square in the middle of the wide button, from x = 32
                                  // to 68 and y = 9 to 45, places both the frame and its handles.
                                  const auto r = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h)
                                                     .withSizeKeepingCentre (36.0f, 36.0f);
                                  juce::Path frame;
                                  frame.addRectangle (r.reduced (4.0f));
                                  // Turns the 28 px frame by 0.3 radians, about 17 degrees, around
                                  // its own centre. The transform applies to this path alone, so
                                  // the handles below stay upright at the corners of the outer
                                  // square.
                                  g.strokePath (frame, juce::PathStrokeType (3.0f),
                                                juce::AffineTransform::rotation (0.3f, r.getCentreX(), r.getCentreY()));
                                  for (auto p : { r.getTopLeft(), r.getTopRight(), r.getBottomLeft(), r.getBottomRight() })
                                      g.fillRect (juce::Rectangle<float> (7.0f, 7.0f).withCentre (p));
                              } });
    for (auto down : { false, true })
        pictures.push_back ({ down ? "resetToolDown" : "resetTool", 48, 48, [down] (juce::Graphics& g, int w, int h) {
                                 // Colour first, as curvedArrow paints with the current one. The
                                 // shape is the same as the undo icon's.
                                 g.setColour (down ? juce::Colour (0xff51c4d4) : ink);
                                 curvedArrow (g, juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (6.0f),
                                              false);
                             } });

    // The share menu's own rows, shown 28 x 28 beside the applications' icons.
    auto shareIcon = [] (const char* name, Draw draw) {
        // Works like icon but adds a plate: the 56 px picture less 13 px on each side gives a 30
        // px drawing square from 13 to 43. The ink colour is set after the plate, or the symbol
        // would take the plate's colour.
        return KitPicture { name, 56, 56, [draw] (juce::Graphics& g, int w, int h) {
                               const auto r = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h);
                               g.setColour (juce::Colour (0xff4a4a4a));
                               g.fillRoundedRectangle (r.reduced (1.0f), 10.0f);
                               g.setColour (ink);
                               draw (g, r.reduced (13.0f));
                           } };
    };
    pictures.push_back (shareIcon ("shareSave", [] (juce::Graphics& g, juce::Rectangle<float> r) {
        // A picture: frame, hill and sun.
        g.drawRoundedRectangle (r, 3.0f, 3.0f);
        // An outline with two peaks, the left one higher: in the 30 px square it rises to y = 28,
        // dips to 34 and rises again to 30.
        juce::Path hill;
        hill.startNewSubPath (r.getX() + 2.0f, r.getBottom() - 3.0f);
        hill.lineTo (r.getX() + r.getWidth() * 0.38f, r.getCentreY());
        hill.lineTo (r.getX() + r.getWidth() * 0.62f, r.getBottom() - r.getHeight() * 0.3f);
        hill.lineTo (r.getRight() - 5.0f, r.getCentreY() + 2.0f);
        hill.lineTo (r.getRight() - 2.0f, r.getBottom() - 3.0f);
        hill.closeSubPath();
        g.fillPath (hill);
        g.fillEllipse (r.getRight() - 12.0f, r.getY() + 5.0f, 6.0f, 6.0f);
    }));
    pictures.push_back (shareIcon ("shareSaveProject", [] (juce::Graphics& g, juce::Rectangle<float> r) {
        // Stacked layers.
        for (int i = 2; i >= 0; --i)
        {
            // Goes from the back sheet to the front one. Each is 22.5 px wide and shifts along the
            // diagonal: i = 2 sits 4 px right and up, i = 1 in the middle, i = 0 4 px left and
            // down.
            const auto sheet = r.withSizeKeepingCentre (r.getWidth() * 0.75f, r.getHeight() * 0.75f)
                                   .translated (((float) i - 1.0f) * 4.0f, (1.0f - (float) i) * 4.0f);
            // The plate's own colour, so a sheet hides the lines of those behind it yet looks
            // empty. It has to match the fill in shareIcon.
            g.setColour (juce::Colour (0xff4a4a4a));
            g.fillRoundedRectangle (sheet, 2.0f);
            g.setColour (ink);
            g.drawRoundedRectangle (sheet, 2.0f, 2.5f);
        }
    }));
    pictures.push_back (shareIcon ("shareSavePreset", [] (juce::Graphics& g, juce::Rectangle<float> r) {
        // Three sliders.
        const float knobs[] = { 0.3f, 0.7f, 0.45f };
        for (int i = 0; i < 3; ++i)
        {
            // Spreads the tracks between 3 px margins: y = 16, 28 and 40.
            const float y = r.getY() + 3.0f + (float) i * (r.getHeight() - 6.0f) * 0.5f;
            g.fillRect (r.getX(), y - 1.25f, r.getWidth(), 2.5f);
            const float x = r.getX() + r.getWidth() * knobs[i];
            g.fillEllipse (x - 4.5f, y - 4.5f, 9.0f, 9.0f);
        }
    }));
    pictures.push_back (shareIcon ("shareFollowUs", [] (juce::Graphics& g, juce::Rectangle<float> r) {
        // A heart.
        const float w = r.getWidth(), x = r.getX(), y = r.getY() + 2.0f;
        juce::Path heart;
        // Starts at the lower tip, runs up the left side to the notch and back down the right. The
        // second curve's control points mirror the first's about the middle, so a change to one
        // needs the same change in the other. Heights are taken from the width too, which relies
        // on a square area.
        heart.startNewSubPath (x + w * 0.5f, y + w * 0.9f);
        heart.cubicTo (x - w * 0.1f, y + w * 0.45f, x + w * 0.1f, y - w * 0.1f, x + w * 0.5f, y + w * 0.2f);
        heart.cubicTo (x + w * 0.9f, y - w * 0.1f, x + w * 1.1f, y + w * 0.45f, x + w * 0.5f, y + w * 0.9f);
        heart.closeSubPath();
        g.fillPath (heart);
    }));
}
