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

/** Runs the flush hooks, waits for pending writes, then _Exit (code). */
[[noreturn]] void immediateExit (int code);
} // namespace sx
