#pragma once
// The detail-ellipse tool: draws the owning layer's ellipses over the
// document, and lets the user select, move, resize and turn them. Its option
// area holds the layer's add and remove buttons.
#include "tools/SxEllipseToolCallback.h"
#include "ui/kit/tabs/SxTool.h"

/** Owned by the layer whose ellipses it edits (through the callback, set
    right after construction). Geometry is in image pixels; hit distances in
    view pixels. */
class SxEllipseTool : public SxTool
{
public:
    enum class DragMode { handle0, handle1, handle2, handle3, move, none, selectionChanged };

    SxEllipseTool (const juce::String& name, const juce::Image& normal, const juce::Image& over, const juce::Image& active);

    void setEllipseToolCallback (SxEllipseToolCallback* cb) noexcept { ellipseCallback = cb; }
    SxEllipseToolCallback* getEllipseToolCallback() const noexcept { return ellipseCallback; }

    /** Appends a copy of item as the only selected ellipse and reports the
        change; nothing when the list already holds maximumCount items. */
    void addEllipse (const SxDetailEllipse& item);
    /** Removes the selected ellipses, selects the first one left and reports
        the change. Nothing for an empty list; without force the last ellipse stays. */
    void removeSelectedEllipses (bool force);

    /** A change of the active state shows the handles again. */
    void setToolActive (bool shouldBeActive) override;

    /** Every outline, and the five handles of each selected ellipse. */
    void paintOverlay (juce::Graphics& g, juce::Rectangle<float> imageArea) override;
    void documentMouseDown (const juce::MouseEvent& e) override;
    void documentMouseDrag (const juce::MouseEvent& e) override;
    void documentMouseUp (const juce::MouseEvent& e) override;

    /** Forgets a drag in progress. */
    void clearDragState() noexcept
    {
        dragMode = DragMode::none;
        mousePressed = false;
        twoPointerGesture = false;
        editedIndex = -1;
    }

    /** The list index the current press edits, or -1. */
    int getEditedIndex() const noexcept { return editedIndex; }

    /** Press distance (view pixels) within which a handle or the centre is taken. */
    static constexpr float handleReach = 30.0f;
    /** A handle drag sets a radius only beyond this distance (image pixels). */
    static constexpr float minimumRadius = 20.0f;

    bool handlesHidden = false;
    /** The most ellipses a layer holds through this tool. */
    const int maximumCount = 4;
    DragMode dragMode = DragMode::none;
    bool twoPointerGesture = false;
    bool mousePressed = false;

private:
    bool hasUsableView() const;
    juce::Point<float> toView (SxPoint p) const;
    SxPoint toImage (juce::Point<float> p) const;
    int countPointers() const;
    /** The ellipse chosen at the press while it is still in the list and
        selected; null once the list changed under the gesture. */
    SxDetailEllipse* getEditedEllipse() const;

    SxEllipseToolCallback* ellipseCallback = nullptr; ///< not owned
    SxDetailEllipse snapshot;
    int editedIndex = -1;
    juce::Point<float> mouseDownPosition; ///< view pixels
    SxPoint moveOffset;                   ///< image pixels, centre minus pointer

    JUCE_DECLARE_NON_COPYABLE (SxEllipseTool)
};
