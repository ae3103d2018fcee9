/*
 * Runs one launch-and-wait session on the host's thread and offers small functions that act on the
 * session or its child process. DoUI completes the shared PluginRunState, picks a window and a
 * check queue to suit the display and the host, and blocks in the controller's run. The state
 * outlives the session, so the child can still be queried, waited for or ended afterwards.
 */
#include "plugin/PluginUI.h"

#include "plugin/ExchangePaths.h"
#include "plugin/HeadlessLaunchWait.h"
#include "plugin/LaunchWaitWindow.h"
#include "plugin/MainQueue.h"
#include "plugin/PluginsMainUIController.h"
#include "plugin/WorkerQueue.h"
#include "plugin/XErrorGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

namespace sx::plugin
{
// Not owned: DoUI points it at a controller on its own stack for the length of run and then clears
// it.
PluginsMainUIController* gpluginsMainUIController = nullptr;

PluginRunState& PluginRunState::get()
{
    static PluginRunState state;
    return state;
}

uint32_t TickCount()
{
    timespec now {};
    ::clock_gettime (CLOCK_MONOTONIC, &now);
    // Sixtieths of a second: 2.5 s gives 120 + 30 = 150. The count wraps at 32 bits after about
    // 828 days, so compare times by unsigned subtraction.
    return uint32_t (uint64_t (now.tv_sec) * 60u + uint64_t (now.tv_nsec) * 60u / 1000000000u);
}

// Returns when the reply exists or the child has gone, without saying which; the caller has to
// look for the file.
void WaitForApplicationAfterUI (const std::string& replyReadyPath)
{
    for (;;)
    {
        struct stat st;
        const bool ready = ::stat (replyReadyPath.c_str(), &st) == 0;
        if (! ApplicationIsRunning() || ready)
            return;
        // 15 ticks: a quarter of a second.
        timespec pause { 0, 250000000 };
        while (::nanosleep (&pause, &pause) != 0 && errno == EINTR)
        {}
    }
}

bool usesWorkerQueue (uint32_t hostSig)
{
    return hostSig == hostSignatureAffinity;
}

bool hasDisplay()
{
    const char* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == 0)
        return false;
    XErrorGuard guard;
    // DISPLAY may name a server that does not answer, so a connection is tried.
    if (Display* d = XOpenDisplay (nullptr); d != nullptr)
    {
        XCloseDisplay (d);
        return true;
    }
    return false;
}

void DoUI()
{
    auto& state = PluginRunState::get();
    // Folder and lookup are filled in only when unset, so values placed in the state beforehand
    // win and stay for later runs.
    if (state.exchangeFolder.empty())
        state.exchangeFolder = getImagePathDirectory();
    if (! state.findApplication)
        state.findApplication = [] {
            return findApplication (LookupPlaces::fromEnvironment());
        };
    // Each run starts its own child; the previous one was ended at its finish.
    state.application = std::make_unique<ChildApplicationProcess>();

    // The host's calling thread is JUCE's message thread while the window lives.
    juce::ScopedJuceInitialiser_GUI juce;
    // Declared after the JUCE initialiser and before ui, so on any exit the window goes first,
    // then this guard, then JUCE.
    std::unique_ptr<XErrorGuard> xErrors;
    std::unique_ptr<LaunchWaitUi> ui;
    if (hasDisplay())
    {
        xErrors = std::make_unique<XErrorGuard>();
        ui = std::make_unique<LaunchWaitWindow>();
    }
    else
        ui = std::make_unique<HeadlessLaunchWait>();

    std::unique_ptr<CheckQueue> queue;
    if (usesWorkerQueue (state.hostSig))
        queue = std::make_unique<WorkerQueue>();
    else
        queue = std::make_unique<MainQueue>();

    {
        // The inner scope destroys the controller before the queue and window it was handed.
        PluginsMainUIController controller (
            { *ui, *queue, *state.application, state.findApplication, state.exchangeFolder });
        gpluginsMainUIController = &controller;
        controller.run();
        gpluginsMainUIController = nullptr;
    }
    queue.reset();
    ui.reset();
}

int16_t CloseUI()
{
    // No session is running, so there is nothing to close.
    if (gpluginsMainUIController == nullptr)
        return -1279;
    gpluginsMainUIController->closeUI();
    return 0;
}

int16_t IncreaseProgressBar()
{
    if (gpluginsMainUIController == nullptr)
        return -1279;
    gpluginsMainUIController->increaseProgressBar();
    return 0;
}

bool ApplicationIsRunning()
{
    // Null until the first DoUI, which counts as not running.
    auto& app = PluginRunState::get().application;
    return app != nullptr && app->isRunning();
}

bool KillApplication()
{
    auto& app = PluginRunState::get().application;
    // False both when there is no child and when terminate reports failure.
    return app != nullptr && app->terminate();
}
} // namespace sx::plugin
