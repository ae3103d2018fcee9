#pragma once
// The application object of the frame: start-up order, documents opened at
// launch or by another start, and the quit that ends the process at once.
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <thread>

class GenericAppComponentLayers;
class KorvoMainWindow;
namespace sx
{
class QueuedWindowEvents;
}

class GenericApplication : public juce::JUCEApplication
{
public:
    GenericApplication();
    ~GenericApplication() override;

    /** The one application object (set by the constructor), or null. */
    static GenericApplication* getApp();

    const juce::String getApplicationName() override { return "GenericApp"; }
    const juce::String getApplicationVersion() override { return "1.0.41"; }
    /** One instance per user is kept by the program's own lock before the
        framework starts (the framework's lock is shared by every user). */
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    /** A batch of paths opened together; passed unchanged to the main component. */
    virtual void filesOpened (const juce::StringArray& paths);
    /** Ctrl+Q, the close button: asks about unsaved work first. */
    void systemRequestedQuit() override;
    /** The quit steps; a quit asked for by a signal does not ask about unsaved work. */
    void quitRequested (bool askAboutUnsavedWork);
    void suspended() override {}
    void resumed() override;
    void unhandledException (const std::exception*, const juce::String&, int) override {}

    /** The frame's plain main component; products make their own. */
    virtual GenericAppComponentLayers* createMainComponent();

    /** The start-up message's work: the deferred start, the OpenGL renderer,
        then the documents handed over so far. */
    void startupComplete();

    /** Paths of this start (before the framework runs), and of later starts
        (from any thread): delivered as opened documents once started. */
    static void queueOpenedPaths (const juce::StringArray& paths);

    /** The opened-documents forms of a batch: the list, and the text of
        single-space-joined paths; a path with a space is quoted in both. */
    static juce::StringArray quotedPaths (const juce::StringArray& paths);
    static juce::String joinedPaths (const juce::StringArray& paths);
    /** A host plug-in's start: the argument the plug-in passes (HostSession::isHostArgument). */
    static bool isHostArgument (const juce::String& argument);

    /** Ends the process at once with status 0, after the settings are saved. */
    [[noreturn]] static void quitNow();

    const juce::String& getCommandLine() const noexcept { return commandLine; }
    KorvoMainWindow* getMainWindow() const noexcept { return mainWindow.get(); }
    GenericAppComponentLayers* getMainComponent() const noexcept { return mainComponent; }
    void setMainComponent (GenericAppComponentLayers* c) noexcept { mainComponent = c; }
    /** The GPU's largest texture side, never below 2048. */
    static int getMaxTextureSide();
    /** Starts loading the GL driver and making its context on a worker, once:
        the loader's lock is held meanwhile, so the threads the window's
        building needs are made first. */
    static void startGLProbeBesideWindow();
    /** Waits for the bundled faces made at start-up, before the first text is
        measured or drawn. */
    static void waitForStartupFonts();

private:
    void deliverQueuedPaths();
    /** The paint path chosen and the started app's own work begun, once the GL
        probe has finished (at once when none runs). */
    void afterGLProbe();

    juce::String commandLine;
    std::unique_ptr<sx::QueuedWindowEvents> queuedWindowEvents;
    std::unique_ptr<KorvoMainWindow> mainWindow;
    GenericAppComponentLayers* mainComponent = nullptr;
    std::thread artworkWarmer;
    std::thread fontWarmer;
};
