/*
 * Reads desktop entries, picks the applications to offer and loads their icons. currentFolders
 * turns the environment into search lists, and the other lookups take these as an argument, so
 * they can run on any set of folders. installedApplications yields one record per ID, from which
 * findApplications selects and orders. loadIcon tries its sources in turn until one gives a valid
 * image; SVG drawing is handed to the message thread, while file reading and PNG decoding stay on
 * the caller's.
 */
#include "services/SxProShareApplicationFinder.h"

#include "core/SxImageLoader.h"
#include "platform/AppPaths.h"
#include "platform/DesktopEntry.h"
#include "ui/kit/base/SxSvgReader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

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
    // The fallback serves only for an empty list. Relative parts and repeats are dropped:
    // "/usr/share:share:/usr/share" gives one folder, and a list of relative parts alone gives
    // none.
    for (auto& part : juce::StringArray::fromTokens (list.isNotEmpty() ? list : fallback, ":", ""))
        if (part.startsWithChar ('/'))
            folders.addIfNotAlreadyThere (juce::File (part));
    return folders;
}

constexpr juce::int64 maxIconBytes = 16 * 1024 * 1024;

bool readIconFile (const juce::File& f, juce::MemoryBlock& bytes, juce::int64 limit)
{
    // The size is checked before loading, so that an oversized file is not read into memory, and
    // again afterwards, because the file may have grown in between.
    return f.existsAsFile() && f.getSize() > 0 && f.getSize() <= limit && f.loadFileAsData (bytes)
           && (juce::int64) bytes.getSize() <= limit;
}

// By the photo reader: the framework's PNG loader crashes on a damaged file.
juce::Image loadPng (const juce::File& f)
{
    juce::MemoryBlock bytes;
    if (! readIconFile (f, bytes, maxIconBytes))
        return {};
    // The byte limit does not bound the decoded picture, since a small PNG can declare enormous
    // sides; the decoder therefore gets limits on side and pixel count as well.
    sx::PhotoLimits limits;
    limits.maxSide = 1024;
    limits.maxPixels = 1024 * 1024;
    limits.maxThreads = 1;
    return decodeImageBytes (bytes.getData(), bytes.getSize(), limits);
}

juce::Image loadPicture (const juce::File& f)
{
    return f.hasFileExtension ("svg") ? SxProShareApplicationFinder::renderSvgIcon (f) : loadPng (f);
}

/** Runs make on the message thread and waits for its picture; from a thread
    asked to exit meanwhile, an invalid image. */
juce::Image onMessageThread (std::function<juce::Image()> make)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
        return {};
    // Posting and waiting from the message thread itself would block the loop that has to run the
    // job, so make is called directly.
    if (mm->isThisTheMessageThread())
        return make();
    // Shared by the waiting thread and the posted call. The waiter may give up while the call is
    // still queued, and shared ownership keeps the image and the event alive until both have let
    // go.
    struct Job
    {
        juce::Image image;
        juce::WaitableEvent done;
    };
    auto job = std::make_shared<Job>();
    if (! juce::MessageManager::callAsync ([job, make] {
            job->image = make();
            job->done.signal();
        }))
        return {};
    // The owner signals this thread before it waits for it, and may be
    // waiting on the message thread: never block past that signal.
    while (! job->done.wait (20))
        if (juce::Thread::currentThreadShouldExit())
            return {};
    return job->image;
}
} // namespace

SxProShareApplicationFinder::Folders SxProShareApplicationFinder::currentFolders()
{
    Folders f;
    const auto dataDirs = absoluteFolders (env ("XDG_DATA_DIRS"), "/usr/local/share:/usr/share");
    // The support root comes first, so an entry there hides one with the same ID in the system
    // folders.
    f.applicationFolders.add (sx::AppPaths::supportRoot().getChildFile ("applications"));
    for (auto& d : dataDirs)
        f.applicationFolders.add (d.getChildFile ("applications"));

    auto configHome = env ("XDG_CONFIG_HOME");
    // An unset or relative value falls back to .config in the home folder.
    if (! configHome.startsWithChar ('/'))
        configHome = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName() + "/.config";
    // applicationFolders must be complete by now, as it is one of the inputs to the lookup order.
    f.defaultLists = sx::MimeAppsList::lookupOrder (juce::File (configHome),
                                                    absoluteFolders (env ("XDG_CONFIG_DIRS"), "/etc/xdg"),
                                                    f.applicationFolders, sx::MimeAppsList::currentDesktops());

    f.iconFolders.add (sx::AppPaths::supportRoot());
    f.iconFolders.addArray (dataDirs);
    return f;
}

std::vector<SxFoundApplication> SxProShareApplicationFinder::installedApplications (const Folders& folders)
{
    std::map<juce::String, bool> seen;
    std::vector<SxFoundApplication> found;
    for (int index = 0; index < folders.applicationFolders.size(); ++index)
    {
        const auto& folder = folders.applicationFolders.getReference (index);
        if (! folder.isDirectory())
            continue;
        auto files = folder.findChildFiles (juce::File::findFiles, true, "*.desktop", juce::File::FollowSymlinks::no);
        // Directory order is not fixed, so sorting makes the result repeatable. It also settles
        // which file wins when "a-b.desktop" and "a/b.desktop" in one folder give the same ID.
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
                               entry.icon, entry.mimeTypes, index });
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
    // The first application with a name keeps its place, so a later one of the same name is
    // dropped even if its ID differs. Names are compared with regard to case, selfId without.
    auto add = [&] (const SxFoundApplication& app) {
        if (app.id.equalsIgnoreCase (selfId) || names.contains (app.name))
            return;
        names.add (app.name);
        result.push_back (app);
    };

    // First pass: the default program for PNG pictures.
    auto byId = [&installed] (const juce::String& id) {
        return std::find_if (installed.begin(), installed.end(), [&id] (auto& a) { return a.id == id; });
    };
    juce::StringArray pngViewers;
    for (auto& app : installed)
        if (app.mimeTypes.contains ("image/png"))
            pngViewers.add (app.id);
    // The lookup learns from the callback which applications folder holds an ID, or -1 when it is
    // not installed. pngViewers passes the installed entries that declare the PNG type, in folder
    // order.
    const auto viewer = sx::MimeAppsList::defaultFor (
        folders.defaultLists, "image/png",
        [&] (const juce::String& id) {
            auto it = byId (id);
            return it != installed.end() ? it->folder : -1;
        },
        pngViewers);
    // An ID that is not installed adds nothing. When the default is the application itself, add
    // skips it and no other viewer takes its place.
    if (auto it = byId (viewer); it != installed.end())
        add (*it);

    // Second pass: the maker's applications, by display name.
    std::vector<SxFoundApplication> makers;
    for (auto& app : installed)
        if (app.id.containsIgnoreCase ("korvolab"))
            makers.push_back (app);
    // Natural order puts "App 2" before "App 10". The sort is stable so that, of two entries with
    // equal names, the one from the earlier folder comes first and survives the name check in add.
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
        return loadPicture (juce::File (icon));
    // A relative path is not an icon name and gets no picture, so the names joined to folders
    // below contain no '/'.
    if (icon.containsChar ('/'))
        return {};
    // Size counts before folder: a 256 pixel icon in the last folder is preferred to a 48 pixel
    // one in the first.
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
    for (auto& folder : folders.iconFolders)
    {
        auto img = renderSvgIcon (folder.getChildFile ("icons/hicolor/scalable/apps/" + icon + ".svg"));
        if (img.isValid())
            return img;
    }
    const juce::File pixmaps ("/usr/share/pixmaps");
    auto img = loadPng (pixmaps.getChildFile (icon + ".png"));
    return img.isValid() ? img : renderSvgIcon (pixmaps.getChildFile (icon + ".svg"));
}

juce::Image SxProShareApplicationFinder::renderSvgIcon (const juce::File& svg, int side)
{
    juce::MemoryBlock bytes;
    if (side < 1 || ! readIconFile (svg, bytes, (juce::int64) sx::maxSvgBytes))
        return {};
    // Everything is captured by value, because after an abandoned wait this can run when the
    // caller has already returned.
    return onMessageThread ([bytes, side] {
        auto drawable = sx::drawableFromSvg (bytes.getData(), bytes.getSize());
        if (drawable == nullptr)
            return juce::Image();
        // The image starts out transparent and the drawing keeps its proportions: one of 200 x 100
        // in a side of 64 covers 64 x 32, with 16 clear rows above and below.
        juce::Image image (juce::Image::ARGB, side, side, true);
        juce::Graphics g (image);
        drawable->drawWithin (g, juce::Rectangle<float> ((float) side, (float) side), juce::RectanglePlacement::centred,
                              1.0f);
        return image;
    });
}
