#pragma once
// The plain functions the plug-in's entry point calls around the
// launch-and-wait window, over one process-wide run state.
#include "plugin/ApplicationLookup.h"
#include "plugin/ChildApplicationProcess.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sx::plugin
{
class PluginsMainUIController;

/** The host signature that keeps its checks off the main thread. */
inline constexpr uint32_t hostSignatureAffinity = 0x41666650; // 'AffP'

/** What one loaded plug-in keeps between the host's calls. */
struct PluginRunState
{
    uint32_t hostSig = 0;
    std::string exchangeFolder;                           // with its trailing "/"
    std::function<LookupResult()> findApplication;        // the lookup of the installed places by default
    std::unique_ptr<ChildApplicationProcess> application; // this run's child, if any

    static PluginRunState& get();
};

/** The controller of the window that is up, else null. */
extern PluginsMainUIController* gpluginsMainUIController;

/** The whole launch-and-wait run; the controller is freed when it returns. */
void DoUI();

/** Closes the window of the current controller; -1279 when there is none. */
int16_t CloseUI();
int16_t IncreaseProgressBar();

/** Whether this run's application is still running. */
bool ApplicationIsRunning();

/** Ends this run's application (SIGTERM, then SIGKILL); true when it was running. */
bool KillApplication();

/** The monotonic clock in ticks of 1/60 s. */
uint32_t TickCount();

/** The start call's wait after the window: every 15 ticks (the first check at
    once) whether the reply-ready file exists, then whether the application
    runs; returns once it has ended, or while it runs with the reply there. */
void WaitForApplicationAfterUI (const std::string& replyReadyPath);

/** True when the host's checks run on worker threads. */
bool usesWorkerQueue (uint32_t hostSig);

/** True when an X display can be opened. */
bool hasDisplay();
} // namespace sx::plugin
