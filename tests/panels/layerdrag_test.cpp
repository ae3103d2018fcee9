// Reordering rows by dragging, sub-rows within their group, and the
// composite-mode row.
#include "panels/layers/CompositeModeLayerItem.h"
#include "panels/layers/SubLayerDisclosureButton.h"
#include "panels/layers/SubLayerItem.h"
#include "tests/panels/LayerPanelFixture.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/controls/SxComboBox.h"

using namespace layerpaneltest;

namespace
{
// Rows top-down: E (y 0), D (42), C (84), B (126), A (168), Canvas (210).
class LayerDrag : public LayerPanel
{
protected:
    // Each test starts with five layers above the canvas. In the stack order these tests write,
    // bottom to top, that is Canvas, A, B, C, D, E, the reverse of what the panel shows.
    void SetUp() override { build ({ "A", "B", "C", "D", "E" }); }

    // Finds the row by its layer's name at the moment of the call, so it can be used again after a
    // drag or a rebuild has changed the rows. It returns null for an unknown name, which the
    // callers do not check.
    LayerItem* rowOf (const juce::String& name)
    {
        for (auto* r : panel->getRows())
            if (r->getLayer()->getName() == name)
                return r;
        return nullptr;
    }
    void selectNames (const juce::StringArray& names)
    {
        std::vector<int> indices;
        // Stack index 0 has no row, so the search starts at 1, which is the canvas; a test can
        // therefore select the canvas by name like any other layer.
        for (int i = 1; i < stack.getNumLayers(); ++i)
            if (names.contains (layer (i)->getName()))
                indices.push_back (i);
        select (indices);
    }
    // The rows are listed bottom to top, the canvas first and the topmost row last, so the result
    // can be compared directly with stackNames().
    juce::StringArray rowNames()
    {
        juce::StringArray names;
        for (auto* r : panel->getRows())
            names.add (r->getLayer()->getName());
        return names;
    }
    // An event on r's background at p (row-container coordinates), pressed at down.
    juce::MouseEvent at (LayerItem* r, juce::Point<int> p, juce::Point<int> down)
    {
        auto* bg = r->getBackground();
        auto* container = panel->getRowContainer();
        // The points are converted for each event because a dragged row carries its background
        // with it: the same container point has another local position after each step.
        const auto local = bg->getLocalPoint (container, p).toFloat();
        const auto downLocal = bg->getLocalPoint (container, down).toFloat();
        // The modifiers are empty, both times are zero and the was-dragged flag is false even for
        // drag steps, so a handler can learn of movement only from the current position and the
        // press position.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), local, {},
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, bg, bg, juce::Time(),
                                 downLocal, juce::Time(), 1, false);
    }
    // A press on r, then drag steps through the points, then (optionally) the
    // release, in the order JUCE delivers them: the row first, the panel after.
    void drag (LayerItem* r, juce::Point<int> down, std::initializer_list<juce::Point<int>> steps, bool hold,
               bool release = true)
    {
        panel->mouseDown (at (r, down, down));
        if (hold)
            panel->timerCallback (LayerController::dragEngageTimerId);
        // With no steps this stays at the press point, so the release becomes a plain click in
        // place.
        auto last = down;
        for (auto p : steps)
        {
            panel->mouseDrag (at (r, p, down));
            last = p;
        }
        if (release)
        {
            // Built once, before either release handler runs, so the row and the panel get the
            // same local position even if the first of them moves the row.
            const auto e = at (r, last, down);
            r->mouseUp (e);
            panel->mouseUp (e);
        }
    }
    // A drop that changed the order leaves this timer running; its callback does the rendering and
    // the undo state. Tests call runReorder() to fire it at once instead of waiting.
    bool reorderPending() { return panel->isTimerRunning (LayerController::reorderTimerId); }
    void runReorder() { panel->timerCallback (LayerController::reorderTimerId); }
};
} // namespace

TEST_F (LayerDrag, DropIndexIsTheNearestSlotAndTheHigherOnATie)
{
    auto* moving = rowOf ("E");
    // Slot centres from the top: 21, 63, 105, 147, 189, 231; E's centre is y + 20.
    const struct
    {
        // Worked through: at y 22 the centre is 42, as far from 21 as from 63, and the tie goes to
        // the higher index, 5. At y 23 the centre 43 is nearer to 63, which gives 4. At y 150 the
        // centre 170 is nearest to 189, which gives 1. Positions outside the list end at the first
        // or last slot.
        int y, index;
    } cases[] = {
        { 0, 5 }, { 22, 5 }, { 23, 4 }, { 64, 4 }, { 65, 3 }, { 130, 2 }, { 150, 1 }, { -50, 5 }, { 500, 0 }
    };
    sx::setPositioner (*moving, nullptr); // as a drag does
    for (auto& c : cases)
    {
        moving->setTopLeftPosition (0, c.y);
        // The event is at the same container point in every case while the index changes, so the
        // result depends on where the row lies and not on the pointer.
        EXPECT_EQ (panel->findDropIndex (moving, at (moving, {}, {})), c.index) << c.y;
    }
}

TEST_F (LayerDrag, SelectedBlockGathersAroundTheGrabbedRow)
{
    const struct
    {
        const char* what;
        juce::StringArray selected;
        const char* grabbed;
        // The y is that of the grabbed row, and the block's top follows from it. B grabbed at 126
        // has D above it in the block, so the block starts at 126 - 42 = 84 and the result is the
        // same as for D grabbed at 84. The selected rows keep their order among themselves.
        int y;
        juce::String stackAfter; // bottom to top
    } cases[] = {
        { "inside", { "B", "D" }, "D", 84, "Canvas,A,B,D,C,E" },
        { "block top below 0", { "B", "D" }, "D", -100, "Canvas,A,C,E,B,D" },
        { "past the end", { "B", "D" }, "D", 1000, "B,D,Canvas,A,C,E" },
        { "grabbed below a selected row", { "B", "D" }, "B", 126, "Canvas,A,B,D,C,E" },
        { "with the canvas", { "E", "A", "Canvas" }, "A", 0, "B,C,D,Canvas,A,E" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The panel goes before the layers, because its rows hold pointers to them. SetUp() then
        // builds both again, so no case starts from the order the last one left.
        panel.reset();
        stack.clearLayers (true, true);
        SetUp();
        selectNames (c.selected);
        auto* grabbed = rowOf (c.grabbed);
        sx::setPositioner (*grabbed, nullptr);
        grabbed->setTopLeftPosition (0, c.y);
        // Calling the move directly shows its bare result, in which a block may land below the
        // canvas. A complete drag ends with the canvas back at the bottom.
        panel->moveSelectedBlock ({}, grabbed);
        EXPECT_EQ (stackNames().joinIntoString (","), c.stackAfter);
        EXPECT_EQ (rowNames(), stackNames());
    }
}

TEST_F (LayerDrag, AStripPressEngagesAtOnceAndTheDropReRendersFromTheLowestChange)
{
    // Cleared first, so that the flags checked at the end come from this drop alone.
    for (int i = 0; i < stack.getNumLayers(); ++i)
        layer (i)->setDirty (false);
    const int undos = app.undoPushes;
    // The press is 5 pixels from the row's top edge and there is no hold. The pointer then travels
    // 45 pixels, which puts E's centre near 65, closest to the slot centre at 63, so E takes row
    // index 4 and D moves to the top.
    drag (rowOf ("E"), { 100, 5 }, { { 100, 6 }, { 100, 50 } }, false);
    EXPECT_EQ (stackNames().joinIntoString (","), "Canvas,A,B,C,E,D");
    // This is a row index. The stack has one more layer below the canvas, so row 4 is stack index
    // 5, the first one found dirty below.
    EXPECT_EQ (panel->getLowestChangedIndex(), 4);
    EXPECT_TRUE (reorderPending());
    EXPECT_TRUE (selectedNames().isEmpty()); // the drag did not select

    // Sampled after the drop, so the extra change counted below comes from the timer's callback.
    // The undo count was sampled before the drag, so one state covers the whole gesture.
    const int changes = managerCallback.changes;
    runReorder();
    EXPECT_EQ (managerCallback.changes, changes + 1);
    EXPECT_EQ (app.undoPushes, undos + 1);
    EXPECT_TRUE (layer (5)->isDirty()); // E, now at the changed slot, and upward
    EXPECT_FALSE (layer (4)->isDirty());
}

TEST_F (LayerDrag, AHoldEngagesAndASwipeOnlyScrolls)
{
    // A 9-pixel swipe without a hold: the list's business, no order change.
    drag (rowOf ("D"), { 30, 60 }, { { 30, 69 } }, false);
    EXPECT_FALSE (panel->isDraggingRows());
    EXPECT_EQ (stackNames().joinIntoString (","), "Canvas,A,B,C,D,E");
    EXPECT_FALSE (reorderPending());
    EXPECT_TRUE (selectedNames().isEmpty());

    // Held (the timer fired), then 9 pixels: D follows and passes C.
    drag (rowOf ("D"), { 30, 60 }, { { 30, 69 }, { 30, 105 } }, true);
    // Still true after the release, so the flag does not mean that the button is down; the waiting
    // reorder is what shows that the order has changed.
    EXPECT_TRUE (panel->isDraggingRows());
    EXPECT_EQ (stackNames().joinIntoString (","), "Canvas,A,B,D,C,E");
    EXPECT_TRUE (reorderPending());
}

TEST_F (LayerDrag, AnUnselectedRowMovesAloneASelectedOneBringsTheBlock)
{
    selectNames ({ "B", "E" });
    // B and E are selected but C is not, so only C moves. It goes 40 pixels down from y 84, its
    // centre comes to about 144, and the nearest slot centre, 147, is row index 2, just below B.
    drag (rowOf ("C"), { 30, 100 }, { { 30, 110 }, { 30, 140 } }, true);
    EXPECT_EQ (stackNames().joinIntoString (","), "Canvas,A,C,B,D,E");

    // Rebuilding settles the drop that is still waiting, so the second drag starts with no reorder
    // pending and with rows laid out for the new order.
    panel->updateComponent();
    selectNames ({ "B", "E" });
    // After the first drag B is the third row from the top, at y 84, so a press at 100 lands on
    // it.
    drag (rowOf ("B"), { 30, 100 }, { { 30, 110 } }, true);
    // B and E gathered as one block, E above B, at B's place.
    const auto order = stackNames().joinIntoString (",");
    EXPECT_TRUE (order.contains ("B,E")) << order;
    EXPECT_EQ (rowNames(), stackNames());
}

TEST_F (LayerDrag, ADropBelowTheCanvasPutsTheCanvasBackAtTheBottom)
{
    for (int i = 0; i < stack.getNumLayers(); ++i)
        layer (i)->setDirty (false);
    const int undos = app.undoPushes;
    // A moves 60 pixels down from y 168, so its centre passes the canvas slot's at 231 and A lands
    // at index 0. Putting the canvas back restores the starting order, yet the drop still counts
    // as a change, with its own render and undo state.
    drag (rowOf ("A"), { 30, 180 }, { { 30, 190 }, { 30, 240 } }, true);
    EXPECT_EQ (stackNames().joinIntoString (","), "Canvas,A,B,C,D,E");
    EXPECT_EQ (panel->getRows().front()->getLayer(), canvas);
    // Row index 1 is stack index 2, so the canvas itself is not rendered again.
    EXPECT_EQ (panel->getLowestChangedIndex(), 1);
    ASSERT_TRUE (reorderPending());
    runReorder();
    EXPECT_TRUE (layer (2)->isDirty()); // from stack index 2 upward
    EXPECT_FALSE (canvas->isDirty());
    EXPECT_EQ (app.undoPushes, undos + 1);
}

TEST_F (LayerDrag, ANoOpDropStartsNothingAndAClickInPlaceSelects)
{
    const int undos = app.undoPushes;
    // One pixel is enough to engage a strip press, but E stays nearest to its own slot, so neither
    // a timer nor an undo state follows.
    drag (rowOf ("E"), { 100, 5 }, { { 100, 6 } }, false);
    EXPECT_TRUE (panel->isDraggingRows());
    EXPECT_FALSE (reorderPending());
    EXPECT_EQ (app.undoPushes, undos);

    // No steps are given, so press and release are at the same point in B's row and the gesture
    // ends as a selection.
    drag (rowOf ("B"), { 30, 140 }, {}, false);
    EXPECT_EQ (selectedNames(), juce::StringArray ({ "B" }));
    EXPECT_EQ (stackNames().joinIntoString (","), "Canvas,A,B,C,D,E");

    // The canvas row is never grabbed.
    drag (rowOf ("Canvas"), { 30, 220 }, { { 30, 230 }, { 30, 20 } }, true, false);
    EXPECT_EQ (panel->getDragRow(), nullptr);
    EXPECT_FALSE (panel->isDraggingRows());
}

TEST_F (LayerDrag, ARebuildSoonAfterADropStillRendersAndPushesUndo)
{
    drag (rowOf ("E"), { 100, 5 }, { { 100, 6 }, { 100, 50 } }, false);
    ASSERT_TRUE (reorderPending());
    // Both counts are taken after the drop, so what is added below belongs to the rebuild. It has
    // to do the timer's work before stopping it, or the new order would be neither rendered nor
    // undoable.
    const int undos = app.undoPushes, changes = managerCallback.changes;
    panel->updateComponent(); // an undo or load within the delay
    EXPECT_FALSE (reorderPending());
    EXPECT_EQ (app.undoPushes, undos + 1);
    EXPECT_EQ (managerCallback.changes, changes + 1);
}

TEST_F (LayerDrag, ARunningRenderIsJoinedBeforeRowsMoveAndRendersWaitForTheDrop)
{
    juce::String orderAtWait;
    // Records the order at the moment the panel waits for the render, which must still be the one
    // the render started with.
    app.onFinishPreviewRender = [&] {
        orderAtWait = stackNames().joinIntoString (",");
    };
    // Nothing is released yet, so the rows count as moving during the checks that follow.
    drag (rowOf ("D"), { 30, 60 }, { { 30, 69 } }, true, false);
    EXPECT_EQ (app.previewRenderWaits, 1);
    EXPECT_EQ (orderAtWait, "Canvas,A,B,C,D,E");

    // Asked while rows move: held back until the drop's action.
    const int changes = managerCallback.changes;
    // A change reported by the stack in mid-drag must not reach the manager, since a render
    // started now would read layers that are still being reordered.
    stack.notifyCallback();
    EXPECT_EQ (managerCallback.changes, changes);
    panel->mouseDrag (at (rowOf ("D"), { 30, 110 }, { 30, 60 }));
    const auto e = at (rowOf ("D"), { 30, 110 }, { 30, 60 });
    rowOf ("D")->mouseUp (e);
    panel->mouseUp (e);
    EXPECT_EQ (managerCallback.changes, changes);
    runReorder();
    // One change answers both the request held back during the drag and the drop itself.
    EXPECT_EQ (managerCallback.changes, changes + 1);
    // The stack must report to the manager again afterwards, or later changes would be lost.
    EXPECT_EQ (stack.getCallback(), &managerCallback);
    EXPECT_EQ (app.previewRenderWaits, 1);
}

TEST_F (LayerDrag, WithoutAPhotoPressesOnlyClearTheState)
{
    // Both ways of engaging are tried, a press in the strip and a hold, and neither picks up a row
    // without a source image.
    app.sourceImage = nullptr;
    drag (rowOf ("E"), { 100, 5 }, { { 100, 6 }, { 100, 50 } }, true);
    EXPECT_EQ (panel->getDragRow(), nullptr);
    EXPECT_EQ (stackNames().joinIntoString (","), "Canvas,A,B,C,D,E");
}

//==============================================================================
namespace
{
// A layer that takes sub-layers of both groups.
class HostLayer : public TintLayer
{
public:
    // Gives a bare new layer and copies nothing from this one.
    Layer* clone() override { return new HostLayer(); }
    bool acceptsSourceSubLayers() override { return true; }
    bool acceptsResultSubLayers() override { return true; }
};

class BlendLayer : public TintLayer
{
public:
    Layer* clone() override { return new BlendLayer(); }
    bool hasCompositeMode() override { return true; }
    // Keeps the name of each control reported, in order, with an empty string for null, so a test
    // can show both that a notice came and that none did.
    void controlChanged (juce::Component* c) override { controls.add (c != nullptr ? c->getName() : juce::String()); }
    juce::StringArray controls;
};
} // namespace

TEST_F (LayerDrag, SubRowsMoveOnlyWithinTheirGroup)
{
    panel.reset();
    auto* host = new HostLayer();
    host->name = "Host";
    for (int kind : { 0, 0, 1 })
    {
        auto* sub = new TestSubLayer (kind);
        // The size is read before the layer is added, so the names are sub0, sub1 and sub2. The
        // first two are of kind 0 and the last of kind 1, which makes two groups.
        sub->name = "sub" + juce::String (host->getSubLayers().size());
        host->addSubLayer (sub);
    }
    stack.appendLayer (host);
    panel = std::make_unique<AnsweringController>();
    panel->setSize (256, 600);
    panel->layerManager = &stack;
    panel->updateComponent();
    auto* hostRow = panel->getRows().back();
    ASSERT_EQ (hostRow->getSubRows().size(), 3u);
    EXPECT_EQ (hostRow->getTotalHeight(), 41 + 3 * 26);
    EXPECT_TRUE (hostRow->getDisclosureButton()->isVisible());
    auto name = [] (LayerItem* r) {
        return r->getLayer()->getName();
    };

    // Drags without a hold, with the y values in the sub-row container's coordinates. The event is
    // built again for each call because the sub-row moves between them.
    auto dragSub = [&] (SubLayerItem* sub, int fromY, int toY) {
        auto* container = hostRow->getSubRowContainer();
        auto* bg = sub->getBackground();
        auto event = [&] (int y) {
            const auto p = bg->getLocalPoint (container, juce::Point<int> (100, y)).toFloat();
            const auto d = bg->getLocalPoint (container, juce::Point<int> (100, fromY)).toFloat();
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {},
                                     juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, bg, bg,
                                     juce::Time(), d, juce::Time(), 1, false);
        };
        panel->mouseDown (event (fromY));
        panel->mouseDrag (event (toY));
        sub->mouseUp (event (toY));
        panel->mouseUp (event (toY));
    };

    // The AFTER sub-row (top slot) dragged to the bottom stops at its group's edge.
    const int undos = app.undoPushes;
    auto* after = hostRow->getSubRows()[2];
    sx::setPositioner (*after, nullptr);
    after->setTopLeftPosition (0, 1);
    // Sixty pixels would carry it from the top slot to the bottom one. It is the only sub-row of
    // its group, so it keeps index 2 and no undo state is pushed.
    dragSub (after, 10, 70);
    EXPECT_EQ (hostRow->indexOfSubRow (after), 2);
    EXPECT_EQ (host->getSubLayers()[2], after->getLayer());
    EXPECT_EQ (app.undoPushes, undos);

    // A BEFORE sub-row moved past its neighbour: one undo state.
    auto* second = hostRow->getSubRows()[1];
    sx::setPositioner (*second, nullptr);
    second->setTopLeftPosition (0, 27);
    // From y 27 it goes 35 pixels down to 62, nearest to the bottom slot at 53, and changes places
    // with sub0. Unlike a row's drop, its undo state is there at once, without the reorder timer.
    dragSub (second, 35, 70);
    EXPECT_EQ (hostRow->indexOfSubRow (second), 0);
    EXPECT_EQ (name (hostRow->getSubRows()[0]), "sub1");
    EXPECT_EQ (host->getSubLayers()[0]->getName(), "sub1");
    EXPECT_EQ (app.undoPushes, undos + 1);

    // Collapsing while a sub-row is selected selects the row itself first.
    panel->selectItem (hostRow->getSubRows()[0], false, false);
    hostRow->buttonClicked (hostRow->getDisclosureButton());
    EXPECT_FALSE (host->subLayersShown);
    EXPECT_TRUE (host->isSelected());
    EXPECT_EQ (hostRow->getTotalHeight(), 41);
}

TEST_F (LayerDrag, CompositeRowEditsTheStoredMode)
{
    panel.reset();
    auto* blend = new BlendLayer();
    blend->compositeMode = 11;
    stack.appendLayer (blend);
    auto* odd = new BlendLayer();
    odd->compositeMode = 12;
    stack.appendLayer (odd);
    panel = std::make_unique<AnsweringController>();
    panel->setSize (256, 600);
    panel->layerManager = &stack;
    panel->updateComponent();

    auto* oddRow = dynamic_cast<CompositeModeLayerItem*> (panel->getRows().back());
    // The row last added is at the end of the list, so the one before it belongs to the first
    // blend layer. Either cast gives null if the panel made another kind of row.
    auto* row = dynamic_cast<CompositeModeLayerItem*> (panel->getRows()[panel->getRows().size() - 2]);
    ASSERT_NE (row, nullptr);
    ASSERT_NE (oddRow, nullptr);
    EXPECT_EQ (row->getHeight(), 61);
    EXPECT_EQ (oddRow->getY(), 0);
    // The upper row is 61 high with a 1-pixel gap below it, which puts the next one at 62.
    EXPECT_EQ (row->getY(), 62);
    auto* box = row->getModeBox();
    EXPECT_EQ (box->getName(), "paintComboBox");
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (80, 38, 100, 17));
    EXPECT_EQ (box->getNumItems(), 12);
    // Item ids start at 1 and modes at 0, so mode 11 is the twelfth and last item.
    EXPECT_EQ (box->getText(), "Linear Light");
    // Lets the message loop run, so that a notice posted while the row was built would arrive
    // before the check.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (blend->controls.isEmpty()); // building sent nothing

    // Mode 12 is beyond the last item, so the box selects nothing. The stored value must survive
    // that, or merely showing the row would change the layer.
    EXPECT_EQ (oddRow->getModeBox()->getSelectedId(), 0);
    EXPECT_EQ (odd->compositeMode, 12);

    box->setSelectedId (1, juce::sendNotificationSync);
    // The layer is told through the message loop even though the box notifies synchronously. The
    // wait ends as soon as the notice arrives and gives up after about half a second.
    for (int i = 0; i < 100 && blend->controls.isEmpty(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_EQ (blend->compositeMode, 0);
    EXPECT_EQ (blend->controls, juce::StringArray ({ "paintComboBox" }));
}
