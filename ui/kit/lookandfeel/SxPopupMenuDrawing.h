#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/** The pop-up menu drawing the kit's look-and-feels share: an item's
    highlight, icon or tick, text, shortcut and sub-menu arrow, and the scroll
    arrows. Each look-and-feel picks the colours and draws its own separators. */
class SxPopupMenuDrawing
{
public:
    /** Draws a menu item (not a separator) into area. The highlight fills the
        whole item; text, tick, shortcut and arrow take textColour. */
    static void drawItem (juce::LookAndFeel_V2& lookAndFeel, juce::Graphics&, const juce::Rectangle<int>& area,
                          bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                          const juce::String& shortcutKeyText, const juce::Drawable* icon, juce::Colour highlight,
                          juce::Colour textColour);

    /** The fading strip with a triangle that scrolls a long menu. */
    static void drawUpDownArrow (juce::LookAndFeel_V2& lookAndFeel, juce::Graphics&, int width, int height,
                                 bool isScrollUpArrow);

private:
    SxPopupMenuDrawing() = delete;
};
