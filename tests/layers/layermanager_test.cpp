// The stack: order, selection, change propagation, the factory and the render pass.
#include <gtest/gtest.h>

#include "core/SxClassName.h"
#include "tests/layers/TestLayers.h"

#include <atomic>
#include <cstring>
#include <thread>

/** A layer under a name that an older version stored differently. */
class StylizedColorEffect : public TintLayer
{
public:
    Layer* clone() override { return new StylizedColorEffect(); }
};

namespace
{
std::vector<bool> dirtyFlags (LayerManager& stack)
{
    std::vector<bool> flags;
    for (auto* l : stack.getLayers())
        flags.push_back (l->isDirty());
    return flags;
}

void cleanAll (LayerManager& stack)
{
    for (auto* l : stack.getLayers())
        l->setDirty (false);
}
} // namespace

TEST (LayerManager, ChangePropagatesUpToDependentLayersOnly)
{
    StackFixture f;
    auto* a = f.add();
    auto* b = f.add();
    auto* c = f.add();
    auto* d = f.add();
    c->dependsOnLayersBelow = false;

    cleanAll (f.stack);
    f.stack.layerChanged (b, false);
    EXPECT_EQ (dirtyFlags (f.stack), (std::vector<bool> { false, false, true, false, true }));
    EXPECT_EQ (f.managerCallback.changes, 0);

    cleanAll (f.stack);
    c->dirty = true;
    EXPECT_TRUE (f.stack.layersAboveChanged (a, true)); // b and d become dirty, c already is
    EXPECT_EQ (dirtyFlags (f.stack), (std::vector<bool> { false, false, true, true, true }));
    EXPECT_EQ (f.managerCallback.changes, 1);
    EXPECT_TRUE (f.managerCallback.lastShowProgress);

    cleanAll (f.stack);
    EXPECT_FALSE (f.stack.layersAboveChanged (d, false)); // nothing above the top layer
    EXPECT_FALSE (f.stack.layersAboveChanged (nullptr, false));

    // Deleting a layer dirties the dependent layers that were above it.
    cleanAll (f.stack);
    f.stack.deleteLayer (b);
    EXPECT_EQ (f.stack.getNumLayers(), 4);
    EXPECT_EQ (dirtyFlags (f.stack), (std::vector<bool> { false, false, false, true }));
}

TEST (LayerManager, SelectionRules)
{
    StackFixture f;
    auto* a = f.add();
    auto* b = f.add();
    auto* sub = new TestSubLayer();
    b->addSubLayer (sub);

    EXPECT_EQ (f.stack.getSelectedLayerIndex(), 0);
    EXPECT_EQ (f.stack.getSelectedLayer(), nullptr);

    f.stack.selectLayer (a, true);
    f.stack.selectLayer (b, false);
    EXPECT_TRUE (a->isSelected());
    EXPECT_EQ (f.stack.getSelectedLayers(), (std::vector<Layer*> { a, b }));
    f.stack.selectLayer (b, true);
    EXPECT_FALSE (a->isSelected());
    EXPECT_EQ (f.managerCallback.selections, 3);

    // A selected sub-layer counts for its top-level layer.
    f.stack.selectLayer (sub, true);
    EXPECT_EQ (f.stack.getSelectedLayer(), sub);
    EXPECT_EQ (f.stack.getSelectedLayerIndex(), 2);
    EXPECT_TRUE (f.stack.getSelectedLayers().empty());
    EXPECT_TRUE (f.stack.randomizeSelectedLayer());

    f.stack.selectLayer (a, false);
    EXPECT_FALSE (f.stack.randomizeSelectedLayer()); // two selected
    f.stack.deselectLayer (a, true);
    EXPECT_TRUE (a->isSelected());
    EXPECT_TRUE (sub->isSelected()); // sub-layers keep their state
    f.stack.deselectLayer (a, false);
    EXPECT_FALSE (a->isSelected());

    f.stack.selectLayer (nullptr, true);
    EXPECT_EQ (f.stack.getSelectedLayer(), nullptr);
}

TEST (LayerManager, AddAndInsertPositions)
{
    StackFixture f;
    auto* a = f.add();
    auto* b = f.add();

    auto* top = new TintLayer();
    f.stack.addLayer (top); // nothing selected: on top
    EXPECT_EQ (f.stack.findLayer (top), 3u);
    EXPECT_EQ (top->getLayerManager(), &f.stack);

    f.stack.selectLayer (b, true); // index 2 selected: lands at 3
    auto* above = new TintLayer();
    f.stack.addLayer (above);
    EXPECT_EQ (f.stack.findLayer (above), 3u);

    auto* sub = new TestSubLayer();
    a->addSubLayer (sub);
    f.stack.selectLayer (sub, true); // above the selected sub-layer's parent
    auto* aboveA = new TintLayer();
    f.stack.addLayer (aboveA);
    EXPECT_EQ (f.stack.findLayer (aboveA), 2u);

    auto* before = new TintLayer();
    f.stack.insertLayerBefore (before, a);
    EXPECT_EQ (f.stack.findLayer (before), 1u);
    TintLayer stranger;
    auto* orphan = new TintLayer();
    f.stack.insertLayerBefore (orphan, &stranger); // absent reference: nothing
    EXPECT_EQ (f.stack.findLayer (orphan), (size_t) f.stack.getNumLayers());
    delete orphan;

    auto* at = new TintLayer();
    f.stack.insertLayerAt (at, 0);
    EXPECT_EQ (f.stack.findLayer (at), 1u);

    f.stack.detachLayer (at);
    EXPECT_EQ (f.stack.findLayer (at), (size_t) f.stack.getNumLayers());
    delete at;
}

TEST (LayerManager, CanvasLayerPlace)
{
    StackFixture f;
    auto* a = f.add();
    auto* canvas = f.add<FinishingLayer>();
    EXPECT_EQ (f.stack.getCanvasLayer(), a);
    EXPECT_EQ (f.stack.findCanvasLayer(), canvas);
    f.stack.moveCanvasLayerToBottom();
    EXPECT_EQ (f.stack.getCanvasLayer(), canvas);
    EXPECT_EQ (f.stack.findLayer (a), 2u);

    auto* replacement = new FinishingLayer();
    f.stack.replaceCanvasLayer (replacement, true);
    EXPECT_EQ (f.stack.findLayer (canvas), (size_t) f.stack.getNumLayers());
    EXPECT_EQ (f.stack.getLayer (f.stack.getNumLayers() - 1), replacement);
    f.stack.moveCanvasLayerToBottom();
    EXPECT_EQ (f.stack.getCanvasLayer(), replacement);

    EXPECT_TRUE (f.stack.anyVisibleAbove (replacement));
    a->setVisible (false);
    EXPECT_FALSE (f.stack.anyVisibleAbove (replacement));

    f.stack.clearLayers (false, true);
    EXPECT_EQ (f.stack.getNumLayers(), 1);
    EXPECT_EQ (f.stack.getCanvasLayer(), nullptr);
}

//==============================================================================
TEST (LayerFactory, ClassKeysComeFromTheRealTypeNames)
{
    registerTestPrototypes();
    const std::pair<Layer*, const char*> cases[] = {
        { new TintLayer(), "TintLayer" },
        { new ShadeLayer(), "ShadeLayer" },
        { new FinishingLayer(), "FinishingLayer" },
        { new StaticImageLayer(), "StaticImageLayer" },
        { new Layer(), "Layer" },
    };
    for (auto [layer, key] : cases)
    {
        EXPECT_EQ (getLayerClassKey (*layer), key);
        delete layer;
    }

    EXPECT_EQ (sx::classNameFromTypeName ("5Layer"), "Layer");
    EXPECT_EQ (sx::classNameFromTypeName ("16InsideEdgeEffect"), "InsideEdgeEffect");
    const juce::String longName = juce::String::repeatedString ("A", 100);
    EXPECT_EQ (sx::classNameFromTypeName (("100" + longName).toRawUTF8()), longName);

    std::unique_ptr<Layer> made (createLayerFromClassName ("ShadeLayer"));
    ASSERT_NE (made, nullptr);
    EXPECT_NE (dynamic_cast<ShadeLayer*> (made.get()), nullptr);
    std::unique_ptr<Layer> sub (createLayerFromClassName ("TestSubLayer"));
    EXPECT_NE (dynamic_cast<TestSubLayer*> (sub.get()), nullptr);

    // Legacy names map first; with no prototype under the new name: none.
    EXPECT_EQ (createLayerFromClassName ("StylizedColorV4Effect"), nullptr);
    EXPECT_EQ (createLayerFromClassName ("shadelayer"), nullptr);
    EXPECT_EQ (createLayerFromClassName (""), nullptr);
}

TEST (LayerFactory, LegacyNamesReachTheirNewClass)
{
    struct Registered
    {
        Registered() { registerLayerPrototype (new StylizedColorEffect()); }
    };
    static Registered once;
    std::unique_ptr<Layer> made (createLayerFromClassName ("StylizedColorV4Effect"));
    EXPECT_EQ (getLayerClassKey (*made), "StylizedColorEffect");
}

//==============================================================================
TEST (LayerRenderPass, CachesAndReRendersOnlyDirtyLayers)
{
    StackFixture f;
    auto* a = f.add ("a");
    auto* b = f.add ("b");

    auto* first = f.stack.render (nullptr, false, false);
    EXPECT_EQ (a->renders, 1);
    EXPECT_EQ (b->renders, 1);
    EXPECT_EQ (first, b->getOutputImage());
    EXPECT_EQ (a->lastRenderContext.rectangle, SxKernelRect::ofSize (8, 6));
    EXPECT_EQ (a->lastRenderContext.base, f.photo.get());
    EXPECT_NE (a->lastRenderContext.baseMask, nullptr);

    auto* second = f.stack.render (nullptr, false, false);
    EXPECT_EQ (second, first);
    EXPECT_EQ (a->renders + b->renders, 2);

    f.stack.layerChanged (b, false);
    f.stack.render (nullptr, false, false);
    EXPECT_EQ (a->renders, 1);
    EXPECT_EQ (b->renders, 2);

    f.stack.layerChanged (a, false);
    f.stack.render (nullptr, false, false);
    EXPECT_EQ (a->renders, 2);
    EXPECT_EQ (b->renders, 3);

    // The picture is a over the photo, then b over that.
    auto expected = makePhoto (8, 6);
    SxImageRgbaBytes tintA (8, 6), tintB (8, 6);
    tintA.fill (a->colour);
    tintB.fill (b->colour);
    expected->compositeOverWithOpacity (tintA, nullptr, 1.0f);
    expected->compositeOverWithOpacity (tintB, nullptr, 1.0f);
    EXPECT_EQ (first->getPixel (3, 3), expected->getPixel (3, 3));
}

TEST (LayerRenderPass, HiddenLayersAreSkippedUnlessTheyRenderWhenHidden)
{
    StackFixture f;
    auto* canvas = f.add<FinishingLayer> ("canvas");
    auto* a = f.add ("a");
    auto* b = f.add ("b");
    f.stack.render (nullptr, false, false);
    auto* cached = a->getOutputImage();

    a->setVisible (false);
    canvas->setVisible (false);
    f.stack.markAllDirty();
    f.log.clear();
    auto* result = f.stack.render (nullptr, false, false);
    EXPECT_EQ (f.log, juce::StringArray ({ "render canvas", "render b", "finish canvas" }));
    EXPECT_EQ (a->getOutputImage(), cached); // kept for when it shows again
    EXPECT_EQ (a->passes, 1);
    EXPECT_EQ (result, canvas->getWorkImage());
    EXPECT_EQ (b->lastRenderContext.current, f.photo.get()); // a's output did not reach b
    EXPECT_EQ (a->lastRenderContext.current, f.photo.get());
}

TEST (LayerRenderPass, FinishingPassComesLastAndIsTheResult)
{
    StackFixture f;
    auto* canvas = f.add<FinishingLayer> ("canvas");
    f.add ("a");
    f.add ("b");

    auto* result = f.stack.render (nullptr, false, false);
    EXPECT_EQ (f.log, juce::StringArray ({ "render canvas", "render a", "render b", "finish canvas" }));
    EXPECT_EQ (result, canvas->getWorkImage());

    // Detached, the caller gets a copy it owns.
    auto detached = SxRef<SxImageRgbaBytes>::adopt (f.stack.render (nullptr, false, true));
    ASSERT_NE (detached.get(), nullptr);
    EXPECT_NE (detached.get(), canvas->getWorkImage());
    EXPECT_EQ (detached->getPixel (2, 2), canvas->getWorkImage()->getPixel (2, 2));
}

TEST (LayerRenderPass, PhotoOnlyStack)
{
    StackFixture f;
    EXPECT_EQ (f.stack.render (nullptr, false, false), f.photo.get());
    auto copy = SxRef<SxImageRgbaBytes>::adopt (f.stack.render (nullptr, false, true));
    ASSERT_NE (copy.get(), nullptr);
    EXPECT_NE (copy.get(), f.photo.get());
    EXPECT_EQ (copy->getPixel (1, 1), f.photo->getPixel (1, 1));
    EXPECT_EQ (f.photo->getReferenceCount(), 1);

    LayerManager empty;
    EXPECT_EQ (empty.render (nullptr, false, true), nullptr);
}

TEST (LayerRenderPass, DetachHandsOverTheTopOutputOnlyWhenItIsThePicture)
{
    StackFixture f;
    auto* a = f.add ("a");
    auto* top = f.stack.render (nullptr, false, false);
    ASSERT_EQ (top, a->getOutputImage());

    auto owned = SxRef<SxImageRgbaBytes>::adopt (f.stack.render (nullptr, false, true));
    EXPECT_EQ (owned.get(), top);
    EXPECT_EQ (a->getOutputImage(), nullptr); // the caller owns it now
    EXPECT_EQ (owned->getReferenceCount(), 1);

    // A pass-through top layer is not the picture: its output stays and the
    // caller gets a copy of the picture.
    auto* pass = f.add<PassLayer> ("pass");
    f.stack.markAllDirty();
    auto copy = SxRef<SxImageRgbaBytes>::adopt (f.stack.render (nullptr, false, true));
    ASSERT_NE (pass->getOutputImage(), nullptr);
    EXPECT_NE (copy.get(), pass->getOutputImage());
    EXPECT_NE (copy.get(), a->getOutputImage());
    EXPECT_EQ (copy->getPixel (0, 0), a->getOutputImage()->getPixel (0, 0));
}

TEST (LayerRenderPass, ReleasingIntermediatesKeepsThePicture)
{
    StackFixture f;
    auto* a = f.add ("a");
    auto* b = f.add ("b");
    auto* pass = f.add<PassLayer> ("pass"); // hands b's output up unchanged
    f.stack.releaseIntermediates = true;

    auto picture = SxRef<SxImageRgbaBytes>::adopt (f.stack.render (nullptr, false, true));
    ASSERT_NE (picture.get(), nullptr);
    EXPECT_EQ (a->getOutputImage(), nullptr); // freed once b had its own
    EXPECT_NE (b->getOutputImage(), nullptr); // still the picture when pass ran
    EXPECT_NE (pass->getOutputImage(), nullptr);
    EXPECT_TRUE (b->lastRenderContext.releaseIntermediates);

    auto expected = makePhoto (8, 6);
    SxImageRgbaBytes tint (8, 6);
    tint.fill (a->colour);
    expected->compositeOverWithOpacity (tint, nullptr, 1.0f);
    tint.fill (b->colour);
    expected->compositeOverWithOpacity (tint, nullptr, 1.0f);
    EXPECT_EQ (picture->getPixel (4, 4), expected->getPixel (4, 4));
}

TEST (LayerRenderPass, PendingContextAndArea)
{
    StackFixture f;
    auto* a = f.add ("a");
    f.managerCallback.scale = 2.5f;

    SxKernelRect area { 1, 1, 3, 2 };
    f.stack.render (&area, true, false);
    EXPECT_FLOAT_EQ (a->lastRenderContext.scale, 2.5f);
    EXPECT_TRUE (a->lastRenderContext.returnOwnOutput);
    EXPECT_EQ (a->lastRenderContext.rectangle, area);

    LayerRenderContext pending;
    pending.scale = 0.5f;
    pending.releaseIntermediates = true;
    pending.rectangle = { 9, 9, 9, 9 };
    f.stack.setPendingRenderContext (pending);
    f.stack.render (nullptr, false, false);
    EXPECT_FLOAT_EQ (a->lastRenderContext.scale, 0.5f);
    EXPECT_TRUE (a->lastRenderContext.releaseIntermediates);
    EXPECT_EQ (a->lastRenderContext.rectangle, SxKernelRect::ofSize (8, 6)); // from the photo

    f.stack.render (nullptr, false, false); // the pending context is used once
    EXPECT_FLOAT_EQ (a->lastRenderContext.scale, 2.5f);
}

TEST (LayerRenderPass, WalkingAndBlendingRunOutsideTheRenderLock)
{
    StackFixture f;
    auto* a = f.add ("a");
    bool otherThreadGotLock = false;
    a->onGetRenderedImage = [&] {
        std::thread probe ([&] {
            if (globalRenderLock.tryEnter())
            {
                otherThreadGotLock = true;
                globalRenderLock.exit();
            }
        });
        probe.join();
    };
    f.stack.render (nullptr, false, false);
    EXPECT_TRUE (otherThreadGotLock);
}

/** A tint whose result may change from pass to pass (as an unseeded random part would). */
class RandomTintLayer : public TintLayer
{
public:
    Layer* clone() override { return new RandomTintLayer(); }
    bool reusesUnchangedOutput() override { return false; }
};

TEST (LayerRenderPass, LayersBelowAChangeAreNotAskedAgain)
{
    StackFixture f;
    auto* a = f.add ("a");
    auto* b = f.add ("b");
    auto* top = f.add ("top");
    f.stack.render (nullptr, false, false);

    // As a slider of the top layer reports its change, then the preview's two passes.
    top->colour = sx::makePixelWord (200, 9, 99, 199);
    top->notifyChanged (nullptr);
    EXPECT_EQ (f.managerCallback.changes, 1);
    const int aPasses = a->passes, bPasses = b->passes;
    f.stack.render (nullptr, false, false);
    auto picture = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (f.stack.render (nullptr, false, false)));
    EXPECT_EQ (a->passes, aPasses);
    EXPECT_EQ (b->passes, bPasses);
    EXPECT_EQ (top->renders, 2);
    EXPECT_EQ (top->passes, 2); // the second pass reused it too

    // The same bytes as a stack that renders everything afresh.
    f.stack.markAllDirty();
    auto fresh = SxRef<SxImageRgbaBytes>::adopt (f.stack.render (nullptr, false, true));
    ASSERT_NE (picture.get(), nullptr);
    ASSERT_NE (fresh.get(), nullptr);
    EXPECT_EQ (std::memcmp (picture->getPixels(), fresh->getPixels(), fresh->getByteCount()), 0);

    // A change in the middle asks only that layer and the ones above it.
    f.stack.render (nullptr, false, false);
    const int aBefore = a->passes, bBefore = b->passes, topBefore = top->passes;
    f.stack.layerChanged (b, false);
    f.stack.render (nullptr, false, false);
    EXPECT_EQ (a->passes, aBefore);
    EXPECT_EQ (b->passes, bBefore + 1);
    EXPECT_EQ (top->passes, topBefore + 1);
}

TEST (LayerRenderPass, UnchangedLayersReuseTheirLastResult)
{
    StackFixture f;
    auto* a = f.add ("a");
    auto* pass = f.add<PassLayer> ("pass");
    auto* b = f.add ("b");
    auto* first = f.stack.render (nullptr, false, false);
    const auto before = first->getPixel (2, 2);

    f.log.clear();
    EXPECT_EQ (f.stack.render (nullptr, false, false), first);
    EXPECT_TRUE (f.log.isEmpty()); // nobody rendered
    EXPECT_EQ (a->passes + pass->passes + b->passes, 3); // nor asked

    // A caller that draws on the lent picture and says so gets it made again,
    // not reused; only its maker is asked.
    first->fill (sx::makePixelWord (255, 1, 1, 1));
    f.stack.lentPictureChanged();
    EXPECT_EQ (f.stack.render (nullptr, false, false)->getPixel (2, 2), before);
    EXPECT_EQ (a->passes + pass->passes, 2);
    EXPECT_EQ (b->passes, 2);
    EXPECT_EQ (f.stack.render (nullptr, false, false)->getPixel (2, 2), before);
    EXPECT_EQ (b->passes, 2); // the notice holds for one pass

    // A layer that does not depend on the layers below is still laid again
    // over a changed picture.
    b->dependsOnLayersBelow = false;
    a->colour = sx::makePixelWord (255, 0, 200, 0);
    f.stack.layerChanged (a, false);
    EXPECT_FALSE (b->isDirty());
    auto* changed = f.stack.render (nullptr, false, false);
    EXPECT_EQ (b->passes, 3);
    EXPECT_EQ (b->renders, 1);
    EXPECT_NE (changed->getPixel (2, 2), before);

    // Hiding a layer changes what the one above reads: it is asked again.
    a->setVisible (false);
    f.stack.layersAboveChanged (a, false);
    f.stack.render (nullptr, false, false);
    EXPECT_EQ (pass->passes, 3);
    EXPECT_EQ (b->lastRenderContext.current, f.photo.get());
    a->setVisible (true);
    f.stack.render (nullptr, false, false);
    EXPECT_EQ (a->passes, 3);

    // A layer that says its result may differ is asked every pass, and so is
    // every layer above it; full-size passes ask everyone.
    auto* random = new RandomTintLayer();
    f.stack.insertLayerAt (random, 0); // just above the photo
    f.stack.render (nullptr, false, false);
    const int aPasses = a->passes;
    f.stack.render (nullptr, false, false);
    EXPECT_EQ (random->passes, 2);
    EXPECT_EQ (a->passes, aPasses + 1);
    f.stack.releaseIntermediates = true;
    f.stack.render (nullptr, false, false);
    f.stack.render (nullptr, false, false);
    EXPECT_EQ (a->passes, aPasses + 3);
}

TEST (LayerRenderPass, FinishingPassRunsAgainOnlyAfterAChangeOrADrawnOnPicture)
{
    StackFixture f;
    auto* canvas = f.add<FinishingLayer> ("canvas");
    auto* a = f.add ("a");
    auto* result = f.stack.render (nullptr, false, false);
    EXPECT_EQ (canvas->finishes, 1);
    // The preview's second pass over an unchanged stack finishes nothing.
    EXPECT_EQ (f.stack.render (nullptr, false, false), result);
    EXPECT_EQ (canvas->finishes, 1);
    // The caller drew on the lent picture: the next pass finishes again, the one after does not.
    const auto clean = result->getPixel (1, 1);
    result->fill (sx::makePixelWord (255, 1, 2, 3));
    f.stack.lentPictureChanged();
    auto copy = SxRef<SxImageRgbaBytes>::adopt (f.stack.render (nullptr, false, true));
    EXPECT_EQ (canvas->finishes, 2);
    copy = SxRef<SxImageRgbaBytes>::adopt (f.stack.render (nullptr, false, true));
    EXPECT_EQ (canvas->finishes, 2);
    ASSERT_NE (copy.get(), nullptr);
    EXPECT_NE (copy.get(), result);
    EXPECT_EQ (copy->getPixel (1, 1), clean);

    f.stack.layerChanged (a, false);
    copy = SxRef<SxImageRgbaBytes>::adopt (f.stack.render (nullptr, false, true));
    EXPECT_EQ (canvas->finishes, 3);
}

TEST (LayerRenderPass, AFullSizePassHandsOverTheFinishedPictureWithoutACopy)
{
    StackFixture f;
    auto* canvas = f.add<FinishingLayer> ("canvas");
    f.add ("a");
    auto preview = SxRef<SxImageRgbaBytes>::adopt (f.stack.render (nullptr, false, true));
    ASSERT_NE (preview.get(), nullptr);
    EXPECT_NE (preview.get(), canvas->getWorkImage()); // previews keep theirs: a copy

    f.stack.releaseIntermediates = true;
    f.stack.markAllDirty();
    f.stack.render (nullptr, false, false);
    auto* finished = canvas->getWorkImage();
    f.stack.markAllDirty();
    auto full = SxRef<SxImageRgbaBytes>::adopt (f.stack.render (nullptr, false, true));
    ASSERT_NE (full.get(), nullptr);
    EXPECT_EQ (full.get(), finished); // the same buffer, now the caller's alone
    EXPECT_EQ (canvas->getWorkImage(), nullptr);
    EXPECT_EQ (full->getReferenceCount(), 1);
    EXPECT_EQ (std::memcmp (full->getPixels(), preview->getPixels(), preview->getByteCount()), 0);

    // The next preview builds a new one.
    f.stack.releaseIntermediates = false;
    f.stack.markAllDirty();
    auto* next = f.stack.render (nullptr, false, false);
    EXPECT_NE (next, nullptr);
    EXPECT_EQ (next, canvas->getWorkImage());
}

TEST (LayerRenderPass, AfterAnAreaPassTheLayersItAskedAreAskedAgain)
{
    StackFixture f;
    auto* a = f.add ("a");
    auto* b = f.add ("b");
    auto* top = f.add ("top");
    f.stack.render (nullptr, false, false);

    // A tool drags over part of b: only that area is rendered at once.
    f.stack.layerChanged (b, false);
    const SxKernelRect area { 1, 1, 3, 2 };
    f.stack.render (&area, false, false);
    const int aPasses = a->passes, bPasses = b->passes, topPasses = top->passes;

    // The whole picture next: what the area pass asked is asked again
    // (its results were right only inside the area), what lies below is not.
    f.stack.render (nullptr, false, false);
    EXPECT_EQ (a->passes, aPasses);
    EXPECT_EQ (b->passes, bPasses + 1);
    EXPECT_EQ (top->passes, topPasses + 1);
    f.stack.render (nullptr, false, false);
    EXPECT_EQ (b->passes, bPasses + 1);

    // An area covering the whole picture counts as a whole pass.
    f.stack.layerChanged (b, false);
    const SxKernelRect everything { -5, -5, 100, 100 };
    f.stack.render (&everything, false, false);
    f.stack.render (nullptr, false, false);
    EXPECT_EQ (b->passes, bPasses + 2);
}

TEST (LayerRenderPass, AnObserverSeesEachStepAndAStopEndsThePassWithNothingAndEverythingDirty)
{
    struct Stopper final : LayerManager::PassObserver
    {
        void layerTimed (int, double) override {}
        void passProgress (int done, int count) override { steps.push_back ({ done, count }); }
        bool passShouldStop() override { return stopAfter >= 0 && (int) steps.size() >= stopAfter; }
        int stopAfter = -1;
        std::vector<std::pair<int, int>> steps;
    };
    StackFixture f;
    f.add<FinishingLayer> ("canvas");
    f.add ("a");
    f.add ("b");
    Stopper observer;
    f.stack.passObserver = &observer;

    // A whole pass: one step per layer above the photo, then the finishing pass.
    EXPECT_NE (f.stack.render (nullptr, false, false), nullptr);
    EXPECT_EQ (observer.steps, (std::vector<std::pair<int, int>> { { 1, 4 }, { 2, 4 }, { 3, 4 } }));

    // Stopped after the first step: "a", "b" and the finishing pass never run.
    f.log.clear();
    observer.steps.clear();
    observer.stopAfter = 1;
    f.stack.markAllDirty();
    EXPECT_EQ (f.stack.render (nullptr, false, true), nullptr);
    EXPECT_EQ (f.log, juce::StringArray ({ "render canvas" }));
    EXPECT_EQ (dirtyFlags (f.stack), std::vector<bool> (4, true));

    // The next pass renders every layer again.
    f.log.clear();
    observer.stopAfter = -1;
    EXPECT_NE (f.stack.render (nullptr, false, false), nullptr);
    EXPECT_EQ (f.log, juce::StringArray ({ "render canvas", "render a", "render b", "finish canvas" }));
    f.stack.passObserver = nullptr;
}

TEST (LayerRenderPass, ChangesMarkedWhilePassesRunOnTheRenderThreadAreRenderedAndNeverReachLayersBelow)
{
    // The render thread reads and clears the dirty flags and keeps its caches
    // while the message thread marks edits; a ThreadSanitizer build reports
    // any state the two share unsynchronised.
    StackFixture f;
    auto* a = f.add ("a");
    auto* b = f.add ("b");
    f.stack.render (nullptr, false, false);

    // The count is relaxed so that it orders nothing between the two; the
    // passes go on until marks came in, however the threads are scheduled.
    std::atomic<int> marks { 0 };
    std::atomic<bool> done { false };
    std::thread renderer ([&] {
        for (int pass = 0; pass < 100 || marks.load (std::memory_order_relaxed) < 100; ++pass)
            f.stack.render (nullptr, false, false);
        done = true;
    });
    while (! done)
    {
        f.stack.layerChanged (b, false);
        marks.fetch_add (1, std::memory_order_relaxed);
    }
    renderer.join();

    f.stack.layerChanged (b, false);
    const int before = b->renders;
    f.stack.render (nullptr, false, false);
    EXPECT_EQ (b->renders, before + 1) << "the last change is rendered";
    EXPECT_FALSE (b->isDirty());
    EXPECT_EQ (a->renders, 1) << "a layer below the changes is never rendered again";
}
