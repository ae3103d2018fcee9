#pragma once
#include "ui/kit/buttons/SxSegmentButton.h"

/** The first segment: a rounded left end. */
class SxSegmentLeftButton : public SxSegmentButton
{
public:
    explicit SxSegmentLeftButton (const juce::String& name) : SxSegmentButton (name, Position::first) {}
};
