#pragma once
// SIGTERM and SIGINT become a quit request: the handler only wakes a watcher
// thread, which calls the given function (it posts to the message thread).
#include <functional>

namespace sx
{
struct QuitSignals
{
    /** Installs the handlers once; later calls replace the function. */
    static bool install (std::function<void (int signal)> onSignal);
};
} // namespace sx
