#pragma once
// The preset panel's requests to the main component.
#include <juce_graphics/juce_graphics.h>

class PresetManagerCallback
{
public:
    virtual ~PresetManagerCallback() = default;

    /** The panel's groups of layer types: names and pictures in table order. */
    virtual juce::StringArray getApplicationNames() { return {}; }
    virtual juce::Array<juce::Image> getApplicationImages() { return {}; }
    /** The panel chose a group by name or by index. */
    virtual void selectApplicationByName (const juce::String& name, int effectIndex, bool notify) {}
    virtual void selectApplication (int index, int effectIndex, bool notify) {}
};
