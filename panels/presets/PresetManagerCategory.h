#pragma once
// The categorised preset panel as the main component sees it. Until the
// panel itself arrives this stand-in shows its title over an empty
// thumbnail strip, records what it is asked and keeps the folder of its
// current list.
#include "core/SxImageRgbaBytes.h"
#include "core/SxSmartPtr.h"
#include "panels/presets/PresetManagerCallback.h"
#include "platform/AppPaths.h"
#include "ui/kit/base/SxColorComponent.h"
#include "ui/kit/base/SxComponentExtension.h"

#include <map>

class PresetManagerCategory : public SxColorComponent
{
public:
    PresetManagerCategory()
    {
        setColour (0x2b2b2bff);
        imageList.setComponentID ("presetImageList");
        imageList.setName ("presetImageList");
        addAndMakeVisible (imageList);
    }

    /** Forgets the thumbnails rendered for the previous photo. */
    virtual void clearImageList() { ++clears; }
    /** Fills the panel from the preset folders. */
    virtual void buildContent() { ++builds; }
    virtual void setPanelTitle (const juce::String& title)
    {
        panelTitle = title;
        repaint();
    }
    /** Lets the panel collapse while c is in front of it. */
    virtual void slideOut (juce::Component* c) { slidOut.add (c); }
    /** Opens the panel at the bottom of its parent. */
    virtual void slideIn()
    {
        ++slideIns;
        const auto h = juce::String (getHeight());
        sx::setBounds (*this, "0, parent.height - " + h + ", left + parent.width, top + " + h);
    }
    /** A control of the main component handled by the panel. */
    virtual void handleClick (juce::Component* c) { handled.add (c); }
    /** The categorised panel ignores it. */
    virtual void selectEntryByName (const juce::String&) {}
    virtual void selectCategory (int index) { category = index; }
    virtual void hideExpandTab() {}
    juce::Component* getImageList() noexcept { return &imageList; }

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

    void resized() override { imageList.setBounds (getLocalBounds().withTrimmedTop (30)); }
    void paint (juce::Graphics& g) override
    {
        SxColorComponent::paint (g);
        g.setColour (juce::Colour (0xff4d4d4d));
        g.fillRect (0, 0, getWidth(), 30);
        g.setColour (juce::Colours::white);
        g.setFont (14.0f);
        g.drawText (panelTitle.isEmpty() ? juce::String ("PRESETS") : panelTitle.toUpperCase(), 8, 0, 400, 30,
                    juce::Justification::centredLeft);
    }

    PresetManagerCallback* callback = nullptr; ///< not owned
    juce::String panelTitle;
    juce::Array<juce::Component*> slidOut, handled;
    int slideIns = 0, category = -1;

private:
    juce::Component imageList;
};
