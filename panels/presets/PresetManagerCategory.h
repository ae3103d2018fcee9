#pragma once
// The categorised preset panel along the bottom of the main window: the
// preset root's folders become tabs over the thumbnails of the chosen
// folder. The folder last picked is kept in the user settings and shown
// again when the panel is built; a refresh rebuilds the tabs only when the
// folder tree changed.
#include "core/SxImageRgbaBytes.h"
#include "core/SxSmartPtr.h"
#include "panels/presets/PresetFolderTree.h"
#include "panels/presets/PresetManager.h"
#include "panels/presets/PresetManagerCallback.h"

#include <map>
#include <memory>

class PresetManagerCategory : public PresetManager
{
public:
    PresetManagerCategory();
    ~PresetManagerCategory() override;

    /** Forgets the thumbnails rendered for the previous photo. */
    void clearImageList();
    /** Builds the panel (first call) or refreshes it. */
    void buildContent() { buildPanel(); }
    void buildPanel() override;
    void setPanelTitle (const juce::String& title)
    {
        panelTitle = title;
        repaint();
    }
    /** Lets the panel collapse while c is in front of it. */
    void slideOut (juce::Component* c) override
    {
        slidOut.add (c);
        PresetManager::slideOut (c);
    }
    /** Opens the panel at the bottom of its parent at once. */
    void slideIn();
    /** A control of the main component handled by the panel. */
    virtual void handleClick (juce::Component* c) { handled.add (c); }
    /** The categorised panel ignores it. */
    virtual void selectEntryByName (const juce::String&) {}
    /** The main component's layer group (shown in the title). */
    virtual void selectCategory (int index) { category = index; }
    /** Shows tab index and its folder; remember writes the settings. */
    void selectCategory (int index, bool remember, bool notify);
    /** Shows the group's categories, then target's tab (or the remembered one). */
    void selectGroup (int index, bool remember, const juce::File& target, bool notify);

    juce::String getPresetRootFolder() override;
    juce::String getCurrentPresetFolder() override;
    juce::StringArray getCategoryNames() override { return tree != nullptr ? tree->getCategoryNames() : juce::StringArray(); }
    /** Shows the category of that folder reference, as a tab click would. */
    virtual void selectPresetFolder (const juce::String& reference);
    void showFolder (const juce::File& folder, bool notify);
    void segmentClicked (int index, PresetSegmentController* sender, juce::Button* button) override;

    /** Drops the thumbnail entry of path, so it is made again. */
    virtual void removeThumbnailEntry (const juce::String& path) { removedThumbnails.add (path); }
    /** The preset files whose thumbnails are rendered from the photo. */
    virtual juce::StringArray getThumbnailPaths() { return thumbnailPaths; }
    virtual bool hasThumbnail (const juce::String& path) { return thumbnails.count (path) != 0; }
    /** A rendered thumbnail for path (the list keeps its own reference). */
    virtual void setPresetThumbnail (const juce::String& path, SxImageRgbaBytes* image);
    virtual void repaintList();

    PresetFolderTree* getFolderTree() const noexcept { return tree.get(); }

    juce::StringArray removedThumbnails, thumbnailPaths;
    std::map<juce::String, SxRef<SxImageRgbaBytes>> thumbnails;
    int clears = 0, builds = 0, thumbnailsSet = 0, repaints = 0;
    juce::String panelTitle;
    juce::Array<juce::Component*> slidOut, handled;
    int slideIns = 0, category = -1;

protected:
    std::unique_ptr<PresetImageList> createImageList() override;
    juce::File rootFolder() const;
    void scanFolderTree();
    void rebuildCategoryTabs();
    void rememberFolder (const juce::File& folder);
    void restoreLastFolder();

    std::unique_ptr<PresetFolderTree> tree;
    bool rebuildingTabs = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerCategory)
};
