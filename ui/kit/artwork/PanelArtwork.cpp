// The panel frames (title, body and bottom strips, insets) and the segment
// controls (slices, the scrolling strip's lines, background and arrows).
#include "KitArtwork.h"

namespace
{
// Draws the panel frames, their insets and the segment controls as pieces that meet when laid side
// by side. The frame and the segment ends are made by drawing a shape larger than the picture and
// letting the picture's edge cut it, so the cut sides have no corner or outline of their own.
// addPanelArtwork combines bands with pieces and segment kinds with two heights, builds the names
// from those parts and appends the entries to the caller's list. The painters keep no state; the
// stored functions carry the chosen variant.
const juce::Colour turquoise (81, 196, 212);
const juce::Colour frameOutline (14, 14, 14);

//==============================================================================
// Panel frame: one rounded dark panel cut into caps and a middle per band.
enum class Band { title, body, bottom };
// The part of the band a picture shows; drawFramePiece turns it into a horizontal shift.
enum class Piece { left, middle, right };

// The three pieces of a band are windows onto one identical drawing, so their gradients and edge
// lines match where they meet. The band decides which ends are rounded and how the shape is
// filled.
void drawFramePiece (juce::Graphics& g, int w, int h, Band band, Piece piece)
{
    // Draw the whole band 300 px wide and show the part this piece covers.
    const float full = 300.0f;
    // The shift to the left for each piece: 0 for the left one, 100 for the middle one, which at
    // 118 px shows x = 100 to 218 and so no corner, and 300 - 52 = 248 for the right one, which
    // ends with the band's right edge.
    const float x0 = piece == Piece::left ? 0.0f : piece == Piece::middle ? -100.0f : -(full - (float) w);
    // From here on coordinates are those of the full 300 px band, not of the picture.
    g.setOrigin ((int) x0, 0);

    const float radius = 14.0f;
    const bool roundTop = band == Band::title;
    const bool roundBottom = band == Band::bottom;
    // An end that isn't rounded is pushed two radii beyond the picture, so that its corners and
    // outline are cut off. The body band at h = 54 runs from -28 to 82 and shows straight sides
    // only.
    const float top = roundTop ? 1.0f : -radius * 2.0f;
    const float bottom = roundBottom ? (float) h - 1.0f : (float) h + radius * 2.0f;
    const juce::Rectangle<float> r (1.0f, top, full - 2.0f, bottom - top);

    juce::Path shape;
    shape.addRoundedRectangle (r, radius);

    if (band == Band::title)
        g.setGradientFill (juce::ColourGradient (juce::Colour (78, 78, 78), 0.0f, 0.0f,
                                                 juce::Colour (50, 50, 50), 0.0f, (float) h, false));
    else if (band == Band::body)
        g.setColour (juce::Colour (46, 46, 46));
    else
        g.setGradientFill (juce::ColourGradient (juce::Colour (46, 46, 46), 0.0f, 0.0f,
                                                 juce::Colour (36, 36, 36), 0.0f, (float) h, false));
    g.fillPath (shape);

    // A light inner edge, then the dark outline.
    {
        // The clip keeps the light edge inside the panel's shape. It must be undone before the
        // outline, whose stroke lies half outside that shape.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (shape);
        juce::Path inner;
        // The path is 2 px in, with the radius reduced by the same amount to keep the corners
        // concentric. Its 2 px stroke covers 1 to 3 px from the edge and so meets the dark
        // outline, which covers the first pixel.
        inner.addRoundedRectangle (r.reduced (2.0f), radius - 2.0f);
        g.setColour (juce::Colours::white.withAlpha (band == Band::title ? 0.16f : 0.07f));
        g.strokePath (inner, juce::PathStrokeType (2.0f));
    }
    g.setColour (frameOutline);
    // The shape starts at 1, so the outer half of this 2 px stroke just fits in the picture.
    g.strokePath (shape, juce::PathStrokeType (2.0f));
}

// The top inset is a translucent shadow to lay over something else; the other two are opaque and
// differ by the light line at the bottom.
void drawInset (juce::Graphics& g, int w, int h, int which)
{
    // which: 0 top (shadow under the title bar), 1 centre (the body's well),
    // 2 bottom (the well's lower edge).
    const auto r = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h);
    if (which == 0)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.55f), 0.0f, 0.0f,
                                                 juce::Colours::transparentBlack, 0.0f, (float) h, false));
        g.fillRect (r);
        // Leaves before the opaque fill below, which would hide the shadow.
        return;
    }

    g.setColour (juce::Colour (22, 22, 22));
    g.fillRect (r);
    // Side shading that shows as a thin rim beside the panel's fill.
    g.setGradientFill (juce::ColourGradient (juce::Colour (8, 8, 8), 0.0f, 0.0f,
                                             juce::Colour (30, 30, 30), 4.0f, 0.0f, false));
    // Four pixels going from 8 at the edge to 30, then a step back to the fill's 22. The right
    // side mirrors this.
    g.fillRect (0.0f, 0.0f, 4.0f, (float) h);
    g.setGradientFill (juce::ColourGradient (juce::Colour (30, 30, 30), (float) w - 4.0f, 0.0f,
                                             juce::Colour (8, 8, 8), (float) w, 0.0f, false));
    g.fillRect ((float) w - 4.0f, 0.0f, 4.0f, (float) h);
    if (which == 2)
    {
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillRect (0.0f, (float) h - 2.0f, (float) w, 2.0f);
    }
}

//==============================================================================
// Segment slices: one rounded turquoise outline cut into 12-px slices.
enum class Segment { leftOutline, lines, linesDivider, rightOutline, leftFilled, filled, rightFilled };

// Slices of a kind are 12 px wide and join without a seam because the straight lines run to the
// picture's sides. All kinds leave the lowest pixel row free, so outlines and fills of the same
// height line up.
void drawSegment (juce::Graphics& g, int w, int h, Segment kind)
{
    const float fw = (float) w, fh = (float) h;
    const float radius = 10.0f;
    g.setColour (turquoise);

    // Lines are 2 px; the bottom line ends one pixel above the lower edge.
    switch (kind)
    {
        case Segment::lines:
        case Segment::linesDivider:
            g.fillRect (0.0f, 0.0f, fw, 2.0f);
            // At a height of 44 this covers y = 41 to 43 and leaves the last row clear.
            g.fillRect (0.0f, fh - 3.0f, fw, 2.0f);
            // The divider is the slice's right edge and stops with the bottom line, one pixel
            // short.
            if (kind == Segment::linesDivider)
                g.fillRect (fw - 2.0f, 0.0f, 2.0f, fh - 1.0f);
            break;

        case Segment::filled:
            g.fillRect (0.0f, 0.0f, fw, fh - 1.0f);
            break;

        case Segment::leftOutline:
        case Segment::rightOutline:
        {
            juce::Path p;
            const bool left = kind == Segment::leftOutline;
            // The rectangle is 40 px wider than the slice, so the rounding on the inner side falls
            // outside the picture: the left end runs from x = 1 to 53 in a 12 px slice. Its lower
            // edge is at fh - 2, which puts the 2 px stroke on the same rows as the bottom line of
            // the other slices.
            p.addRoundedRectangle (left ? 1.0f : -40.0f, 1.0f, fw + 40.0f, fh - 3.0f, radius);
            g.strokePath (p, juce::PathStrokeType (2.0f));
            break;
        }

        case Segment::leftFilled:
        case Segment::rightFilled:
        {
            juce::Path p;
            const bool left = kind == Segment::leftFilled;
            // The same overhang, but with no stroke to allow for: the fill starts at 0 and ends at
            // fh - 1, like the middle slice.
            p.addRoundedRectangle (left ? 0.0f : -40.0f, 0.0f, fw + 40.0f, fh - 1.0f, radius);
            g.fillPath (p);
            break;
        }
    }
}

void drawArrow (juce::Graphics& g, int w, int h, bool pointsLeft)
{
    // Half the arrow's height. In the 60 px picture s = 16.8, so the left arrow has its tip at x =
    // 17.4 and its base at x = 39.24.
    const float cx = (float) w * 0.5f, cy = (float) h * 0.5f, s = (float) juce::jmin (w, h) * 0.28f;
    juce::Path p;
    if (pointsLeft)
        p.addTriangle (cx - s * 0.75f, cy, cx + s * 0.55f, cy - s, cx + s * 0.55f, cy + s);
    else
        p.addTriangle (cx + s * 0.75f, cy, cx - s * 0.55f, cy - s, cx - s * 0.55f, cy + s);
    g.setColour (turquoise);
    g.fillPath (p);
}

} // namespace

void addPanelArtwork (KitPictures& t)
{
    // The first parts become the middle of the picture names, such as panelTitleLeft, so a change
    // here renames three pictures.
    const std::pair<const char*, Band> bands[] = { { "Title", Band::title }, { "Body", Band::body }, { "Bottom", Band::bottom } };
    for (auto [name, band] : bands)
    {
        // Copied to a plain variable because C++17 doesn't let a lambda capture a structured
        // binding. The copy also lives on inside the stored function.
        const auto b = band;
        t.push_back ({ juce::String ("panel") + name + "Left", 52, 54, [b] (auto& g, int w, int h) { drawFramePiece (g, w, h, b, Piece::left); } });
        t.push_back ({ juce::String ("panel") + name + "Middle", 118, 54, [b] (auto& g, int w, int h) { drawFramePiece (g, w, h, b, Piece::middle); } });
        t.push_back ({ juce::String ("panel") + name + "Right", 52, 54, [b] (auto& g, int w, int h) { drawFramePiece (g, w, h, b, Piece::right); } });
    }
    t.push_back ({ "panelTopInset", 446, 54, [] (auto& g, int w, int h) { drawInset (g, w, h, 0); } });
    t.push_back ({ "panelCenterInset", 446, 54, [] (auto& g, int w, int h) { drawInset (g, w, h, 1); } });
    t.push_back ({ "panelBottomInset", 446, 54, [] (auto& g, int w, int h) { drawInset (g, w, h, 2); } });

    const std::pair<const char*, Segment> segments[] = {
        { "segmentLeftOutline", Segment::leftOutline }, { "segmentLines", Segment::lines },
        { "segmentLinesDivider", Segment::linesDivider }, { "segmentRightOutline", Segment::rightOutline },
        { "segmentLeftFilled", Segment::leftFilled }, { "segmentFilled", Segment::filled },
        { "segmentRightFilled", Segment::rightFilled } };
    for (auto [name, kind] : segments)
    {
        // A plain copy for the lambdas, as with the bands above.
        const auto k = kind;
        // The height is the sole difference between the two sizes; the 2 px lines and the 10 px
        // radius stay the same.
        t.push_back ({ juce::String (name) + "Small", 12, 44, [k] (auto& g, int w, int h) { drawSegment (g, w, h, k); } });
        t.push_back ({ juce::String (name) + "Large", 12, 54, [k] (auto& g, int w, int h) { drawSegment (g, w, h, k); } });
    }

    t.push_back ({ "segmentBarTopLine", 224, 4, [] (auto& g, int w, int h) {
        g.setGradientFill (juce::ColourGradient (juce::Colour (120, 120, 120), 0.0f, 0.0f,
                                                 juce::Colour (12, 12, 12), 0.0f, (float) h, false));
        g.fillRect (0, 0, w, h); } });
    t.push_back ({ "segmentBarBottomLine", 224, 4, [] (auto& g, int w, int h) {
        g.setGradientFill (juce::ColourGradient (juce::Colour (12, 12, 12), 0.0f, 0.0f,
                                                 juce::Colour (58, 58, 58), 0.0f, (float) h, false));
        g.fillRect (0, 0, w, h); } });
    t.push_back ({ "segmentBarBackground", 216, 48, [] (auto& g, int w, int h) {
        // The gradient runs from y = 2 to h - 2; the two rows beyond each end keep the end
        // colours.
        g.setGradientFill (juce::ColourGradient (juce::Colour (70, 70, 70), 0.0f, 2.0f,
                                                 juce::Colour (45, 45, 45), 0.0f, (float) h - 2.0f, false));
        g.fillRect (0, 0, w, h); } });
    t.push_back ({ "segmentArrowLeft", 60, 60, [] (auto& g, int w, int h) { drawArrow (g, w, h, true); } });
    t.push_back ({ "segmentArrowRight", 60, 60, [] (auto& g, int w, int h) { drawArrow (g, w, h, false); } });
}
