#pragma once
// How many bake processes run at once. Each holds 1.5 to 2.1 GB, and the bake
// runs beside the build's compiles: it takes no more processes than the
// build's job count, nor more than one per 2.5 GB of available memory.
#include <juce_core/juce_core.h>

namespace sx::content
{
/** The memory one bake process is counted with. */
inline constexpr juce::int64 bytesPerBakeProcess = 5ll << 29; // 2.5 GB

/** buildJobs: the build's job count (0 or less: unknown); availableBytes: the
    memory available (negative: unknown). At least one, at most recipes. */
int bakeProcessCount (int buildJobs, juce::int64 availableBytes, int recipes);

/** The build's job count: PRISMAL_BUILD_JOBS, else make's -j from MAKEFLAGS,
    else the number of processors. */
int buildJobCount();

/** MemAvailable from /proc/meminfo in bytes; -1 when it cannot be read. */
juce::int64 availableMemory();
} // namespace sx::content
