#include "app/RenderHiResActivityThread.h"

#include "core/SxImageRgbaBytes.h"
#include "layers/LayerManager.h"

RenderHiResActivityThread::RenderHiResActivityThread (LayerManager& stack, bool atFullSize)
    : ThreadedActivityWindow ("Rendering...", 10000), layerStack (stack), fullSize (atFullSize)
{
}

RenderHiResActivityThread::~RenderHiResActivityThread()
{
    // runThread has waited for the job: a picture nobody took is dropped.
    if (renderedPicture != nullptr)
        renderedPicture->decRef();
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
    CancellablePass pass (*this);
    auto* const previous = std::exchange (layerStack.passObserver, &pass);
    auto* picture = layerStack.render (nullptr, false, fullSize);
    layerStack.passObserver = previous;
    if (! fullSize)
        preview = picture;
    // A cancelled render gives nothing to save.
    else if (wasCancelled() && picture != nullptr)
        picture->decRef();
    else
        renderedPicture = picture;
}

SxImageRgbaBytes* RenderHiResActivityThread::takeRenderedPicture() noexcept
{
    return std::exchange (renderedPicture, nullptr);
}
