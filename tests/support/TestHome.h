#pragma once
// Every test process runs with PRISMAL_RIMFOLD_HOME pointing at a fresh
// temporary folder, so no test touches the real user's files; the XDG
// configuration and data folders point inside it too.
#include <juce_core/juce_core.h>

namespace sx::test
{
/** The temporary home of this test process (created by the test main). */
juce::File home();

/** A fresh, empty folder inside the temporary home. */
juce::File freshFolder (const juce::String& name);
} // namespace sx::test
