/*
 * Shrinks the shared picture once, then draws each thumbnail from it on one private stack. The
 * photo layer at the bottom survives between calls, while the canvas and whatever a preset adds
 * last for a single render.
 */
#include "app/PresetThumbnailRenderer.h"

#include "core/SxResample.h"
#include "layers/StaticImageLayer.h"

// The scale is relative to 1024, so a side of 256 renders at 0.25. The callback takes its raw
// pointer from source, which is therefore declared, and so initialised, before it.
PresetThumbnailRenderer::PresetThumbnailRenderer (SxRef<SxImageRgbaBytes> picture, int side, const juce::String& canvas)
    : source (std::move (picture)), callback (source.get(), (float) side / 1024.0f), canvasClass (canvas)
{
    if (source)
        source->resizeToFill (SxKernelRect::ofSize (side, side), sx::resampleBilinear);
    stack.setCallback (&callback);
}

PresetThumbnailRenderer::~PresetThumbnailRenderer()
{
    stack.clearLayers (true, true);
}

SxRef<SxImageRgbaBytes> PresetThumbnailRenderer::render (const SxPropertySet* preset)
{
    if (! source)
        return {};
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
    if (preset != nullptr)
    {
        LayerSaveOptions options;
        options.forPresetPreview = true;
        stack.restoreState (*preset, &callback, &options, true);
    }
    auto thumbnail = SxRef<SxImageRgbaBytes>::adopt (stack.render (nullptr, false, true));
    // Deleting from the top down to one layer leaves index 0, the photo, for the next call.
    while (stack.getNumLayers() > 1)
        stack.deleteLayer (stack.getLayer (stack.getNumLayers() - 1));
    return thumbnail;
}
