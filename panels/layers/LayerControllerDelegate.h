#pragma once
// The layers panel's requests to the main component.
#include <juce_core/juce_core.h>

class Layer;
class SxPopoverComboBox;

class LayerControllerDelegate
{
public:
    virtual ~LayerControllerDelegate() = default;

    /** A ready layer made from a prototype; the panel does not call it. */
    virtual Layer* createLayer (Layer* prototype) { return nullptr; }
    /** Shows the layer's settings, or (null) no single layer's. */
    virtual void showLayerPanel (Layer* layer) {}
    /** Fills the add-layer pop-over with the groups and layer types. */
    virtual void fillAddLayerMenu (SxPopoverComboBox* popover) {}
    /** Acts on an add-layer choice. */
    virtual void addLayerMenuItemChosen (SxPopoverComboBox* popover, int index) {}
    virtual void saveSelectedLayersAsPreset() {}
    virtual juce::StringArray getExtraDuplicateMenuItems() { return {}; }
    virtual bool isExtraDuplicateMenuItemEnabled (int index) { return true; }
    virtual void extraDuplicateMenuItemChosen (int index) {}
};
