#pragma once
#include "ui/kit/base/WhiteTurquoiseFrameComponent.h"

/** A 2-px white-and-turquoise frame drawn over the preset thumbnails. */
class WhiteTurquoiseThickBorderComponent : public WhiteTurquoiseFrameComponent
{
public:
    explicit WhiteTurquoiseThickBorderComponent (const juce::String& name) : WhiteTurquoiseFrameComponent (name, 2) {}
};
