#pragma once
// The application's one placement tool ("placementTool"): the layer
// placement tool without the canvas layer's items, whose panel shows while
// fewer than two layers are selected.
#include "tools/SxLayerFunStuffPlacementTool.h"

/** Made once by the main component, which sets its document, layerManager
    and layerController and registers it with the layers panel. */
class SxEmulsionFunStuffPlacementTool : public SxLayerFunStuffPlacementTool
{
public:
    SxEmulsionFunStuffPlacementTool (const juce::String& name, const juce::Image& normal, const juce::Image& over,
                                     const juce::Image& active);
    /** The tool strip's form: the over picture is the active one. */
    SxEmulsionFunStuffPlacementTool (const juce::String& name, const juce::Image& normal, const juce::Image& active);

    /** The layer's placed items (empty for a layer without any). */
    static std::vector<SxFunItem*> getPlacedItems (Layer* layer);

    std::vector<SxFunItem*> getAllItems() override;
    /** The panel shows while fewer than two layers are selected, also for a
        layer without items (its own tools stay on the strip). */
    bool wantsToolPanel() override;

private:
    JUCE_DECLARE_NON_COPYABLE (SxEmulsionFunStuffPlacementTool)
};
