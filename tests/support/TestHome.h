#pragma once
// Every test runs with PRISMAL_RIMFOLD_HOME pointing at a fresh, empty
// temporary folder of its own (the test main starts one before each test), so
// no test touches the real user's files, sees what an earlier test in the same
// process left, or follows a home exported in the caller's shell; the XDG
// configuration and data folders point inside it too.
#include <juce_core/juce_core.h>

namespace sx::test
{
/** The temporary home of the running test. */
juce::File home();

/** A fresh, empty folder inside the temporary home. */
juce::File freshFolder (const juce::String& name);

/** Test main only: points the environment at a new, empty home for the next
    test. Earlier homes stay until the process ends (a test's leftovers may
    still be read by objects that outlive it). */
void startFreshHome();

/** Test main only: removes every home this process made. */
void removeHomes();
} // namespace sx::test
