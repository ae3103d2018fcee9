#pragma once
// The preset panel's group button: a small down arrow and the current
// group's name; a click opens the list of groups.
#include <juce_gui_basics/juce_gui_basics.h>

class PresetGroupButton : public juce::Button
{
public:
    explicit PresetGroupButton (const juce::String& name);

    /** Full at rest, 0.75 under the mouse, 0.5 pressed, 0.4 disabled. */
    static float opacityFor (bool enabled, bool over, bool down);

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    juce::Colour textColour { 67, 67, 67 };

private:
    juce::Image arrow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetGroupButton)
};
