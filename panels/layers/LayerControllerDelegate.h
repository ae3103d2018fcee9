#pragma once
// The layers panel's requests to the main component.
#include <juce_core/juce_core.h>

class Layer;
class SxPopoverComboBox;

class LayerControllerDelegate
{
public:
    virtual ~LayerControllerDelegate() = default;

    /** A ready layer made from prototype (the panel does not call it). */
    virtual Layer* createLayer (Layer* prototype) { return nullptr; }
    /** Shows layer's settings, or (null) no single layer's settings. */
    virtual void showLayerPanel (Layer* layer) {}
    /** Fills the add-layer pop-over with the layer-style groups and styles. */
    virtual void fillAddLayerMenu (SxPopoverComboBox* box) {}
    /** Acts on an add-layer choice: a group opens a nested pop-over, a style
        ends in LayerController::addLayer (layer, -1). */
    virtual void addLayerMenuItemChosen (SxPopoverComboBox* box, int index) {}
    virtual void saveSelectedLayersAsPreset() {}
    /** Texts of extra items appended to the duplicate pop-over. */
    virtual juce::StringArray getExtraDuplicateMenuItems() { return {}; }
    virtual bool isExtraDuplicateMenuItemEnabled (int index) { return true; }
    virtual void extraDuplicateMenuItemChosen (int index) {}
};
