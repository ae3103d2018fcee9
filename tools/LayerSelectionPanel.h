#pragma once
// What the layer placement tool asks of the layers panel, whose selection it
// shares (the panel itself sits above the tools).

class Layer;

namespace juce
{
class Component;
}

class LayerSelectionPanel
{
public:
    virtual ~LayerSelectionPanel() = default;

    /** Selects layer (null: none); extend adds to or takes it out of the selection. */
    virtual void selectLayer (Layer* layer, bool extend) = 0;
    /** Removes layer and its row. */
    virtual void deleteLayer (Layer* layer) = 0;
    /** A control of the panel, or one named like it ("removeLayerButton"). */
    virtual void controlChanged (juce::Component* sender) = 0;
};
