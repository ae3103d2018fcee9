#pragma once
// The one way the application ends: what must persist is flushed first, then
// the process ends at once (no destructors, no exit handlers, threads cut off).
#include <functional>

namespace sx
{
/** Registers work run by immediateExit before the process ends (saving a
    settings store). Returns an id for removeExitFlushHook. Any thread. */
int addExitFlushHook (std::function<void()> hook);
void removeExitFlushHook (int id);

/** A file write that immediateExit waits for (photo writes on a worker).
    Hold one for the duration of the write. */
class PendingWriteScope
{
public:
    PendingWriteScope();
    ~PendingWriteScope();
    PendingWriteScope (const PendingWriteScope&) = delete;
    PendingWriteScope& operator= (const PendingWriteScope&) = delete;
};

/** A request to the network that immediateExit waits for, though only up
    to pendingRequestWaitMs (a sign-up sent just before quitting). Hold one
    for the duration of the request. */
class PendingRequestScope
{
public:
    PendingRequestScope();
    ~PendingRequestScope();
    PendingRequestScope (const PendingRequestScope&) = delete;
    PendingRequestScope& operator= (const PendingRequestScope&) = delete;
};

/** How long the exit waits for pending requests: a host that never answers
    must not keep the program from ending. */
constexpr int pendingRequestWaitMs = 5000;

/** Runs the flush hooks, waits for pending writes and (within the bound)
    pending requests, marks the process's shared memory segments for
    removal, then _Exit (code). */
[[noreturn]] void immediateExit (int code);
} // namespace sx
