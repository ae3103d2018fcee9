// The undo snapshot of the product's whole stack while a render holds the
// render lock: the message thread takes it without waiting for the render.
#include "effects/edges/ColorEdgeEffect.h"
#include "effects/edges/EmulsionLiftOffEffect.h"
#include "effects/edges/InsideEdgeEffect.h"
#include "effects/edges/OutsideEdgeEffect.h"
#include "effects/edges/TavrinCanvasEffect.h"
#include "effects/support/AdjustImageEffect.h"
#include "effects/support/BlackWhiteEffect.h"
#include "effects/support/ColorFilter.h"
#include "effects/support/DreamyEffect.h"
#include "effects/support/DropShadowLayerEffect.h"
#include "effects/support/GrainEffect.h"
#include "effects/support/ScratchEffect.h"
#include "effects/support/TextureEffect.h"
#include "layers/GlobalRenderLock.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"
#include "tests/effects/EdgeLayerFixture.h"

#include <atomic>
#include <thread>

using namespace sx::test;

namespace
{
class UndoSnapshotTest : public EdgeLayerFixture
{
protected:
    void SetUp() override
    {
        EdgeLayerFixture::SetUp();
        installNoisePack();
        app.getUserSettings()->setValue (ColorEdgeEffect::shownErrorKey, true);
        auto* photoLayer = new StaticImageLayer();
        photoLayer->sourceImage = photo.get();
        stack.appendLayer (photoLayer);
        for (Layer* layer : std::initializer_list<Layer*> {
                 new TavrinCanvasEffect(), new InsideEdgeEffect(), new ColorEdgeEffect(), new OutsideEdgeEffect(),
                 new AdjustImageEffect(), new TextureEffect(), new ScratchEffect(), new ColorFilter(),
                 new BlackWhiteEffect(), new GrainEffect(), new DreamyEffect(), new DropShadowLayerEffect(),
                 new EmulsionLiftOffEffect() })
        {
            layer->setLayerCallback (&callback);
            stack.appendLayer (layer);
            layer->setSourceImage (photo.get(), false);
        }
        if (auto* canvas = dynamic_cast<TavrinCanvasEffect*> (stack.getLayer (1)))
            canvas->imageStyleMode = 1; // the film, whose records a render draws
    }

    void TearDown() override
    {
        stack.clearLayers (true, true);
        EdgeLayerFixture::TearDown();
    }

    LayerManager stack;
};
} // namespace

TEST_F (UndoSnapshotTest, TheWholeStackIsSavedWhileARenderHoldsTheRenderLock)
{
    // Records drawn by a first render, so the snapshot has them to write.
    SxRef<SxImageRgbaBytes>::adopt (stack.render (nullptr, false, true));
    SxPropertySet alone;
    LayerSaveOptions nested;
    nested.asNestedSets = true;
    stack.saveState (alone, &nested);

    // Stands in for a long render: holds the lock until the snapshot is
    // taken, or five seconds when the snapshot waits for it.
    juce::WaitableEvent locked, snapshotTaken;
    std::atomic<bool> holding { false };
    std::thread render ([&] {
        const juce::ScopedLock lock (globalRenderLock);
        holding = true;
        locked.signal();
        snapshotTaken.wait (5000);
        holding = false;
    });
    ASSERT_TRUE (locked.wait (5000));
    SxPropertySet beside;
    stack.saveState (beside, &nested);
    const bool tookItWhileHeld = holding.load();
    snapshotTaken.signal();
    render.join();

    EXPECT_TRUE (tookItWhileHeld);
    EXPECT_EQ (beside.createXml()->toString(), alone.createXml()->toString());
}
