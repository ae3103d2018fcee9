#pragma once
// The launch-and-wait run: shows the window, starts the application 0.3 s
// later, looks for the reply-ready file from 2 s on (every second), watches
// the application from 5 s after it was seen running, and lets the user
// cancel. Its modal loop is what keeps the host's start call waiting.
//
// The window, the queue of checks, the lookup and the process are handed in,
// so the same timeline runs on the host's thread, on workers, or on a
// virtual clock in tests.
#include "plugin/ApplicationLookup.h"
#include "plugin/ApplicationProcess.h"
#include "plugin/CheckQueue.h"
#include "plugin/LaunchWaitUi.h"

#include <atomic>
#include <functional>
#include <string>

namespace sx::plugin
{
class PluginsMainUIController
{
public:
    struct Parts
    {
        LaunchWaitUi& ui;
        CheckQueue& queue;
        ApplicationProcess& application;
        std::function<LookupResult()> findApplication;
        std::string exchangeFolder; // with its trailing "/"
    };

    explicit PluginsMainUIController (Parts parts);
    /** Stops every pending check; the caller frees the controller when the run is over. */
    ~PluginsMainUIController();

    /** The whole modal run; returns when the reply is there, the application has
        ended, or the user cancelled. */
    void run();

    void launchFirstTime();
    void launchApplication();
    void checkFiles();
    void checkAppRunning();
    void triggerLaunchedBool() { launchTimerTriggered = true; }
    /** The close button: asks, and cancels on "Yes". The window itself stays. */
    bool windowShouldClose();
    void closeAndCancel();
    void closeUI();
    void deleteAppFlagFile();
    void increaseProgressBar() {}
    void setActionDataUsage (bool use) { useActionData = use; }

    /** The launch argument: "Photoshop" immediately followed by the folder. */
    static std::string launchArgument (const std::string& exchangeFolder) { return "Photoshop" + exchangeFolder; }

    std::atomic<bool> launched { false }, useActionData { false }, shouldQuit { false }, launchTimerTriggered { false },
        launchSuccessful { false }, didFinishAndCloseUI { false };

private:
    bool replyReady() const;
    void endRun (bool alertFailure);
    void launchFailed (const std::string& title, const std::string& text);

    Parts parts;
    // Set by the launch when the application quit with status 0 before it was
    // seen: the next check ends the run as a cancel.
    std::atomic<bool> applicationQuit { false };
    std::atomic<bool> runEnding { false };
};
} // namespace sx::plugin
