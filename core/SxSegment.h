#pragma once
// A line segment with its stored form, and the segment tests shared by the
// placement tools.
#include "core/SxGeometry.h"

#include <juce_core/juce_core.h>

class SxSegment
{
public:
    SxSegment() = default;
    SxSegment (SxPoint a, SxPoint b) noexcept : mPt1 (a), mPt2 (b) {}
    virtual ~SxSegment() = default;

    /** The two points as a nested record ("mPt1.x" ... "mPt2.y") under key. */
    virtual void saveToPropertySet (juce::PropertySet& parent, const juce::String& key) const;
    /** Unchanged when there is no readable record under key; missing or
        non-finite values read as 0. */
    virtual void loadFromPropertySet (const juce::PropertySet& parent, const juce::String& key);

    SxPoint mPt1, mPt2;
};

/** True, with the crossing point, when the segments cross or touch (integer
    test on the coordinates truncated to whole pixels). */
bool segmentsIntersect (const SxSegment& a, const SxSegment& b, SxPoint& crossing) noexcept;
/** 0 when they cross, otherwise the smallest end-to-segment distance, at most 65535. */
float distanceBetweenSegments (const SxSegment& a, const SxSegment& b) noexcept;
