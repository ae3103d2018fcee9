#pragma once
#include "ui/kit/base/SxComponent.h"

/** A 2-px white-and-turquoise frame drawn over the preset thumbnails. */
class WhiteTurquoiseThickBorderComponent : public SxComponent
{
public:
    explicit WhiteTurquoiseThickBorderComponent (const juce::String& name) : SxComponent (name) {}
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WhiteTurquoiseThickBorderComponent)
};
