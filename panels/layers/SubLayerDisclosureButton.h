#pragma once
// The triangle that shows or hides a row's sub-rows.
#include <juce_gui_basics/juce_gui_basics.h>

class SubLayerDisclosureButton : public juce::Button
{
public:
    SubLayerDisclosureButton() : juce::Button ("subLayerDisclosureButton") {}

    void paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubLayerDisclosureButton)
};
