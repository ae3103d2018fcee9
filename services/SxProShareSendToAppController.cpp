/*
 * Finds the desktop applications that can take the picture and hands them a PNG copy of it. A
 * background thread fills the lists of entries, names and icons, and the getters read them under
 * the same lock, so the menu may ask while the search is still running and see a partial result. A
 * chosen menu id is turned back into an entry, the photo is rendered, written as a numbered PNG
 * under a progress window, and then opened with that entry. A failure at a later step is logged
 * and ends the chain.
 */
#include "services/SxProShareSendToAppController.h"

#include "core/GenericAppComponent.h"
#include "core/SxImageRgbaBytes.h"
#include "platform/AppPaths.h"
#include "platform/Launcher.h"
#include "platform/PhotoWriter.h"
#include "platform/SystemLog.h"
#include "ui/kit/dialogs/ThreadedActivityWindow.h"

//==============================================================================
class SxProShareSendToAppController::SearchThread final : public juce::Thread
{
public:
    explicit SearchThread (SxProShareSendToAppController& c) : juce::Thread ("Gather Thread"), controller (c) {}
    void run() override { controller.gatherApplications(); }

private:
    SxProShareSendToAppController& controller;
};

// Runs writePicture off the calling thread and keeps its result in written. The controller and
// picture are held by reference, so both must outlive the window.
class SxProShareSendToAppController::SaveFileActivityWindow final : public ThreadedActivityWindow
{
public:
    SaveFileActivityWindow (const SxProShareSendToAppController& c, const SxImageRgbaBytes& p, const juce::String& n)
        : ThreadedActivityWindow ("Saving...", 10000), controller (c), picture (p), name (n)
    {
    }
    void run() override { written = controller.writePicture (picture, name); }

    // Stays an empty File when nothing could be saved; read it only after runThread has returned.
    juce::File written;

private:
    const SxProShareSendToAppController& controller;
    const SxImageRgbaBytes& picture;
    const juce::String name;
};

//==============================================================================
SxProShareSendToAppController::SxProShareSendToAppController (juce::Component* ownerToUse, bool startSearch)
    : mainComponent (dynamic_cast<GenericAppComponent*> (ownerToUse)), owner (ownerToUse)
{
    // Without a main component this is just ".desktop".
    selfId = (mainComponent != nullptr ? mainComponent->getBundleIdentifier() : juce::String()) + ".desktop";
    opener = [] (const juce::File& entry, const juce::File& png) {
        return sx::Launcher::openWith (entry, png.getFullPathName());
    };
    writeBytes = [] (juce::OutputStream& out, const juce::MemoryBlock& png) {
        return out.write (png.getData(), png.getSize());
    };
    if (startSearch)
    {
        // Started last, because gatherApplications reads selfId as soon as the thread runs.
        searchThread = std::make_unique<SearchThread> (*this);
        searchThread->startThread();
    }
}

SxProShareSendToAppController::~SxProShareSendToAppController()
{
    if (searchThread != nullptr)
    {
        // Never killed: the search only reads files, and ends soon.
        searchThread->signalThreadShouldExit();
        // -1 waits without a time limit: the thread uses this object's lists and lock, which must
        // not go away under it.
        searchThread->waitForThreadToExit (-1);
    }
}

void SxProShareSendToAppController::gatherApplications()
{
    const auto folders = SxProShareApplicationFinder::currentFolders();
    for (auto& app : SxProShareApplicationFinder::findApplications (folders, selfId))
    {
        // Tested before each icon is loaded, so a closing owner waits for one icon at most once
        // the finder has returned. On a thread that is not a juce::Thread this is false and the
        // loop runs through.
        if (juce::Thread::currentThreadShouldExit())
            break;
        addFoundApplication (app.entry.getFullPathName(), app.name,
                             SxProShareApplicationFinder::loadIcon (app.icon, folders));
    }
    // Also set when the loop was cut short.
    searchDone = true;
}

void SxProShareSendToAppController::addFoundApplication (const juce::String& path, const juce::String& name,
                                                         const juce::Image& icon)
{
    // found and names grow together under one lock, so the same index means the same application
    // in both.
    const juce::ScopedLock sl (lock);
    found.add (juce::File (path));
    names.add (name);
    // Icons are keyed by path instead of index: a path added twice gets two rows but keeps its
    // first icon.
    if (! iconKeys.contains (path))
    {
        iconKeys.add (path);
        icons.add (icon);
    }
}

juce::StringArray SxProShareSendToAppController::getApplications() const
{
    const juce::ScopedLock sl (lock);
    juce::StringArray paths;
    for (auto& f : found)
        paths.add (f.getFullPathName());
    return paths;
}

juce::Image SxProShareSendToAppController::getIconForApplication (const juce::String& path) const
{
    const juce::ScopedLock sl (lock);
    const int i = iconKeys.indexOf (path);
    return i >= 0 ? icons[i] : juce::Image();
}

juce::String SxProShareSendToAppController::getApplicationName (const juce::String& path) const
{
    const juce::ScopedLock sl (lock);
    for (int i = 0; i < found.size(); ++i)
        if (found.getReference (i).getFullPathName() == path)
            return names[i];
    // For a path the search has not added, the file name stands in, so "/a/viewer.desktop" gives
    // "viewer".
    return juce::File (path).getFileNameWithoutExtension();
}

void SxProShareSendToAppController::applicationChosen (int itemId)
{
    if (mainComponent == nullptr || owner == nullptr)
        return;
    // Menu ids for applications start at 100, so id 102 means found[2]. The order of found must
    // therefore match the order in which the menu lists its rows.
    const int index = itemId - 100;
    juce::File entry;
    {
        const juce::ScopedLock sl (lock);
        if (index < 0 || index >= found.size())
            return;
        // Copied out so that the lock is released before the slow rendering and saving begin.
        entry = found[index];
    }
    sendImageToApplication (mainComponent->getPhotoFile().getFileNameWithoutExtension(), entry);
}

void SxProShareSendToAppController::sendImageToApplication (const juce::String& name, const juce::File& entry)
{
    // Must come before getOutputPicture, which is asked for the result of this rendering.
    // mainComponent has to be non-null here; applicationChosen checks that.
    mainComponent->renderAndSave (true);
    auto* picture = mainComponent->getOutputPicture();
    if (picture == nullptr)
    {
        sx::logLine ("Send To: no rendered picture");
        return;
    }
    writePngAndOpen (*picture, name, entry);
}

juce::File SxProShareSendToAppController::outputFolder()
{
    return sx::AppPaths::picturesFolder().getChildFile ("Korvolab");
}

juce::File SxProShareSendToAppController::writePicture (const SxImageRgbaBytes& picture, const juce::String& name) const
{
    sx::PhotoWriteSettings settings;
    settings.type = sx::PhotoFileType::png;
    juce::MemoryBlock png;
    juce::String error;
    // Encoded fully in memory first, so an encoding failure creates neither a folder nor a file.
    if (! sx::PhotoWriter::encode (picture.getPixels(), picture.getWidth(), picture.getHeight(), settings, png, error))
    {
        sx::logLine ("Send To: cannot encode the picture: " + error);
        return {};
    }
    const auto folder = outputFolder();
    if (! folder.isDirectory() && ! sx::AppPaths::createFolder (folder))
    {
        sx::logLine ("Send To: cannot create " + folder.getFullPathName());
        return {};
    }
    // The stem comes from the photo's own file name, which holds no '/'.
    const auto stem = name.isNotEmpty() ? name : juce::String ("Untitled");
    // The stem carries no extension: "beach.jpg" arrives as "beach" and is saved with ".png". The
    // callback's bool tells the writer whether the bytes went out.
    auto written = sx::writeNumberedFileAtomically (folder, stem, ".png", [this, &png] (juce::OutputStream& out) {
        return writeBytes (out, png);
    });
    if (written == juce::File())
        sx::logLine ("Send To: cannot write " + stem + ".png in " + folder.getFullPathName());
    return written;
}

bool SxProShareSendToAppController::writePngAndOpen (const SxImageRgbaBytes& picture, const juce::String& name,
                                                     const juce::File& entry)
{
    juce::File written;
    {
        // The inner block destroys the window before the other application is opened; the result
        // is copied out first.
        SaveFileActivityWindow window (*this, picture, name);
        window.runThread (5);
        written = window.written;
    }
    if (written == juce::File())
        return false;
    // The saved PNG stays on disk when opening fails.
    if (! opener (entry, written))
    {
        sx::logLine ("Send To: cannot open " + written.getFullPathName() + " with " + entry.getFullPathName());
        return false;
    }
    return true;
}

juce::String getHardwareModelName()
{
    // A missing or unreadable file loads as an empty string, which gives "Unknown"; trim drops the
    // trailing line break.
    const auto name = juce::File ("/sys/class/dmi/id/product_name").loadFileAsString().trim();
    return name.isNotEmpty() ? name : juce::String ("Unknown");
}
