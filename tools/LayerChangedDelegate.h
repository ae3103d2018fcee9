#pragma once
// What follows the layers panel's selection (the placement tool).

class Layer;

class LayerChangedDelegate
{
public:
    virtual ~LayerChangedDelegate() = default;

    /** The panel's selection changed; layer is the selected layer, or null. */
    virtual void selectedLayerChanged (Layer* layer) = 0;
};
