// The application's placement tool over a real layers panel and view: item
// layers that own placed items (one follows each change from the state it is
// handed, like the Photo Edge), group boxes, the marquee, Shift moves,
// nudges with their delayed commit, Delete and the tool panel.
#include "panels/layers/LayerController.h"
#include "tests/layers/TestLayers.h"
#include "tests/tools/FunStuffToolFixture.h"
#include "tools/SxEmulsionFunStuffPlacementTool.h"

#include <gtest/gtest.h>

using namespace sx::test;

namespace
{
/** An effect layer owning placed items; it follows every change from previous. */
class ItemLayer : public TintLayer,
                  public SxFunStuffPlacementToolCallback
{
public:
    SxFunItem& add (SxPoint centre, SxSize size)
    {
        owned.push_back (std::make_unique<SxFunItem>());
        auto& item = *owned.back();
        item.center = centre;
        item.size = size;
        item.updateCorners();
        items.push_back (&item);
        follower = item;
        return item;
    }
    void itemChanged (SxFunStuffPlacementTool*, SxFunItem* item, const SxPlacement& previous, const SxKernelRect&,
                      bool final) override
    {
        ++(final ? finals : steps);
        follower.center.x += item->center.x - previous.center.x;
        follower.center.y += item->center.y - previous.center.y;
        follower.orientation += item->orientation - previous.orientation;
    }
    std::vector<SxFunItem*>& getItems (SxFunStuffPlacementTool*) override { return items; }
    void resetItem (SxFunItem* item) override { resets.push_back (item); }
    void paintItemExtras (SxFunStuffPlacementTool*, juce::Graphics&, GenericAppDocument*) override {}

    std::vector<std::unique_ptr<SxFunItem>> owned;
    std::vector<SxFunItem*> items;
    std::vector<SxFunItem*> resets;
    SxTransform follower;
    int finals = 0, steps = 0;
};

/** A canvas that also holds an item, which the application's tool leaves out. */
class ItemCanvas : public ItemLayer
{
public:
    bool isCanvasLayer() override { return true; }
};

struct LayerTool : FunToolFixture<SxEmulsionFunStuffPlacementTool>
{
    LayerTool()
    {
        auto* photoLayer = new StaticImageLayer();
        photoLayer->sourceImage = picture;
        stack.appendLayer (photoLayer);
        canvas = new ItemCanvas();
        canvas->name = "Canvas";
        canvas->add ({ 400, 300 }, { 700, 500 });
        stack.appendLayer (canvas);
        stack.setCallback (&managerCallback);
        panel.setSize (256, 600);
        panel.layerManager = &stack;
        panel.updateComponent();
        tool.layerManager = &stack;
        tool.layerController = &panel;
        tool.outlineHoveredItem = true;
        tool.commitNudgeAtOnce = false;
        tool.groupAsItem = true;
        tool.allowMultiSelect = true;
        panel.addLayerChangedListener (&tool);
        tool.setToolActive (true);
    }
    ~LayerTool() { panel.removeLayerChangedListener (&tool); }

    ItemLayer* addLayer (const juce::String& name)
    {
        auto* layer = new ItemLayer();
        layer->name = name;
        stack.appendLayer (layer);
        panel.updateComponent();
        return layer;
    }
    juce::Point<float> v (SxPoint p) const { return viewAt (p); }
    void key (int code, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            tool.documentKeyPressed (juce::KeyPress (code));
    }

    RecordingManagerCallback managerCallback;
    LayerManager stack;
    LayerController panel;
    ItemCanvas* canvas = nullptr;
};
} // namespace

TEST (LayerPlacementTool, AGroupTurnsAndScalesAboutItsBoxAndCommitsOnce)
{
    LayerTool f;
    auto* a = f.addLayer ("A");
    auto* b = f.addLayer ("B");
    auto& ia = a->add ({ 200, 200 }, { 100, 60 });
    auto& ib = b->add ({ 500, 400 }, { 80, 80 });
    EXPECT_EQ (f.tool.getAllItems(), std::vector<SxFunItem*> ({ &ia, &ib })); // no canvas item
    f.panel.selectLayer (a, false);
    f.panel.selectLayer (b, true);
    ASSERT_EQ (f.tool.getSelectedItems().size(), 2u);

    // The box is the union of both, unrotated.
    const auto box = getPlacementBounds (f.tool.groupBox);
    const auto ua = getPlacementBounds (ia), ub = getPlacementBounds (ib);
    EXPECT_NEAR (box.left, ua.left, 1.0f);
    EXPECT_NEAR (box.top, ua.top, 1.0f);
    EXPECT_NEAR (box.right, ub.right, 1.0f);
    EXPECT_NEAR (box.bottom, ub.bottom, 1.0f);
    EXPECT_EQ (f.tool.groupBox.orientation, 0.0);

    // Each item's place in the box, before and after a corner drag.
    auto placeIn = [] (const SxTransform& frame, SxPoint p) {
        placementToLocal (frame, p.x, p.y);
        return p;
    };
    f.tool.groupBox.updateCorners();
    const auto box0 = f.tool.groupBox;
    const auto la = placeIn (box0, ia.center), lb = placeIn (box0, ib.center);
    const auto corner = f.tool.groupBox.corners[3];
    f.gesture (f.v (corner), f.v ({ corner.x + 40.0f, corner.y - 60.0f }));

    EXPECT_NE (ia.orientation, 0.0);
    EXPECT_NEAR (ia.orientation, ib.orientation, 1e-5);
    EXPECT_GT (ia.size.width, 100.0f * 1.0f - 1e-3f);
    EXPECT_NEAR (ia.size.width / 100.0f, ib.size.width / 80.0f, 1e-4f);
    const auto na = placeIn (f.tool.groupBox, ia.center), nb = placeIn (f.tool.groupBox, ib.center);
    EXPECT_NEAR (na.x, la.x, 1e-3f);
    EXPECT_NEAR (na.y, la.y, 1e-3f);
    EXPECT_NEAR (nb.x, lb.x, 1e-3f);
    EXPECT_NEAR (nb.y, lb.y, 1e-3f);
    EXPECT_EQ (a->finals, 1);
    EXPECT_EQ (b->finals, 1);
    EXPECT_EQ (f.app.undoPushes, 1);
    // Owners applying each change follow their items exactly.
    EXPECT_NEAR (a->follower.orientation, ia.orientation, 1e-5);
    EXPECT_FLOAT_EQ (b->follower.center.x, ib.center.x);
    // A group has no tool panel.
    EXPECT_EQ (f.tool.getToolUIComponent()->getAlpha(), 0.0f);

    // A locked item stays put in a group move.
    ib.isCurrentlyLocked = true;
    const auto lockedAt = ib.center;
    const auto movedFrom = ia.center;
    f.gesture (f.v (ia.center), f.v ({ ia.center.x + 30.0f, ia.center.y }));
    EXPECT_EQ (ib.center.x, lockedAt.x);
    EXPECT_NEAR (ia.center.x, movedFrom.x + 30.0f, 1e-3f);
}

TEST (LayerPlacementTool, TheMarqueeReplacesOrAddsAndNeverTogglesOff)
{
    LayerTool f;
    auto* a = f.addLayer ("A");
    auto* b = f.addLayer ("B");
    auto* c = f.addLayer ("C");
    a->add ({ 100, 100 }, { 40, 40 });
    b->add ({ 300, 100 }, { 40, 40 });
    b->add ({ 340, 100 }, { 20, 20 });
    c->add ({ 600, 100 }, { 40, 40 });

    // From empty space (below the items; the canvas item is not seen) over A and B.
    f.gesture (f.v ({ 60, 250 }), f.v ({ 360, 60 }));
    EXPECT_TRUE (a->isSelected());
    EXPECT_TRUE (b->isSelected()); // two items inside, selected once
    EXPECT_FALSE (c->isSelected());

    // Plain replaces.
    f.gesture (f.v ({ 560, 250 }), f.v ({ 640, 60 }));
    EXPECT_FALSE (a->isSelected());
    EXPECT_TRUE (c->isSelected());

    // Ctrl adds, and Ctrl over layers already selected keeps them.
    f.gesture (f.v ({ 60, 250 }), f.v ({ 640, 60 }), command);
    EXPECT_TRUE (a->isSelected());
    EXPECT_TRUE (b->isSelected());
    EXPECT_TRUE (c->isSelected());
    EXPECT_EQ (f.app.undoPushes, 0);
}

TEST (LayerPlacementTool, ShiftLocksTheAxisPastTenPixelsAndASmallClickOnlyClicks)
{
    LayerTool f;
    auto* a = f.addLayer ("A");
    auto& item = a->add ({ 300, 300 }, { 100, 100 });
    f.panel.selectLayer (a, false);
    EXPECT_EQ (f.tool.getToolUIComponent()->getAlpha(), 1.0f);

    const auto from = f.v (item.center);
    f.down (from, shift);
    f.drag (from + juce::Point<float> (6, 4), shift);
    EXPECT_NEAR (item.center.x, 306.0f, 1e-3f);
    EXPECT_NEAR (item.center.y, 304.0f, 1e-3f);
    f.drag (from + juce::Point<float> (30, 12), shift);
    EXPECT_NEAR (item.center.x, 330.0f, 1e-3f);
    EXPECT_NEAR (item.center.y, 300.0f, 1e-3f);
    f.drag (from + juce::Point<float> (35, 50), shift);
    EXPECT_NEAR (item.center.y, 300.0f, 1e-3f);
    f.up (from + juce::Point<float> (35, 50), shift);
    EXPECT_EQ (a->finals, 1);
    EXPECT_EQ (f.app.undoPushes, 1);

    struct ClickItem : SxFunItem
    {
        void itemClicked (const juce::MouseEvent&) override { ++clicks; }
        int clicks = 0;
    } clicked;
    clicked.center = item.center;
    clicked.size = { 100, 100 };
    a->items = { &clicked };
    f.click (f.v (clicked.center));
    EXPECT_EQ (clicked.clicks, 1);
    EXPECT_EQ (a->finals, 1);
    EXPECT_EQ (f.app.undoPushes, 1);
    a->items.clear();
}

TEST (LayerPlacementTool, NudgesCommitOnceAfterTheReleaseOrBeforeDeleteAndUndo)
{
    LayerTool f;
    auto* a = f.addLayer ("A");
    auto& item = a->add ({ 300, 300 }, { 100, 100 });

    // Nothing selected: the arrow is used, nothing moves.
    EXPECT_TRUE (f.tool.documentKeyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (item.center.x, 300.0f);
    f.tool.documentKeyStateChanged (false);

    f.panel.selectLayer (a, false);
    f.key (juce::KeyPress::rightKey, 21);
    EXPECT_NEAR (item.center.x, 325.0f, 1e-3f);
    EXPECT_EQ (a->finals, 0);
    EXPECT_TRUE (f.tool.documentKeyStateChanged (false));
    EXPECT_TRUE (f.tool.isTimerRunning (SxPlacementTool::nudgeTimer));
    // Presses wait for the commit.
    f.click (f.v (item.center));
    EXPECT_NEAR (item.center.x, 325.0f, 1e-3f);
    f.tool.timerCallback (SxPlacementTool::nudgeTimer);
    EXPECT_EQ (a->finals, 1);
    EXPECT_EQ (f.app.undoPushes, 1);
    EXPECT_FLOAT_EQ (a->follower.center.x, item.center.x);

    // Arrow, then Ctrl+Z: the shell commits the nudge first, so undo takes it alone.
    f.key (juce::KeyPress::downKey);
    f.tool.documentKeyStateChanged (false);
    f.tool.commitPendingEdit();
    EXPECT_EQ (a->finals, 2);
    EXPECT_EQ (f.app.undoPushes, 2);
    EXPECT_FALSE (f.tool.isTimerRunning (SxPlacementTool::nudgeTimer));
    EXPECT_FLOAT_EQ (a->follower.center.y, item.center.y);

    // Arrow, release, Delete within the second: the nudge is committed before
    // the layer goes, and nothing is reported afterwards.
    f.key (juce::KeyPress::leftKey);
    f.tool.documentKeyStateChanged (false);
    EXPECT_FALSE (f.tool.documentKeyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (f.stack.getNumLayers(), 2); // photo and canvas
    f.tool.timerCallback (SxPlacementTool::nudgeTimer);
    EXPECT_EQ (f.app.undoPushes, 4); // the nudge, the delete
}

TEST (LayerPlacementTool, TheDeleteButtonRemovesTheLayerOnceWithOneUndo)
{
    LayerTool f;
    auto* a = f.addLayer ("A");
    auto* b = f.addLayer ("B");
    auto& first = a->add ({ 300, 300 }, { 200, 150 });
    f.addLayer ("C");
    f.panel.selectLayer (a, false);
    const auto at = f.tool.getItemButtonPosition (&first, 0, 34.0f);
    f.click ({ at.x, at.y });
    EXPECT_EQ (f.stack.getNumLayers(), 4); // photo, canvas, B, C
    EXPECT_EQ (f.app.undoPushes, 1);

    // A layer holding two items goes once, and nothing else with it.
    b->add ({ 300, 300 }, { 100, 100 });
    b->add ({ 500, 300 }, { 100, 100 });
    f.panel.selectLayer (b, false);
    ASSERT_EQ (f.tool.getSelectedItems().size(), 2u);
    f.tool.removeSelectedLayers();
    EXPECT_EQ (f.stack.getNumLayers(), 3); // photo, canvas, C
    EXPECT_EQ (f.app.undoPushes, 2);
}

TEST (LayerPlacementTool, AFreeFormRightEdgeStopsAtFiftyPixels)
{
    LayerTool f;
    auto* a = f.addLayer ("A");
    auto& item = a->add ({ 300, 300 }, { 200, 100 });
    item.isFreeFormAspect = true;
    f.panel.selectLayer (a, false);
    item.updateCorners();
    const auto right = getPlacementHandlePoint (item, 7);
    f.gesture (f.v (right), f.v ({ right.x - 300.0f, right.y }));
    EXPECT_NEAR (item.size.width, 50.0f, 1e-3f);
    EXPECT_NEAR (item.size.height, 100.0f, 1e-3f);
    EXPECT_EQ (a->finals, 1);

    // Two selected layers hide the tool panel, one shows it.
    auto* b = f.addLayer ("B");
    b->add ({ 600, 300 }, { 50, 50 });
    f.panel.selectLayer (b, true);
    EXPECT_EQ (f.tool.getToolUIComponent()->getAlpha(), 0.0f);
    f.panel.selectLayer (b, false);
    EXPECT_EQ (f.tool.getToolUIComponent()->getAlpha(), 1.0f);
}

TEST (LayerPlacementTool, WithoutAPanelOrItemsNothingIsDrawnOrPressed)
{
    LayerTool f;
    f.tool.layerController = nullptr;
    auto* a = f.addLayer ("A");
    a->add ({ 300, 300 }, { 100, 100 });
    EXPECT_TRUE (f.tool.getAllItems().empty());
    f.gesture (f.v ({ 300, 300 }), f.v ({ 350, 300 }));
    juce::Image canvas (juce::Image::ARGB, 800, 600, true);
    juce::Graphics g (canvas);
    f.tool.paintOverlay (g, {});
    EXPECT_EQ (canvas.getPixelAt (350, 300).getAlpha(), 0);
    EXPECT_EQ (f.tool.dragMode, placementDragNone);
    f.tool.layerController = &f.panel;
}

TEST (LayerPlacementTool, AReleaseKeepsThePanelOfASelectedLayerWithoutItems)
{
    // Soft Focus has no placed items; the Photo Edge below it has one.
    LayerTool f;
    auto* edge = f.addLayer ("Edge");
    edge->add ({ 200, 200 }, { 100, 100 });
    auto* soft = f.addLayer ("Soft");
    f.panel.selectLayer (soft, false);
    ASSERT_TRUE (f.tool.getSelectedItems().empty());
    EXPECT_EQ (f.tool.getToolUIComponent()->getAlpha(), 1.0f);

    // Ctrl+click on empty space: a marquee that meets nothing.
    f.click (f.v ({ 600, 450 }), command);
    EXPECT_TRUE (soft->isSelected());
    EXPECT_EQ (f.tool.getToolUIComponent()->getAlpha(), 1.0f);
    // Two layers selected by a Ctrl marquee: no panel.
    f.panel.selectLayer (soft, false);
    f.gesture (f.v ({ 120, 120 }), f.v ({ 280, 280 }), command);
    EXPECT_TRUE (edge->isSelected() && soft->isSelected());
    EXPECT_EQ (f.tool.getToolUIComponent()->getAlpha(), 0.0f);
}

TEST (LayerPlacementTool, AGroupMoveWhoseFirstItemIsLockedIsCommittedOnce)
{
    LayerTool f;
    auto* a = f.addLayer ("A");
    auto* b = f.addLayer ("B");
    auto& ia = a->add ({ 200, 200 }, { 100, 60 });
    auto& ib = b->add ({ 500, 400 }, { 80, 80 });
    ia.isCurrentlyLocked = true;
    f.panel.selectLayer (a, false);
    f.panel.selectLayer (b, true);
    ASSERT_EQ (f.tool.getSelectedItems(), std::vector<SxFunItem*> ({ &ia, &ib }));

    const auto lockedAt = ia.center, movedFrom = ib.center;
    f.gesture (f.v (ib.center), f.v ({ ib.center.x + 30.0f, ib.center.y + 10.0f }));
    EXPECT_EQ (ia.center.x, lockedAt.x);
    EXPECT_NEAR (ib.center.x, movedFrom.x + 30.0f, 1e-3f);
    // Every owner hears the final change once, and one undo state holds it.
    EXPECT_EQ (a->finals, 1);
    EXPECT_EQ (b->finals, 1);
    EXPECT_FLOAT_EQ (b->follower.center.x, ib.center.x);
    EXPECT_EQ (f.app.undoPushes, 1);

    // A group press that moves nothing commits nothing.
    f.click (f.v (ib.center));
    EXPECT_EQ (b->finals, 1);
    EXPECT_EQ (f.app.undoPushes, 1);
}

TEST (LayerPlacementTool, TheResetAndEditButtonsActOnAClick)
{
    struct EditItem : SxFunItem
    {
        void openEditMenu() override { ++edits; }
        int edits = 0;
    };
    LayerTool f;
    auto* a = f.addLayer ("A");
    auto* b = f.addLayer ("B");
    auto& ia = a->add ({ 250, 250 }, { 200, 150 });
    auto& ib = b->add ({ 550, 300 }, { 100, 100 });

    // The tool panel's "resetToolButton" resets every selected item; another
    // button resets nothing.
    juce::TextButton reset ("resetToolButton"), other ("otherButton");
    f.panel.selectLayer (a, false);
    f.panel.selectLayer (b, true);
    f.tool.buttonClicked (&other);
    EXPECT_TRUE (a->resets.empty() && b->resets.empty());
    f.tool.buttonClicked (&reset);
    EXPECT_EQ (a->resets, std::vector<SxFunItem*> { &ia });
    EXPECT_EQ (b->resets, std::vector<SxFunItem*> { &ib });

    // The item's own reset button, on the middle of its bottom edge: a click
    // resets, a drag from it does not.
    f.panel.selectLayer (a, false);
    ia.showResetButton = true;
    const auto at = f.tool.getItemButtonPosition (&ia, 4, 34.0f);
    f.gesture ({ at.x, at.y }, { at.x + 40.0f, at.y });
    EXPECT_EQ (a->resets.size(), 1u);
    EXPECT_EQ (ia.center.x, 250.0f);
    f.click ({ at.x, at.y });
    EXPECT_EQ (a->resets, std::vector<SxFunItem*> ({ &ia, &ia }));
    EXPECT_EQ (f.app.undoPushes, 0);

    // The edit button (lock or edit spot) opens the item's menu on a click.
    EditItem edited;
    edited.center = { 250, 250 };
    edited.size = { 200, 150 };
    edited.showEditButton = true;
    a->items = { &edited };
    f.panel.selectLayer (a, false);
    const auto editAt = f.tool.getItemButtonPosition (&edited, 1, 34.0f);
    f.click ({ editAt.x, editAt.y });
    EXPECT_EQ (edited.edits, 1);
    EXPECT_EQ (a->finals, 0);
    a->items.clear();
}
