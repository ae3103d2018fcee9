#pragma once
// The categorised preset panel as the main component sees it. Until the
// panel itself arrives this stand-in counts what it is asked and keeps the
// folder of its current list.
#include "core/SxImageRgbaBytes.h"
#include "core/SxSmartPtr.h"
#include "platform/AppPaths.h"

#include <map>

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

    /** The preset files of the current thumbnail list, in list order. */
    virtual juce::StringArray getThumbnailPaths() { return thumbnailPaths; }
    /** True when the list already shows a thumbnail for path. */
    virtual bool hasThumbnail (const juce::String& path) { return thumbnails.count (path) != 0; }
    /** A rendered thumbnail for path (the list keeps its own reference). */
    virtual void setPresetThumbnail (const juce::String& path, SxImageRgbaBytes* image)
    {
        thumbnails[path] = SxRef<SxImageRgbaBytes>::retain (image);
        ++thumbnailsSet;
    }
    virtual void repaintList() { ++repaints; }

    /** Relative to the root; "User Presets" until a category is chosen. */
    juce::String currentFolder { "User Presets" };
    juce::StringArray removedThumbnails, thumbnailPaths;
    std::map<juce::String, SxRef<SxImageRgbaBytes>> thumbnails;
    int clears = 0, builds = 0, folderSelections = 0, thumbnailsSet = 0, repaints = 0;
};
