#pragma once
// The one background preview render: runs the stack's pass over an area and
// posts its completion to the message thread.
#include "core/SxKernelRect.h"

#include <juce_events/juce_events.h>

class GenericAppComponentLayers;
class RenderPreviewCompleteMessage;

class RenderThread : public juce::Thread
{
public:
    RenderThread (GenericAppComponentLayers& owner, const SxKernelRect& area);
    ~RenderThread() override;

    void run() override;

    GenericAppComponentLayers& getOwner() const noexcept { return owner; }
    const SxKernelRect& getArea() const noexcept { return area; }
    /** Linked before the thread starts; posted (and then owned by the message
        queue) when the pass has run. */
    void setCompletionMessage (RenderPreviewCompleteMessage* message) noexcept { completion = message; }

private:
    GenericAppComponentLayers& owner;
    RenderPreviewCompleteMessage* completion = nullptr;
    SxKernelRect area;

    JUCE_DECLARE_NON_COPYABLE (RenderThread)
};
