#pragma once
// The bake's child processes: each part of the recipes baked by a process of
// its own, and how each ended. JUCE's ChildProcess reports a child killed by
// a signal (the kernel's out-of-memory killer) as exit code 0, so a part that
// died looked done; here only a normal exit with status 0 counts.
#include <juce_core/juce_core.h>

#include <vector>

namespace sx::content
{
struct BakeChildOutcome
{
    bool started = false;
    bool exitedNormally = false;
    int exitCode = -1;
    int signal = 0;
    /** Everything it wrote to its standard output and error. */
    juce::String output;

    bool succeeded() const noexcept { return started && exitedNormally && exitCode == 0; }
    /** Why it failed ("was killed by signal 9 (Killed)", "exited with status 3", ...). */
    juce::String reason() const;
};

/** Runs every command at once and waits for all; one outcome each, in order. */
std::vector<BakeChildOutcome> runBakeChildren (const std::vector<juce::StringArray>& commands);

/** The problems of the parts' results in work for count recipes: every
    recipe needs its preset file and its look hash, or the bake is not done. */
juce::StringArray missingBakeResults (const juce::File& work, int count);
} // namespace sx::content
