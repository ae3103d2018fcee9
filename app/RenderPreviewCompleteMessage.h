#pragma once
// Delivered on the message thread when a preview render's pass has run.
#include <juce_events/juce_events.h>

class RenderThread;

class RenderPreviewCompleteMessage : public juce::CallbackMessage
{
public:
    explicit RenderPreviewCompleteMessage (RenderThread* t) noexcept : thread (t) {}
    void messageCallback() override;

    RenderThread* thread;
};
