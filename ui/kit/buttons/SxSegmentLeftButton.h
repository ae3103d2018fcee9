#pragma once
#include "ui/kit/buttons/SxSegmentButton.h"

/** The first segment: a rounded left end. */
class SxSegmentLeftButton : public SxSegmentButton
{
public:
    explicit SxSegmentLeftButton (const juce::String& name) : SxSegmentButton (name) {}

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxSegmentLeftButton)
};
