#include "platform/ImmediateExit.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace sx
{
namespace
{
struct ExitState
{
    std::mutex lock;
    std::condition_variable writesDone, requestsDone;
    std::map<int, std::function<void()>> hooks;
    int nextId = 1;
    int pendingWrites = 0, pendingRequests = 0;
};

// Never destroyed: immediateExit may run while statics are being torn down.
ExitState& state()
{
    static auto* s = new ExitState();
    return *s;
}
} // namespace

int addExitFlushHook (std::function<void()> hook)
{
    auto& s = state();
    std::lock_guard<std::mutex> g (s.lock);
    const int id = s.nextId++;
    s.hooks[id] = std::move (hook);
    return id;
}

void removeExitFlushHook (int id)
{
    auto& s = state();
    std::lock_guard<std::mutex> g (s.lock);
    s.hooks.erase (id);
}

namespace
{
/** Counts a scope in or out, waking the exit when the last one ends. */
void countScope (int ExitState::*pending, std::condition_variable ExitState::*done, int delta)
{
    auto& s = state();
    std::lock_guard<std::mutex> g (s.lock);
    if ((s.*pending += delta) == 0)
        (s.*done).notify_all();
}
} // namespace

PendingWriteScope::PendingWriteScope()
{
    countScope (&ExitState::pendingWrites, &ExitState::writesDone, 1);
}
PendingWriteScope::~PendingWriteScope()
{
    countScope (&ExitState::pendingWrites, &ExitState::writesDone, -1);
}
PendingRequestScope::PendingRequestScope()
{
    countScope (&ExitState::pendingRequests, &ExitState::requestsDone, 1);
}
PendingRequestScope::~PendingRequestScope()
{
    countScope (&ExitState::pendingRequests, &ExitState::requestsDone, -1);
}

void immediateExit (int code)
{
    auto& s = state();
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard<std::mutex> g (s.lock);
        for (auto& h : s.hooks)
            hooks.push_back (h.second);
    }
    for (auto& h : hooks)
        if (h)
            h();

    {
        std::unique_lock<std::mutex> g (s.lock);
        s.writesDone.wait (g, [&s] {
            return s.pendingWrites == 0;
        });
        s.requestsDone.wait_for (g, std::chrono::milliseconds (pendingRequestWaitMs), [&s] {
            return s.pendingRequests == 0;
        });
    }
    std::_Exit (code);
}
} // namespace sx
