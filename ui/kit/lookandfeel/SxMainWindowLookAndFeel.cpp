/*
 * Paints the menu bar, pop-up menus and bubbles mainly from the fixed colours below, so changing
 * the framework's colour ids has little effect here; the text of a disabled menu bar is the
 * exception. Pop-up rows and scroll arrows go to SxPopupMenuDrawing, with this object passed
 * along, while separators are drawn here.
 */
#include "ui/kit/lookandfeel/SxMainWindowLookAndFeel.h"
#include "ui/kit/base/SxFonts.h"
#include "ui/kit/lookandfeel/SxPopupMenuDrawing.h"

namespace
{
// Also fills the open or hovered menu bar item, so that an open title matches its menu.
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
    // The body is inset by half a pixel, and the union with a 1 x 1 square at the tip widens the
    // allowed area so the arrow can reach it. The arrow's base shrinks with small bodies: 100 x 40
    // gives the smallest of 15, 20 and 8, so 8.
    p.addBubble (body.reduced (0.5f), body.getUnion ({ tip.x, tip.y, 1.0f, 1.0f }), tip, 5.0f,
                 juce::jmin (15.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f));

    g.setColour (bubbleFill);
    g.fillPath (p);
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    // Stroked after the fill because the line is centred on the outline and would otherwise be
    // half covered.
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
    if (isSeparator)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (area.getPosition());
        // Whole pixel rows keep both lines sharp: a row 9 px high puts the dark line at 4 and the
        // light one at 5. The x values are relative to the row because of the moved origin.
        const int y = area.getHeight() / 2;
        g.setColour (juce::Colour (0x33000000));
        g.drawHorizontalLine (y, 5.5f, (float) area.getWidth() - 5.5f);
        g.setColour (juce::Colour (0x66FFFFFF));
        g.drawHorizontalLine (y + 1, 5.5f, (float) area.getWidth() - 5.5f);
        return;
    }

    // Always light text: the dark menu ignores the caller's colour.
    SxPopupMenuDrawing::drawItem (*this, g, area, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                  shortcutKeyText, icon, menuHighlight, menuText);
}

void SxMainWindowLookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height,
                                                        bool isScrollUpArrow)
{
    SxPopupMenuDrawing::drawUpDownArrow (*this, g, width, height, isScrollUpArrow);
}

void SxMainWindowLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int, int, bool, juce::MenuBarComponent&)
{
    g.fillAll (menuBarBackground);
}

void SxMainWindowLookAndFeel::drawMenuBarItem (juce::Graphics& g, int width, int height, int itemIndex,
                                               const juce::String& itemText, bool isMouseOverItem, bool isMenuOpen,
                                               bool, juce::MenuBarComponent& menuBar)
{
    // Hovering or opening changes only the fill, as the text colour stays the same. A disabled bar
    // gets no fill and takes its text colour, at half strength, from the bar's own colour id.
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
    // Long titles stay on one line, squeezed to no less than 70% of their width.
    g.drawFittedText (itemText, 0, 0, width, height, juce::Justification::centred, 1, 0.7f);
}
