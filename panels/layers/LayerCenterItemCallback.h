#pragma once
// Told by a row's name plate that the user edited the name.
#include <juce_core/juce_core.h>

class LayerCenterItemCallback
{
public:
    virtual ~LayerCenterItemCallback() = default;

    virtual void nameChanged (const juce::String& newName) = 0;
};
