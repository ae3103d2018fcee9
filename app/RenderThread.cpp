#include "app/RenderThread.h"

#include "app/GenericAppComponentLayers.h"
#include "app/RenderPreviewCompleteMessage.h"
#include "layers/LayerManager.h"

RenderThread::RenderThread (GenericAppComponentLayers& o, const SxKernelRect& a)
    : juce::Thread ("Rendering..."), owner (o), area (a)
{
}

RenderThread::~RenderThread()
{
    // Only reached after the completion joined the thread.
    jassert (! isThreadRunning());
}

void RenderThread::run()
{
    // The result stays cached in the layers; the completion renders again
    // from those caches on the message thread.
    if (auto* stack = owner.getLayerManager())
        stack->render (&area, false, false);
    if (completion != nullptr)
        std::exchange (completion, nullptr)->post();
}
