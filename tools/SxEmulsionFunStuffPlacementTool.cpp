/*
 * Narrows the layer placement tool: it finds a layer's items by casting the layer to the callback
 * interface, and ties the panel's showing to the number of selected layers.
 */
#include "tools/SxEmulsionFunStuffPlacementTool.h"

#include "layers/Layer.h"
#include "layers/LayerManager.h"

SxEmulsionFunStuffPlacementTool::SxEmulsionFunStuffPlacementTool (const juce::String& name, const juce::Image& normal,
                                                                  const juce::Image& over, const juce::Image& active)
    : SxLayerFunStuffPlacementTool (name, normal, over, active)
{
}

SxEmulsionFunStuffPlacementTool::SxEmulsionFunStuffPlacementTool (const juce::String& name, const juce::Image& normal,
                                                                  const juce::Image& active)
    : SxLayerFunStuffPlacementTool (name, normal, active, active)
{
}

std::vector<SxFunItem*> SxEmulsionFunStuffPlacementTool::getPlacedItems (Layer* layer)
{
    // A null layer fails the cast too, so both cases reach the empty list.
    if (auto* owner = dynamic_cast<SxFunStuffPlacementToolCallback*> (layer))
        return owner->getItems (nullptr);
    return {};
}

std::vector<SxFunItem*> SxEmulsionFunStuffPlacementTool::getAllItems()
{
    return collectItems (false);
}

bool SxEmulsionFunStuffPlacementTool::wantsToolPanel()
{
    // Without a layer manager the panel shows; a second selected layer hides it.
    return layerManager == nullptr || layerManager->getSelectedLayers().size() < 2;
}
