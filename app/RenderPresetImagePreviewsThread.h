#pragma once
// Renders a thumbnail of every preset of the preset panel's list by applying
// it to a small copy of the photo on a thread of its own, and hands them to
// the panel as they finish. Only products that ask for it run it.
#include "core/SxImageRgbaBytes.h"
#include "core/SxSmartPtr.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class GenericAppComponentLayers;

class RenderPresetImagePreviewsThread : public juce::Thread
{
public:
    /** What the thread hands over; shared with the messages that deliver it,
        which may arrive after the thread is gone. */
    struct Results
    {
        juce::CriticalSection lock;
        std::vector<SxRef<SxImageRgbaBytes>> thumbnails;
        juce::StringArray paths;
    };

    /** Takes what it needs from the main component on the message thread: the
        working image, the panel's paths and the canvas layer's class. */
    explicit RenderPresetImagePreviewsThread (GenericAppComponentLayers& owner);
    ~RenderPresetImagePreviewsThread() override;

    void run() override;
    const std::shared_ptr<Results>& getResults() const noexcept { return results; }

    static constexpr int thumbnailSide = 300;

private:
    juce::Component::SafePointer<GenericAppComponentLayers> owner;
    SxRef<SxImageRgbaBytes> working;
    juce::StringArray paths, alreadyShown;
    juce::String canvasClass;
    std::shared_ptr<Results> results = std::make_shared<Results>();
};
