#pragma once
#include "ui/kit/base/SxComponent.h"

/** A thin white-and-turquoise frame drawn over thumbnails. */
class WhiteTurquoiseBorderComponent : public SxComponent
{
public:
    explicit WhiteTurquoiseBorderComponent (const juce::String& name) : SxComponent (name) {}
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WhiteTurquoiseBorderComponent)
};
