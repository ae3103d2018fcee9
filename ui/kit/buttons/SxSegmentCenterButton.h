#pragma once
#include "ui/kit/buttons/SxSegmentButton.h"

/** A middle segment, divided from the next at its right edge. */
class SxSegmentCenterButton : public SxSegmentButton
{
public:
    explicit SxSegmentCenterButton (const juce::String& name) : SxSegmentButton (name, Position::middle) {}
};
