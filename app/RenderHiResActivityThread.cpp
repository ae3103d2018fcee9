#include "app/RenderHiResActivityThread.h"

#include "core/GenericAppComponent.h"
#include "core/SxImageRgbaBytes.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"

RenderHiResActivityThread::RenderHiResActivityThread (LayerManager& stack, GenericAppComponent& mainComponent,
                                                      bool shouldReRender, SxImageRgbaBytes* working)
    : ThreadedActivityWindow ("Rendering...", 10000), layerStack (stack), owner (mainComponent),
      reRender (shouldReRender), workingImage (working)
{
}

RenderHiResActivityThread::~RenderHiResActivityThread()
{
    // runThread has waited for the job: a picture nobody took is dropped.
    if (renderedPicture != nullptr)
        renderedPicture->decRef();
}

StaticImageLayer* RenderHiResActivityThread::getPhotoLayer() const
{
    return layerStack.getNumLayers() > 0 ? dynamic_cast<StaticImageLayer*> (layerStack.getLayer (0)) : nullptr;
}

void RenderHiResActivityThread::run()
{
    auto* photoLayer = getPhotoLayer();
    auto* fullSize = photoLayer != nullptr ? photoLayer->sourceImage : nullptr;

    renderedPicture = layerStack.render (nullptr, false, true);

    if (fullSize != nullptr && workingImage != nullptr)
        layerStack.mapLayersFromImageSize (fullSize, workingImage);

    if (reRender && photoLayer != nullptr)
    {
        layerStack.releaseIntermediates = false;
        photoLayer->sourceImage = workingImage;
        layerStack.markAllDirty();
        preview = layerStack.render (nullptr, false, false);
    }
}

SxImageRgbaBytes* RenderHiResActivityThread::takeRenderedPicture() noexcept
{
    return std::exchange (renderedPicture, nullptr);
}
