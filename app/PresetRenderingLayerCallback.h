#pragma once
// The callbacks of the preset-thumbnail job's private stack: every layer
// renders from the thumbnail source at the thumbnail's scale; nothing else
// reaches the application.
#include "layers/LayerCallback.h"

class PresetRenderingLayerCallback : public LayerCallback,
                                     public LayerManagerCallback
{
public:
    PresetRenderingLayerCallback (SxImageRgbaBytes* sourceToUse, float scaleToUse) noexcept
        : source (sourceToUse), scale (scaleToUse)
    {
    }

    SxImageRgbaBytes* getSourceImage() override { return source; }
    SxImageRgbaBytes* getBaseImage() override { return source; }
    float getRenderScale() override { return scale; }

private:
    SxImageRgbaBytes* source;
    float scale;
};
