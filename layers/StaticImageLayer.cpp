/*
 * Lends the loaded photo to the render pass without copying it, along with an owned mask of the
 * photo's size that is kept between passes and rebuilt only when that size changes.
 */
#include "layers/StaticImageLayer.h"

#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"

StaticImageLayer::~StaticImageLayer()
{
    if (auto* mask = std::exchange (coverageMask, nullptr))
        mask->decRef();
}

SxImageRgbaBytes* StaticImageLayer::getRenderedImage (LayerRenderContext& context)
{
    dirty = false;
    if (sourceImage == nullptr)
    {
        context.baseMask = coverageMask;
        return nullptr;
    }

    const int w = sourceImage->getWidth(), h = sourceImage->getHeight();
    if (coverageMask == nullptr || coverageMask->getWidth() != w || coverageMask->getHeight() != h)
    {
        if (auto* old = std::exchange (coverageMask, nullptr))
            old->decRef();
        coverageMask = new SxImageAlphaByte (w, h);
    }

    if (w > 0 && h > 0)
    {
        // Clipping a local copy keeps the fill inside the mask and leaves the pass's own rectangle
        // unchanged for the layers above.
        auto area = context.rectangle;
        clipRectToBounds (area, SxKernelRect::ofSize (w, h));
        coverageMask->fillRect (area, 0);
    }

    context.baseMask = coverageMask;
    return sourceImage;
}
