#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "ui/kit/controls/SegmentControllerCallback.h"

class SxSegmentButton;

/** A fixed row of adjacent segments filling its width, exactly one of them
    selected; user clicks on another segment report to the callback. Set the
    captions, tooltips and callback, size it, then buildSegments. Owns its
    buttons (through its button holder). */
class SegmentController : public juce::Component,
                          public juce::Button::Listener
{
public:
    explicit SegmentController (int layoutMode);
    ~SegmentController() override;

    /** Appends count captions; an empty caption becomes the 1-based number. */
    void addSegments (const juce::String& caption, int count);
    void addSegmentTooltip (const juce::String& tooltip);
    /** Creates the buttons (again, when called a second time). No captions:
        nothing is built. */
    void buildSegments();
    /** Selects without reporting (indices clamp to the last segment). */
    void setSelectedSegment (int index);
    /** Turns clicks on or off; the component's own enablement is untouched,
        so the segments are not dimmed by this. */
    void setEnabled (bool shouldBeEnabled);

    void resized() override;
    void buttonClicked (juce::Button*) override;

    int getNumSegments() const noexcept { return (int) buttons.size(); }
    SxSegmentButton* getButton (int index) const;
    int getSelectedIndex() const;

    juce::uint8 layoutMode;
    juce::StringArray captions, tooltips;
    juce::String defaultTooltip;
    SegmentControllerCallback* callback = nullptr;
    int fontHeight = 12;
    bool clicksEnabled = true;

private:
    SxSegmentButton* targetFor (int index) const;
    void select (SxSegmentButton* target);
    void deleteButtons();

    juce::Component* buttonHolder = nullptr;
    std::vector<SxSegmentButton*> buttons;
    SxSegmentButton* selectedButton = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentController)
};
