// The placed-item tools in the product's real window (AppWindowHarness): a
// fun-stuff tool over the Photo Edge moves its edge by exactly the drag and
// turns it with a corner; the application's placement tool turns two edge
// layers together after Select All, and its Delete leaves only the canvas
// until undo brings the layers back. A new document starts with the
// placement tool; its reset button puts the edge back, and a release over
// empty space keeps the selected layer's own tools on the strip.
#include "app/PrismalPhotoAppComponent.h"
#include "document/GenericAppDocument.h"
#include "effects/edges/InsideEdgeEffect.h"
#include "effects/edges/OutsideEdgeEffect.h"
#include "effects/support/DreamyEffect.h"
#include "layers/LayerManager.h"
#include "panels/layers/LayerController.h"
#include "tests/support/AppWindowHarness.h"
#include "tools/SxEllipseTool.h"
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

TEST (FunStuffWindow, TheNewDocumentsPlacementToolResetsAndKeepsTheLayersToolsOnTheStrip)
{
    Harness h (12, 8, 50);
    ASSERT_TRUE (h.isReady());
    auto& view = h.document();
    auto* tool = h.main().getPlacementTool();
    ASSERT_NE (tool, nullptr);
    // A new document: the Photo Edge selected, its placement tool current.
    EXPECT_EQ (h.main().getActiveTool(), tool);
    auto* edge = dynamic_cast<InsideEdgeEffect*> (h.main().getLayerManager()->getSelectedLayer());
    ASSERT_NE (edge, nullptr);
    ASSERT_EQ (tool->getSelectedItems().size(), 1u);
    auto* reset = h.find ("resetToolButton");
    ASSERT_NE (reset, nullptr);
    ASSERT_TRUE (reset->isShowing());

    // Dragged away, then the tool panel's reset button: back in the middle.
    auto* item = tool->getSelectedItems()[0];
    const auto home = item->center;
    const auto from = viewPointOf (view, item->center);
    h.drag (view, from, from + juce::Point<float> (90.0f, 40.0f));
    h.settle();
    ASSERT_GT (item->center.x - home.x, 20.0f);
    h.click (*reset, reset->getLocalBounds().getCentre().toFloat());
    h.settle();
    EXPECT_NEAR (item->center.x, home.x, 1.0f);
    EXPECT_NEAR (item->center.y, home.y, 1.0f);
    h.screenshot ("placement-4-reset");

    // Soft Focus has no placed items: Ctrl+click beside the photo leaves its
    // ellipse tool and the reset button on the strip.
    auto* soft = dynamic_cast<DreamyEffect*> (createLayerFromClassName ("DreamyEffect"));
    ASSERT_NE (soft, nullptr);
    h.main().getLayerController()->addLayer (soft, -1);
    h.settle();
    ASSERT_TRUE (soft->isSelected());
    auto* ellipse = h.find ("ellipseTool");
    ASSERT_NE (ellipse, nullptr);
    ASSERT_TRUE (ellipse->isShowing());
    const auto picture = view.getImageViewRect();
    const juce::Point<float> beside (picture.left / 2.0f, picture.top / 2.0f);
    ASSERT_LT (beside.x, picture.left);
    {
        // The framework reads the keys held from its own state, not from the event.
        const auto held = juce::ModifierKeys::currentModifiers;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::commandModifier);
        h.click (view, beside, juce::ModifierKeys::commandModifier);
        juce::ModifierKeys::currentModifiers = held;
    }
    h.settle();
    EXPECT_TRUE (soft->isSelected());
    EXPECT_TRUE (ellipse->isShowing());
    EXPECT_TRUE (reset->isShowing());
    EXPECT_EQ (tool->getToolUIComponent()->getAlpha(), 1.0f);
    h.screenshot ("placement-5-soft-focus-kept");
    h.main().setActiveTool (nullptr);
}
