#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "ui/kit/controls/SegmentControllerCallback.h"
#include "ui/kit/layout/SxScroller.h"

class SxSegmentButton;

/** Segments of a fixed width in a horizontal drag-scrolled strip, with left
    and right arrows and a bar behind. Every click on a segment reports, the
    selected one included. May be rebuilt; clicks count only after
    setEnabled (true). Owns everything it builds. */
class SxScrollingSegmentController : public juce::Component,
                                     public juce::Button::Listener,
                                     public SxScrollerCallback
{
public:
    explicit SxScrollingSegmentController (bool centred);
    ~SxScrollingSegmentController() override;

    void addSegment (const juce::String& caption);
    /** Builds (or rebuilds) the strip; the first segment starts selected. */
    void buildSegments();
    /** Selects without reporting; an index outside the segments is ignored. */
    void setSelectedSegment (int index);
    /** Turns clicks on or off (the component's enablement is untouched). */
    void setEnabled (bool shouldBeEnabled);

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void scrollerVisibleAreaChanged (SxScroller*, const juce::Rectangle<int>&) override {}

    int getNumSegments() const noexcept { return (int) buttons.size(); }
    SxSegmentButton* getButton (int index) const;
    int getSelectedIndex() const;

    const bool centred;
    int segmentWidth = 50;
    juce::StringArray captions;
    SegmentControllerCallback* callback = nullptr;
    bool clicksEnabled = false;

    juce::Component* holder = nullptr;
    SxScroller* scroller = nullptr;
    juce::Component* content = nullptr;
    juce::ImageButton* leftArrowButton = nullptr;
    juce::ImageButton* rightArrowButton = nullptr;

private:
    void select (SxSegmentButton* target);
    void deleteStrip();

    std::vector<SxSegmentButton*> buttons;
    SxSegmentButton* selectedButton = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxScrollingSegmentController)
};
