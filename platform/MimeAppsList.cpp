/*
 * Picks the default application for a MIME type from an ordered list of mimeapps.list files.
 * lookupOrder builds that list; defaultFor reads the files and goes through them in order, first
 * for defaults, then for added associations, and last turns to the installed entries that list the
 * type. Removals met on the way hide an ID from whatever is looked at after them.
 */
#include "platform/MimeAppsList.h"

#include "platform/Utf8Text.h"

#include <cstdlib>

namespace sx
{
namespace
{
struct Groups
{
    juce::StringArray defaults, added, removed;
};

/** The three groups' IDs for mimeType; false when the file cannot be read. */
bool readGroups (const juce::File& file, const juce::String& mimeType, Groups& groups)
{
    // Files over 1 MiB count as unreadable, which bounds what is loaded.
    if (! file.existsAsFile() || file.getSize() > 1024 * 1024)
        return false;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;
    const auto text = sx::stringFromUtf8 (static_cast<const char*> (bytes.getData()), bytes.getSize());

    juce::StringArray* group = nullptr;
    for (auto line : juce::StringArray::fromLines (text))
    {
        line = line.trim();
        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;
        if (line.startsWithChar ('['))
        {
            // An unknown group sets null, so its lines are skipped until the next header.
            group = line == "[Default Applications]"   ? &groups.defaults
                  : line == "[Added Associations]"     ? &groups.added
                  : line == "[Removed Associations]"   ? &groups.removed
                                                       : nullptr;
            continue;
        }
        const int eq = line.indexOfChar ('=');
        if (group == nullptr || eq <= 0 || line.substring (0, eq).trim() != mimeType)
            continue;
        // "a.desktop;b.desktop;" gives two IDs, as the empty one after the last semicolon is
        // dropped. A repeated key adds to the list.
        auto ids = juce::StringArray::fromTokens (line.substring (eq + 1), ";", "");
        ids.trim();
        ids.removeEmptyStrings();
        group->addArray (ids);
    }
    return true;
}

struct Removal
{
    juce::String id;
    int firstFolder;
};

// A removal with firstFolder 1 hides an ID whose entry is in folder 1 or 2, but not one in folder
// 0, which takes precedence.
bool isRemoved (const std::vector<Removal>& removals, const juce::String& id, int folder)
{
    for (auto& r : removals)
        if (r.id == id && folder >= r.firstFolder)
            return true;
    return false;
}
} // namespace

std::vector<MimeAppsList::Source> MimeAppsList::lookupOrder (const juce::File& configHome,
                                                             const juce::Array<juce::File>& configFolders,
                                                             const juce::Array<juce::File>& applicationFolders,
                                                             const juce::StringArray& desktops)
{
    std::vector<Source> sources;
    auto addFolder = [&] (const juce::File& folder, int firstFolder) {
        for (auto& desktop : desktops)
            sources.push_back ({ folder.getChildFile (desktop + "-mimeapps.list"), true, firstFolder });
        sources.push_back ({ folder.getChildFile ("mimeapps.list"), false, firstFolder });
    };
    addFolder (configHome, 0);
    for (auto& folder : configFolders)
        addFolder (folder, 0);
    for (int i = 0; i < applicationFolders.size(); ++i)
        addFolder (applicationFolders.getReference (i), i);
    return sources;
}

juce::StringArray MimeAppsList::currentDesktops()
{
    const char* value = std::getenv ("XDG_CURRENT_DESKTOP");
    juce::StringArray names;
    if (value == nullptr)
        return names;
    for (auto& name : juce::StringArray::fromTokens (juce::String::fromUTF8 (value), ":", ""))
    {
        // Only a plain name can become part of a file name.
        const auto lower = name.trim().toLowerCase();
        // Names that differ only in case count once, in the first one's place: "One:Two:one" gives
        // one, two.
        if (lower.isNotEmpty() && ! lower.containsChar ('/') && lower != "." && lower != "..")
            names.addIfNotAlreadyThere (lower);
    }
    return names;
}

juce::String MimeAppsList::defaultFor (const std::vector<Source>& sources, const juce::String& mimeType,
                                       const std::function<int (const juce::String& id)>& folderOf,
                                       const juce::StringArray& typeListers)
{
    // Each file is read once up front, since both passes below need its groups.
    std::vector<Groups> read (sources.size());
    std::vector<bool> readable (sources.size());
    for (size_t i = 0; i < sources.size(); ++i)
        readable[i] = readGroups (sources[i].file, mimeType, read[i]);

    // A file's removals hide what files of lower precedence name; its own
    // defaults and additions stand (they come first in its ordering).
    std::vector<Removal> removals;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        if (! readable[i])
            continue;
        for (auto& id : read[i].defaults)
        {
            const int folder = folderOf (id);
            if (folder >= 0 && ! isRemoved (removals, id, folder))
                return id;
        }
        if (! sources[i].desktopSpecific)
            for (auto& id : read[i].removed)
                removals.push_back ({ id, sources[i].firstFolder });
    }

    // No usable default: the most preferred association.
    removals.clear();
    for (size_t i = 0; i < sources.size(); ++i)
    {
        if (! readable[i] || sources[i].desktopSpecific)
            continue;
        for (auto& id : read[i].added)
        {
            const int folder = folderOf (id);
            // An addition counts only for an entry in the file's own folder or a later one: folder
            // 1's file cannot bring in an entry of folder 0. With firstFolder at 0 or more, this
            // also drops IDs that are not installed (-1).
            if (folder >= sources[i].firstFolder && ! isRemoved (removals, id, folder))
                return id;
        }
        for (auto& id : read[i].removed)
            removals.push_back ({ id, sources[i].firstFolder });
    }
    // By now removals holds those of every readable file that is not desktop-specific. Among the
    // entries they leave, the order of typeListers decides.
    for (auto& id : typeListers)
        if (! isRemoved (removals, id, folderOf (id)))
            return id;
    return {};
}
} // namespace sx
