#pragma once
// One entry of the main component's table of layer types the user can add.
#include <juce_graphics/juce_graphics.h>

#include <vector>

class Layer;

struct LayerGroupRecord
{
    /** Prototypes, not owned (the prototype registry keeps them for the process). */
    std::vector<Layer*> prototypes;
    juce::String name;
    juce::Image image;
    std::vector<LayerGroupRecord> children;
};
