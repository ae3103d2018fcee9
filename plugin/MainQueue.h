#pragma once
// Checks as one-shot JUCE timers, served by the window's modal loop on the
// host's thread. The launch wait sleeps on that thread, as the loop would.
#include "plugin/CheckQueue.h"

#include <memory>
#include <vector>

namespace sx::plugin
{
class MainQueue final : public CheckQueue
{
public:
    MainQueue();
    ~MainQueue() override;

    void after (double seconds, std::function<void()> block) override;
    void sleepFor (double seconds) override;
    void toMainThread (std::function<void()> fn) override;
    void stopAll() override;
    bool isStopped() const override { return stopped; }

private:
    struct OneShot;
    std::vector<std::unique_ptr<OneShot>> timers;
    bool stopped = false;
};
} // namespace sx::plugin
