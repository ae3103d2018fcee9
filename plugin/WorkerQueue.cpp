/*
 * Runs delayed blocks on a few threads that share one map sorted by due time. Adding a block wakes
 * the workers, and a worker takes the earliest entry once it is due. One mutex guards the map;
 * stopAll empties it and ends the threads for good.
 */
#include "plugin/WorkerQueue.h"

#include <juce_events/juce_events.h>

namespace sx::plugin
{
WorkerQueue::WorkerQueue (int workers) : alive (std::make_shared<std::atomic<bool>> (true))
{
    for (int i = 0; i < workers; ++i)
        threads.emplace_back ([this] {
            work();
        });
}

WorkerQueue::~WorkerQueue()
{
    stopAll();
}

void WorkerQueue::after (double seconds, std::function<void()> block)
{
    const auto when =
        Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
    {
        std::lock_guard<std::mutex> g (lock);
        if (stopped)
            return;
        due.emplace (when, std::move (block));
    }
    wake.notify_all();
}

void WorkerQueue::sleepFor (double seconds)
{
    const auto until =
        Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
    std::unique_lock<std::mutex> g (lock);
    // The predicate ignores wake-ups meant for new blocks, so only a stop cuts the sleep short.
    wake.wait_until (g, until, [this] {
        return stopped.load();
    });
}

void WorkerQueue::toMainThread (std::function<void()> fn)
{
    std::weak_ptr<std::atomic<bool>> token = alive;
    juce::MessageManager::callAsync ([token, fn = std::move (fn)] {
        if (auto a = token.lock(); a != nullptr && a->load())
            fn();
    });
}

void WorkerQueue::work()
{
    std::unique_lock<std::mutex> g (lock);
    while (! stopped)
    {
        if (due.empty())
        {
            wake.wait (g);
            continue;
        }
        const auto first = due.begin()->first;
        if (Clock::now() < first)
        {
            wake.wait_until (g, first);
            continue;
        }
        auto block = std::move (due.begin()->second);
        due.erase (due.begin());
        // Unlocked so that the block can call after or sleepFor, which take the same mutex, and
        // other workers can go on.
        g.unlock();
        block();
        g.lock();
    }
}

void WorkerQueue::stopAll()
{
    {
        std::lock_guard<std::mutex> g (lock);
        stopped = true;
        due.clear();
    }
    alive->store (false);
    wake.notify_all();
    // Joined outside the lock, which the workers need in order to finish. A worker that calls this
    // skips itself, since a thread cannot join itself.
    for (auto& t : threads)
        if (t.joinable() && t.get_id() != std::this_thread::get_id())
            t.join();
}
} // namespace sx::plugin
