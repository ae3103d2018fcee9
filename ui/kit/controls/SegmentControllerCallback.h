#pragma once

namespace juce { class Component; }

/** Receives segment choices of the segment controls (index is 0-based). Never
    deleted through this interface. */
class SegmentControllerCallback
{
public:
    virtual void segmentSelected (int index, juce::Component* sender) {}

protected:
    ~SegmentControllerCallback() = default;
};
