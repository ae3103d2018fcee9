#pragma once
// The stopwatch of the preview renders: one log line per finished render.
#include <juce_core/juce_core.h>

namespace sx
{
/** Sets the render stamp to now (message thread). */
void startRenderTiming();
/** The log line: "Total: <seconds, six decimals> <label>". */
juce::String formatElapsed (double seconds, const juce::String& label);
/** Writes the seconds since the stamp with label to the system log. */
void logElapsed (const juce::String& label);
/** Seconds since the process started. */
double secondsSinceStart();
/** Once per process: the time from start to the first rendered preview on screen. */
void logFirstPreviewOnScreen();
/** The stamp (milliseconds since the epoch), for tests. */
juce::int64 getRenderTimingStamp();
} // namespace sx
