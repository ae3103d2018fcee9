#pragma once
// The application this run started, as the window controller sees it. The
// real form is ChildApplicationProcess; tests put a scripted one in its place.
#include <string>
#include <vector>

namespace sx::plugin
{
class ApplicationProcess
{
public:
    virtual ~ApplicationProcess() = default;

    /** Starts the program with this argument vector; false with a reason on failure. */
    virtual bool start (const std::string& program, const std::vector<std::string>& argv, std::string& error) = 0;

    /** True while this run's child has not ended. */
    virtual bool isRunning() = 0;

    /** True once the child has ended; status is its exit code (or 128 + signal). */
    virtual bool hasEnded (int& status) = 0;

    /** Ends this run's child: SIGTERM, SIGKILL two seconds later. True when it was running. */
    virtual bool terminate() = 0;

    /** For "Failed to Launch": the first 300 bytes of its error output, else "exit status N". */
    virtual std::string failureText() = 0;
};
} // namespace sx::plugin
