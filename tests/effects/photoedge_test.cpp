// The Photo Edge layer: its records, mask and alpha cut, the caches, the
// placement that follows the handle item, saving and loading, user edges,
// and saves and renders beside renders on other threads.
#include "core/SxEllipse.h"
#include "core/SxKeyValueStore.h"
#include "core/SxPropertySet.h"
#include "core/SxRandom.h"
#include "effects/edges/EffectUserItems.h"
#include "effects/edges/InsideEdgeEffect.h"
#include "effects/edges/OutsideEdgeEffect.h"
#include "effects/edges/TavrinCanvasEffect.h"
#include "layers/LayerManager.h"
#include "tests/effects/EdgeLayerFixture.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace sx::test;

namespace
{
using PhotoEdgeTest = EdgeLayerFixture;

// Alpha is byte 0 of each four-byte pixel, with the colour bytes at offsets 1 to 3, which is why x
// is multiplied by 4 and nothing is added. The int result makes a failed comparison print a number
// and not a character. Coordinates are not checked, so callers stay inside the image.
int alphaAt (const SxImageRgbaBytes& image, int x, int y)
{
    return image.getLinePointer (y)[x * 4];
}

// Gives a record's fields as one value with ==, so records can be compared by content when they
// belong to different layers or were noted down before a later render.
CompositeTransferRecord fieldsOf (const EdgeCompositeTransfer& r)
{
    return r.getFields();
}

/** Once armed, holds its render halfway through filling the record list
    until a save has begun and ended, or two seconds have passed (a save that
    waits for the render cannot end first). */
class HalfwayRecords : public InsideEdgeEffect
{
public:
    // Stands in for the factory that the render calls once per record. The held call is the second
    // one: the first sees made at 0 and passes, the second sees 1 and stops here with one record
    // finished and the other not yet created.
    EdgeCompositeTransfer* createTransfer() override
    {
        // The order of the two operands matters: while armed is false, made is not counted, so
        // records drawn during the test's setup do not use up the count.
        if (armed && made++ == 1)
        {
            // Wakes the test thread, which starts its save only after this signal. The two waits
            // then cover the start and the end of that save. If the save blocks on something the
            // render holds, the second wait runs out after 2000 ms and the render goes on, so the
            // test fails and does not deadlock.
            halfway.signal();
            saving.wait (10000);
            saved.wait (2000);
        }
        return InsideEdgeEffect::createTransfer();
    }
    // Brackets the real save with signals, so the held render knows when it began and when it was
    // done. A later save with no render waiting simply leaves the events signalled.
    void saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index) override
    {
        saving.signal();
        InsideEdgeEffect::saveParameters (set, options, index);
        // The render is held until the signal below, unless the save waited for it.
        renderEndedBeforeSave = renderEnded.load();
        saved.signal();
    }
    // Atomic because the test thread and the render thread both touch these flags while the other
    // is running. renderEndedBeforeSave keeps the answer as it was at the end of the latest save,
    // since renderEnded itself becomes true later in either case.
    std::atomic<bool> armed { false }, renderEnded { false }, renderEndedBeforeSave { false };
    std::atomic<int> made { 0 };
    // These events reset themselves after releasing a waiter, and a signal sent before the wait
    // begins is kept, so neither thread has to reach its wait first.
    juce::WaitableEvent halfway, saving, saved;
};
} // namespace

TEST_F (PhotoEdgeTest, TwoRecordsOfHalfMasksMergeByScreenIntoTheAlpha)
{
    // A mask of one constant value makes the merged result the same at each pixel, whatever the
    // flips, turns or position of a record, so one number can be checked everywhere.
    installFlatPack (128);
    auto layer = makeLayer<InsideEdgeEffect>();
    layer->transfers.push_back (screenRecord (new EdgeCompositeTransfer()));
    layer->transfers.push_back (screenRecord (new EdgeCompositeTransfer()));

    auto context = renderContext (photo.get(), false);
    auto* out = layer->getRenderedImage (context);
    ASSERT_NE (out, nullptr);
    ASSERT_TRUE (layer->cachedEdgeMask);
    // Screen adds the second mask's share of what the first left open: 128 * 127 / 255 is 63 in
    // whole numbers, and 128 + 63 = 191. Multiplying the masks would give about 64 instead.
    for (auto v : maskValues (*layer->cachedEdgeMask))
        ASSERT_EQ (v, 128 + 128 * 127 / 255); // 191
    EXPECT_EQ (alphaAt (*out, 20, 12), 191);
    // Colours pass unchanged; only alpha is cut.
    EXPECT_EQ (std::memcmp (out->getLinePointer (12) + 20 * 4 + 1, photo->getLinePointer (12) + 20 * 4 + 1, 3), 0);
}

// The default edge spans 39.8 of 40 pixels across, so it stops 0.1 pixel short of the left and
// right borders, and 23.88 of 24 down, 0.06 short at top and bottom. That small gap has to clear
// the whole outermost pixel, although the mask itself is fully open at 255.
TEST_F (PhotoEdgeTest, DefaultPlacementClearsTheOuterBandAndKeepsTheInside)
{
    installFlatPack (255);
    auto layer = makeLayer<InsideEdgeEffect>();
    EXPECT_FLOAT_EQ (layer->edgePlacement.size.width, 0.995f * 40.0f);
    EXPECT_FLOAT_EQ (layer->edgePlacement.size.height, 0.995f * 24.0f);
    layer->transfers.push_back (screenRecord (new EdgeCompositeTransfer()));

    auto context = renderContext (photo.get(), false);
    auto* out = layer->getRenderedImage (context);
    ASSERT_NE (out, nullptr);
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ (alphaAt (*out, x, 0), 0) << x;
    for (int y = 0; y < 24; ++y)
        EXPECT_EQ (alphaAt (*out, 0, y), 0) << y;
    // The loop starts two pixels in, because the pixels next to the border may be blended and
    // their exact alpha is not promised here.
    for (int y = 2; y < 22; ++y)
        for (int x = 2; x < 38; ++x)
            ASSERT_EQ (alphaAt (*out, x, y), 255) << x << ", " << y;
}

TEST_F (PhotoEdgeTest, FullSizeRendersReadTheFullSetEvenAtThePreviewsSizeAndDropTheResult)
{
    // The full set is filled with 255 and the preview set with 100, so the value in a mask tells
    // which set it was read from.
    installFlatPack (255, 100);
    auto layer = makeLayer<InsideEdgeEffect>();
    layer->transfers.push_back (screenRecord (new EdgeCompositeTransfer()));
    LayerManager stack;
    layer->setLayerManager (&stack);

    auto preview = renderContext (photo.get(), false);
    layer->getRenderedImage (preview);
    ASSERT_TRUE (layer->cachedEdgeMask);
    EXPECT_EQ (layer->cachedEdgeMask->values[100], 100);
    ASSERT_FALSE (layer->transfers.empty());
    // The fields are copied out before the full-size render. Comparing them afterwards shows that
    // this render used the records the preview had and did not draw new ones, which would give the
    // saved picture a different edge.
    std::vector<CompositeTransferRecord> records;
    for (auto& r : layer->transfers)
        records.push_back (fieldsOf (*r));

    // Full size, same size, not even dirty: the preview's mask would make the
    // saved picture depend on whether a preview came first.
    auto full = renderContext (photo.get(), true);
    auto* out = layer->getRenderedImage (full);
    ASSERT_TRUE (layer->cachedEdgeMask);
    // Any index would do, as the mask is flat. A value of 100 here would mean that the preview's
    // mask had been reused because the sizes match.
    EXPECT_EQ (layer->cachedEdgeMask->values[100], 255);
    EXPECT_FALSE (layer->cachedResult);
    EXPECT_EQ (alphaAt (*out, 20, 12), 255);
    ASSERT_EQ (layer->transfers.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ (fieldsOf (*layer->transfers[i]), records[i]);

    // The next preview renders again, because the result is gone, and reads
    // the preview set again.
    out = layer->getRenderedImage (preview);
    EXPECT_TRUE (layer->cachedResult);
    EXPECT_EQ (alphaAt (*out, 20, 12), 100);
    // The stack was declared after the layer and is therefore destroyed first. Detaching it here
    // keeps the layer from holding a pointer to a dead manager during its own destruction.
    layer->setLayerManager (nullptr);
}

TEST_F (PhotoEdgeTest, FlagIsSetWhenAskedEvenWithoutARenderAndOwnOutputSkipsTheCopy)
{
    installFlatPack (255);
    LayerManager stack;
    auto layer = makeLayer<InsideEdgeEffect>();
    layer->setLayerManager (&stack);
    auto context = renderContext (photo.get(), false);
    layer->getRenderedImage (context);

    // The first render has already set the flag. Clearing it shows that a call answered from the
    // cache sets it again, and not only a call that draws.
    setIntProperty (stack.settings, "InsideEdge_Created", 0);
    // A marker in the cached result survives only when nothing re-renders.
    layer->cachedResult->getLinePointer (5)[5 * 4 + 1] ^= 0x5a;
    const uint8_t marker = layer->cachedResult->getLinePointer (5)[5 * 4 + 1];
    auto* out = layer->getRenderedImage (context);
    EXPECT_EQ (stack.settings.getIntValue ("InsideEdge_Created", 0), 1);
    EXPECT_EQ (out->getLinePointer (5)[5 * 4 + 1], marker);

    // Returning its own output leaves the output as it was.
    layer->cachedResult->getLinePointer (5)[5 * 4 + 1] ^= 0xff;
    // The cached byte was just flipped while the output still holds the marker. With this option
    // the call must hand back the output without refreshing it from the cache, so the marker is
    // read again; a copy would bring marker ^ 0xff.
    context.returnOwnOutput = true;
    out = layer->getRenderedImage (context);
    EXPECT_EQ (out->getLinePointer (5)[5 * 4 + 1], marker);
    layer->setLayerManager (nullptr);
}

TEST_F (PhotoEdgeTest, SameSettingsGiveTheSameBytesAfterSaveAndLoad)
{
    // A noisy pack is needed for the byte comparison to mean something: with flat masks, different
    // records could still give the same picture.
    installNoisePack();
    auto a = makeLayer<InsideEdgeEffect>();
    a->seed = 0.4321f;
    a->transfers.clear();
    auto ca = renderContext (photo.get(), false);
    // The duplicate gives the test a picture of its own to compare against, independent of what
    // layer a does with its output later.
    auto first = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (a->getRenderedImage (ca)));

    SxPropertySet saved;
    a->saveParameters (saved, nullptr, 0);
    // Layer b gets its seed and records from the saved set. Layer c below gets the seed alone and
    // empty records, so the two cover both ways of arriving at the same edge.
    auto b = makeLayer<InsideEdgeEffect>();
    b->loadParameters (saved, nullptr, 0);
    auto cb = renderContext (photo.get(), false);
    EXPECT_TRUE (sameBytes (*first, *b->getRenderedImage (cb)));

    // The same seed draws the same records again from nothing.
    auto c = makeLayer<InsideEdgeEffect>();
    c->seed = 0.4321f;
    c->transfers.clear();
    auto cc = renderContext (photo.get(), false);
    EXPECT_TRUE (sameBytes (*first, *c->getRenderedImage (cc)));
}

TEST_F (PhotoEdgeTest, BadPlacementsDrawNothingAndStoreNoNaN)
{
    installFlatPack (255);
    // Zero and negative widths describe no area, and NaN and infinity cannot be mapped to pixels.
    // NaN also fails each ordered comparison, so a test such as width <= 0 does not catch it.
    const float bad[][2] = { { 0.0f, 10.0f }, { -20.0f, 10.0f }, { NAN, 10.0f }, { INFINITY, 5.0f } };
    for (auto& size : bad)
    {
        auto layer = makeLayer<InsideEdgeEffect>();
        layer->edgePlacement.size = { size[0], size[1] };
        auto context = renderContext (photo.get(), false);
        auto* out = layer->getRenderedImage (context);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ (alphaAt (*out, x, y), 0);
        SxPropertySet saved;
        layer->saveParameters (saved, nullptr, 0);
        // A key that is absent reads as 0.0 and passes. The rule checked is only that no stored
        // scale is NaN or infinite, since such a value would come back at the next load.
        for (const char* key : { "placement_scaleX", "scale.x", "scale.y", "scaleX", "scaleY" })
            EXPECT_TRUE (std::isfinite (saved.getDoubleValue (key, 0.0))) << key;
    }
}

TEST_F (PhotoEdgeTest, OneByOneAndOneByNImagesRender)
{
    installFlatPack (255);
    // With one pixel in a direction, the distance between first and last pixel is zero, the case
    // where a scale or step computed as a division by size - 1 breaks down.
    for (auto [w, h] : { std::pair { 1, 1 }, std::pair { 1, 9 }, std::pair { 9, 1 } })
    {
        auto image = filledImage (w, h, argb (255, 10, 20, 30));
        // The fixture's app and callback must point at the same picture as the layer. That image
        // lives only for one pass of the loop, so the fixture's own photo is put back after it.
        app.sourceImage = callback.sourceImage = image.get();
        auto layer = makeLayer<InsideEdgeEffect>();
        layer->setSourceImage (image.get(), false);
        auto context = renderContext (image.get(), false);
        auto* out = layer->getRenderedImage (context);
        ASSERT_NE (out, nullptr);
        EXPECT_EQ (out->getWidth(), w);
        EXPECT_EQ (out->getHeight(), h);
    }
    app.sourceImage = callback.sourceImage = photo.get();
}

//==============================================================================
// Placement

TEST_F (PhotoEdgeTest, EdgePlacementFollowsTheHandleItemThroughTheToolCallback)
{
    auto layer = makeLayer<InsideEdgeEffect>();
    auto& edge = layer->edgePlacement;
    auto& handle = layer->handleItem;
    edge.center = { 12.0f, 10.0f };
    edge.size = { 16.0f, 8.0f };
    edge.updateCorners();
    // Calls go through the callback interface, the way the placement tool reaches the layer.
    SxFunStuffPlacementToolCallback* tool = layer.get();
    ASSERT_EQ (&tool->getItems (nullptr), &layer->placedItems);
    ASSERT_EQ (layer->placedItems, (std::vector<SxFunItem*> { &handle }));

    // A drag in two steps, each reported against the press: the edge moves once.
    SxPlacement press;
    // Only the transform part of the handle is copied. It is the state at the press, and it stays
    // unchanged through both steps of the drag.
    static_cast<SxTransform&> (press) = handle;
    handle.center.x += 4.0f;
    tool->itemChanged (nullptr, &handle, press, {}, false);
    handle.center.x += 6.0f;
    tool->itemChanged (nullptr, &handle, press, {}, false);
    // The second report describes a total move of 4 + 6 = 10, so the edge belongs at 12 + 10 = 22.
    // Adding each report to the edge's current place would give 12 + 4 + 10 = 26.
    EXPECT_NEAR (edge.center.x, 22.0f, 1e-3f);
    EXPECT_NEAR (edge.center.y, 10.0f, 1e-3f);
    EXPECT_NEAR (edge.size.width, 16.0f, 1e-3f);

    // A turn of 0.1 about the handle's centre turns the edge by 0.1 and keeps
    // its distance from that centre; the final report marks the layer dirty.
    layer->setDirty (false);
    const float dx = edge.center.x - handle.center.x, dy = edge.center.y - handle.center.y;
    // A new gesture begins, so the press is taken again from where the handle now stands. The
    // dirty flag was cleared above so that only the final report, with true as its last argument,
    // can account for it being set.
    static_cast<SxTransform&> (press) = handle;
    handle.orientation += 0.1;
    handle.updateCorners();
    tool->itemChanged (nullptr, &handle, press, {}, true);
    EXPECT_NEAR (edge.orientation, 0.1, 1e-5);
    EXPECT_NEAR (std::hypot (edge.center.x - handle.center.x, edge.center.y - handle.center.y), std::hypot (dx, dy),
                 1e-3f);
    EXPECT_TRUE (layer->isDirty());

    // The same follow through the layer's own operation, with a stretch.
    SxTransform before = handle, after = handle;
    after.size.width *= 2.0f;
    after.updateCorners();
    // The new transform comes first and the old one second. The handle's width doubles, so the
    // edge goes from 16 to 32 wide and its height of 8 stays.
    layer->placedItemsChanged (after, before, false);
    EXPECT_NEAR (edge.size.width, 32.0f, 1e-3f);
    EXPECT_NEAR (edge.size.height, 8.0f, 1e-3f);
}

TEST_F (PhotoEdgeTest, PlacementsOfTheEdgeAndTheCanvasMapToTheFullSizeAndBack)
{
    // The save path renders at the photo's full size: every placement goes
    // there and comes back to where the preview showed it.
    auto full = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (120, 96)); // 3 x 4 the preview
    auto edge = makeLayer<InsideEdgeEffect>();
    // Sets the edge through the layer's own method and not by its fields, so the handle moves
    // along with it; its centre is checked below at the full size as well.
    edge->setEdgePlacement ({ 12.0f, 10.0f }, { 16.0f, 8.0f }, 0.3);
    TavrinCanvasEffect canvas;
    canvas.setLayerCallback (&callback);
    canvas.setSourceImage (photo.get(), false);
    const SxTransform edgeBefore = edge->edgePlacement, handleBefore = edge->handleItem,
                      canvasBefore = canvas.placementItem;
    EXPECT_FLOAT_EQ (canvasBefore.size.width, 40.0f);

    edge->mapToImageSize (full.get(), photo.get());
    canvas.mapToImageSize (full.get(), photo.get());
    // Each axis has its own factor: x goes by 120 / 40 = 3, from 12 to 36, and y by 96 / 24 = 4,
    // from 10 to 40. The angle is carried over unchanged even though the factors differ.
    EXPECT_NEAR (edge->edgePlacement.center.x, 36.0f, 1e-3f);
    EXPECT_NEAR (edge->edgePlacement.center.y, 40.0f, 1e-3f);
    EXPECT_NEAR (edge->handleItem.center.x, 36.0f, 1e-3f);
    EXPECT_DOUBLE_EQ (edge->edgePlacement.orientation, 0.3);
    EXPECT_NEAR (canvas.placementItem.center.x, 60.0f, 1e-3f);
    EXPECT_NEAR (canvas.placementItem.center.y, 48.0f, 1e-3f);
    EXPECT_NEAR (canvas.placementItem.size.width, 120.0f, 1e-3f);
    EXPECT_NEAR (canvas.placementItem.size.height, 96.0f, 1e-3f);

    edge->mapFromImageSize (full.get(), photo.get());
    canvas.mapFromImageSize (full.get(), photo.get());
    auto expectSame = [] (const SxTransform& now, const SxTransform& was) {
        EXPECT_NEAR (now.center.x, was.center.x, 1e-3f);
        EXPECT_NEAR (now.center.y, was.center.y, 1e-3f);
        EXPECT_NEAR (now.size.width, was.size.width, 1e-3f);
        EXPECT_NEAR (now.size.height, was.size.height, 1e-3f);
        EXPECT_NEAR (now.orientation, was.orientation, 1e-9);
    };
    // The way back must undo the way there for handle and canvas too, otherwise each save would
    // shift what the user sees in the preview.
    expectSame (edge->edgePlacement, edgeBefore);
    expectSame (edge->handleItem, handleBefore);
    expectSame (canvas.placementItem, canvasBefore);
}

TEST_F (PhotoEdgeTest, FreeStretchSurvivesSaveAndLoadAndOldFilesUseTheOneKey)
{
    auto layer = makeLayer<InsideEdgeEffect>();
    // Sizes are stored as shares of the photo, so the two axes are given different shares, 0.5 of
    // 40 and 0.8 of 24, to tell them apart in the saved keys.
    layer->edgePlacement.size = { 0.5f * 40.0f, 0.8f * 24.0f };
    SxPropertySet saved;
    layer->saveParameters (saved, nullptr, 0);
    EXPECT_FLOAT_EQ (getFloatProperty (saved, "placement_scaleX", 0.0f), 0.8f);
    EXPECT_FLOAT_EQ (getFloatProperty (saved, "scale.x", 0.0f), 0.5f);
    EXPECT_FLOAT_EQ (getFloatProperty (saved, "scale.y", 0.0f), 0.8f);

    auto loaded = makeLayer<InsideEdgeEffect>();
    loaded->loadParameters (saved, nullptr, 0);
    EXPECT_FLOAT_EQ (loaded->edgePlacement.size.width, 20.0f);
    EXPECT_FLOAT_EQ (loaded->edgePlacement.size.height, 0.8f * 24.0f);
    EXPECT_FLOAT_EQ (loaded->handleItem.size.width, 20.0f);

    // Without the two per-axis keys the set looks like an older file. The one remaining scale of
    // 0.8 then applies to both axes, giving 32 by 19.2, and replaces the free stretch this layer
    // loaded before.
    saved.removeValue ("scale.x");
    saved.removeValue ("scale.y");
    loaded->loadParameters (saved, nullptr, 0);
    EXPECT_FLOAT_EQ (loaded->edgePlacement.size.width, 0.8f * 40.0f);
    EXPECT_FLOAT_EQ (loaded->edgePlacement.size.height, 0.8f * 24.0f);
}

TEST_F (PhotoEdgeTest, NewPhotoRecentresAndEmptiesTheEllipsesSamePhotoKeepsThePlacement)
{
    auto layer = makeLayer<InsideEdgeEffect>();
    layer->ellipses.push_back ({});
    layer->edgePlacement.center = { 3.0f, 4.0f };
    // Setting the photo that the layer already has leaves the moved centre alone, but the ellipses
    // go in either case.
    layer->setSourceImage (photo.get(), true);
    EXPECT_FLOAT_EQ (layer->edgePlacement.center.x, 3.0f);
    EXPECT_TRUE (layer->ellipses.empty());

    auto other = filledImage (100, 50, argb (255, 1, 2, 3));
    layer->ellipses.push_back ({});
    layer->setSourceImage (other.get(), false);
    // For a photo of 100 by 50 the default placement is built anew: the centre at 50, 25 and 0.995
    // of each side, so 99.5 by 49.75. The handle has to take the same size, as the edge is moved
    // by way of it.
    EXPECT_FLOAT_EQ (layer->edgePlacement.center.x, 50.0f);
    EXPECT_FLOAT_EQ (layer->edgePlacement.center.y, 25.0f);
    EXPECT_FLOAT_EQ (layer->edgePlacement.size.width, 99.5f);
    EXPECT_FLOAT_EQ (layer->edgePlacement.size.height, 49.75f);
    EXPECT_FLOAT_EQ (layer->handleItem.size.width, 99.5f);
    EXPECT_TRUE (layer->ellipses.empty());
}

//==============================================================================
// Parameters

TEST_F (PhotoEdgeTest, NewAndRandomisedLayersDrawStyleAndColourFromTheTable)
{
    // Two neighbouring slots hold the same colour, so a pick by slot would land on it more often
    // than on a colour listed once. Removing the duplicate would change how often the colours come
    // up.
    EXPECT_EQ (InsideEdgeEffect::edgeColorTable[1], InsideEdgeEffect::edgeColorTable[2]);
    // This layer has neither a callback nor a photo, so construction, randomize and clone have to
    // work without them.
    InsideEdgeEffect layer;
    EXPECT_EQ (layer.getDisplayName(), "Photo Edge");
    EXPECT_FLOAT_EQ (layer.detailBrushSize, 0.65f);
    EXPECT_FLOAT_EQ (layer.edgeColorStrength, 1.0f);
    EXPECT_FLOAT_EQ (layer.layerOpacity, 1.0f);
    for (int i = 0; i < 200; ++i)
    {
        layer.randomize();
        ASSERT_GE (layer.style, 0);
        ASSERT_LE (layer.style, 7);
        ASSERT_GE (layer.seed, 0.0f);
        ASSERT_LT (layer.seed, 1.0f);
        const auto* end = std::end (InsideEdgeEffect::edgeColorTable);
        ASSERT_NE (std::find (std::begin (InsideEdgeEffect::edgeColorTable), end, layer.edgeColor), end);
        // Records belong to the seed they were drawn from. A new seed must leave the list empty,
        // or the next render would show the old edge under the new seed.
        ASSERT_TRUE (layer.transfers.empty());
    }
    std::unique_ptr<Layer> copy (layer.clone());
    EXPECT_NE (dynamic_cast<InsideEdgeEffect*> (copy.get()), nullptr);
    EXPECT_EQ (getLayerClassKey (*copy), "InsideEdgeEffect");
}

TEST_F (PhotoEdgeTest, ANewSeedIsTheOneItsStoredFormGivesBack)
{
    // An undo snapshot taken before the first render holds no records: the
    // restored layer draws them again from the stored seed (six digits), so
    // 0.9033698 stored as "0.90337" drew the records of seed 90337, not 90336.
    auto layer = makeLayer<InsideEdgeEffect>();
    juce::Component button;
    button.setName ("randomButton");
    for (int i = 0; i < 400; ++i)
    {
        // Both ways to a new seed are tried in turn, since each has to produce a value that
        // survives the stored form.
        if (i % 2 == 0)
            layer->randomize();
        else
            layer->controlChanged (&button);
        SxPropertySet saved;
        layer->saveParameters (saved, nullptr, 0);
        InsideEdgeEffect restored;
        restored.loadParameters (saved, nullptr, 0);
        // Exact equality is intended: a difference in the last digit is enough to select other
        // records. The check below 1 matters because rounding to six digits could lift a value
        // such as 0.9999999 to 1.
        ASSERT_EQ (restored.seed, layer->seed) << i;
        ASSERT_LT (layer->seed, 1.0f);
    }
}

TEST_F (PhotoEdgeTest, EllipsesLoadUpToTheStoredDataAndSavingLeavesThemUntouched)
{
    auto layer = makeLayer<InsideEdgeEffect>();
    SxPropertySet set;
    setIntProperty (set, "numberEllipses", 3);
    // The first ellipse's keys carry no number and the later ones carry 1 and 2.
    for (const char* suffix : { "", "1", "2" })
    {
        setFloatProperty (set, juce::String ("ellipseXValue") + suffix, 500.0f);
        setFloatProperty (set, juce::String ("ellipseYValue") + suffix, 250.0f);
        setFloatProperty (set, juce::String ("ellipseRadiusXValue") + suffix, 100.0f);
        setFloatProperty (set, juce::String ("ellipseRadiusYValue") + suffix, 50.0f);
        setFloatProperty (set, juce::String ("mOrientation") + suffix, 0.25f);
    }
    // Overwrites the first ellipse's radius with zero, which makes it one to skip. Three are
    // stored and two load, so ellipses[0] below is the second stored one.
    setFloatProperty (set, "ellipseRadiusXValue", 0.0f);
    layer->loadParameters (set, nullptr, 0);
    ASSERT_EQ (layer->ellipses.size(), 2u);
    EXPECT_FLOAT_EQ (layer->ellipses[0].center.x, 20.0f); // 500 of 1000 across 40
    EXPECT_FALSE (layer->ellipses[0].selected);

    // Counts beyond the data stop there.
    setIntProperty (set, "numberEllipses", 50);
    layer->loadParameters (set, nullptr, 0);
    EXPECT_EQ (layer->ellipses.size(), 2u);

    // These values do not convert evenly to the stored thousandths of the photo. If saving
    // converted the live ellipses to stored units and back, rounding would show in the comparison
    // of exact bytes.
    layer->ellipses[0].center = { 13.37f, 7.71f };
    layer->ellipses[0].radiusX = 3.3f;
    const auto before = layer->ellipses;
    SxPropertySet saved;
    layer->saveParameters (saved, nullptr, 0);
    ASSERT_EQ (layer->ellipses.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ (std::memcmp (&layer->ellipses[i].center, &before[i].center, sizeof (SxPoint)), 0);
        EXPECT_EQ (layer->ellipses[i].radiusX, before[i].radiusX);
        EXPECT_EQ (layer->ellipses[i].radiusY, before[i].radiusY);
    }
    EXPECT_EQ (saved.getIntValue ("numberEllipses"), 2);
    // A width of 1000 units over 40 pixels makes 25 units per pixel, so 13.37 is stored as 334.25.
    EXPECT_NEAR (getFloatProperty (saved, "ellipseXValue", 0.0f), 13.37f * 25.0f, 1e-2f);

    // Non-finite numbers read as their defaults.
    setStringProperty (set, "seed", "nan");
    setStringProperty (set, "detailBrushSize_2_0", "inf");
    layer->loadParameters (set, nullptr, 0);
    EXPECT_EQ (layer->seed, 0.0f);
    // The value used for an unreadable brush size is 0.75, not the 0.65 that a newly made layer
    // starts with.
    EXPECT_FLOAT_EQ (layer->detailBrushSize, 0.75f);
}

TEST_F (PhotoEdgeTest, StoredRecordCountsStopAtTheData)
{
    auto layer = makeLayer<InsideEdgeEffect>();
    layer->transfers.push_back (screenRecord (new EdgeCompositeTransfer()));
    layer->transfers[0]->rotate1 = 2;
    SxPropertySet saved;
    layer->saveParameters (saved, nullptr, 0);
    // The count claims 40 records while the set holds the data of one. Loading must stop where the
    // data ends and not fill up with default records, which would alter the edge.
    setIntProperty (saved, "edgeTransferCount", 40);
    auto loaded = makeLayer<InsideEdgeEffect>();
    loaded->loadParameters (saved, nullptr, 0);
    ASSERT_EQ (loaded->transfers.size(), 1u);
    EXPECT_EQ (fieldsOf (*loaded->transfers[0]), fieldsOf (*layer->transfers[0]));
}

//==============================================================================
// User edges

TEST_F (PhotoEdgeTest, UserEdgesStoreAWhiteThumbnailAndAPickRestoresSeedAndRecordsOnly)
{
    const juce::String table = "UserInsideEdges";
    auto layer = makeLayer<InsideEdgeEffect>();
    // Row keys come from the seed times 100000, written with six digits: 0.1234567 becomes
    // 12345.67 and then "12345.7". Seeds that agree to six digits therefore share one row.
    layer->seed = 0.1234567f;
    layer->transfers.clear();
    layer->transfers.push_back (screenRecord (new EdgeCompositeTransfer()));
    layer->transfers[0]->flipVert2 = 1;
    layer->transfers[0]->mergeOrMultiply = 0.3125f;
    const auto stored = fieldsOf (*layer->transfers[0]);

    // Before any render there is no mask: the thumbnail is all white.
    ASSERT_TRUE (layer->storeUserEdge());
    const auto keys = sx::edges::listUserItems (table);
    ASSERT_EQ (keys, (std::vector<juce::String> { "12345.7" }));
    const auto thumbnail = loadStoredImage ("12345.7", table, sx::edges::userItemDatabase);
    ASSERT_EQ (thumbnail.getWidth(), 200);
    for (auto [x, y] : { std::pair { 0, 0 }, std::pair { 100, 100 }, std::pair { 199, 199 } })
        EXPECT_EQ (thumbnail.getPixelAt (x, y), juce::Colours::white);

    // Everything else stays as it is at the pick.
    layer->seed = 0.9f;
    layer->transfers.clear();
    layer->style = 5;
    layer->edgeColor = argb (255, 1, 2, 3);
    layer->edgePlacement.center = { 7.0f, 8.0f };
    // Noted before the valid pick, so the comparison further down covers that pick as well as the
    // three outside the table.
    const int undoBefore = callback.parameterChanges;
    layer->pickUserEdge (0);
    // The seed comes back with the six digits that were stored, 0.123457, and not the 0.1234567 it
    // had when the edge was kept.
    EXPECT_FLOAT_EQ (layer->seed, 0.123457f);
    ASSERT_EQ (layer->transfers.size(), 1u);
    EXPECT_EQ (fieldsOf (*layer->transfers[0]), stored);
    EXPECT_EQ (layer->style, 5);
    EXPECT_EQ (layer->edgeColor, argb (255, 1, 2, 3));
    EXPECT_FLOAT_EQ (layer->edgePlacement.center.x, 7.0f);

    // An index outside the table does nothing but the report.
    layer->seed = 0.5f;
    for (int bad : { -1, 1, 40 })
        layer->pickUserEdge (bad);
    EXPECT_FLOAT_EQ (layer->seed, 0.5f);
    EXPECT_EQ (callback.parameterChanges, undoBefore);

    // A second "+" on the same edge keeps the first rows, silently.
    layer->seed = 0.1234567f;
    // Emptying the records makes an overwrite visible: if the second "+" replaced the row, its
    // stored count would read 0 and not 1.
    layer->transfers.clear();
    juce::Component add;
    add.setName ("addDBButton");
    layer->controlChanged (&add);
    EXPECT_EQ (sx::edges::listUserItems (table), (std::vector<juce::String> { "12345.7" }));
    EXPECT_EQ (sx::edges::loadUserItemParameters (table, "12345.7").getIntValue ("edgeTransferCount"), 1);
    for (auto* child : app.getChildren())
        EXPECT_NE (child->getName(), "userItemStoreFailed");

    // Remove deletes both rows of the current seed.
    juce::Component remove;
    remove.setName ("removeDBButton");
    layer->controlChanged (&remove);
    EXPECT_TRUE (sx::edges::listUserItems (table).empty());
    juce::MemoryBlock blob;
    // Thumbnail and parameters sit in two tables under the same key. Both rows must go, since the
    // list checked above says nothing about parameters left behind in the "_Data" table.
    EXPECT_FALSE (loadStoredBlob (blob, "12345.7", table + "_Data", sx::edges::userItemDatabase));
}

TEST_F (PhotoEdgeTest, OutsideEdgeKeepsItsUserEdgesInItsOwnTables)
{
    auto layer = makeLayer<OutsideEdgeEffect>();
    layer->seed = 0.25f;
    layer->transfers.clear();
    // The record comes from the layer's own factory and so has the outside type. The cast after
    // the pick checks that loading uses that type too and does not fall back to the plain record.
    layer->transfers.push_back (screenRecord (layer->createTransfer()));
    ASSERT_TRUE (layer->storeUserEdge());
    EXPECT_EQ (sx::edges::listUserItems ("UserOutsideEdges"), (std::vector<juce::String> { "25000" }));
    EXPECT_TRUE (sx::edges::listUserItems ("UserInsideEdges").empty());

    layer->transfers.clear();
    layer->pickUserEdge (0);
    ASSERT_EQ (layer->transfers.size(), 1u);
    EXPECT_NE (dynamic_cast<OutsideEdgeCompositeTransfer*> (layer->transfers[0].get()), nullptr);
    EXPECT_TRUE (layer->removeUserEdge());
}

TEST_F (PhotoEdgeTest, KeptPlacedMaskGivesTheBytesOfAFreshOneAndAMoveDrawsAnew)
{
    installNoisePack();
    auto layer = makeLayer<InsideEdgeEffect>();
    layer->edgePlacement.size = { 30.0f, 15.0f };
    layer->edgePlacement.orientation = 0.2;
    auto context = renderContext (photo.get(), false);
    // Marking the layer dirty gets past the cached result, so each call draws again and the placed
    // mask is the thing that may be reused. The duplicate keeps each picture apart from the next
    // render.
    auto render = [&] {
        layer->setDirty (true);
        return SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (layer->getRenderedImage (context)));
    };
    const auto first = render();
    const auto kept = render();
    // Forces the placed mask to be built again. The second render could use the kept one and this
    // one cannot, so equal bytes show that keeping it changes nothing in the picture.
    layer->dropPlacedMask();
    const auto fresh = render();
    EXPECT_TRUE (sameBytes (*first, *kept));
    EXPECT_TRUE (sameBytes (*first, *fresh));

    // The field is changed directly, with no call that tells the layer. The kept mask must
    // therefore be checked against the placement at render time, or the old position would be
    // drawn.
    layer->edgePlacement.center.x += 3.0f;
    const auto moved = render();
    layer->dropPlacedMask();
    EXPECT_FALSE (sameBytes (*first, *moved));
    EXPECT_TRUE (sameBytes (*moved, *render()));

    // A new edge mask (new seed) is never served the old placed mask.
    layer->seed = 0.77f;
    // Writing the seed field does not clear what was made from the old seed, so the test drops the
    // records and the edge mask itself. The placed mask is left in place on purpose, as its reuse
    // is what would go wrong.
    layer->transfers.clear();
    layer->cachedEdgeMask = {};
    const auto reseeded = render();
    layer->dropPlacedMask();
    EXPECT_TRUE (sameBytes (*reseeded, *render()));
}

TEST_F (PhotoEdgeTest, ResetPutsTheEdgeOverTheWholeImageOnlyOnceThereIsAnOutput)
{
    auto layer = makeLayer<InsideEdgeEffect>();
    SxFunStuffPlacementToolCallback* tool = layer.get();
    layer->edgePlacement.center = { 3.0f, 4.0f };
    tool->resetItem (&layer->handleItem);
    EXPECT_FLOAT_EQ (layer->edgePlacement.center.x, 3.0f); // no output image yet
    EXPECT_EQ (callback.parameterChanges, 0);

    auto context = renderContext (photo.get(), false);
    layer->getRenderedImage (context);
    layer->edgePlacement.orientation = 0.4;
    tool->resetItem (&layer->handleItem);
    // Reset covers the full 40 by 24 pixels with no rotation, unlike the default placement, which
    // is 0.995 of the photo. The handle follows and is selected, and the whole reset counts as one
    // parameter change.
    EXPECT_FLOAT_EQ (layer->edgePlacement.center.x, 20.0f);
    EXPECT_FLOAT_EQ (layer->edgePlacement.center.y, 12.0f);
    EXPECT_FLOAT_EQ (layer->edgePlacement.size.width, 40.0f);
    EXPECT_FLOAT_EQ (layer->edgePlacement.size.height, 24.0f);
    EXPECT_EQ (layer->edgePlacement.orientation, 0.0);
    EXPECT_FLOAT_EQ (layer->handleItem.size.width, 40.0f);
    EXPECT_TRUE (layer->handleItem.selected);
    EXPECT_EQ (callback.parameterChanges, 1);
    EXPECT_TRUE (layer->isDirty());
    EXPECT_TRUE (tool->wantsLiveRender());
}

//==============================================================================
// Threads

TEST_F (PhotoEdgeTest, ASaveBesideARenderFillingTheRecordsNeitherWaitsNorHoldsHalfOfThem)
{
    // An undo snapshot is taken on the message thread while the preview
    // renders: with one of two records it restores another edge, and
    // waiting for the render stalls the window.
    installNoisePack();
    auto layer = makeLayer<HalfwayRecords>();
    // The number of records depends on the seed, so seeds are tried in steps of 0.01 until one
    // gives exactly two. The size is tested before the next seed is written, so the layer keeps
    // the seed that matched.
    for (float s = 0.01f; layer->transfers.size() != 2 && s < 1.0f; s += 0.01f)
    {
        layer->seed = s;
        layer->transfers.clear();
        layer->ensureTransfers();
    }
    ASSERT_EQ (layer->transfers.size(), 2u);
    // With the list empty and the seed kept, the coming render draws the same two records again.
    // Arming comes after this setup so that the render's first record is number one.
    layer->transfers.clear();
    layer->armed = true;

    auto context = renderContext (photo.get(), false);
    std::thread render ([&] {
        layer->getRenderedImage (context);
        layer->renderEnded = true;
    });
    // From here the render is known to hold one finished record of two, the moment at which a save
    // could pick up half a list.
    ASSERT_TRUE (layer->halfway.wait (10000));
    SxPropertySet saved;
    layer->saveParameters (saved, nullptr, 0);
    render.join();
    EXPECT_FALSE (layer->renderEndedBeforeSave);
    // Zero is right and one is not: with no records a restored layer draws both from the seed,
    // while a single one would be taken as the complete list. The default of -1 tells a missing
    // key from a stored zero.
    EXPECT_EQ (saved.getIntValue ("edgeTransferCount", -1), 0);
    // The render's records arrive whole for the next snapshot.
    SxPropertySet next;
    // The render thread has been joined, so its records are in the layer and this save must hold
    // both of them.
    layer->saveParameters (next, nullptr, 0);
    EXPECT_EQ (next.getIntValue ("edgeTransferCount", -1), 2);
}

TEST_F (PhotoEdgeTest, RendersOnTwoThreadsAtOnceDrawTheRecordsOfTheirOwnSeeds)
{
    installNoisePack();
    const float seeds[] = { 0.4321f, 0.8765f };
    std::unique_ptr<InsideEdgeEffect> layers[2];
    SxRef<SxImageRgbaBytes> alone[2];
    for (int i = 0; i < 2; ++i)
    {
        layers[i] = makeLayer<InsideEdgeEffect>();
        layers[i]->seed = seeds[i];
        layers[i]->transfers.clear();
        auto context = renderContext (photo.get(), false);
        // Each reference picture is drawn while no other thread runs, so it shows what the seed
        // gives without interference.
        alone[i] = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (layers[i]->getRenderedImage (context)));
    }
    // If both seeds gave the same picture, records mixed up between the threads would go
    // unnoticed.
    ASSERT_FALSE (sameBytes (*alone[0], *alone[1]));

    // Each thread draws its records afresh on every render, while a third
    // seeds and draws without any lock.
    std::atomic<bool> go { false }, done { false };
    int same[2] = { 0, 0 };
    constexpr int renders = 25;
    // Each thread works on its own layer, context and counter. The counters need no lock, because
    // they are read only after both threads are joined.
    auto renderMany = [&] (int i) {
        while (! go)
            std::this_thread::yield();
        auto context = renderContext (photo.get(), false);
        for (int k = 0; k < renders; ++k)
        {
            // Records, edge mask and result all have to be given up. If any were kept, the render
            // could reuse it and the records would not be drawn beside the other threads.
            layers[i]->transfers.clear();
            layers[i]->cachedEdgeMask = {};
            layers[i]->setDirty (true);
            same[i] += sameBytes (*alone[i], *layers[i]->getRenderedImage (context)) ? 1 : 0;
        }
    };
    std::thread a (renderMany, 0), b (renderMany, 1);
    std::thread other ([&] {
        while (! go)
            std::this_thread::yield();
        for (int seed = 0; ! done; ++seed)
        {
            // Keeps resetting the shared random sequence and drawing from it. If that could reach
            // the draws of a render, its records would change and its count of matching pictures
            // would fall below 25.
            setSharedRandomSeed (seed);
            for (int k = 0; k < 20; ++k)
                nextSharedRandomFloat();
        }
    });
    go = true;
    a.join();
    b.join();
    // Set only after both render threads have ended, so the reseeding goes on for as long as they
    // draw.
    done = true;
    other.join();
    EXPECT_EQ (same[0], renders);
    EXPECT_EQ (same[1], renders);
}
