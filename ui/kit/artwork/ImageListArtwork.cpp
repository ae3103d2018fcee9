// The image list's pictures: the thumbnail shadow, selection frame and number
// badge, the main button's bevel and placeholder, the close button and the
// panel's top edge.
#include "KitArtwork.h"

namespace
{
// Paints the image list's pictures with plain JUCE vector calls and registers them by name and
// pixel size. addImageListArtwork appends entries to the caller's vector; nothing is drawn until a
// stored function is called with a graphics context and a size. The painters keep no state between
// calls. Some scale with the size they receive, while others use fixed coordinates that suit the
// registered size, so for those the two places have to change together.
const juce::Colour turquoise (81, 196, 212);

void drawShadow (juce::Graphics& g, int w, int h)
{
    // Fourteen translucent layers, each 1.5 px further in, build a soft edge: the outer rim has
    // one layer of 5% black, while inside the last inset of 19.5 px all fourteen overlap to about
    // 51% (1 - 0.95^14).
    for (int i = 0; i < 14; ++i)
    {
        g.setColour (juce::Colours::black.withAlpha (0.05f));
        g.fillRoundedRectangle (juce::Rectangle<float> ((float) w, (float) h).reduced ((float) i * 1.5f), 12.0f);
    }
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillRect (24, 24, 172, 172);
}

void drawSelectionFrame (juce::Graphics& g, int w, int h)
{
    g.setColour (juce::Colours::white);
    g.drawRect (0, 0, w, h, 2);
    g.setColour (turquoise);
    // Starts where the 2 px white frame ends; taking 4 off the size keeps the same 2 px at the
    // right and bottom.
    g.drawRect (2, 2, w - 4, h - 4, 4);
}

void drawNumberBadge (juce::Graphics& g, int, int)
{
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillEllipse (3.0f, 3.0f, 54.0f, 53.0f);
    g.setColour (juce::Colours::white);
    // The 4 px stroke straddles the ellipse's edge, so it reaches x = 1 to 59 and y = 1 to 58,
    // just inside the 60 x 59 picture.
    g.drawEllipse (3.0f, 3.0f, 54.0f, 53.0f, 4.0f);
}

void drawMainButtonBevel (juce::Graphics& g, int w, int h)
{
    for (int i = 0; i < 6; ++i)
    {
        // Alpha falls from 0.5 on the outermost ring to 0.1 on the sixth. With this step an eighth
        // ring would go below zero.
        g.setColour (juce::Colours::black.withAlpha (0.5f - 0.08f * (float) i));
        g.drawRect (i, i, w - 2 * i, h - 2 * i, 1);
    }
}

void drawMainButtonPlaceholder (juce::Graphics& g, int, int)
{
    // Opaque: the fill covers every pixel.
    g.fillAll (juce::Colour (90, 92, 94));
    g.setColour (juce::Colour (150, 152, 154));
    const float dashes[] = { 6.0f, 4.0f };
    juce::Path outline;
    outline.addRectangle (12.0f, 12.0f, 76.0f, 76.0f);
    juce::Path dashed;
    // The dash array alternates drawn and skipped lengths, so its count must be even. The result
    // is a closed shape, hence filled and not stroked.
    juce::PathStrokeType (2.0f).createDashedStroke (dashed, outline, dashes, 2);
    g.fillPath (dashed);
    g.fillRect (48, 34, 4, 32);
    g.fillRect (34, 48, 32, 4);
}

void drawClose (juce::Graphics& g, bool down)
{
    g.setColour (turquoise);
    const juce::Rectangle<float> r (2.0f, 2.0f, 190.0f, 58.0f);
    if (down)
        g.fillRoundedRectangle (r, 12.0f);
    else
        g.drawRoundedRectangle (r, 12.0f, 3.0f);
}

void drawPanelTopEdge (juce::Graphics& g, int, int h)
{
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.6f), 0.0f, 0.0f,
                                             juce::Colours::transparentBlack, 0.0f, (float) h, false));
    g.fillAll();
}
// The preset thumbnails' edit-mode controls and the layer-preset badge.
void drawPresetDelete (juce::Graphics& g, int w, int h)
{
    const auto r = juce::Rectangle<float> ((float) w, (float) h).reduced (4.0f);
    g.setColour (juce::Colour (200, 40, 40));
    g.fillEllipse (r);
    g.setColour (juce::Colours::white);
    g.drawEllipse (r, 3.0f);
    const auto c = r.getCentre();
    const float d = r.getWidth() * 0.2f;
    g.drawLine (c.x - d, c.y - d, c.x + d, c.y + d, 5.0f);
    g.drawLine (c.x - d, c.y + d, c.x + d, c.y - d, 5.0f);
}

void drawPresetStar (juce::Graphics& g, int w, int h, bool on)
{
    juce::Path star;
    // Centred slightly low because a five-pointed star reaches further up than down: at 46 px the
    // top point is near y = 2.8 and the lowest points near y = 41.
    star.addStar ({ (float) w * 0.5f, (float) h * 0.52f }, 5, (float) w * 0.2f, (float) w * 0.46f);
    if (on)
    {
        g.setColour (juce::Colour (255, 204, 51));
        g.fillPath (star);
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.fillPath (star);
    }
    g.setColour (juce::Colours::white);
    g.strokePath (star, juce::PathStrokeType (2.5f));
}

void drawPresetLayerBadge (juce::Graphics& g, int w, int h)
{
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (juce::Rectangle<float> ((float) w, (float) h).reduced (2.0f), 8.0f);
    g.setColour (juce::Colours::white);
    for (int i = 0; i < 3; ++i)
        g.fillRect (10.0f, 10.0f + (float) i * 9.0f, (float) w - 20.0f, 5.0f);
}
} // namespace

void addImageListArtwork (KitPictures& t)
{
    t.push_back ({ "shadow", 220, 220, drawShadow });
    t.push_back ({ "selectionFrame", 108, 108, drawSelectionFrame });
    t.push_back ({ "numberBadge", 60, 59, drawNumberBadge });
    t.push_back ({ "mainButtonBevel", 110, 110, drawMainButtonBevel });
    t.push_back ({ "mainButtonPlaceholder", 100, 100, drawMainButtonPlaceholder });
    t.push_back ({ "closeNormal", 194, 62, [] (auto& g, int, int) { drawClose (g, false); } });
    t.push_back ({ "closeDown", 194, 62, [] (auto& g, int, int) { drawClose (g, true); } });
    t.push_back ({ "panelTopEdge", 82, 16, drawPanelTopEdge });
    t.push_back ({ "presetDelete", 58, 58, drawPresetDelete });
    t.push_back ({ "presetStarOn", 46, 46, [] (auto& g, int w, int h) { drawPresetStar (g, w, h, true); } });
    t.push_back ({ "presetStarOff", 46, 46, [] (auto& g, int w, int h) { drawPresetStar (g, w, h, false); } });
    t.push_back ({ "presetLayerBadge", 46, 46, drawPresetLayerBadge });
}
