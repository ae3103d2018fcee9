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

namespace
{
// The full-size pass reports its steps to the bar and stops at a cancel.
struct CancellablePass final : LayerManager::PassObserver
{
    explicit CancellablePass (RenderHiResActivityThread& j) : job (j) {}
    void layerTimed (int, double) override {}
    void passProgress (int done, int count) override
    {
        if (count > 0)
            job.postProgress ((double) done / (double) count);
    }
    bool passShouldStop() override { return job.threadShouldExit(); }
    RenderHiResActivityThread& job;
};
} // namespace

void RenderHiResActivityThread::run()
{
    auto* photoLayer = getPhotoLayer();
    auto* fullSize = photoLayer != nullptr ? photoLayer->sourceImage : nullptr;

    {
        CancellablePass pass (*this);
        auto* const previous = std::exchange (layerStack.passObserver, &pass);
        renderedPicture = layerStack.render (nullptr, false, true);
        layerStack.passObserver = previous;
    }
    // A cancelled render gives nothing to save; the stack still goes back.
    if (wasCancelled() && renderedPicture != nullptr)
        std::exchange (renderedPicture, nullptr)->decRef();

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
