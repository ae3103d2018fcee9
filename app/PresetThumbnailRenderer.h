#pragma once
// One preset's thumbnail: the preset restored over a fresh canvas on a
// private stack whose photo is a small copy of the working image, rendered
// at the thumbnail's scale. The preset-thumbnail job renders with it.
#include "app/PresetRenderingLayerCallback.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxSmartPtr.h"
#include "layers/LayerManager.h"

#include <juce_core/juce_core.h>

class SxPropertySet;

class PresetThumbnailRenderer
{
public:
    /** picture: a copy of the working image, made side x side (filled, the
        centre kept) in place and rendered from for every thumbnail.
        canvasClass: the class key of the canvas each thumbnail starts on,
        or empty for none. */
    PresetThumbnailRenderer (SxRef<SxImageRgbaBytes> picture, int side, const juce::String& canvasClass);
    ~PresetThumbnailRenderer();

    /** The thumbnail of preset (the canvas alone when null): one reference,
        the caller's. */
    SxRef<SxImageRgbaBytes> render (const SxPropertySet* preset);

private:
    SxRef<SxImageRgbaBytes> source;
    PresetRenderingLayerCallback callback;
    // After what its layers render from, so it goes first.
    LayerManager stack;
    juce::String canvasClass;

    JUCE_DECLARE_NON_COPYABLE (PresetThumbnailRenderer)
};
