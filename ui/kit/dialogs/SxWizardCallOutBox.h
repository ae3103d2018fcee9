#pragma once
#include "ui/kit/dialogs/SxCallOutBox.h"

/** The blue balloon of a tour tip: two candidate sides only (below and
    above with verticalOnly, else right and left). */
class SxWizardCallOutBox : public SxCallOutBox
{
public:
    using SxCallOutBox::SxCallOutBox;

    void updatePosition (const juce::Rectangle<int>& newTargetArea,
                         const juce::Rectangle<int>& newAvailableArea) override;
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxWizardCallOutBox)
};
