#pragma once
// The preset root's folder tree as the categorised preset panel shows it:
// top-level folders are categories, or groups of categories when any of them
// has sub-folders; "Projects" first when projects are on. A signature string
// tells a refresh whether the tree changed.
#include <juce_core/juce_core.h>

class PresetFolderTree
{
public:
    explicit PresetFolderTree (const juce::File& root);

    /** Direct sub-folders, hidden ones left out, in natural file-name order;
        empty when folder is not a directory. */
    static juce::Array<juce::File> listSubfolders (const juce::File& folder);

    /** Rescans the tree and answers its new signature, for example
        "|Projects/|Portraits/Cold:Warm:|Street/|". With projects the root's
        "Projects" folder is made when missing and listed first. */
    juce::String scan (bool projectsEnabled);

    /** The group's categories become the current ones (index clamped); false
        without groups. */
    bool setCurrentGroup (int index);

    /** folder's path below the root; empty for the root itself and for
        anything outside it. */
    juce::String getRelativeFolderPath (const juce::File& folder) const;

    /** A stored folder reference: trimmed, an optional leading "EffectPresets/",
        then a folder below the root; else the first category, then group
        sub-folder, then top-level folder of that name; else no folder (a
        non-existent file). Never a folder outside the root. */
    juce::File resolveFolderReference (const juce::String& text) const;

    /** The first group that is folder or holds it; -1 when none. */
    int findGroupOf (const juce::File& folder) const;
    /** The last category equal to folder; -1 when none. */
    int findLastCategory (const juce::File& folder) const;

    const juce::File& getRoot() const noexcept { return root; }
    const juce::Array<juce::File>& getAllFolders() const noexcept { return allFolders; }
    const juce::Array<juce::File>& getGroups() const noexcept { return groups; }
    const juce::Array<juce::File>& getCategories() const noexcept { return categories; }
    juce::StringArray getCategoryNames() const;
    int getCurrentGroup() const noexcept { return currentGroup; }
    bool hasGroups() const noexcept { return ! groups.isEmpty(); }
    const juce::String& getSignature() const noexcept { return signature; }

private:
    juce::File root;
    juce::Array<juce::File> allFolders, groups, categories;
    int currentGroup = -1;
    juce::String signature;
};
