#include "core/SxRandom.h"

#include <mutex>

namespace
{
struct SharedGenerator
{
    std::mutex lock;
    juce::Random random { 0 };
    bool seeded = false;
};

SharedGenerator& sharedGenerator()
{
    static SharedGenerator generator;
    return generator;
}

std::mutex& systemRandomLock()
{
    static std::mutex m;
    return m;
}
} // namespace

float randomUnitFloat()
{
    // juce::Random has no lock of its own; the message thread and a job thread
    // may both pick seeds.
    const std::lock_guard<std::mutex> guard (systemRandomLock());
    return juce::Random::getSystemRandom().nextFloat();
}

void setSharedRandomSeed (int seed)
{
    auto& g = sharedGenerator();
    const std::lock_guard<std::mutex> guard (g.lock);
    g.random.setSeed ((juce::int64) seed);
    g.seeded = true;
}

float nextSharedRandomFloat()
{
    auto& g = sharedGenerator();
    const std::lock_guard<std::mutex> guard (g.lock);
    if (! g.seeded)
    {
        g.random.setSeedRandomly();
        g.seeded = true;
    }
    return g.random.nextFloat();
}
