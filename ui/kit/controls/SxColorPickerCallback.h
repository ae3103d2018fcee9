#pragma once
#include <juce_core/juce_core.h>

namespace juce { class Component; }

/** Told each time a colour picker's colour changes, with the colour word
    (alpha in the lowest byte, then red, green, blue). */
class SxColorPickerCallback
{
public:
    virtual void colorChanged (juce::Component* picker, juce::uint32 colorWord) = 0;

protected:
    ~SxColorPickerCallback() = default;
};
