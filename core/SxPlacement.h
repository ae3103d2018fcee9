#pragma once
// The transform of a placed image, with its stored form.
#include "core/SxTransform.h"

#include <juce_core/juce_core.h>

/** A placed image's transform (layers hold one; the placed items of the
    document tools derive from it). Stored as a nested record under a key. */
class SxPlacement : public SxTransform
{
public:
    SxPlacement() = default;

    void updateCorners() override;
    void rescale (SxSize to, SxSize from, int kind) override;

    /** Moves the placement from source's frame into target's: size scaled by
        their size ratio, centre carried through source's unit square, the
        orientation difference added. Updates the corners. */
    virtual void remapBetween (const SxTransform& target, const SxTransform& source);

    /** Writes the record under key. With kind 1 centre and size are stored in
        a 1000-unit frame of imageSize. Non-finite values are written as 0. */
    virtual void saveToPropertySet (juce::PropertySet& parent, const juce::String& key, SxSize imageSize, int kind) const;
    /** Reads the record under key and fits it to currentImageSize; a missing
        record gives size 0 at the origin, non-finite values read as 0.
        Updates the corners. */
    virtual void loadFromPropertySet (const juce::PropertySet& parent, const juce::String& key, SxSize currentImageSize, int kind);
};
