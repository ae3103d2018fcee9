#pragma once
// The detail-ellipse tool: its button, its option area (where the owning
// layer puts its add and remove buttons) and the list operations the layer
// uses. Drawing and the pointer gestures over the document come separately.
#include "tools/SxEllipseToolCallback.h"
#include "ui/kit/tabs/SxTool.h"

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

    /** Forgets a drag in progress. */
    void clearDragState() noexcept { dragMode = DragMode::none; mousePressed = false; twoPointerGesture = false; }

    bool handlesHidden = false;
    /** The most ellipses a layer holds through this tool. */
    const int maximumCount = 4;
    DragMode dragMode = DragMode::none;
    bool twoPointerGesture = false;
    bool mousePressed = false;

private:
    SxEllipseToolCallback* ellipseCallback = nullptr; ///< not owned

    JUCE_DECLARE_NON_COPYABLE (SxEllipseTool)
};
