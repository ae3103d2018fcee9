#pragma once
// The application's log: the system log, echoed on standard error.
#include <juce_core/juce_core.h>

namespace sx
{
/** Writes one line as plain text (never as a format). */
void logLine (const juce::String& text);
} // namespace sx
