#pragma once
#include "ui/kit/base/WhiteTurquoiseFrameComponent.h"

/** A thin white-and-turquoise frame drawn over thumbnails. */
class WhiteTurquoiseBorderComponent : public WhiteTurquoiseFrameComponent
{
public:
    explicit WhiteTurquoiseBorderComponent (const juce::String& name) : WhiteTurquoiseFrameComponent (name, 1) {}
};
