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

    /** A thumbnail was chosen (the panel asks only with a photo loaded). */
    virtual void loadPreset (const juce::String& path) {}
    /** The thumbnail list deleted the preset at path. */
    virtual void presetListChanged (const juce::String& path) {}
    virtual void randomizeEffect() {}
    /** A category tab of the plain panel was chosen. */
    virtual void selectCategory (int index) {}
    /** A category or group folder was chosen. */
    virtual void presetFolderChanged() {}
};
