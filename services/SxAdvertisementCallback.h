#pragma once
// The notification presenter's requests to the main component.
#include <juce_core/juce_core.h>

class SxAdvertisementCallback
{
public:
    virtual ~SxAdvertisementCallback() = default;

    /** The user followed a notification's link. */
    virtual void openNotificationLink (const juce::String& link) {}
};
