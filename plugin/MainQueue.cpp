#include "plugin/MainQueue.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace sx::plugin
{
struct MainQueue::OneShot final : juce::Timer
{
    std::function<void()> block;
    bool done = false, inCallback = false;
    void timerCallback() override
    {
        stopTimer();
        if (! done)
        {
            done = true;
            inCallback = true;
            auto b = std::move (block);
            b();
            inCallback = false;
        }
    }
};

MainQueue::MainQueue() = default;
MainQueue::~MainQueue()
{
    stopAll();
}

void MainQueue::after (double seconds, std::function<void()> block)
{
    if (stopped)
        return;
    // Fired timers are dropped here rather than inside their own callback.
    timers.erase (std::remove_if (timers.begin(), timers.end(),
                                  [] (auto& t) {
                                      return t->done && ! t->inCallback;
                                  }),
                  timers.end());
    auto t = std::make_unique<OneShot>();
    t->block = std::move (block);
    t->startTimer (juce::jmax (1, juce::roundToInt (seconds * 1000.0)));
    timers.push_back (std::move (t));
}

void MainQueue::sleepFor (double seconds)
{
    timespec ts { time_t (seconds), long ((seconds - double (time_t (seconds))) * 1e9) };
    while (::nanosleep (&ts, &ts) != 0 && errno == EINTR)
    {}
}

void MainQueue::toMainThread (std::function<void()> fn)
{
    fn();
}

void MainQueue::stopAll()
{
    stopped = true;
    for (auto& t : timers)
    {
        t->stopTimer();
        t->done = true;
    }
    // A timer may be the caller (a check that ends the run); keep the objects
    // until the queue goes.
}
} // namespace sx::plugin
