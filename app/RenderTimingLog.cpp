#include "app/RenderTimingLog.h"

#include "platform/SystemLog.h"

namespace
{
juce::int64 renderStamp = 0;
}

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
    logLine (formatElapsed ((double) (juce::Time::currentTimeMillis() - renderStamp) / 1000.0, label));
}
} // namespace sx
