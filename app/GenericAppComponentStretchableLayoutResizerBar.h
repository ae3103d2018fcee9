#pragma once
// The bar between the layers panel and the settings area: dragging it lays
// the column out again through the owner.
#include <juce_gui_basics/juce_gui_basics.h>

class GenericAppComponentStretchableLayoutResizerBar : public juce::StretchableLayoutResizerBar
{
public:
    GenericAppComponentStretchableLayoutResizerBar (juce::StretchableLayoutManager* layout, int itemIndex,
                                                    juce::Component* owner);

    void paint (juce::Graphics& g) override;
    void hasBeenMoved() override;

private:
    juce::Component* owner; ///< the main component, not owned

    JUCE_DECLARE_NON_COPYABLE (GenericAppComponentStretchableLayoutResizerBar)
};
