#include "services/SxProShareApplicationFinder.h"

#include "platform/AppPaths.h"
#include "platform/DesktopEntry.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace
{
juce::String env (const char* name)
{
    const char* v = std::getenv (name);
    return v != nullptr ? juce::String::fromUTF8 (v) : juce::String();
}

juce::Array<juce::File> absoluteFolders (const juce::String& list, const juce::String& fallback)
{
    juce::Array<juce::File> folders;
    for (auto& part : juce::StringArray::fromTokens (list.isNotEmpty() ? list : fallback, ":", ""))
        if (part.startsWithChar ('/'))
            folders.addIfNotAlreadyThere (juce::File (part));
    return folders;
}

/** The IDs of one image/png line of [Default Applications]. */
juce::StringArray defaultsForPng (const juce::File& list)
{
    juce::StringArray lines;
    if (! list.existsAsFile())
        return {};
    list.readLines (lines);
    bool inGroup = false;
    for (auto line : lines)
    {
        line = line.trim();
        if (line.startsWithChar ('['))
        {
            inGroup = line == "[Default Applications]";
            continue;
        }
        if (inGroup && line.upToFirstOccurrenceOf ("=", false, false).trim() == "image/png")
        {
            juce::StringArray ids;
            ids.addTokens (line.fromFirstOccurrenceOf ("=", false, false), ";", "");
            ids.trim();
            ids.removeEmptyStrings();
            return ids;
        }
    }
    return {};
}

juce::Image loadPng (const juce::File& f)
{
    if (! f.existsAsFile())
        return {};
    return juce::ImageFileFormat::loadFrom (f);
}
} // namespace

SxProShareApplicationFinder::Folders SxProShareApplicationFinder::currentFolders()
{
    Folders f;
    const auto dataDirs = absoluteFolders (env ("XDG_DATA_DIRS"), "/usr/local/share:/usr/share");
    f.applicationFolders.add (sx::AppPaths::supportRoot().getChildFile ("applications"));
    for (auto& d : dataDirs)
        f.applicationFolders.add (d.getChildFile ("applications"));

    auto configHome = env ("XDG_CONFIG_HOME");
    if (! configHome.startsWithChar ('/'))
        configHome = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName() + "/.config";
    f.defaultLists.add (juce::File (configHome).getChildFile ("mimeapps.list"));
    for (auto& d : absoluteFolders (env ("XDG_CONFIG_DIRS"), "/etc/xdg"))
        f.defaultLists.add (d.getChildFile ("mimeapps.list"));
    for (auto& d : f.applicationFolders)
        f.defaultLists.add (d.getChildFile ("mimeapps.list"));

    f.iconFolders.add (sx::AppPaths::supportRoot());
    f.iconFolders.addArray (dataDirs);
    return f;
}

std::vector<SxFoundApplication> SxProShareApplicationFinder::installedApplications (const Folders& folders)
{
    std::map<juce::String, bool> seen;
    std::vector<SxFoundApplication> found;
    for (auto& folder : folders.applicationFolders)
    {
        if (! folder.isDirectory())
            continue;
        auto files = folder.findChildFiles (juce::File::findFiles, true, "*.desktop", juce::File::FollowSymlinks::no);
        files.sort();
        for (auto& file : files)
        {
            // The ID is the path below the folder with '/' read as '-'.
            const auto id = file.getRelativePathFrom (folder).replaceCharacter ('/', '-');
            if (seen.count (id) != 0)
                continue;
            seen[id] = true; // a shadowing entry hides the later one even when unusable
            sx::DesktopEntry entry;
            if (! sx::DesktopEntry::read (file, entry) || ! entry.isLaunchable())
                continue;
            found.push_back ({ file, id, entry.name.isNotEmpty() ? entry.name : file.getFileNameWithoutExtension(),
                               entry.icon });
        }
    }
    return found;
}

std::vector<SxFoundApplication> SxProShareApplicationFinder::findApplications (const Folders& folders,
                                                                                const juce::String& selfId)
{
    const auto installed = installedApplications (folders);
    std::vector<SxFoundApplication> result;
    juce::StringArray names;
    auto add = [&] (const SxFoundApplication& app) {
        if (app.id.equalsIgnoreCase (selfId) || names.contains (app.name))
            return;
        names.add (app.name);
        result.push_back (app);
    };

    // First pass: the default program for PNG pictures.
    bool chosen = false;
    for (auto& list : folders.defaultLists)
    {
        for (auto& id : defaultsForPng (list))
        {
            auto it = std::find_if (installed.begin(), installed.end(), [&] (auto& a) { return a.id == id; });
            if (it != installed.end())
            {
                add (*it);
                chosen = true;
                break;
            }
        }
        if (chosen)
            break;
    }

    // Second pass: the maker's applications, by display name.
    std::vector<SxFoundApplication> makers;
    for (auto& app : installed)
        if (app.id.containsIgnoreCase ("korvolab"))
            makers.push_back (app);
    std::stable_sort (makers.begin(), makers.end(),
                      [] (auto& a, auto& b) { return a.name.compareNatural (b.name) < 0; });
    for (auto& app : makers)
        add (app);
    return result;
}

juce::Image SxProShareApplicationFinder::loadIcon (const juce::String& icon, const Folders& folders)
{
    if (icon.isEmpty())
        return {};
    if (icon.startsWithChar ('/'))
        return loadPng (juce::File (icon));
    if (icon.containsChar ('/'))
        return {};
    for (int size : { 256, 192, 128, 96, 64, 48 })
    {
        const auto sub = "icons/hicolor/" + juce::String (size) + "x" + juce::String (size) + "/apps/" + icon + ".png";
        for (auto& folder : folders.iconFolders)
        {
            auto img = loadPng (folder.getChildFile (sub));
            if (img.isValid())
                return img;
        }
    }
    return loadPng (juce::File ("/usr/share/pixmaps").getChildFile (icon + ".png"));
}
