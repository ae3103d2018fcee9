// The pill buttons, toolbar button backgrounds, notification badge, checkbox
// and activity spinner.
#include "KitArtwork.h"

namespace
{
const juce::Colour turquoise (81, 196, 212);
const juce::Colour turquoiseDark (52, 158, 176);

// The pill button is one rounded shape cut into three slices: the caps are
// its two 12-px ends, the middle is a 12-px run of its straight part.
juce::Path pillShape (float w, float h, float inset)
{
    // Elliptical corners as tall as half the button give round pill ends
    // within the 12-px caps.
    juce::Path p;
    // The corner width shrinks with the inset, so the curve ends at x 11 for either inset used
    // below (1 + 10 or 2 + 9), and the middle slice, x 12 to 24, holds straight edges only.
    const float bodyH = h - 2.0f * inset;
    p.addRoundedRectangle (inset, inset, w - 2.0f * inset, bodyH, 11.0f - inset, bodyH * 0.5f, true, true, true, true);
    return p;
}

void drawSlice (juce::Graphics& g, int w, int h, int which, bool filled)
{
    // Render the whole pill 36 px wide and take the 12-px slice we need.
    const float fullW = 36.0f;
    // The clip is set before the origin moves, so it stays on the slice's own area; in the other
    // order it would move along with the pill. The saved state gives the caller back its clip and
    // origin.
    g.saveState();
    g.reduceClipRegion (0, 0, w, h);
    // Slice 1 shifts the pill 12 px left, so its x 12 to 24 lands on 0 to 12. This needs w to be a
    // third of fullW.
    g.setOrigin (-which * w, 0);

    if (filled)
    {
        // The gradient runs straight down, so a given row has the same colour in all three slices
        // and the seams don't show.
        g.setGradientFill (juce::ColourGradient (turquoise.brighter (0.08f), 0.0f, 0.0f,
                                                 turquoise.darker (0.12f), 0.0f, (float) h, false));
        g.fillPath (pillShape (fullW, (float) h, 1.0f));
    }
    else
    {
        // With inset 2, the 2-px stroke covers 1 to 3 px from the edge, so its outer rim matches
        // the filled pill's inset of 1.
        g.setColour (turquoise);
        g.strokePath (pillShape (fullW, (float) h, 2.0f), juce::PathStrokeType (2.0f));
    }

    g.restoreState();
}

void drawToolbarBackground (juce::Graphics& g, int w, int h, bool pressed)
{
    // At 102 by 60 this leaves a body of 90 by 52, with a transparent margin around it.
    const auto r = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (6.0f, 4.0f);
    // Pressed turns the shading round: darker at the top than at the bottom, where hover is
    // lighter at the top.
    const auto top = pressed ? juce::Colour (34, 34, 34) : juce::Colour (78, 78, 78);
    const auto bottom = pressed ? juce::Colour (46, 46, 46) : juce::Colour (54, 54, 54);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, 6.0f);

    g.setColour (pressed ? turquoise.withAlpha (0.75f) : juce::Colours::white.withAlpha (0.10f));
    // Inset by half the stroke width, with the radius cut from 6 to 5 to match, so the outline
    // stays within the body's edge.
    g.drawRoundedRectangle (r.reduced (1.0f), 5.0f, 2.0f);
}

void drawBadge (juce::Graphics& g, int w, int h)
{
    const auto r = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (1.0f);
    g.setColour (juce::Colour (30, 30, 30));
    g.fillEllipse (r);
    // The gradient's ends at 3 and h - 3 are the top and bottom of the inner disc, which leaves a
    // 2-px dark ring around it.
    g.setGradientFill (juce::ColourGradient (turquoise, 0.0f, 3.0f, turquoiseDark, 0.0f, (float) h - 3.0f, false));
    g.fillEllipse (r.reduced (2.0f));
}

void drawCheckboxSource (juce::Graphics& g, int w, int h, bool checked)
{
    const auto r = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (1.0f);
    g.setColour (juce::Colour (16, 16, 17));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (juce::Colour (36, 36, 38));
    g.drawRoundedRectangle (r.reduced (0.5f), 4.0f, 1.0f);

    if (checked)
    {
        juce::Path tick;
        // The tick's points are fixed pixels for the 32 by 32 picture and don't follow w and h,
        // unlike the box.
        tick.startNewSubPath (8.0f, 16.5f);
        tick.lineTo (13.5f, 22.0f);
        tick.lineTo (24.0f, 10.0f);
        g.setColour (juce::Colours::white);
        g.strokePath (tick, juce::PathStrokeType (3.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

// Sixteen spokes at 22.5 degrees; alpha gives the opacity of spoke i.
void drawSpokes (juce::Graphics& g, int w, int h, const std::function<float (int)>& alpha)
{
    const float cx = (float) w * 0.5f, cy = (float) h * 0.5f;

    for (int i = 0; i < 16; ++i)
    {
        juce::Path spoke;
        // The spoke is built pointing up, 30 to 60 px from the origin, so that the rotation swings
        // it around the hub; only then is it moved to the centre. Spoke 4 turns 90 degrees and
        // points right. In the 130-px picture the spokes come within 5 px of the edges.
        spoke.addRoundedRectangle (-5.0f, -60.0f, 10.0f, 30.0f, 5.0f);
        spoke.applyTransform (juce::AffineTransform::rotation ((float) i * juce::MathConstants<float>::pi / 8.0f)
                                  .translated (cx, cy));
        g.setColour (juce::Colours::white.withAlpha (alpha (i)));
        g.fillPath (spoke);
    }
}
} // namespace

// Each name here must also stand once in the name list, or matchesList fails and main stops before
// writing a single picture.
void addWidgetArtwork (KitPictures& pictures)
{
    // The spinner's alpha climbs from 0.15 at spoke 0 to 1.0 at spoke 15, a fading tail that jumps
    // back at the top; the paused picture alternates 0.55 and 0.25 instead.
    const KitPicture widgets[] = {
        { "threeSliceLeftOutline", 12, 54, [] (auto& g, int w, int h) { drawSlice (g, w, h, 0, false); } },
        { "threeSliceMiddleOutline", 12, 54, [] (auto& g, int w, int h) { drawSlice (g, w, h, 1, false); } },
        { "threeSliceRightOutline", 12, 54, [] (auto& g, int w, int h) { drawSlice (g, w, h, 2, false); } },
        { "threeSliceLeftFilled", 12, 54, [] (auto& g, int w, int h) { drawSlice (g, w, h, 0, true); } },
        { "threeSliceMiddleFilled", 12, 54, [] (auto& g, int w, int h) { drawSlice (g, w, h, 1, true); } },
        { "threeSliceRightFilled", 12, 54, [] (auto& g, int w, int h) { drawSlice (g, w, h, 2, true); } },
        { "toolbarButtonHover", 102, 60, [] (auto& g, int w, int h) { drawToolbarBackground (g, w, h, false); } },
        { "toolbarButtonPressed", 102, 60, [] (auto& g, int w, int h) { drawToolbarBackground (g, w, h, true); } },
        { "notificationBadge", 26, 26, [] (auto& g, int w, int h) { drawBadge (g, w, h); } },
        { "checkboxUnchecked", 32, 32, [] (auto& g, int w, int h) { drawCheckboxSource (g, w, h, false); } },
        { "checkboxChecked", 32, 32, [] (auto& g, int w, int h) { drawCheckboxSource (g, w, h, true); } },
        { "activitySpinner", 130, 130,
          [] (auto& g, int w, int h) { drawSpokes (g, w, h, [] (int i) { return 0.15f + 0.85f * (float) i / 15.0f; }); } },
        { "activityPaused", 130, 130,
          [] (auto& g, int w, int h) { drawSpokes (g, w, h, [] (int i) { return (i % 2 == 0) ? 0.55f : 0.25f; }); } },
    };
    pictures.insert (pictures.end(), std::begin (widgets), std::end (widgets));
}
