#pragma once
// The preset panel's scrolling list of preset thumbnails: a strip, or a grid
// while the panel is expanded; favourites first; an edit mode with delete
// buttons and favourite stars.
#include "panels/presets/PresetImageListCallback.h"
#include "panels/presets/PresetRenderedCacheImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class PresetImageListButton;
class SxImageComponent;
class SxImageRgbaBytes;
class SxScroller;
class WhiteTurquoiseThickBorderComponent;

class PresetImageList : public juce::Component,
                        public juce::Button::Listener,
                        public juce::MultiTimer
{
public:
    enum TimerIds
    {
        longPressTimerId = 100,
        resortTimerId = 200
    };
    static constexpr int longPressMs = 1000;
    static constexpr int resortDelayMs = 350;
    static constexpr int fadeMs = 300;
    static constexpr int dragSwallowDistance = 8;
    static constexpr int defaultCaptionHeight = 39;

    explicit PresetImageList (const juce::String& folderName);
    ~PresetImageList() override;

    // Folders and listing (the category list replaces the folder rule).
    virtual juce::Array<juce::File> listPresetFiles (const juce::String& subfolder);
    virtual juce::Array<juce::File> listPreviewImages (const juce::String& subfolder);
    virtual juce::Array<juce::File> listLayerPresetFiles (const juce::String& subfolder);
    virtual juce::Array<juce::File> listLayerPreviewImages (const juce::String& subfolder);
    /** Every preset a reload would list, in natural file-name order. */
    virtual juce::Array<juce::File> getAllPresetFiles();
    /** Stores a preview rendered with the current photo and shows it on the
        thumbnails of that path (any letter case). */
    virtual void setRenderedThumbnail (const juce::String& presetPath, const SxImageRgbaBytes& pixels);
    virtual void toggleEditMode();
    /** Rebuilds the whole list from the folders. */
    virtual void reload();
    /** The button of presetPaths[index] at (x, y), showing picture (or the
        thumbnail rendered for that path, when there is one). */
    virtual void addThumbnail (int index, int x, int y, juce::Image picture);
    void buttonClicked (juce::Button* button) override;
    /** The listed presets' folder, ending in "/". */
    virtual juce::String getPresetFolder (const juce::String& subfolder);
    /** The layer presets' folder, ending in "/". */
    virtual juce::String getLayerPresetFolder (const juce::String& subfolder);
    void timerCallback (int timerId) override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override {}
    void resized() override;
    void inputAttemptWhenModal() override;

    void clearRenderedThumbnails();
    /** Whether a rendered preview is kept for path (any letter case). */
    bool hasRenderedThumbnail (const juce::String& presetPath) const;
    /** Forgets the rendered preview of path (any letter case), so that the
        next reload shows the file's own picture until a new one arrives. */
    void removeRenderedThumbnail (const juce::String& presetPath);
    bool isInEditMode() const;
    void scrollToSelected();
    static int gridRowHeight (int referenceHeight);
    void saveFavourites();

    /** The picture of a preset: the same-folder preview among previewPaths,
        else the JPEG embedded in a "VER3" file (bounded by the file and its
        length word); invalid when neither decodes. */
    static juce::Image loadPicture (const juce::String& presetPath, const juce::StringArray& previewPaths);
    /** The JPEG a "VER3" file carries, or invalid. */
    static juce::Image readEmbeddedPreview (const juce::File& file);
    /** A JPEG or PNG held in memory, or invalid. */
    static juce::Image decodePicture (const void* data, size_t size);

    /** "A;B;" gives A and B: every non-empty piece ended by ";". */
    static std::vector<juce::String> parseFavourites (const juce::String& stored);
    static juce::String formatFavourites (const std::vector<juce::String>& entries);
    bool isFavourite (const juce::String& presetPath) const;

    // Read by tests and by the panel.
    const juce::StringArray& getPresetPaths() const noexcept { return presetPaths; }
    const juce::StringArray& getPreviewPaths() const noexcept { return previewPaths; }
    const std::vector<PresetImageListButton*>& getThumbnailButtons() const noexcept { return thumbnailButtons; }
    const juce::Array<juce::ImageButton*>& getDeleteButtons() const noexcept { return deleteButtons; }
    const juce::Array<juce::ImageButton*>& getFavouriteButtons() const noexcept { return favouriteButtons; }
    const juce::Array<SxImageComponent*>& getLayerBadges() const noexcept { return layerBadges; }
    const juce::Array<juce::Label*>& getCaptionLabels() const noexcept { return captionLabels; }
    const std::vector<juce::String>& getFavourites() const noexcept { return favourites; }
    SxScroller* getScroller() const noexcept { return scroller; }
    juce::Component* getContent() const noexcept { return content; }
    WhiteTurquoiseThickBorderComponent* getHighlight() const noexcept { return highlight; }
    const juce::String& getSelectedPath() const noexcept { return selectedPath; }
    float getThumbnailSize() const noexcept { return thumbnailSize; }
    int getRenderedThumbnailCount() const noexcept { return (int) renderedThumbnails.size(); }

    juce::String folderName;
    PresetImageListCallback* callback = nullptr;
    bool gridMode = false;
    int gridReferenceHeight = 128;
    bool keepEditMode = false;
    bool deleteOnly = false;
    bool swallowClick = false;
    bool longPressArmed = false;
    bool resortPending = false;
    bool favouriteJustToggled = false;
    int captionHeight = 10;

    /** folder's files (not recursive, no folders, hidden ones too) whose
        names match pattern without regard to case; empty when it is missing. */
    static juce::Array<juce::File> findFilesMatching (const juce::File& folder, const juce::String& pattern);

protected:
    /** The main component's data folder (the preset root's parent). */
    static juce::File getDataFolder();
    static bool usesUserPresetFolders();

private:
    void clearList();
    void fadeIn (juce::Component* c);
    void fadeOut (juce::Component* c);
    void setStarImage (juce::ImageButton* star, bool on);
    static bool photoLoaded();
    static bool viewShowsImage();
    int indexOf (juce::Component* c) const;
    void applyStripCentring();

    SxScroller* scroller = nullptr;
    juce::Component* content = nullptr;
    WhiteTurquoiseThickBorderComponent* highlight = nullptr;
    juce::ComponentAnimator animator;
    juce::StringArray presetPaths, previewPaths, layerPresetPaths, layerPreviewPaths;
    std::vector<PresetImageListButton*> thumbnailButtons;
    std::vector<std::unique_ptr<PresetRenderedCacheImage>> renderedThumbnails;
    juce::Array<juce::ImageButton*> deleteButtons, favouriteButtons;
    juce::Array<SxImageComponent*> layerBadges;
    juce::Array<juce::Label*> captionLabels;
    std::vector<juce::String> favourites;
    juce::String selectedPath;
    float thumbnailSize = 100.0f;
    bool editMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetImageList)
};
