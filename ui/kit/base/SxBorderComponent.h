#pragma once
#include "ui/kit/base/SxComponent.h"

/** A two-line frame: black just inside, the given colour on the edge. */
class SxBorderComponent : public SxComponent
{
public:
    explicit SxBorderComponent (juce::Colour colour);
    void paint (juce::Graphics& g) override;

protected:
    juce::Colour colour;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxBorderComponent)
};
