#pragma once
// Posted once at the end of the application's initialisation: the deferred
// start and the OpenGL renderer follow on the first turn of the loop.
#include <juce_events/juce_events.h>

class InitializeCompleteMessage : public juce::CallbackMessage
{
public:
    void messageCallback() override;
};
