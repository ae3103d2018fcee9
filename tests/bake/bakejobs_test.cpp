// How many bake processes run at once: the build's job count, one per 2.5 GB
// of available memory, never more than there are recipes.
#include "content/bake/BakeJobs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace sx::content;

// The result is the smallest of three bounds, but at least 1. For 15 jobs, 10 GB and 40 recipes
// the memory allows 10 / 2.5 = 4, so 4 run; with 512 MB it allows none, which is raised to 1, and
// no recipes also gives 1.
TEST (BakeJobs, TheJobCountAndTheMemoryBoundTheProcesses)
{
    // A 64-bit constant, so that products such as 64 * gb do not overflow an int.
    constexpr juce::int64 gb = 1ll << 30;
    const struct
    {
        const char* name;
        int jobs;
        juce::int64 available;
        int recipes, expected;
    } cases[] = {
        { "the job count, with memory to spare", 3, 64 * gb, 40, 3 },
        { "one per 2.5 GB available", 15, 10 * gb, 40, 4 },
        { "just under two processes' worth", 15, 5 * gb - 1, 40, 1 },
        { "no memory to speak of: still one", 8, 512ll << 20, 40, 1 },
        { "no more than the recipes", 15, 64 * gb, 2, 2 },
        { "no recipes", 4, 64 * gb, 0, 1 },
        { "memory unknown: the job count", 6, -1, 40, 6 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (bakeProcessCount (c.jobs, c.available, c.recipes), c.expected) << c.name;

    // An unknown job count is the processors, still bounded by the memory.
    const int processors = (int) std::max (1u, std::thread::hardware_concurrency());
    // A job count of 0 means unknown and a memory of -1 means unknown, so only the processors and
    // the recipes are left as bounds.
    EXPECT_EQ (bakeProcessCount (0, -1, 1000), std::min (processors, 1000));
    EXPECT_EQ (bakeProcessCount (0, 5 * gb, 1000), std::min (processors, 2));
}

// The environment belongs to the whole process, so both variables are saved first and put back at
// the end for the tests that follow.
TEST (BakeJobs, TheBuildsJobCountComesFromItsEnvironment)
{
    // The text is copied at once, because a later setenv may invalidate the pointer getenv
    // returned. Unset and empty both become an empty string, and are restored as unset.
    const auto saved = [] (const char* name) {
        const char* v = std::getenv (name);
        return v != nullptr ? juce::String (v) : juce::String();
    };
    const auto jobs = saved ("PRISMAL_BUILD_JOBS"), flags = saved ("MAKEFLAGS");
    const int processors = (int) std::max (1u, std::thread::hardware_concurrency());
    const struct
    {
        // A null pointer here means that the variable is unset for that row.
        const char *jobs, *makeflags;
        int expected;
    } cases[] = {
        { "5", nullptr, 5 },
        { "5", "-j9", 5 },
        { nullptr, " -j9 --jobserver-auth=3,4", 9 },
        { nullptr, "k", processors },
        { "none", nullptr, processors },
        { nullptr, nullptr, processors },
    };
    for (const auto& c : cases)
    {
        // Both variables are set or removed for every row, so nothing carries over from the row
        // before.
        c.jobs != nullptr ? ::setenv ("PRISMAL_BUILD_JOBS", c.jobs, 1) : ::unsetenv ("PRISMAL_BUILD_JOBS");
        c.makeflags != nullptr ? ::setenv ("MAKEFLAGS", c.makeflags, 1) : ::unsetenv ("MAKEFLAGS");
        EXPECT_EQ (buildJobCount(), c.expected)
            << (c.jobs != nullptr ? c.jobs : "-") << " " << (c.makeflags != nullptr ? c.makeflags : "-");
    }
    // The loop uses EXPECT, not ASSERT, so a failing row still reaches these two lines.
    jobs.isNotEmpty() ? ::setenv ("PRISMAL_BUILD_JOBS", jobs.toRawUTF8(), 1) : ::unsetenv ("PRISMAL_BUILD_JOBS");
    flags.isNotEmpty() ? ::setenv ("MAKEFLAGS", flags.toRawUTF8(), 1) : ::unsetenv ("MAKEFLAGS");
    EXPECT_GT (availableMemory(), 0);
}
