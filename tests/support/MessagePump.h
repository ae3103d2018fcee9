#pragma once
// Waiting on the message loop for what a test expects to happen.
#include <functional>
#include <juce_events/juce_events.h>

namespace sx::test
{
/** Delivers messages until done() holds, for at most maxMs: the limit is
    generous, as a busy machine runs timers late. */
inline bool pumpUntil (const std::function<bool()>& done, int maxMs = 10000)
{
    for (int waited = 0; waited < maxMs && ! done(); waited += 5)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return done();
}
} // namespace sx::test
