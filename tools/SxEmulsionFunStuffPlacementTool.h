#pragma once
// The product's placement tool as the main component sees it: a tool button
// that works on the placed items of the stack's layers. Until the tool
// itself arrives this stand-in holds its four behaviour options and finds
// the layers' placed items; it edits nothing on the document.
#include "ui/kit/tabs/SxTool.h"

#include <vector>

class Layer;
class LayerManager;
class SxFunItem;

class SxEmulsionFunStuffPlacementTool : public SxTool
{
public:
    SxEmulsionFunStuffPlacementTool (const juce::String& name, const juce::Image& normal, const juce::Image& other);

    /** The layer's placed items for this tool (empty for a layer without any). */
    static std::vector<SxFunItem*> getPlacedItems (Layer* layer);

    void buttonClicked (juce::Button* button) override;

    LayerManager* layerManager = nullptr; ///< not owned
    // Behaviour options, set by the product after construction.
    bool outlineHoveredItem = false;
    bool commitNudgeAtOnce = true;
    bool groupAsItem = false;
    bool allowMultiSelect = false;
    int resetClicks = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (SxEmulsionFunStuffPlacementTool)
};
