/*
 * Draws pop-up menu items and scroll arrows with functions that keep no state between calls.
 * Fonts, the tick shape and the scroll arrow colours come from the look-and-feel passed in, while
 * an item's colours are arguments. An item is built up in layers: highlight, icon or tick, text,
 * shortcut, sub-menu arrow. Its height sets the scale, since the font limit, the left column and
 * the arrow's place derive from it.
 */
#include "ui/kit/lookandfeel/SxPopupMenuDrawing.h"

void SxPopupMenuDrawing::drawItem (juce::LookAndFeel_V2& lookAndFeel, juce::Graphics& g,
                                   const juce::Rectangle<int>& area, bool isActive, bool isHighlighted, bool isTicked,
                                   bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                                   const juce::Drawable* icon, juce::Colour highlight, juce::Colour textColour)
{
    const int w = area.getWidth(), h = area.getHeight();
    juce::Graphics::ScopedSaveState state (g);
    // From here on the item's corner is (0, 0); the saved state undoes the move on return.
    g.setOrigin (area.getPosition());

    if (isHighlighted)
    {
        g.setColour (highlight);
        g.fillRect (0, 0, w, h);
    }

    g.setColour (textColour);

    // This has to follow setColour, which would replace the faded fill with a full one.
    if (! isActive)
        g.setOpacity (0.3f);

    auto font = lookAndFeel.getPopupMenuFont();
    // An item 26 high limits the font to 20; a smaller menu font is left as it is.
    font.setHeight (juce::jmin (font.getHeight(), (float) h / 1.3f));
    g.setFont (font);

    // The left column is reserved even without an icon or tick, so that texts line up: a height of
    // 20 gives 25.
    const int column = (h * 5) / 4;
    const auto iconArea = juce::Rectangle<float> (0.0f, 0.0f, (float) column, (float) h).reduced (4.0f);

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          1.0f);
    }
    else if (isTicked)
    {
        const auto tick = lookAndFeel.getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea, true));
    }

    g.drawFittedText (text, column, 0, w - column - 4, h, juce::Justification::centredLeft, 1, 0.7f);

    if (shortcutKeyText.isNotEmpty())
    {
        auto small = font;
        small.setHeight (font.getHeight() * 0.75f);
        small.setHorizontalScale (0.95f);
        g.setFont (small);
        g.drawText (shortcutKeyText, column, 0, w - column - 8, h, juce::Justification::centredRight, true);
    }

    if (hasSubMenu)
    {
        const float arrowH = 0.6f * lookAndFeel.getPopupMenuFont().getAscent();
        const float x = (float) w - 0.6f * (float) h, midY = (float) h * 0.5f;
        juce::Path arrow;
        arrow.addTriangle (x, midY - arrowH * 0.5f, x, midY + arrowH * 0.5f, x + arrowH * 0.6f, midY);
        g.fillPath (arrow);
    }
}

void SxPopupMenuDrawing::drawUpDownArrow (juce::LookAndFeel_V2& lookAndFeel, juce::Graphics& g, int width,
                                          int height, bool isScrollUpArrow)
{
    const auto background = lookAndFeel.findColour (juce::PopupMenu::backgroundColourId);

    // For an up arrow 20 high the background is solid down to 10 and fades out at 20; a down arrow
    // mirrors this.
    g.setGradientFill (juce::ColourGradient (background, 0.0f, (float) height * 0.5f, background.withAlpha (0.0f),
                                             0.0f, isScrollUpArrow ? (float) height : 0.0f, false));
    g.fillRect (1, 1, width - 2, height - 2);

    const float hw = (float) width * 0.5f, arrowW = (float) height * 0.3f;
    const float y1 = (float) height * (isScrollUpArrow ? 0.6f : 0.3f);
    const float y2 = (float) height * (isScrollUpArrow ? 0.3f : 0.6f);

    juce::Path p;
    p.addTriangle (hw - arrowW, y1, hw + arrowW, y1, hw, y2);
    g.setColour (lookAndFeel.findColour (juce::PopupMenu::textColourId).withAlpha (0.5f));
    g.fillPath (p);
}
