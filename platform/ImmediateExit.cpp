#include "platform/ImmediateExit.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/shm.h>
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

namespace
{
/** Marks every System V shared memory segment the process has attached for
    removal once its last user detaches. The framework keeps each window's
    image for the X server in one and removes it only in the image's
    destructor, which an immediate exit never runs: each would otherwise stay
    behind until the machine restarts, and once the system's limit of
    segments is reached no program gets one. */
void releaseSharedMemory()
{
    std::FILE* maps = std::fopen ("/proc/self/maps", "r");
    if (maps == nullptr)
        return;
    char line[512];
    while (std::fgets (line, sizeof (line), maps) != nullptr)
    {
        // "start-end perms offset dev inode /SYSVkey (deleted)": the inode is the segment's id.
        unsigned long inode = 0;
        char path[64] = {};
        if (std::sscanf (line, "%*s %*s %*s %*s %lu %63s", &inode, path) == 2 && std::strncmp (path, "/SYSV", 5) == 0)
            ::shmctl ((int) inode, IPC_RMID, nullptr);
    }
    std::fclose (maps);
}
} // namespace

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
    releaseSharedMemory();
    std::_Exit (code);
}
} // namespace sx
