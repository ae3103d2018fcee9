/*
 * Keeps a picture in memory of the preset root's folders, two levels deep. A scan reads the disk
 * and fills the folder lists and the signature together; choosing a group and looking folders up
 * then work on those lists, so a scan has to come first. Choosing a group, or searching the groups
 * for a name, reads the disk again for sub-folders.
 */
#include "panels/presets/PresetFolderTree.h"

#include "panels/presets/PresetFileOrder.h"

PresetFolderTree::PresetFolderTree (const juce::File& rootToUse) : root (rootToUse) {}

juce::Array<juce::File> PresetFolderTree::listSubfolders (const juce::File& folder)
{
    juce::Array<juce::File> found;
    if (! folder.isDirectory())
        return found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
        if (! entry.isHidden() && ! entry.getFile().getFileName().startsWithChar ('.'))
            found.add (entry.getFile());
    PresetFileOrder::sort (found);
    return found;
}

juce::String PresetFolderTree::scan (bool projectsEnabled)
{
    auto list = listSubfolders (root);
    if (projectsEnabled)
    {
        const auto projects = root.getChildFile ("Projects");
        // Taken out before it is put in front, so a "Projects" folder already on disk is not
        // listed twice.
        list.removeAllInstancesOf (projects);
        if (! projects.isDirectory())
            projects.createDirectory(); // listed first even when this fails
        list.insert (0, projects);
    }

    // Group and sub-folder names go in, nothing deeper and no files, so a new preset file leaves
    // the signature unchanged.
    juce::String s ("|");
    bool anyGroup = false;
    for (auto& f : list)
    {
        s << f.getFileName() << "/";
        const auto subs = listSubfolders (f);
        for (auto& sub : subs)
            s << sub.getFileName() << ":";
        s << "|";
        anyGroup = anyGroup || ! subs.isEmpty();
    }

    allFolders = list;
    groups.clear();
    if (anyGroup)
    {
        groups = list;
        // The -1 left by a scan without groups becomes 0, and an index past a shrunken list
        // becomes its last group, so the subscript below stays in range.
        currentGroup = juce::jlimit (0, groups.size() - 1, currentGroup);
        categories = listSubfolders (groups[currentGroup]);
    }
    else
    {
        currentGroup = -1;
        categories = list;
    }
    signature = s;
    return s;
}

bool PresetFolderTree::setCurrentGroup (int index)
{
    if (groups.isEmpty())
        return false;
    currentGroup = juce::jlimit (0, groups.size() - 1, index);
    categories = listSubfolders (groups[currentGroup]);
    return true;
}

juce::StringArray PresetFolderTree::getCategoryNames() const
{
    juce::StringArray names;
    for (auto& f : categories)
        names.add (f.getFileName());
    return names;
}

juce::String PresetFolderTree::getRelativeFolderPath (const juce::File& folder) const
{
    if (folder == root || ! folder.isAChildOf (root))
        return {};
    return folder.getRelativePathFrom (root);
}

juce::File PresetFolderTree::resolveFolderReference (const juce::String& text) const
{
    const auto t = text.trim();
    if (t.isEmpty())
        return {};
    auto rel = t;
    // With a root named "EffectPresets", both "EffectPresets/Street" and "Street" lead to the same
    // sub-folder.
    const auto prefix = root.getFileName() + "/";
    if (rel.startsWith (prefix))
        rel = rel.substring (prefix.length());

    // A reference from the settings never leads outside the root ("../x").
    if (rel.isNotEmpty() && ! juce::File::isAbsolutePath (rel))
    {
        const auto candidate = root.getChildFile (rel);
        if (candidate.isDirectory() && candidate.isAChildOf (root))
            return candidate;
    }

    // These fallbacks compare the whole trimmed text with bare folder names, so "Cold" can find
    // "Portraits/Cold", while a text with a slash in it matches none of them.
    for (auto& c : categories)
        if (c.getFileName() == t)
            return c;
    for (auto& g : groups)
        for (auto& sub : listSubfolders (g))
            if (sub.getFileName() == t)
                return sub;
    for (auto& f : allFolders)
        if (f.getFileName() == t)
            return f;
    return {};
}

int PresetFolderTree::findGroupOf (const juce::File& folder) const
{
    if (folder == juce::File())
        return -1;
    for (int i = 0; i < groups.size(); ++i)
        if (folder == groups[i] || folder.isAChildOf (groups[i]))
            return i;
    return -1;
}

int PresetFolderTree::findLastCategory (const juce::File& folder) const
{
    if (folder == juce::File())
        return -1;
    for (int i = categories.size(); --i >= 0;)
        if (categories[i] == folder)
            return i;
    return -1;
}
