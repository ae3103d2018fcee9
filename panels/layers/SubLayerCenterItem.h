#pragma once
// The sub-row's name plate: only the label.
#include "panels/layers/LayerCenterItem.h"

class SubLayerCenterItem : public LayerCenterItem
{
public:
    using LayerCenterItem::LayerCenterItem;

    void build() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubLayerCenterItem)
};
