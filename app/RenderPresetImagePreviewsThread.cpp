#include "app/RenderPresetImagePreviewsThread.h"

#include "app/GenericAppComponentLayers.h"
#include "app/PresetRenderingLayerCallback.h"
#include "app/RenderPresetImagePreviewsCallbackMessage.h"
#include "core/PresetFile.h"
#include "core/SxResample.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"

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
    auto source = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (working.get()));
    source->resizeToFill (SxKernelRect::ofSize (thumbnailSide, thumbnailSide), sx::resampleBilinear);
    PresetRenderingLayerCallback callback (source.get(), (float) thumbnailSide / 1024.0f);
    LayerManager stack;
    stack.setCallback (&callback);

    for (const auto& path : paths)
    {
        const juce::File file (path);
        if (file.getFileExtension().equalsIgnoreCase (".prel") || file.getParentDirectory().getFileName() == "Layer_Presets"
            || alreadyShown.contains (path))
            continue;

        if (stack.getNumLayers() == 0 || dynamic_cast<StaticImageLayer*> (stack.getLayer (0)) == nullptr)
        {
            stack.clearLayers (true, true);
            auto* photo = new StaticImageLayer();
            photo->sourceImage = source.get();
            stack.appendLayer (photo);
        }
        if (canvasClass.isNotEmpty())
            if (auto* canvas = createLayerFromClassName (canvasClass))
            {
                canvas->randomize();
                canvas->setLayerManager (&stack);
                canvas->setLayerCallback (&callback);
                stack.appendLayer (canvas);
                canvas->setSourceImage (source.get(), false);
            }
        SxPropertySet set;
        if (PresetFile::read (file, set) && set.getAllProperties().size() > 0)
        {
            LayerSaveOptions options;
            options.forPresetPreview = true;
            stack.restoreState (set, &callback, &options, true);
        }

        auto thumbnail = SxRef<SxImageRgbaBytes>::adopt (stack.render (nullptr, false, true));
        while (stack.getNumLayers() > 1)
            stack.deleteLayer (stack.getLayer (stack.getNumLayers() - 1));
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
