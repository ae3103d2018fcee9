#pragma once
#include "ui/kit/lookandfeel/SxMainWindowLookAndFeel.h"

/** Draws tour tip text word-wrapped from the top-left, neither fitted nor
    justified. Derives from the main window's look-and-feel for its bundled
    font (none of its other drawing is used). */
class SxPopupWizardControllerLookAndFeel : public SxMainWindowLookAndFeel
{
public:
    SxPopupWizardControllerLookAndFeel() = default;

    void drawLabel (juce::Graphics& g, juce::Label& label) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxPopupWizardControllerLookAndFeel)
};
