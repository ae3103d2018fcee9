#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/** The value box of the kit's sliders; the wheel over it does nothing.
    Created and owned by the framework slider. */
class SxSliderLabelComp : public juce::Label
{
public:
    SxSliderLabelComp();
    ~SxSliderLabelComp() override;

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    JUCE_DECLARE_NON_COPYABLE (SxSliderLabelComp)
};
