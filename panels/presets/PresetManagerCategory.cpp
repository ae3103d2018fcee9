#include "panels/presets/PresetManagerCategory.h"

#include "core/GenericAppComponent.h"
#include "panels/presets/PresetImageList.h"
#include "panels/presets/PresetImageListCategory.h"
#include "panels/presets/PresetSegmentController.h"
#include "platform/AppPaths.h"
#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/layout/SxScroller.h"

PresetManagerCategory::PresetManagerCategory()
{
    // The window's keys (space bar, arrows) stay with the document: the tabs,
    // scrollers and thumbnails are clicked, never focused by default.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setWantsKeyboardFocus (false);
}

PresetManagerCategory::~PresetManagerCategory() {}

std::unique_ptr<PresetImageList> PresetManagerCategory::createImageList()
{
    return std::make_unique<PresetImageListCategory> (juce::String());
}

juce::File PresetManagerCategory::rootFolder() const
{
    auto* main = GenericAppComponent::getInstance();
    const auto data = main != nullptr ? main->getDataFolder() : sx::AppPaths::dataFolder();
    return data.getChildFile ("EffectPresets");
}

juce::String PresetManagerCategory::getPresetRootFolder() { return rootFolder().getFullPathName() + "/"; }

juce::String PresetManagerCategory::getCurrentPresetFolder()
{
    if (imageList == nullptr || imageList->folderName.isEmpty())
        return getPresetRootFolder();
    return rootFolder().getChildFile (imageList->folderName).getFullPathName() + "/";
}

void PresetManagerCategory::scanFolderTree()
{
    auto* main = GenericAppComponent::getInstance();
    if (tree == nullptr || tree->getRoot() != rootFolder())
        tree = std::make_unique<PresetFolderTree> (rootFolder());
    tree->scan (main != nullptr && main->usesProjects());
}

void PresetManagerCategory::rebuildCategoryTabs()
{
    categoryFolders.clear();
    if (tree != nullptr)
        for (auto& f : tree->getCategories())
            categoryFolders.add (tree->getRelativeFolderPath (f));
    // The plain panel reloads its list after new tabs; the callers here pick the tab first.
    const juce::ScopedValueSetter<bool> guard (rebuildingTabs, true);
    PresetManager::rebuildCategoryBar();
}

void PresetManagerCategory::buildPanel()
{
    if (rebuildingTabs)
        return;
    ++builds;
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
        rebuildCategoryTabs();
        restoreLastFolder();
        return;
    }
    // A refresh: the tabs are rebuilt only when the folder tree changed.
    const auto current = imageList->folderName.isEmpty() ? rootFolder() : rootFolder().getChildFile (imageList->folderName);
    const auto old = tree->getSignature();
    scanFolderTree();
    if (tree->getSignature() == old)
    {
        imageList->reload();
        return;
    }
    if (tree->hasGroups())
    {
        selectGroup (juce::jmax (0, tree->findGroupOf (current)), false, current, false);
        return;
    }
    rebuildCategoryTabs();
    if (! tree->getCategories().isEmpty())
        selectCategory (juce::jmax (0, tree->findLastCategory (current)), false, false);
    else
    {
        imageList->folderName = {};
        imageList->reload();
    }
}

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
            settings->setValue ("LastPresetFolder", tree != nullptr ? tree->getRelativeFolderPath (folder) : juce::String());
            settings->saveIfNeeded();
        }
}

void PresetManagerCategory::selectCategory (int index, bool remember, bool notify)
{
    if (categoryBar == nullptr || tree == nullptr || index < 0 || index >= tree->getCategories().size()
        || index >= categoryBar->getNumSegments())
        return;
    categoryBar->selectSegment (index);
    if (categoryScroller != nullptr)
        centreTab (*categoryScroller, *categoryBar, index);
    const auto folder = tree->getCategories()[index];
    imageList->folderName = tree->getRelativeFolderPath (folder);
    imageList->reload();
    if (remember)
    {
        if (auto* main = GenericAppComponent::getInstance())
            if (auto* settings = main->getUserSettings())
                settings->setValue ("LastPresetCategory", index);
        rememberFolder (folder);
    }
    if (notify && callback != nullptr)
        callback->presetFolderChanged();
}

void PresetManagerCategory::selectGroup (int index, bool remember, const juce::File& target, bool notify)
{
    if (tree == nullptr || ! tree->hasGroups() || imageList == nullptr)
        return;
    tree->setCurrentGroup (index);
    rebuildCategoryTabs();
    const auto group = tree->getGroups()[tree->getCurrentGroup()];
    if (! tree->getCategories().isEmpty())
    {
        auto t = target;
        if (t == juce::File())
            if (auto* main = GenericAppComponent::getInstance())
                if (auto* settings = main->getUserSettings())
                    if (settings->getValue ("LastPresetFolder").isNotEmpty())
                        t = rootFolder().getChildFile (settings->getValue ("LastPresetFolder"));
        selectCategory (juce::jmax (0, tree->findLastCategory (t)), remember, notify);
        return;
    }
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
    const auto folder = tree->resolveFolderReference (reference);
    if (folder.isDirectory())
        showFolder (folder, true);
}

void PresetManagerCategory::showFolder (const juce::File& folder, bool notify)
{
    if (tree == nullptr)
        return;
    const int g = tree->findGroupOf (folder);
    if (g >= 0 && g != tree->getCurrentGroup())
        selectGroup (g, true, folder, notify);
    int j = -1;
    for (int i = 0; i < tree->getCategories().size() && j < 0; ++i)
        if (tree->getCategories()[i] == folder)
            j = i;
    if (j < 0)
        return;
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
        if (callback != nullptr)
            callback->selectApplication (index, 0, true);
        return;
    }
    if (sender != categoryBar.get() || tree == nullptr)
        return;
    // The list switches at once; the scroll only follows.
    selectCategory (index, true, true);
}

void PresetManagerCategory::slideIn()
{
    ++slideIns;
    auto& shown = *getDisplayComponent(); // the dock, when docked
    const auto h = juce::String (shown.getHeight());
    sx::setBounds (shown, "0, parent.height - " + h + ", left + parent.width, top + " + h);
}

void PresetManagerCategory::clearImageList()
{
    ++clears;
    PresetManager::clearImageList();
}

void PresetManagerCategory::setPresetThumbnail (const juce::String& path, SxImageRgbaBytes* image)
{
    thumbnails[path] = SxRef<SxImageRgbaBytes>::retain (image);
    ++thumbnailsSet;
    if (image != nullptr)
        PresetManager::setPresetThumbnail (path, *image);
}

void PresetManagerCategory::repaintList()
{
    ++repaints;
    if (imageList != nullptr)
        imageList->repaint();
}
