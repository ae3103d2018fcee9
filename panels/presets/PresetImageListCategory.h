#pragma once
#include "panels/presets/PresetImageList.h"

/** The thumbnail list of a category: folderName is a path below the preset
    root (empty for the root). A category named "Projects" also lists saved
    projects while the main component uses projects. */
class PresetImageListCategory : public PresetImageList
{
public:
    explicit PresetImageListCategory (const juce::String& folderName);

    juce::Array<juce::File> listPresetFiles (const juce::String& subfolder) override;
    juce::String getPresetFolder (const juce::String& subfolder) override;
};
