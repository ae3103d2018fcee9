#pragma once
// Told the layer the layers panel selected (tools that follow it).
class Layer;

class LayerChangedDelegate
{
public:
    virtual ~LayerChangedDelegate() = default;
    virtual void selectedLayerChanged (Layer* layer) = 0;
};
