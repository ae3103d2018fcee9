/*
 * Moves each finished thumbnail from the shared results into the preset panel, then repaints its
 * list once.
 */
#include "app/RenderPresetImagePreviewsCallbackMessage.h"

#include "app/GenericAppComponentLayers.h"

RenderPresetImagePreviewsCallbackMessage::RenderPresetImagePreviewsCallbackMessage (
    std::shared_ptr<RenderPresetImagePreviewsThread::Results> r, juce::Component::SafePointer<GenericAppComponentLayers> o)
    : results (std::move (r)), owner (o)
{
}

void RenderPresetImagePreviewsCallbackMessage::messageCallback()
{
    // The component may be gone by the time the message arrives; the SafePointer then gives null.
    auto* main = owner.getComponent();
    auto* panel = main != nullptr ? main->getPresetManager() : nullptr;
    if (panel == nullptr)
        return;
    const juce::ScopedLock sl (results->lock);
    for (size_t i = 0; i < results->thumbnails.size(); ++i)
        if (auto& thumbnail = results->thumbnails[i])
        {
            panel->setPresetThumbnail (results->paths[(int) i], thumbnail.get());
            // Emptying the slot, not erasing it, keeps thumbnails and paths aligned and stops a
            // later message delivering it again.
            thumbnail.reset();
        }
    panel->repaintList();
}
