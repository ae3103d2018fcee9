#pragma once
#include "ui/kit/base/SxComponent.h"

/** A white frame with a turquoise frame inside it, each lineWidth pixels wide,
    drawn over thumbnails. */
class WhiteTurquoiseFrameComponent : public SxComponent
{
public:
    WhiteTurquoiseFrameComponent (const juce::String& name, int lineWidth);
    void paint (juce::Graphics& g) override;

private:
    const int lineWidth;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WhiteTurquoiseFrameComponent)
};
