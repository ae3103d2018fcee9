#pragma once
// The row of a layer that declares a composite mode: a plain row 20 pixels
// taller with the mode's combo box below the name plate.
#include "panels/layers/LayerItem.h"

#include <cstdint>

class SxComboBox;

class CompositeModeLayerItem : public LayerItem
{
public:
    /** mode is the layer's composite-mode value (not owned). */
    CompositeModeLayerItem (Layer* layer, int32_t* mode);

    int getRowHeight() override { return 61; }
    juce::Image getBackgroundImage (bool selected) override;
    void buildRow() override;
    void handleControlEvent (juce::Component* sender) override;

    /** The mode names in item-id order (id = mode + 1). */
    static const juce::StringArray& getModeNames();
    SxComboBox* getModeBox() const noexcept { return modeBox; }

    /** Entries after the twelve modes, with their item ids (none as built). */
    juce::StringArray extraNames;
    juce::Array<int> extraIds;

private:
    int32_t* mode = nullptr;
    SxComboBox* modeBox = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompositeModeLayerItem)
};
