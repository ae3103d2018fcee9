#pragma once
#include "ui/kit/base/SxComponent.h"

/** An alert's message: fitted, left-justified text of at most 8 lines that
    is never squeezed sideways. The owner writes text directly. */
class SxAlertPaintComponent : public SxComponent
{
public:
    SxAlertPaintComponent();

    void paint (juce::Graphics& g) override;

    juce::String text;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxAlertPaintComponent)
};
