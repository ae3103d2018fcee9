#pragma once
// The application started with posix_spawn: argv as given (no shell), stdin
// and stdout on /dev/null, no descriptor of the host inherited, stderr drained
// by a thread that keeps the first 300 bytes. Only this pid is ever signalled,
// and never once it has been reaped.
#include "plugin/ApplicationProcess.h"

#include <atomic>
#include <mutex>
#include <sys/types.h>
#include <thread>

namespace sx::plugin
{
class ChildApplicationProcess final : public ApplicationProcess
{
public:
    ChildApplicationProcess() = default;
    /** Ends a child that still runs and reaps it: no zombie is left. */
    ~ChildApplicationProcess() override;

    bool start (const std::string& program, const std::vector<std::string>& argv, std::string& error) override;
    bool isRunning() override;
    bool hasEnded (int& status) override;
    bool terminate() override;
    std::string failureText() override;

    /** The child's pid, 0 before a start. */
    pid_t pid() const { return child; }

    /** The kept error output (at most 300 bytes). */
    std::string errorOutput();

    /** Waits until the child has ended and is reaped (for tests and the host's finish). */
    void waitUntilEnded();

    static constexpr size_t keptErrorBytes = 300;

private:
    bool reapLocked (bool block);
    void drainErrors();
    void stopDrain();
    void endAfterTerm();

    std::mutex lock;
    pid_t child = 0;
    bool reaped = false;
    int exitStatus = 0;
    int errorPipe = -1, stopPipe[2] = { -1, -1 };
    std::thread drainer, killer;
    std::mutex errorLock, drainStopLock;
    std::string errors;
    std::atomic<bool> killerStarted { false };
};
} // namespace sx::plugin
