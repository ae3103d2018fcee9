// The undo snapshot of the product's whole stack while a render holds the
// render lock: the message thread takes it without waiting for the render.
#include "layers/GlobalRenderLock.h"
#include "tests/effects/ProductStackFixture.h"

#include <atomic>
#include <thread>

using namespace sx::test;

namespace
{
class UndoSnapshotTest : public ProductStackFixture
{
protected:
    void SetUp() override
    {
        ProductStackFixture::SetUp();
        layerOf<TavrinCanvasEffect>()->imageStyleMode = 1; // the film, whose records a render draws
    }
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
