#pragma once
// Where the window controller's timed checks run. The host's main thread
// gets MainQueue (timers of the modal loop); 'AffP' gets WorkerQueue, whose
// checks run on worker threads and hand stopping and alerts to the main
// thread. Tests use a virtual clock in its place.
#include <functional>

namespace sx::plugin
{
class CheckQueue
{
public:
    virtual ~CheckQueue() = default;

    /** Runs block once, seconds from now, unless the queue has been stopped. */
    virtual void after (double seconds, std::function<void()> block) = 0;

    /** Pauses the check that calls it (the launch wait); returns early once stopped. */
    virtual void sleepFor (double seconds) = 0;

    /** Runs fn on the thread of the modal loop (at once when that is this thread). */
    virtual void toMainThread (std::function<void()> fn) = 0;

    /** The run is over: pending checks never run, running ones are waited for. */
    virtual void stopAll() = 0;

    /** True once stopAll has been called. */
    virtual bool isStopped() const = 0;
};
} // namespace sx::plugin
