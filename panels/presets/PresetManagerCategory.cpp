/*
 * Turns the folders below the preset root into tabs and the chosen tab into the folder whose files
 * the image list shows. A scan fills the folder tree, the tab bar is rebuilt from the tree's
 * categories, and a selection then sets the list's folder name, reloads it and, on request, stores
 * the choice and tells the callback. Tab numbers and category numbers must match, so a change of
 * group or tree is followed by new tabs before a tab is picked. Saving and opening projects goes
 * through one shared path and a short timer: the request puts up an overlay, and the timer
 * callback does the work.
 */
#include "panels/presets/PresetManagerCategory.h"

#include "core/GenericAppComponent.h"
#include "panels/presets/PresetGroupButton.h"
#include "panels/presets/PresetGroupGeometry.h"
#include "panels/presets/PresetImageList.h"
#include "panels/presets/PresetImageListCategory.h"
#include "panels/presets/PresetSegmentController.h"
#include "platform/AppPaths.h"
#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/buttons/SxRoundRectangleButton.h"
#include "ui/kit/controls/SxPopoverComboBox.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "ui/kit/dialogs/SxNamingDialog.h"
#include "ui/kit/layout/SxScroller.h"
#include "ui/kit/tabs/SxTool.h"

PresetManagerCategory::PresetManagerCategory()
{
    // The window's keys (space bar, arrows) stay with the document: the tabs,
    // scrollers and thumbnails are clicked, never focused by default.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setWantsKeyboardFocus (false);
    // "Change App" stands in for the application bar; the tabs stay with user folders.
    buildsApplicationBar = false;
    showsPresetsLabel = false;
    // Folder names run long: each tab shows its whole caption.
    fitsTabsToCaptions = true;
}

PresetManagerCategory::~PresetManagerCategory()
{
    // Closing the list also clears its callback pointer, so it can't report to a panel that is
    // being destroyed.
    closeGroupPopover();
    // A project save or open still waiting out its delay is dropped here, not carried out.
    stopTimer (projectSaveTimerId);
    stopTimer (projectOpenTimerId);
    // The naming dialog reports to this panel; it goes with it.
    if (auto* dialog = projectDialog.getComponent())
        delete dialog;
}

std::unique_ptr<PresetImageList> PresetManagerCategory::createImageList()
{
    return std::make_unique<PresetImageListCategory> (juce::String());
}

juce::File PresetManagerCategory::rootFolder() const
{
    auto* main = GenericAppComponent::getInstance();
    // Without a running application component the data folder comes from AppPaths, so the root can
    // still be worked out.
    const auto data = main != nullptr ? main->getDataFolder() : sx::AppPaths::dataFolder();
    return data.getChildFile ("EffectPresets");
}

juce::String PresetManagerCategory::getPresetRootFolder() { return rootFolder().getFullPathName() + "/"; }

juce::String PresetManagerCategory::getCurrentPresetFolder()
{
    // An empty folder name stands for the root itself; buildPanel and restoreLastFolder set it
    // when the tree has no categories. Both results end in a slash, like the root path above.
    if (imageList == nullptr || imageList->folderName.isEmpty())
        return getPresetRootFolder();
    return rootFolder().getChildFile (imageList->folderName).getFullPathName() + "/";
}

void PresetManagerCategory::scanFolderTree()
{
    auto* main = GenericAppComponent::getInstance();
    // The tree object is kept between scans while the root stays the same and replaced when the
    // data folder has moved. A pointer taken earlier from getFolderTree is dangling after such a
    // replacement.
    if (tree == nullptr || tree->getRoot() != rootFolder())
        tree = std::make_unique<PresetFolderTree> (rootFolder());
    tree->scan (main != nullptr && main->usesProjects());
}

void PresetManagerCategory::rebuildCategoryTabs()
{
    // Filled in the order of the tree's categories, so tab i belongs to category i; selectCategory
    // uses one index for both.
    categoryFolders.clear();
    if (tree != nullptr)
        for (auto& f : tree->getCategories())
            categoryFolders.add (tree->getRelativeFolderPath (f));
    // The plain panel reloads its list after new tabs; the callers here pick the tab first.
    {
        // While the flag is set, buildPanel returns at once, so a call to it from inside the base
        // class can't start a refresh halfway through. The setter puts the former value back at
        // the end of the block.
        const juce::ScopedValueSetter<bool> guard (rebuildingTabs, true);
        PresetManager::rebuildCategoryBar();
    }
    if (categoryBarContent != nullptr)
    {
        categoryBarContent->setVisible (true);
        // The strip starts at its left end; a following selectCategory centres the chosen tab.
        if (categoryScroller != nullptr && categoryScroller->getViewedComponent() == categoryBarContent.get())
            categoryScroller->setViewPosition (0, 0);
    }
    // The width of the strip depends on the group button and on whether there are categories, so
    // the layout is redone after each rebuild.
    layoutGroupButton();
}

void PresetManagerCategory::buildPanel()
{
    if (rebuildingTabs)
        return;
    // The first build scans before anything else, so that getCategoryNames and the tab rebuild
    // have a tree to read.
    if (! isBuilt())
    {
        scanFolderTree();
        {
            const juce::ScopedValueSetter<bool> guard (rebuildingTabs, true);
            PresetManager::buildPanel();
        }
        // Room for the save, delete and randomize buttons right of the tabs.
        if (scrollerParent != nullptr && ! showsApplicationBar())
            sx::setBounds (*scrollerParent, "60, 0, left + parent.width-60-150, top + " + juce::String (tabHeight));
        // The buttons must exist before the tabs are rebuilt, because that rebuild ends in
        // layoutGroupButton, which sizes and shows the group button.
        buildGroupAndAppButtons();
        rebuildCategoryTabs();
        restoreLastFolder();
        return;
    }
    // A refresh: the tabs are rebuilt only when the folder tree changed.
    const auto current = imageList->folderName.isEmpty() ? rootFolder() : rootFolder().getChildFile (imageList->folderName);
    // Taken before the scan, which may replace the tree object; comparing the two signatures tells
    // whether folders changed. With equal signatures the tabs and the selection stay and the list
    // just reads its files again.
    const auto old = tree->getSignature();
    scanFolderTree();
    if (tree->getSignature() == old)
    {
        imageList->reload();
        return;
    }
    if (tree->hasGroups())
    {
        // A shown folder that is gone from the tree gives a negative group, which becomes 0, the
        // first group. The refresh neither stores the choice nor tells the callback, so the
        // remembered folder stays as the user left it.
        selectGroup (juce::jmax (0, tree->findGroupOf (current)), false, current, false);
        return;
    }
    rebuildCategoryTabs();
    if (! tree->getCategories().isEmpty())
        selectCategory (juce::jmax (0, tree->findLastCategory (current)), false, false);
    else
    {
        // No groups and no categories are left, so the list falls back to the files directly in
        // the root.
        imageList->folderName = {};
        imageList->reload();
    }
}

// Picks what to show after the first build. The target stays an empty File unless user folders or
// groups are in use and a folder was stored; the searches below then find nothing and settle on
// the first entry.
void PresetManagerCategory::restoreLastFolder()
{
    auto* main = GenericAppComponent::getInstance();
    auto* settings = main != nullptr ? main->getUserSettings() : nullptr;
    const bool userFolders = main != nullptr && main->usesUserPresetFolders();
    juce::File target;
    const auto last = settings != nullptr ? settings->getValue ("LastPresetFolder") : juce::String();
    if ((userFolders || tree->hasGroups()) && last.isNotEmpty())
        target = tree->resolveFolderReference (last);
    if (tree->hasGroups())
    {
        selectGroup (juce::jmax (0, tree->findGroupOf (target)), false, target, false);
        return;
    }
    if (tree->getCategories().isEmpty())
    {
        imageList->folderName = {};
        imageList->reload();
        return;
    }
    int c = juce::jmax (0, tree->findLastCategory (target));
    if (target == juce::File() && userFolders && settings != nullptr)
    {
        // With user folders and no folder resolved, the stored tab number decides. It counts only
        // from 1 up to the last tab: with 4 categories, 3 is kept, while 4 or -2 gives tab 0.
        const int r = settings->getIntValue ("LastPresetCategory", 0);
        c = r > 0 && r < tree->getCategories().size() ? r : 0;
    }
    selectCategory (c, false, false);
}

void PresetManagerCategory::rememberFolder (const juce::File& folder)
{
    if (auto* main = GenericAppComponent::getInstance())
        if (auto* settings = main->getUserSettings())
        {
            // The path is stored relative to the preset root, so it doesn't depend on where the
            // data folder lies; selectGroup joins it to the root again when it has no target.
            settings->setValue ("LastPresetFolder", tree != nullptr ? tree->getRelativeFolderPath (folder) : juce::String());
            settings->saveIfNeeded();
        }
}

void PresetManagerCategory::selectCategory (int index, bool remember, bool notify)
{
    // The index has to fit both the tree and the bar. A bad index, or an empty tree, leaves the
    // tab, the list and the settings untouched.
    if (categoryBar == nullptr || tree == nullptr || index < 0 || index >= tree->getCategories().size()
        || index >= categoryBar->getNumSegments())
        return;
    categoryBar->selectSegment (index);
    if (categoryScroller != nullptr)
        centreTab (*categoryScroller, *categoryBar, index);
    const auto folder = tree->getCategories()[index];
    // The folder name goes in before the reload, which would otherwise read the previous folder
    // again.
    imageList->folderName = tree->getRelativeFolderPath (folder);
    imageList->reload();
    if (remember)
    {
        // The tab number is only set here; rememberFolder saves the settings file afterwards, so
        // one save covers both values.
        if (auto* main = GenericAppComponent::getInstance())
            if (auto* settings = main->getUserSettings())
                settings->setValue ("LastPresetCategory", index);
        rememberFolder (folder);
    }
    // Comes last, so a callback that asks for getCurrentPresetFolder gets the new folder.
    if (notify && callback != nullptr)
        callback->presetFolderChanged();
}

void PresetManagerCategory::showCategory (int index)
{
    // selectCategory does nothing without a bar, so the panel is built on demand first.
    if (! isBuilt() || categoryBar == nullptr)
        buildPanel();
    selectCategory (index, false, false);
}

void PresetManagerCategory::selectGroup (int index, bool remember, const juce::File& target, bool notify)
{
    if (tree == nullptr || ! tree->hasGroups() || imageList == nullptr)
        return;
    // The group is switched before the tabs are rebuilt, because the tree's category list is the
    // one of its current group.
    tree->setCurrentGroup (index);
    updateGroupButtonText();
    rebuildCategoryTabs();
    const auto group = tree->getGroups()[tree->getCurrentGroup()];
    if (! tree->getCategories().isEmpty())
    {
        // An empty target is replaced by the remembered folder, if one is stored. If that folder
        // isn't among this group's categories, the search result is raised to 0 and the first tab
        // is shown.
        auto t = target;
        if (t == juce::File())
            if (auto* main = GenericAppComponent::getInstance())
                if (auto* settings = main->getUserSettings())
                    if (settings->getValue ("LastPresetFolder").isNotEmpty())
                        t = rootFolder().getChildFile (settings->getValue ("LastPresetFolder"));
        selectCategory (juce::jmax (0, tree->findLastCategory (t)), remember, notify);
        return;
    }
    // A group without subfolders has no tabs; the list then shows the files in the group folder
    // itself.
    imageList->folderName = tree->getRelativeFolderPath (group);
    imageList->reload();
    if (remember)
        rememberFolder (group);
    if (notify && callback != nullptr)
        callback->presetFolderChanged();
}

void PresetManagerCategory::selectPresetFolder (const juce::String& reference)
{
    if (! isBuilt())
        buildPanel();
    // A reference that doesn't lead to an existing directory changes nothing.
    const auto folder = tree->resolveFolderReference (reference);
    if (folder.isDirectory())
        showFolder (folder, true);
}

void PresetManagerCategory::showFolder (const juce::File& folder, bool notify)
{
    if (! isBuilt() || categoryBar == nullptr)
        buildPanel();
    if (tree == nullptr || imageList == nullptr)
        return;
    const int g = tree->findGroupOf (folder);
    // A folder in another group needs that group's tabs first, so selectGroup does the whole job,
    // including storing the choice and telling the callback.
    if (g >= 0 && g != tree->getCurrentGroup())
    {
        selectGroup (g, true, folder, notify);
        return;
    }
    // The folder belongs to the current group, but that group has no tabs, so the group folder
    // itself is shown and remembered.
    if (g >= 0 && tree->getCategories().isEmpty())
    {
        const auto group = tree->getGroups()[g];
        imageList->folderName = tree->getRelativeFolderPath (group);
        imageList->reload();
        rememberFolder (group);
        if (notify && callback != nullptr)
            callback->presetFolderChanged();
        return;
    }
    // Looks for exactly this folder, not for the nearest category. Unlike a restore, which falls
    // back to the first tab, an unknown folder leaves the panel as it is.
    int j = -1;
    for (int i = 0; i < tree->getCategories().size() && j < 0; ++i)
        if (tree->getCategories()[i] == folder)
            j = i;
    if (j < 0)
        return;
    // With notify set, the change takes the path of a real tab click, which also means that it is
    // ignored while the panel is disabled.
    if (notify && categoryBar != nullptr && j < categoryBar->getNumSegments())
        segmentClicked (j, categoryBar.get(), nullptr);
    else
        selectCategory (j, true, notify);
}

void PresetManagerCategory::segmentClicked (int index, PresetSegmentController* sender, juce::Button*)
{
    if (! enabled || sender == nullptr)
        return;
    if (sender == applicationBar.get())
    {
        // A click on the application bar is just passed on; the tabs and the list stay unchanged
        // here.
        if (callback != nullptr)
            callback->selectApplication (index, 0, true);
        return;
    }
    if (sender != categoryBar.get() || tree == nullptr)
        return;
    // The list switches at once; the scroll only follows.
    selectCategory (index, true, true);
}

void PresetManagerCategory::removeThumbnailEntry (const juce::String& path)
{
    if (imageList != nullptr)
        imageList->removeRenderedThumbnail (path);
}

juce::StringArray PresetManagerCategory::getThumbnailPaths()
{
    juce::StringArray paths;
    if (imageList != nullptr)
        for (auto& f : imageList->getAllPresetFiles())
            paths.add (f.getFullPathName());
    return paths;
}

bool PresetManagerCategory::hasThumbnail (const juce::String& path)
{
    return imageList != nullptr && imageList->hasRenderedThumbnail (path);
}

void PresetManagerCategory::setPresetThumbnail (const juce::String& path, SxImageRgbaBytes* image)
{
    // The base class takes a reference, so a null image has to stop here; a preview already held
    // is left alone.
    if (image != nullptr)
        PresetManager::setPresetThumbnail (path, *image);
}

void PresetManagerCategory::repaintList()
{
    if (imageList != nullptr)
        imageList->repaint();
}

//==============================================================================
// Group button and list, "Change App", projects

void PresetManagerCategory::buildGroupAndAppButtons()
{
    if (mainInside == nullptr)
        return;
    const bool bar = showsApplicationBar();

    // The strip's arrows brighten under the mouse.
    for (auto [arrow, picture] : { std::pair { leftArrow, "presetArrowLeft" }, { rightArrow, "presetArrowRight" } })
        if (arrow != nullptr)
        {
            const juce::String name (picture);
            const auto normal = SxKitArtwork::get (name + ".png"), over = SxKitArtwork::get (name + "Over.png"),
                       down = SxKitArtwork::get (name + "Down.png");
            // The first flag keeps the button's size, the next two scale the picture to it in
            // proportion. The empty colours are transparent, so the pictures aren't tinted.
            arrow->setImages (false, true, true, normal, 1.0f, {}, over, 1.0f, {}, down, 1.0f, {});
        }

    groupButton = std::make_unique<PresetGroupButton> ("presetGroupButton");
    groupButton->textColour = bar ? juce::Colour (230, 230, 230) : juce::Colour (67, 67, 67);
    groupButton->setAlwaysOnTop (true);
    // Clicked, never focused: the window's keys stay with the document.
    groupButton->setWantsKeyboardFocus (false);
    groupButton->addListener (this);
    groupButton->setEnabled (enabled);
    // Added hidden: layoutGroupButton shows it once the tree has groups.
    mainInside->addChildComponent (groupButton.get());

    if (bar)
    {
        changeAppButton = std::make_unique<SxRoundRectangleButton> (
            "changeAppButton", "Change App", "Choose which application you would like to use.", 3, 0xd4c34fff,
            0x818181ff, 0x313131ff, 0x3b3b3bff);
        // buttonClicked has no case of its own for this button, so its clicks go on to the base
        // class.
        changeAppButton->addListener (this);
        changeAppButton->setEnabled (enabled);
        sx::addAndMakeVisible (*this, changeAppButton.get(), -1);
        sx::setBounds (*changeAppButton, "50, 3, left + 120, top + 22");
    }
}

void PresetManagerCategory::updateGroupButtonText()
{
    if (groupButton == nullptr || tree == nullptr || ! tree->hasGroups())
        return;
    const auto name = tree->getGroups()[tree->getCurrentGroup()].getFileName();
    groupButton->setButtonText (name);
    groupButton->setTooltip ("Preset group: " + name + ". Click to choose another group.");
}

void PresetManagerCategory::layoutGroupButton()
{
    if (scrollerParent == nullptr || categoryScroller == nullptr || categoryBarContent == nullptr || tree == nullptr)
        return;
    const int groups = tree->getGroups().size();
    juce::StringArray names;
    for (auto& g : tree->getGroups())
        names.add (g.getFileName());
    // Measured over all group names and not just the current one, so the button and the strip
    // beside it keep their places when another group is chosen.
    const int b = PresetGroupGeometry::buttonWidth (groups, PresetGroupGeometry::widestBoldName (names));
    const auto t = juce::String (tabHeight);
    if (groupButton != nullptr)
    {
        groupButton->setVisible (groups > 0);
        sx::setBounds (*groupButton, "0, 0, left + " + juce::String (b) + ", top + " + t);
    }
    const bool bar = showsApplicationBar();
    const int x = PresetGroupGeometry::stripLeft (groups, b, bar);
    // Room kept free at the right: 30 for a panel with the application bar, 133 without. With x =
    // 100, no bar and a parent 1000 wide, m is 233, the strip is 1000 - 233 = 767 wide and ends at
    // 867.
    const int m = x + 30 + (bar ? 0 : 103);
    sx::setBounds (*scrollerParent, juce::String (x) + ", 0, left + parent.width - " + juce::String (m) + ", top + " + t);
    const bool hasCategories = ! tree->getCategories().isEmpty();
    scrollerParent->setVisible (hasCategories);
    if (hasCategories)
        centreScroller (*categoryScroller, *categoryBarContent, *scrollerParent);
    updateArrowButtons();
}

void PresetManagerCategory::resized()
{
    PresetManager::resized();
    // Must follow the base class layout, so that the strip ends up beside the group button.
    layoutGroupButton();
}

void PresetManagerCategory::enablementChanged()
{
    PresetManager::enablementChanged();
    if (groupButton != nullptr)
        groupButton->setEnabled (enabled);
    if (changeAppButton != nullptr)
        changeAppButton->setEnabled (enabled);
}

void PresetManagerCategory::showGroupMenu()
{
    auto* main = GenericAppComponent::getInstance();
    if (main == nullptr || tree == nullptr || ! tree->hasGroups() || groupButton == nullptr || ! enabled)
        return;
    // One list at a time: an open one is closed before groupPopover is given a new value.
    closeGroupPopover();

    const auto& groups = tree->getGroups();
    juce::StringArray names;
    for (auto& g : groups)
        names.add (g.getFileName());
    const int rows = juce::jmax (groups.size(), 1);
    auto* top = getTopLevelComponent();
    // The room above and below the button, in window coordinates. In a window 800 high with a
    // button 25 high at y 600, there are 600 above and 175 below; the row height is chosen from
    // these and the number of groups.
    const int above = top->getLocalPoint (groupButton.get(), juce::Point<int>()).y;
    const int below = top->getHeight() - above - groupButton->getHeight();
    const int h = PresetGroupGeometry::listRowHeight (above, below, groups.size());
    const int w = PresetGroupGeometry::listWidth (PresetGroupGeometry::widestPlainName (names));

    // Each row takes 3 more than its height: 5 groups with rows of 20 make a list 5 * 23 = 115
    // high.
    auto* popover = new SxPopoverComboBox ("presetGroupList", w, rows * (h + 3), true);
    popover->setRowHeight (h);
    popover->callback = this;
    for (int i = 0; i < names.size(); ++i)
        popover->addItem (names[i], 14, i == tree->getCurrentGroup() ? juce::Colour (0xff00baca) : juce::Colour (250, 250, 250));
    // Set before the list is shown, because popoverItemSelected and popoverDismissed ignore
    // reports from a list that isn't the one held here.
    groupPopover = popover;
    popover->showPopover (groupButton.get());
    if (popover->callOut == nullptr) // not shown: nothing will report or free it
    {
        groupPopover = nullptr;
        delete popover;
    }
}

SxPopoverComboBox* PresetManagerCategory::getGroupPopover() const noexcept { return groupPopover.getComponent(); }

void PresetManagerCategory::closeGroupPopover()
{
    auto* popover = groupPopover.getComponent();
    if (popover == nullptr)
        return;
    // Both links are cut before the box is dismissed, so closing the list from here can't come
    // back as a choice or a dismissal.
    groupPopover = nullptr;
    popover->callback = nullptr;
    auto* box = popover->callOut.get();
    // Dismissed through its box, the list frees itself after its report.
    if (box != nullptr && ! box->isDismissed())
        box->inputAttemptWhenModal();
    // Without a box, or with a box that still holds its client, the list is deleted here, after
    // its overlay has been taken down. Otherwise it frees itself, and deleting it too would free
    // it twice.
    if (box == nullptr || box->client != nullptr)
    {
        if (box != nullptr)
            if (auto* main = GenericAppComponent::getInstance())
                main->dismissModalOverlay (box);
        delete popover;
    }
}

void PresetManagerCategory::popoverItemSelected (SxPopoverComboBox* popover, int index)
{
    if (popover == nullptr || popover != groupPopover.getComponent())
        return;
    groupPopover = nullptr; // it frees itself
    // An index outside the groups, or the group already shown, leaves the tab, list and settings
    // as they are.
    if (tree == nullptr || ! juce::isPositiveAndBelow (index, tree->getGroups().size()) || index == tree->getCurrentGroup())
        return;
    // The empty target lets selectGroup try the remembered folder and fall back to the new group's
    // first tab.
    selectGroup (index, true, juce::File(), true);
}

void PresetManagerCategory::popoverDismissed (SxPopoverComboBox* popover)
{
    if (popover != nullptr && popover == groupPopover.getComponent())
        groupPopover = nullptr;
}

bool PresetManagerCategory::showsProjectsFolder() const
{
    auto* main = GenericAppComponent::getInstance();
    // Only the last part of the shown folder's path is compared, so a folder named "Projects"
    // counts at whatever depth it lies.
    return main != nullptr && main->usesProjects() && imageList != nullptr
        && juce::File (imageList->getPresetFolder ({})).getFileName() == "Projects";
}

void PresetManagerCategory::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;
    if (button == groupButton.get())
    {
        showGroupMenu();
        return;
    }
    if (button->getName() == "addPresetButton")
    {
        // While a save waits out its delay, further clicks on the add button are ignored, so the
        // shared project path isn't changed under it from here.
        if (isTimerRunning (projectSaveTimerId))
            return;
        if (showsProjectsFolder())
        {
            // At most one naming dialog is kept. The safe pointer is already null if the former
            // one has been deleted elsewhere.
            if (auto* old = projectDialog.getComponent())
                delete old;
            // The dialog answers through namingDialogFinished, which hands the name to
            // saveProjectAs.
            auto* dialog = new SxNamingDialog ("PresetSaveDialog", this, "Save Project");
            projectDialog = dialog;
            if (auto* editor = dialog->getNameEditor())
                editor->grabKeyboardFocus();
            return;
        }
        if (auto* main = GenericAppComponent::getInstance())
            main->showPresetSaveDialog();
        return;
    }
    PresetManager::buttonClicked (button);
}

juce::String& PresetManagerCategory::lastProjectFile()
{
    // One path for the whole program, shared by every panel. Saving and opening both write it
    // first and read it when their timer fires, so the later request decides the path.
    static juce::String path;
    return path;
}

bool PresetManagerCategory::isValidProjectName (const juce::String& name)
{
    // A separator or ".." could lead out of the shown folder. Dots inside a name are fine: "a.b"
    // passes.
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\")
        && ! name.containsChar (0);
}

bool PresetManagerCategory::saveProjectAs (const juce::String& name)
{
    auto* main = GenericAppComponent::getInstance();
    if (main == nullptr || imageList == nullptr || ! isValidProjectName (name))
        return false;
    const juce::File folder (imageList->getPresetFolder ({}));
    const auto file = folder.getChildFile (name + "." + main->getProjectFileExtension());
    // A name without separators can still read as an absolute path to getChildFile, for instance
    // one that starts with "~" on macOS. The result then has another parent and is turned down.
    if (file.getParentDirectory() != folder)
        return false;
    // Stored before the question below, because its answer just calls startProjectSave, which
    // carries no path of its own.
    lastProjectFile() = file.getFullPathName();
    if (! file.exists())
    {
        startProjectSave();
        return true;
    }
    if (auto* view = main->getDocumentComponent())
        view->setMouseCursor (juce::MouseCursor::NormalCursor);
    // The box doesn't block: this method returns while it is still open, and the answer arrives
    // later in the function below. If the panel has been deleted by then, the function gets a null
    // panel and does nothing.
    juce::AlertWindow::showOkCancelBox (
        juce::MessageBoxIconType::InfoIcon, "Replace Project?",
        "You already have a project named \"" + name + "\". Would you like to replace it?", {}, {}, this,
        juce::ModalCallbackFunction::forComponent (
            +[] (int result, PresetManagerCategory* panel) {
                auto* app = GenericAppComponent::getInstance();
                if (panel == nullptr || app == nullptr)
                    return;
                if (auto* tool = app->getActiveTool())
                    tool->documentViewChanged();
                // 1 is the OK button; Cancel gives 0 and leaves the existing file as it is.
                if (result == 1)
                    panel->startProjectSave();
            },
            this));
    // True means that the name was accepted. The file may still wait for the answer or the timer,
    // and a Cancel also ends up here as true.
    return true;
}

void PresetManagerCategory::startProjectSave()
{
    if (auto* main = GenericAppComponent::getInstance())
        main->showActivityOverlay ("Saving Project...", true, true);
    // The write happens in timerCallback, after control has gone back to the message loop, which
    // gives the overlay a chance to be painted before the work blocks the thread.
    startTimer (projectSaveTimerId, projectDelayMs);
}

void PresetManagerCategory::loadPresetFile (const juce::String& path)
{
    auto* main = GenericAppComponent::getInstance();
    if (main != nullptr && main->usesProjects() && juce::File (path).getParentDirectory().getFileName() == "Projects")
    {
        // Updated even when an open is already waiting, so of several quick clicks the last
        // project is the one opened.
        lastProjectFile() = path;
        if (isTimerRunning (projectOpenTimerId))
            return;
        main->showActivityOverlay ("Laoding Project...", true, true);
        startTimer (projectOpenTimerId, projectDelayMs);
        return;
    }
    PresetManager::loadPresetFile (path);
}

void PresetManagerCategory::timerCallback (int timerId)
{
    auto* main = GenericAppComponent::getInstance();
    if (timerId == projectSaveTimerId)
    {
        // These timers repeat until stopped. Stopping first makes this a single run, even if the
        // work below lets other messages through.
        stopTimer (timerId);
        if (main != nullptr)
            main->writeProject (lastProjectFile());
        // Refreshes the panel after the write, so the list reads the folder with the new project
        // in it; the overlay stays up until then.
        buildPanel();
        if (main != nullptr)
            main->hideActivityOverlay();
        return;
    }
    if (timerId == projectOpenTimerId)
    {
        stopTimer (timerId);
        if (main != nullptr)
        {
            main->openProjectWithCheck (lastProjectFile());
            // Opened, refused or waiting for an answer: the overlay goes either way.
            main->hideActivityOverlay();
        }
        return;
    }
    PresetManager::timerCallback (timerId);
}
