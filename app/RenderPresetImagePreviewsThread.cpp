#include "app/RenderPresetImagePreviewsThread.h"

#include "app/GenericAppComponentLayers.h"
#include "app/PresetThumbnailRenderer.h"
#include "app/RenderPresetImagePreviewsCallbackMessage.h"
#include "core/PresetFile.h"
#include "layers/LayerManager.h"

RenderPresetImagePreviewsThread::RenderPresetImagePreviewsThread (GenericAppComponentLayers& ownerToUse)
    : juce::Thread ({}), owner (&ownerToUse)
{
    working = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (ownerToUse.getSourceImage()));
    if (auto* panel = ownerToUse.getPresetManager())
    {
        paths = panel->getThumbnailPaths();
        for (const auto& p : paths)
            if (panel->hasThumbnail (p))
                alreadyShown.add (p);
    }
    if (auto* stack = ownerToUse.getLayerManager())
        if (auto* canvas = stack->getCanvasLayer())
            canvasClass = getLayerClassKey (*canvas);
}

RenderPresetImagePreviewsThread::~RenderPresetImagePreviewsThread()
{
    // Never killed: a preset may be rendering under the render lock.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

void RenderPresetImagePreviewsThread::run()
{
    if (! working)
        return;
    // The copy made for the job becomes the thumbnails' photo itself.
    PresetThumbnailRenderer renderer (std::move (working), thumbnailSide, canvasClass);

    for (const auto& path : paths)
    {
        const juce::File file (path);
        if (file.getFileExtension().equalsIgnoreCase (".prel") || file.getParentDirectory().getFileName() == "Layer_Presets"
            || alreadyShown.contains (path))
            continue;

        SxPropertySet set;
        const bool usable = PresetFile::read (file, set) && set.getAllProperties().size() > 0;
        auto thumbnail = renderer.render (usable ? &set : nullptr);
        {
            // Handed over, not shared: from here on only the message thread
            // changes the thumbnail's reference count, which is not atomic.
            const juce::ScopedLock sl (results->lock);
            results->thumbnails.push_back (std::move (thumbnail));
            results->paths.add (path);
        }
        if (threadShouldExit())
            break;
        (new RenderPresetImagePreviewsCallbackMessage (results, owner))->post();
    }
}
