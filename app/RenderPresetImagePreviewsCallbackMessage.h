#pragma once
// Delivers the preset thumbnails finished so far to the preset panel on the
// message thread; the results outlive the thread that made them.
#include "app/RenderPresetImagePreviewsThread.h"

class RenderPresetImagePreviewsCallbackMessage : public juce::CallbackMessage
{
public:
    RenderPresetImagePreviewsCallbackMessage (std::shared_ptr<RenderPresetImagePreviewsThread::Results> results,
                                              juce::Component::SafePointer<GenericAppComponentLayers> owner);
    void messageCallback() override;

private:
    std::shared_ptr<RenderPresetImagePreviewsThread::Results> results;
    juce::Component::SafePointer<GenericAppComponentLayers> owner;
};
