#include "ui/kit/lookandfeel/SxMainWindowLookAndFeel.h"
#include "ui/kit/base/SxFonts.h"

namespace
{
const juce::Colour menuBackground (0xFF404040);
const juce::Colour menuHighlight (0xFF5E5E5E);
const juce::Colour menuText (0xFFF5F5F5);
const juce::Colour menuBarBackground (0xFF282828);
// Grey level 0.23, truncated (greyLevel would round it to 0x3B).
const juce::Colour bubbleFill (0xFF3A3A3A);
} // namespace

juce::Typeface::Ptr SxMainWindowLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // An unknown family draws no glyphs on Linux.
    return SxFonts::getTypefaceFor (font);
}

void SxMainWindowLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                                          const juce::Rectangle<float>& body)
{
    juce::Path p;
    p.addBubble (body.reduced (0.5f), body.getUnion ({ tip.x, tip.y, 1.0f, 1.0f }), tip, 5.0f,
                 juce::jmin (15.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f));

    g.setColour (bubbleFill);
    g.fillPath (p);
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.strokePath (p, juce::PathStrokeType (2.0f));
}

void SxMainWindowLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (menuBackground);
}

void SxMainWindowLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                 bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                                 bool hasSubMenu, const juce::String& text,
                                                 const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                                 const juce::Colour*)
{
    const int w = area.getWidth(), h = area.getHeight();
    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (area.getPosition());

    if (isSeparator)
    {
        const int y = h / 2;
        g.setColour (juce::Colour (0x33000000));
        g.drawHorizontalLine (y, 5.5f, (float) w - 5.5f);
        g.setColour (juce::Colour (0x66FFFFFF));
        g.drawHorizontalLine (y + 1, 5.5f, (float) w - 5.5f);
        return;
    }

    if (isHighlighted)
    {
        g.setColour (menuHighlight);
        g.fillRect (0, 0, w, h);
    }

    // Always light text: the dark menu ignores the caller's colour.
    g.setColour (menuText);

    if (! isActive)
        g.setOpacity (0.3f);

    auto font = getPopupMenuFont();
    font.setHeight (juce::jmin (font.getHeight(), (float) h / 1.3f));
    g.setFont (font);

    const int column = (h * 5) / 4;
    const auto iconArea = juce::Rectangle<float> (0.0f, 0.0f, (float) column, (float) h).reduced (4.0f);

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          1.0f);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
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
        const float arrowH = 0.6f * getPopupMenuFont().getAscent();
        const float x = (float) w - 0.6f * (float) h, midY = (float) h * 0.5f;
        juce::Path arrow;
        arrow.addTriangle (x, midY - arrowH * 0.5f, x, midY + arrowH * 0.5f, x + arrowH * 0.6f, midY);
        g.fillPath (arrow);
    }
}

void SxMainWindowLookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height,
                                                        bool isScrollUpArrow)
{
    const auto background = findColour (juce::PopupMenu::backgroundColourId);

    g.setGradientFill (juce::ColourGradient (background, 0.0f, (float) height * 0.5f, background.withAlpha (0.0f),
                                             0.0f, isScrollUpArrow ? (float) height : 0.0f, false));
    g.fillRect (1, 1, width - 2, height - 2);

    const float hw = (float) width * 0.5f, arrowW = (float) height * 0.3f;
    const float y1 = (float) height * (isScrollUpArrow ? 0.6f : 0.3f);
    const float y2 = (float) height * (isScrollUpArrow ? 0.3f : 0.6f);

    juce::Path p;
    p.addTriangle (hw - arrowW, y1, hw + arrowW, y1, hw, y2);
    g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.5f));
    g.fillPath (p);
}

void SxMainWindowLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int, int, bool, juce::MenuBarComponent&)
{
    g.fillAll (menuBarBackground);
}

void SxMainWindowLookAndFeel::drawMenuBarItem (juce::Graphics& g, int width, int height, int itemIndex,
                                               const juce::String& itemText, bool isMouseOverItem, bool isMenuOpen,
                                               bool, juce::MenuBarComponent& menuBar)
{
    if (menuBar.isEnabled())
    {
        if (isMenuOpen || isMouseOverItem)
            g.fillAll (menuBackground);

        g.setColour (menuText);
    }
    else
    {
        g.setColour (menuBar.findColour (juce::PopupMenu::textColourId).withMultipliedAlpha (0.5f));
    }

    g.setFont (getMenuBarFont (menuBar, itemIndex, itemText));
    g.drawFittedText (itemText, 0, 0, width, height, juce::Justification::centred, 1, 0.7f);
}
