#pragma once
// Delivered on the message thread when a preview render's pass has run.
#include <juce_events/juce_events.h>

class RenderThread;

class RenderPreviewCompleteMessage : public juce::CallbackMessage
{
public:
    /** serial tells this render from a later one that got the same address
        after this one was completed early and deleted. */
    RenderPreviewCompleteMessage (RenderThread* t, juce::uint64 s) noexcept : thread (t), serial (s) {}
    void messageCallback() override;

    RenderThread* thread;
    juce::uint64 serial;
};
