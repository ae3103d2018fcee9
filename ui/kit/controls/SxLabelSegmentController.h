#pragma once
#include "ui/kit/controls/SegmentController.h"
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/base/SxLabel.h"

/** A settings row: a caption and a SegmentController bound to an int of its
    owner. A user's choice writes the int and reports through
    changedCallback; updateComponent shows the int again. Size the row, add
    captions and tooltips, then buildSegments. Owns caption and segments. */
class SxLabelSegmentController : public SxComponent,
                                 public SegmentControllerCallback
{
public:
    SxLabelSegmentController (const juce::String& name, const juce::String& caption, int* boundValue, int labelMode,
                              bool compact);
    ~SxLabelSegmentController() override;

    void updateComponent() override;
    void segmentSelected (int index, juce::Component* sender) override;

    void setDefaultTooltip (const juce::String& tooltip);
    void addSegmentTooltip (const juce::String& tooltip);
    void addSegments (const juce::String& caption, int count);
    void setSelectedSegment (int index);
    void buildSegments();

    SegmentController* segmentController = nullptr;
    SxControlChangedCallback* changedCallback = nullptr;
    int labelMode = 0;
    int* boundValue = nullptr;
    int currentValue = 0;
    SxLabel* label = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxLabelSegmentController)
};
