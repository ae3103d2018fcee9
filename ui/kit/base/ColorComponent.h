#pragma once
#include "ui/kit/base/SxComponent.h"

/** A plain colour fill behind panel content; the creator assigns colour. */
class ColorComponent : public SxComponent
{
public:
    ColorComponent() : SxComponent ("") {}

    void paint (juce::Graphics& g) override;

    juce::Colour colour { 0x00000000 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorComponent)
};
