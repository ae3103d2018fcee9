/*
 * Declares a row that has a fixed height and no sub-rows of its own, and that takes its controller
 * from the parent row.
 */
#pragma once
// A sub-layer's row inside its parent row.
#include "panels/layers/LayerItem.h"

class SxLabel;

class SubLayerItem : public LayerItem
{
public:
    SubLayerItem (Layer* subLayer, LayerItem* parentRow);

    int getRowHeight() override { return subRowPitch; }
    int getTotalHeight() override { return subRowPitch; }
    // Zero even if the sub-layer has sub-layers itself, so the inherited height and disclosure
    // code treats this row as a leaf.
    int getSubLayerCount() override { return 0; }
    void buildRow() override;
    void refresh() override;
    juce::Image getBackgroundImage (bool selected) override;
    void handleControlEvent (juce::Component* sender) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    Layer* getSubLayer() const noexcept { return subLayer; }
    LayerItem* getParentRow() const noexcept { return parentRow; }
    SxLabel* getGroupLabel() const noexcept { return groupLabel; }

private:
    Layer* subLayer = nullptr;
    // Read on each refresh for the parent's visibility; null counts as a visible parent.
    LayerItem* parentRow = nullptr;
    SxLabel* groupLabel = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubLayerItem)
};
