#pragma once
// The news controller's reports to the main component.
#include <juce_core/juce_core.h>

class SxNewsControllerCallback
{
public:
    virtual ~SxNewsControllerCallback() = default;

    /** count items are known, unseen of them not yet opened. */
    virtual void newsCountChanged (int count, int unseen) {}
    /** The user chose item index, which links to link. */
    virtual void openNewsLink (const juce::String& link, int index) {}
};
