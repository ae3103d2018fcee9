#pragma once
// The small tab above a docked preset panel's top edge: a faint rounded tab
// with a chevron that points the way the panel will move when clicked.
#include <juce_gui_basics/juce_gui_basics.h>

class SxExpandTabButton : public juce::Button
{
public:
    explicit SxExpandTabButton (const juce::String& name);

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    /** The chevron's direction; up while the panel can grow. */
    bool pointsUp = true;

    static constexpr juce::uint32 fillColour = 0xffe8e8e8;
    static constexpr juce::uint32 chevronColour = 0xff4a4a4a;
    static constexpr juce::uint32 disabledChevronColour = 0xffa0a0a0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxExpandTabButton)
};
