#pragma once
#include "ui/kit/buttons/SxSegmentButton.h"

/** The last segment: a rounded right end. A selected last segment is never dimmed. */
class SxSegmentRightButton : public SxSegmentButton
{
public:
    explicit SxSegmentRightButton (const juce::String& name) : SxSegmentButton (name, Position::last) {}
};
