#pragma once
// Moves the picture in the document view by dragging.
#include "ui/kit/tabs/SxTool.h"

class SxPanTool : public SxTool
{
public:
    SxPanTool();

    void documentMouseDown (const juce::MouseEvent& e) override;
    void documentMouseDrag (const juce::MouseEvent& e) override;
    void documentMouseUp (const juce::MouseEvent& e) override;

private:
    juce::Point<float> lastPosition;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE (SxPanTool)
};
