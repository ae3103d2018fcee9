#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include "ui/kit/layout/SxScrollerCallback.h"
#include "ui/kit/lookandfeel/SxScrollerLookAndFeel.h"

/** The kit's scrolling view: scrolls its content by dragging the content
    itself (with a gliding momentum after release), by the mouse wheel
    (optionally as horizontal scrolling) and by an eased scroll-to. Owners
    whose content has clickable children register the scroller as a mouse
    listener of the content (nested), so drags that start on a child scroll.
    Owned by its parent; deletes the children of its viewed component. */
class SxScroller : public juce::Viewport,
                   public juce::MultiTimer
{
public:
    enum TimerIds
    {
        momentumTimerId = 100,
        scrollToTimerId = 1000
    };

    static constexpr int tickMs = 30;
    static constexpr int dragThreshold = 8;
    static constexpr float minimumGlideSpeed = 0.07f;
    static constexpr int scrollToDurationMs = 400;

    explicit SxScroller (const juce::String& name);
    ~SxScroller() override;

    /** Starts an eased scroll towards target (a view position); a kept axis
        keeps its earlier start and distance. False when the clamped content
        position would not change. */
    bool animateScrollTo (juce::Point<int> target, bool keepX, bool keepY);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;
    void timerCallback (int timerId) override;

    SxScrollerCallback* callback = nullptr;
    bool horizontal = true;
    bool dragMoved = false;
    bool dragToScroll = true;
    bool wheelScrollsHorizontally = false;
    float momentumSpeed = 0.0f;
    juce::int32 momentumDirection = 1;
    juce::int64 lastEventTime = 0;
    std::optional<juce::Point<int>> lastDragPosition;

    juce::Point<float> scrollStart, scrollDelta;
    juce::uint32 scrollStartTime = 0;
    juce::int32 scrollElapsed = 0;
    juce::int32 scrollDuration = 0;

    /** The millisecond clock of the scroll-to animation; tests replace it. */
    std::function<juce::uint32()> millisecondClock = [] { return juce::Time::getMillisecondCounter(); };

private:
    juce::Point<int> clampedContentPosition (juce::Point<int> viewPosition) const;

    std::unique_ptr<SxScrollerLookAndFeel> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxScroller)
};
