#pragma once
// The hand tool of the document view: a one-pointer drag pans, a double
// click toggles between the view's fit and a closer look, and two pointers
// pinch-zoom and pan. It owns no data: it moves only the view's scale and
// origin. The main component makes the one pan tool, which is also the tool
// the space bar lends.
#include "ui/kit/tabs/SxTool.h"

class SxPanTool : public SxTool
{
public:
    /** "panTool" with the kit's hand pictures. */
    SxPanTool();
    SxPanTool (const juce::String& name, const juce::Image& normal, const juce::Image& over,
               const juce::Image& active);

    void documentMouseDown (const juce::MouseEvent& e) override;
    void documentMouseDrag (const juce::MouseEvent& e) override;
    void documentMouseUp (const juce::MouseEvent& e) override;

    /** The tool's own fit: the smaller of view width x 0.85 / image width and
        view height x 0.85 / image height; 0 when either size is empty or
        there is no document. */
    float getFitScale() const;

    static constexpr float fitFactor = 0.85f;
    static constexpr float minPinchScale = 0.125f, maxPinchScale = 3.0f;
    /** A drag must pass this many whole pixels before it pans. */
    static constexpr int dragThreshold = 8;

private:
    void reset();

    // View pixels; (0, 0) means no drag (so a press on column or row 0 pans
    // nothing).
    juce::Point<int> lastPosition;
    bool dragging = false;
    float pinchDistance = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (SxPanTool)
};
