#pragma once
// The applications that can take the finished picture, for the share menu's
// "Send To..." section, and the sending: a full-size render written as a new
// PNG under Pictures/Korvolab, then opened in the chosen application.
#include "services/SxProShareApplicationFinder.h"
#include "platform/AtomicFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class GenericAppComponent;
class SxImageRgbaBytes;

class SxProShareSendToAppController
{
public:
    /** Starts the search on a worker thread. owner is the main component. */
    explicit SxProShareSendToAppController (juce::Component* owner, bool startSearch = true);
    virtual ~SxProShareSendToAppController();

    /** The entry paths of the applications found so far, in menu order. */
    virtual juce::StringArray getApplications() const;
    virtual juce::Image getIconForApplication (const juce::String& path) const;
    /** The row text of an application: its Name=. */
    juce::String getApplicationName (const juce::String& path) const;

    /** Share item 100 + i hands the picture to application i; other ids do nothing. */
    virtual void applicationChosen (int itemId);
    void sendToApplication (int index) { applicationChosen (100 + index); }

    /** Appends one found application (the search does this as it goes). */
    void addFoundApplication (const juce::String& path, const juce::String& name, const juce::Image& icon);

    /** Runs the search here and waits for it (the worker does the same). */
    void gatherApplications();
    /** True once the search has ended. */
    bool hasFinishedSearch() const noexcept { return searchDone.load(); }

    /** Encodes picture as PNG and writes it as a new file
        <Pictures>/Korvolab/<name>.png (or <name>(n).png), never replacing
        a file; an empty name is "Untitled". The file, or a null File. */
    juce::File writePicture (const SxImageRgbaBytes& picture, const juce::String& name) const;

    /** Writes the picture under a "Saving..." overlay, then opens it with the
        application's entry only when the write succeeded. */
    bool writePngAndOpen (const SxImageRgbaBytes& picture, const juce::String& name, const juce::File& entry);

    static juce::File outputFolder();

    /** Seams: how the PNG bytes reach the new file, and how the file is
        opened (default sx::Launcher::openWith). */
    std::function<bool (juce::OutputStream& out, const juce::MemoryBlock& png)> writeBytes;
    std::function<bool (const juce::File& entry, const juce::File& png)> opener;
    /** The entry ID of this program, never listed. */
    juce::String selfId;

private:
    class SearchThread;
    class SaveFileActivityWindow;
    void sendImageToApplication (const juce::String& name, const juce::File& entry);

    GenericAppComponent* mainComponent = nullptr; ///< not owned
    juce::Component::SafePointer<juce::Component> owner;
    mutable juce::CriticalSection lock;
    juce::Array<juce::File> found;
    juce::StringArray names;
    juce::StringArray iconKeys;
    juce::Array<juce::Image> icons;
    std::atomic<bool> searchDone { false };
    std::unique_ptr<SearchThread> searchThread;
};

/** The machine's model name from the firmware tables, or "Unknown". */
juce::String getHardwareModelName();
