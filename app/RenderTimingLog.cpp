/*
 * Measures renders in wall-clock milliseconds from one shared stamp, and start-up on a steady
 * clock. startRenderTiming has to run before logElapsed, since a stamp still at 0 would count from
 * the epoch.
 */
#include "app/RenderTimingLog.h"

#include "platform/SystemLog.h"

#include <atomic>
#include <chrono>

namespace
{
juce::int64 renderStamp = 0;
// Static start-up runs before main, so this is close to the process start.
const auto processStart = std::chrono::steady_clock::now();
std::atomic<bool> firstPreviewLogged { false };
} // namespace

namespace sx
{
void startRenderTiming()
{
    renderStamp = juce::Time::currentTimeMillis();
}

juce::int64 getRenderTimingStamp()
{
    return renderStamp;
}

juce::String formatElapsed (double seconds, const juce::String& label)
{
    char text[64];
    std::snprintf (text, sizeof (text), "Total: %f ", seconds);
    return juce::String (text) + label;
}

void logElapsed (const juce::String& label)
{
    // Dividing by 1000.0 keeps the fraction: 1234 ms is logged as 1.234000.
    logLine (formatElapsed ((double) (juce::Time::currentTimeMillis() - renderStamp) / 1000.0, label));
}

double secondsSinceStart()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - processStart).count();
}

void logFirstPreviewOnScreen()
{
    // exchange sets the flag and returns its old value in one step, so only the first caller logs.
    if (! firstPreviewLogged.exchange (true))
        logLine (formatElapsed (secondsSinceStart(), "First Preview On Screen"));
}
} // namespace sx
