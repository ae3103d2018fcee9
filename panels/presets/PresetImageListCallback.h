#pragma once
#include <juce_core/juce_core.h>

/** What the preset thumbnail list reports to its panel. */
class PresetImageListCallback
{
public:
    /** A thumbnail was clicked (after the list moved its selection). */
    virtual void presetClicked (const juce::String& presetPath) {}
    /** The preset file at presetPath was deleted from the list. */
    virtual void presetListChanged (const juce::String& presetPath) {}

protected:
    ~PresetImageListCallback() = default;
};
