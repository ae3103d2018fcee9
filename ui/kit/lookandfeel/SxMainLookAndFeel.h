#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/** The application's general look-and-feel: pop-up menu layout, the menu
    bar, dark tooltips with white bold text, the bundled fonts for every face
    name, and an alert beep only while the main component asks for one.
    The main component owns one and makes it the default look-and-feel. */
class SxMainLookAndFeel : public juce::LookAndFeel_V2
{
public:
    SxMainLookAndFeel();

    void playAlertSound() override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent&) override;
    void drawMenuBarItem (juce::Graphics&, int width, int height, int itemIndex, const juce::String& itemText,
                          bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                          juce::MenuBarComponent&) override;

    /** The tooltip box size for text (JUCE 7 asks getTooltipBounds). */
    virtual void getTooltipSize (const juce::String& tipText, int& width, int& height);
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    /** The tooltip text laid out in colour (13-point bold, balanced lines up to 300 px). */
    static juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxMainLookAndFeel)
};
