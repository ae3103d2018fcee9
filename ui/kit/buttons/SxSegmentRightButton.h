#pragma once
#include "ui/kit/buttons/SxSegmentButton.h"

/** The last segment: a rounded right end. */
class SxSegmentRightButton : public SxSegmentButton
{
public:
    explicit SxSegmentRightButton (const juce::String& name) : SxSegmentButton (name) {}

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxSegmentRightButton)
};
