#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

class PresetSegmentController;

/** Told when a tab other than the selected one is clicked. */
class PresetSegmentControllerCallback
{
public:
    virtual void segmentClicked (int index, PresetSegmentController* sender, juce::Button* button) {}

protected:
    ~PresetSegmentControllerCallback() = default;
};
