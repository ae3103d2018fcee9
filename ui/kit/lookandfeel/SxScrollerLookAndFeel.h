#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/** Scroll bars of the kit's scroller: a rounded thumb only, no track and no
    buttons. Without an explicit thickness the bars have no size. */
class SxScrollerLookAndFeel : public juce::LookAndFeel_V2
{
public:
    /** The kit's bundled family for every face name. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    void drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int width, int height,
                              int buttonDirection, bool isScrollbarVertical,
                              bool isMouseOverButton, bool isButtonDown) override;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    int getMinimumScrollbarThumbSize (juce::ScrollBar&) override;
    int getDefaultScrollbarWidth() override;
    int getScrollbarButtonSize (juce::ScrollBar&) override;
};
