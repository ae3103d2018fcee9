#pragma once
#include "ui/kit/base/SxComponent.h"

/** The unnamed container of the two or three controls of one multi-column
    layout row; owns them. */
class SxLayoutControllerCombinedComponent : public SxComponent
{
public:
    SxLayoutControllerCombinedComponent() : SxComponent (juce::String()) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxLayoutControllerCombinedComponent)
};
