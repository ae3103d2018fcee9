#include "core/SxRandom.h"

#include "core/SxPropertySet.h"

#include <mutex>

namespace
{
// One per thread: a render seeds and draws on its own thread, so its
// sequence depends on its seed alone, never on draws of a render running
// on another thread (a preview beside the preset thumbnails).
struct SeededGenerator
{
    juce::Random random { 0 };
    bool seeded = false;
};

SeededGenerator& seededGenerator()
{
    thread_local SeededGenerator generator;
    return generator;
}

// Our own generator rather than the framework's system one, which refuses a
// seed; it starts from a random seed like the system one.
struct UnitGenerator
{
    std::mutex lock;
    juce::Random random;
};

UnitGenerator& unitGenerator()
{
    static UnitGenerator generator;
    return generator;
}
} // namespace

float randomUnitFloat()
{
    // juce::Random has no lock of its own; the message thread and a job thread
    // may both pick seeds.
    auto& g = unitGenerator();
    const std::lock_guard<std::mutex> guard (g.lock);
    return g.random.nextFloat();
}

float randomSeedFloat()
{
    const auto stored = (float) formatFloatProperty (randomUnitFloat()).getDoubleValue();
    // Six digits can round up to 1; seeds stay below it.
    return stored < 1.0f ? stored : 0.999999f;
}

void seedRandomUnitFloat (juce::int64 seed)
{
    auto& g = unitGenerator();
    const std::lock_guard<std::mutex> guard (g.lock);
    g.random.setSeed (seed);
}

void setSharedRandomSeed (int seed)
{
    auto& g = seededGenerator();
    g.random.setSeed ((juce::int64) seed);
    g.seeded = true;
}

float nextSharedRandomFloat()
{
    auto& g = seededGenerator();
    if (! g.seeded)
    {
        g.random.setSeedRandomly();
        g.seeded = true;
    }
    return g.random.nextFloat();
}
