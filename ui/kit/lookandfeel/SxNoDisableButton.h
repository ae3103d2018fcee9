#pragma once
#include "ui/kit/lookandfeel/SxMainLookAndFeel.h"

/** The main look-and-feel with labels that look the same when disabled.
    One shared instance serves the pop-over lists. */
class SxNoDisableButton : public SxMainLookAndFeel
{
public:
    SxNoDisableButton() = default;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    /** The shared instance, created on first use, alive until the process ends. */
    static SxNoDisableButton& getShared();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxNoDisableButton)
};
