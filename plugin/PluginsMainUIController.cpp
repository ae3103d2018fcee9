/*
 * Keeps the host waiting in a modal window while delayed checks on a queue start the application
 * and look for the end of the run. A reply file, a quit request or an ended application leads to
 * endRun, which stops the modal loop on the main thread; run then stops the queue and closes the
 * window. Checks may run on several threads at once, so they communicate through atomic flags, and
 * the repeating ones queue their own successors.
 */
#include "plugin/PluginsMainUIController.h"

#include "plugin/ExchangePaths.h"

#include <sys/stat.h>
#include <unistd.h>

namespace sx::plugin
{
PluginsMainUIController::PluginsMainUIController (Parts p) : parts (std::move (p)) {}

PluginsMainUIController::~PluginsMainUIController()
{
    parts.queue.stopAll();
}

bool PluginsMainUIController::replyReady() const
{
    struct stat st;
    return ::stat (FrRelativeToAbsolutePath (parts.exchangeFolder, FxFlagFileIn).c_str(), &st) == 0;
}

void PluginsMainUIController::deleteAppFlagFile()
{
    ::unlink (FrRelativeToAbsolutePath (parts.exchangeFolder, FxFlagFileIn).c_str());
}

// shouldQuit, applicationQuit and runEnding are not reset here, so each run needs a fresh
// controller.
void PluginsMainUIController::run()
{
    didFinishAndCloseUI = false;
    launchTimerTriggered = false;
    launchSuccessful = false;
    launched = false;
    useActionData = false;

    // A reply left from an earlier run must not end this one early.
    deleteAppFlagFile();

    parts.ui.showWindow ([this] {
        windowShouldClose();
    });
    parts.queue.after (0.3, [this] {
        launchFirstTime();
    });
    parts.queue.after (2.0, [this] {
        checkFiles();
    });

    parts.ui.runModal();

    didFinishAndCloseUI = true;
    // Stopped before the window closes, as pending blocks hold this and use the window.
    parts.queue.stopAll();
    parts.ui.stopModal();
    closeUI();
}

void PluginsMainUIController::launchFirstTime()
{
    // A cancel confirmed before the launch leaves the application unstarted.
    if (! shouldQuit)
        launchApplication();
    launched = true;
}

void PluginsMainUIController::launchFailed (const std::string& title, const std::string& text)
{
    // Nothing will answer: once the user has read why, the run ends as a
    // cancel at the next check (without a display at once).
    if (parts.ui.isHeadless())
        shouldQuit = true;
    parts.queue.toMainThread ([this, title, text] {
        parts.ui.showAlert (title, text);
        shouldQuit = true;
    });
}

void PluginsMainUIController::launchApplication()
{
    const auto found = parts.findApplication();
    if (! found.found)
    {
        launchFailed (found.alertTitle, found.alertText);
        return;
    }

    std::string error;
    if (! parts.application.start (found.executable, { found.executable, launchArgument (parts.exchangeFolder) },
                                   error))
    {
        didFinishAndCloseUI = true;
        launchFailed ("Failed to Launch", error);
        return;
    }

    // After the first 0.2 s the loop polls at most 1000 times, 0.01 s apart, so for about 10 s,
    // and gives up early when the queue stops. A process neither running nor ended is asked again;
    // one that ended with a nonzero status goes to the failure below.
    parts.queue.sleepFor (0.2);
    for (int i = 0; i < 1000 && ! parts.queue.isStopped(); ++i)
    {
        if (parts.application.isRunning())
        {
            launchSuccessful = true;
            parts.queue.after (2.0, [this] {
                triggerLaunchedBool();
            });
            parts.queue.after (5.0, [this] {
                checkAppRunning();
            });
            return;
        }
        int status = 0;
        if (parts.application.hasEnded (status))
        {
            if (status == 0)
            {
                // A start for a host never hands over to a running instance,
                // so a clean exit here is the user quitting at once.
                applicationQuit = true;
                return;
            }
            break;
        }
        parts.queue.sleepFor (0.01);
    }
    if (parts.queue.isStopped())
        return;
    didFinishAndCloseUI = true;
    launchFailed ("Failed to Launch", parts.application.failureText());
}

void PluginsMainUIController::endRun (bool alertFailure)
{
    // checkFiles and checkAppRunning can get here together on two workers; the exchange lets just
    // the first one end the run.
    if (runEnding.exchange (true))
        return;
    didFinishAndCloseUI = true;
    parts.queue.toMainThread ([this, alertFailure] {
        parts.ui.stopModal();
        if (alertFailure)
            parts.ui.showAlert ("Korvolab Plugin Application Failed", "Korvolab Plugin Application failed to run");
    });
}

void PluginsMainUIController::checkFiles()
{
    if (runEnding)
        return;
    const bool ready = replyReady();
    if (ready || shouldQuit || applicationQuit)
    {
        // The alert needs a quit request, no reply, and an application seen running less than two
        // seconds ago. Seen at 0.5 s and cancelled at 1 s, the check at 2 s raises it; from 2.5 s
        // on the timer flag rules it out.
        endRun (! ready && shouldQuit && ! launchTimerTriggered && launchSuccessful);
        return;
    }
    parts.queue.after (1.0, [this] {
        checkFiles();
    });
}

void PluginsMainUIController::checkAppRunning()
{
    if (didFinishAndCloseUI || runEnding)
        return;
    if (! parts.application.isRunning())
    {
        // No alert here: whether a usable reply was left is settled later, in the continue call.
        endRun (false);
        return;
    }
    parts.queue.after (1.0, [this] {
        checkAppRunning();
    });
}

bool PluginsMainUIController::windowShouldClose()
{
    if (parts.ui.confirm ("Are You Sure You Want To Quit?",
                          "This will cancel the plugin and close the plugin application.", "Yes", "No"))
        closeAndCancel();
    // False keeps the window open even after a "Yes"; it closes at the end of run.
    return false;
}

void PluginsMainUIController::closeAndCancel()
{
    parts.application.terminate();
    shouldQuit = true;
    // The first regular check may still be up to two seconds away.
    parts.queue.after (1.0, [this] {
        checkFiles();
    });
}

void PluginsMainUIController::closeUI()
{
    parts.ui.closeWindow();
}
} // namespace sx::plugin
