#pragma once
// The layers panel's requests to the main component.
// The operations arrive with the panel or service that calls them.

class LayerControllerDelegate
{
public:
    virtual ~LayerControllerDelegate() = default;

    /** The panel's save button: the selected layers as a layer preset. */
    virtual void saveSelectedLayersAsPreset() {}
};
