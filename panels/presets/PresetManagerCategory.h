#pragma once
// The categorised preset panel as the main component sees it. Until the
// panel itself arrives this stand-in counts what it is asked and keeps the
// folder of its current list.
#include "platform/AppPaths.h"

#include <juce_core/juce_core.h>

class PresetManagerCategory
{
public:
    virtual ~PresetManagerCategory() = default;

    /** Forgets the thumbnails rendered for the previous photo. */
    virtual void clearImageList() { ++clears; }

    /** The preset root: the data folder's "EffectPresets". */
    static juce::File getPresetRootFolder() { return sx::AppPaths::dataFolder().getChildFile ("EffectPresets"); }
    /** The current list's folder, where new presets are saved. */
    virtual juce::File getCurrentPresetFolder()
    {
        return currentFolder.isEmpty() ? getPresetRootFolder() : getPresetRootFolder().getChildFile (currentFolder);
    }
    /** Shows the category of that folder name. */
    virtual void selectPresetFolder (const juce::String& reference)
    {
        currentFolder = reference;
        ++folderSelections;
    }
    /** Drops the thumbnail entry of path, so it is made again. */
    virtual void removeThumbnailEntry (const juce::String& path) { removedThumbnails.add (path); }
    /** Rescans the folders and lists. */
    virtual void buildPanel() { ++builds; }

    /** Relative to the root; "User Presets" until a category is chosen. */
    juce::String currentFolder { "User Presets" };
    juce::StringArray removedThumbnails;
    int clears = 0, builds = 0, folderSelections = 0;
};
