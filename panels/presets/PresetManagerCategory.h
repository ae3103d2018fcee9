#pragma once
// The categorised preset panel along the bottom of the main window: the
// preset root's folders become tabs over the thumbnails of the chosen
// folder. The folder last picked is kept in the user settings and shown
// again when the panel is built; a refresh rebuilds the tabs only when the
// folder tree changed.
#include "core/SxImageRgbaBytes.h"
#include "panels/presets/PresetFolderTree.h"
#include "panels/presets/PresetManager.h"
#include "panels/presets/PresetManagerCallback.h"
#include "ui/kit/controls/SxPopoverComboBoxCallback.h"
#include "ui/kit/dialogs/SxNamingDialogCallback.h"

#include <memory>

class PresetGroupButton;
class SxNamingDialog;
class SxPopoverComboBox;
class SxRoundRectangleButton;

class PresetManagerCategory : public PresetManager,
                              public SxNamingDialogCallback,
                              public SxPopoverComboBoxCallback
{
public:
    PresetManagerCategory();
    ~PresetManagerCategory() override;

    /** Builds the panel (first call) or refreshes it. */
    void buildContent() { buildPanel(); }
    void buildPanel() override;
    /** The categorised panel ignores it. */
    virtual void selectEntryByName (const juce::String&) {}
    /** Categories are folders here, not effects: names choose nothing. */
    void selectCategoryByName (const juce::String&) override {}
    /** Shows tab index's folder without remembering it. */
    void showCategory (int index) override;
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

    /** Drops the rendered preview of path, so it is made again. */
    virtual void removeThumbnailEntry (const juce::String& path);
    /** The preset files of the shown list whose previews are rendered from the photo. */
    virtual juce::StringArray getThumbnailPaths();
    /** Whether the list keeps a rendered preview for path. */
    virtual bool hasThumbnail (const juce::String& path);
    /** A rendered preview for path, handed to the list (which copies it). */
    virtual void setPresetThumbnail (const juce::String& path, SxImageRgbaBytes* image);
    using PresetManager::setPresetThumbnail;
    virtual void repaintList();

    PresetFolderTree* getFolderTree() const noexcept { return tree.get(); }

    //==============================================================================
    // Groups, projects and the application menu
    enum ProjectTimerIds
    {
        projectSaveTimerId = 1000,
        projectOpenTimerId = 1001
    };
    static constexpr int projectDelayMs = 100;

    /** Places the group button and the tab strip beside it. */
    void layoutGroupButton();
    /** The list of groups under the group button (closing an open one first). */
    void showGroupMenu();
    void closeGroupPopover();
    void popoverItemSelected (SxPopoverComboBox* popover, int index) override;
    void popoverDismissed (SxPopoverComboBox* popover) override;

    void namingDialogFinished (const juce::String& name, SxNamingDialog* dialog) override { saveProjectAs (name); }
    /** Saves the document as a project of that name in the shown folder, asking
        before replacing one; false for a name that is no plain file name. */
    virtual bool saveProjectAs (const juce::String& name);
    /** A plain file name: not empty, not "." or "..", no path separator. */
    static bool isValidProjectName (const juce::String& name);
    /** The project being saved or opened. */
    static juce::String getLastProjectFile() { return lastProjectFile(); }

    void loadPresetFile (const juce::String& path) override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback (int timerId) override;
    void resized() override;
    void enablementChanged() override;

    PresetGroupButton* getGroupButton() const noexcept { return groupButton.get(); }
    SxPopoverComboBox* getGroupPopover() const noexcept;
    SxRoundRectangleButton* getChangeAppButton() const noexcept { return changeAppButton.get(); }


protected:
    std::unique_ptr<PresetImageList> createImageList() override;
    juce::File rootFolder() const;
    void scanFolderTree();
    void rebuildCategoryTabs();
    void rememberFolder (const juce::File& folder);
    void restoreLastFolder();

    std::unique_ptr<PresetFolderTree> tree;
    bool rebuildingTabs = false;

    void buildGroupAndAppButtons();
    void updateGroupButtonText();
    void startProjectSave();
    bool showsProjectsFolder() const;
    static juce::String& lastProjectFile();

    std::unique_ptr<PresetGroupButton> groupButton;
    juce::Component::SafePointer<SxPopoverComboBox> groupPopover;
    std::unique_ptr<SxRoundRectangleButton> changeAppButton;
    juce::Component::SafePointer<SxNamingDialog> projectDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerCategory)
};
