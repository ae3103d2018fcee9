// The placed-item tools in the product's real window (AppWindowHarness): a
// fun-stuff tool over the Photo Edge moves its edge by exactly the drag and
// turns it with a corner; the application's placement tool turns two edge
// layers together after Select All, and its Delete leaves only the canvas
// until undo brings the layers back.
#include "app/PrismalPhotoAppComponent.h"
#include "document/GenericAppDocument.h"
#include "effects/edges/InsideEdgeEffect.h"
#include "effects/edges/OutsideEdgeEffect.h"
#include "layers/LayerManager.h"
#include "panels/layers/LayerController.h"
#include "tests/support/AppWindowHarness.h"
#include "tools/SxEmulsionFunStuffPlacementTool.h"
#include "tools/SxFunStuffPlacementTool.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace
{
using Harness = sx::test::AppWindowHarness;

juce::Point<float> viewPointOf (GenericAppDocument& view, SxPoint p)
{
    const auto v = view.imageToViewPosition ({ p.x, p.y, 1.0f, 0.0f });
    return { v.x, v.y };
}

template <typename LayerType>
LayerType* findOrAdd (Harness& h, const char* className)
{
    auto& stack = *h.main().getLayerManager();
    for (int i = 1; i < stack.getNumLayers(); ++i)
        if (typeid (*stack.getLayer (i)) == typeid (LayerType))
            return static_cast<LayerType*> (stack.getLayer (i));
    auto* layer = dynamic_cast<LayerType*> (createLayerFromClassName (className));
    if (layer == nullptr)
        return nullptr;
    h.main().getLayerController()->addLayer (layer, -1);
    h.settle();
    return layer;
}
} // namespace

TEST (FunStuffWindow, ThePhotoEdgeFollowsItsItemByExactlyTheDrag)
{
    Harness h (12, 8, 50);
    ASSERT_TRUE (h.isReady());
    auto& view = h.document();
    auto* edge = findOrAdd<InsideEdgeEffect> (h, "InsideEdgeEffect");
    ASSERT_NE (edge, nullptr);
    ASSERT_FALSE (edge->getPlacedItems().empty());

    SxFunStuffPlacementTool tool ("funStuffTool", {}, {}, {});
    tool.callback = edge;
    tool.setDocument (&view);
    h.main().setActiveTool (&tool);
    h.settle();
    auto* item = edge->getPlacedItems()[0];
    tool.selectFunItem (item);
    item->updateCorners();
    const auto edgeBefore = edge->edgePlacement.center;
    const auto itemBefore = item->center;
    h.screenshot ("funstuff-1-before");

    const float scale = view.getScale();
    const auto from = viewPointOf (view, item->center) + juce::Point<float> (5.0f, 5.0f);
    h.drag (view, from, from + juce::Point<float> (80.0f, 0.0f));
    h.settle();
    const float moved = 80.0f / scale;
    EXPECT_NEAR (item->center.x - itemBefore.x, moved, 1.0f);
    EXPECT_NEAR (edge->edgePlacement.center.x - edgeBefore.x, moved, 1.0f);
    EXPECT_NEAR (edge->edgePlacement.center.y, edgeBefore.y, 1.0f);
    h.screenshot ("funstuff-2-moved");

    // A corner drag turns the item, and the edge with it.
    item->updateCorners();
    const auto corner = viewPointOf (view, item->corners[0]);
    ASSERT_TRUE (view.getLocalBounds().toFloat().contains (corner));
    const double turnBefore = edge->edgePlacement.orientation;
    h.drag (view, corner, corner + juce::Point<float> (60.0f, -40.0f));
    h.settle();
    EXPECT_GT (std::abs (item->orientation), 0.05);
    EXPECT_NEAR (edge->edgePlacement.orientation - turnBefore, item->orientation, 1e-3);
    h.screenshot ("funstuff-3-turned");
    h.main().setActiveTool (nullptr);
}

TEST (FunStuffWindow, SelectAllTurnsBothEdgesAndDeleteLeavesTheCanvasUntilUndo)
{
    Harness h (12, 8, 50);
    ASSERT_TRUE (h.isReady());
    auto& view = h.document();
    auto* inside = findOrAdd<InsideEdgeEffect> (h, "InsideEdgeEffect");
    auto* outside = findOrAdd<OutsideEdgeEffect> (h, "OutsideEdgeEffect");
    ASSERT_NE (inside, nullptr);
    ASSERT_NE (outside, nullptr);
    auto* tool = h.main().getPlacementTool();
    ASSERT_NE (tool, nullptr);

    h.main().selectAll();
    h.settle();
    ASSERT_EQ (h.main().getActiveTool(), tool);
    ASSERT_GE (tool->getSelectedItems().size(), 2u);
    h.screenshot ("placement-1-all");

    tool->groupBox.updateCorners();
    const auto corner = viewPointOf (view, tool->groupBox.corners[3]);
    const double a0 = inside->edgePlacement.orientation, b0 = outside->edgePlacement.orientation;
    h.drag (view, corner, corner + juce::Point<float> (-80.0f, 50.0f));
    h.settle();
    EXPECT_GT (std::abs (inside->edgePlacement.orientation - a0), 0.05);
    EXPECT_NEAR (inside->edgePlacement.orientation - a0, outside->edgePlacement.orientation - b0, 1e-3);
    h.screenshot ("placement-2-turned");

    const int layersBefore = h.main().getLayerManager()->getNumLayers();
    tool->documentKeyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    h.settle();
    auto& stack = *h.main().getLayerManager();
    for (int i = 1; i < stack.getNumLayers(); ++i)
        EXPECT_TRUE (stack.getLayer (i)->isCanvasLayer() || tool->getAllItems().empty());
    EXPECT_LT (stack.getNumLayers(), layersBefore);
    h.screenshot ("placement-3-deleted");

    h.main().undo();
    h.settle();
    EXPECT_EQ (h.main().getLayerManager()->getNumLayers(), layersBefore);
    h.main().setActiveTool (nullptr);
}
