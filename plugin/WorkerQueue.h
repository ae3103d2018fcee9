#pragma once
// Checks on worker threads, concurrently with each other, for the host whose
// main thread must stay free ('AffP'). Deadlines are on the monotonic clock.
// Stopping and alerts go to the main thread through JUCE's message queue;
// a message that arrives after the run has ended does nothing.
#include "plugin/CheckQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sx::plugin
{
class WorkerQueue final : public CheckQueue
{
public:
    explicit WorkerQueue (int workers = 4);
    ~WorkerQueue() override;

    void after (double seconds, std::function<void()> block) override;
    void sleepFor (double seconds) override;
    void toMainThread (std::function<void()> fn) override;
    void stopAll() override;
    bool isStopped() const override { return stopped.load(); }

private:
    using Clock = std::chrono::steady_clock;
    void work();

    std::mutex lock;
    std::condition_variable wake;
    std::multimap<Clock::time_point, std::function<void()>> due;
    std::vector<std::thread> threads;
    std::atomic<bool> stopped { false };
    // Messages posted to the main thread hold this weakly.
    std::shared_ptr<std::atomic<bool>> alive;
};
} // namespace sx::plugin
