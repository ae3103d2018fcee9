#pragma once
#include <juce_graphics/juce_graphics.h>

class SxScroller;

/** Told whenever a scroller's visible area changes (scrolling, resizing,
    content changes). Never deleted through this interface. */
class SxScrollerCallback
{
public:
    virtual void scrollerVisibleAreaChanged (SxScroller* scroller, const juce::Rectangle<int>& newVisibleArea) = 0;

protected:
    ~SxScrollerCallback() = default;
};
