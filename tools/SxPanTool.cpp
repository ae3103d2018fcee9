#include "tools/SxPanTool.h"

#include "app/document/GenericAppDocument.h"

SxPanTool::SxPanTool() : SxTool ("panTool", {}, {}, {})
{
    setTooltip ("Drag to move the picture");
}

void SxPanTool::documentMouseDown (const juce::MouseEvent& e)
{
    lastPosition = e.position;
    dragging = true;
}

void SxPanTool::documentMouseDrag (const juce::MouseEvent& e)
{
    auto* view = getDocument();
    if (! dragging || view == nullptr)
        return;
    auto offset = e.position - lastPosition;
    view->panBy (offset);
    // Anchored at the pointer even when an edge stopped the picture, so
    // dragging back moves it at once.
    lastPosition = e.position;
}

void SxPanTool::documentMouseUp (const juce::MouseEvent&)
{
    dragging = false;
}
