// The layers panel over a small stack: rows, selection, add, delete,
// duplicate, reset, visibility and rename.
#include "panels/layers/LayerCenterItem.h"
#include "panels/layers/LayerController.h"
#include "panels/layers/LayerControllerDelegate.h"
#include "panels/layers/LayerItem.h"
#include "panels/layers/SubLayerDisclosureButton.h"
#include "tests/layers/TestLayers.h"
#include "tests/panels/LayerPanelFixture.h"
#include "tests/support/TestAppComponent.h"
#include "tools/LayerChangedDelegate.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxLabel.h"
#include "ui/kit/buttons/SxImageButton.h"
#include "ui/kit/controls/SxPopoverComboBox.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "ui/kit/layout/SxScroller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace layerpaneltest;

// Row i shows stack slot i + 1, because slot 0 gets no row. Rows are 41 pixels high with a 1-pixel
// gap, so row 0, the canvas, sits at y = 3 * 42 = 126 and row 3 at y = 0.
TEST_F (LayerPanel, RowsShowTheStackTopFirstWithTheCanvasLockedAtTheBottom)
{
    ASSERT_EQ (panel->getNumRows(), 4);
    const char* names[] = { "Canvas", "A", "B", "D" };
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (row (i)->getLayer(), layer (i + 1));
        EXPECT_EQ (row (i)->getName(), "Layer" + juce::String (i));
        EXPECT_EQ (row (i)->getX(), 0);
        EXPECT_EQ (row (i)->getY(), (3 - i) * 42);
        EXPECT_EQ (row (i)->getHeight(), 41);
        EXPECT_EQ (row (i)->getCenterItem()->getNameLabel()->getText(), names[i]);
    }
    // The lock is found by component name, so the same name can be used below to show that the
    // other rows have none.
    juce::Component* lockImage = nullptr;
    for (auto* child : row (0)->getChildren())
        if (child->getName() == "backgroundLock")
            lockImage = child;
    ASSERT_NE (lockImage, nullptr);
    EXPECT_EQ (lockImage->getBounds(), juce::Rectangle<int> (190, 10, 20, 20));
    EXPECT_FALSE (row (0)->getVisibilityCheckbox()->isVisible());
    EXPECT_TRUE (row (1)->getVisibilityCheckbox()->isVisible());
    for (int i = 1; i < 4; ++i)
        for (auto* child : row (i)->getChildren())
            EXPECT_NE (child->getName(), "backgroundLock");
    // No sub-layers: neither disclosure nor container, and the base height.
    EXPECT_FALSE (row (1)->getDisclosureButton()->isVisible());
    EXPECT_FALSE (row (1)->getSubRowContainer()->isVisible());
    EXPECT_EQ (row (1)->getTotalHeight(), 41);
    // The add-effect button stays hidden without sub-layer prototypes.
    EXPECT_FALSE (panel->getAddSubLayerButton()->isVisible());
}

TEST_F (LayerPanel, PhotoOnlyShowsNoRows)
{
    // The panel goes first because its rows point at the layers about to be deleted.
    panel.reset();
    // Deleting from the top down leaves the lower indices unchanged and ends with slot 0 alone.
    while (stack.getNumLayers() > 1)
        stack.deleteLayer (layer (stack.getNumLayers() - 1));
    panel = std::make_unique<AnsweringController>();
    panel->setSize (256, 600);
    panel->layerManager = &stack;
    panel->updateComponent();
    EXPECT_EQ (panel->getNumRows(), 0);
    // With no rows the container still fills the view instead of shrinking to nothing.
    EXPECT_EQ (panel->getRowContainer()->getHeight(), panel->getScroller()->getViewHeight());
    EXPECT_EQ (panel->getScroller()->getViewPosition(), juce::Point<int>());
}

// Settings are shown only when exactly one layer ends up selected; otherwise the delegate gets
// null. Listeners hear the clicked layer even when the click deselected it. A plain click on the
// only selected row changes nothing and calls nobody.
TEST_F (LayerPanel, SelectionByClickAndCommandClick)
{
    struct Case
    {
        const char* what;
        std::vector<int> before; // stack indices
        int clicked;
        bool extend;
        std::vector<int> after;
        bool tells;     // listeners hear the clicked layer
        int shownIndex; // settings shown: stack index, 0 = none, -1 = not called
    };
    // In "ctrl leaves one", layer 3 is clicked and drops out, so listeners hear 3 while the
    // settings shown are those of 2, the one left.
    const Case cases[] = {
        { "plain", {}, 2, false, { 2 }, true, 2 },
        { "ctrl adds", { 2 }, 3, true, { 2, 3 }, true, 0 },
        { "ctrl removes one of three", { 2, 3, 4 }, 3, true, { 2, 4 }, true, 0 },
        { "ctrl leaves one", { 2, 3 }, 3, true, { 2 }, true, 2 },
        { "ctrl removes the only one", { 2 }, 2, true, {}, true, 0 },
        { "plain on the one selected", { 3 }, 3, false, { 3 }, false, -1 },
        { "plain replaces several", { 2, 4 }, 3, false, { 3 }, true, 3 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        select (c.before);
        // Cleared after the starting selection is made, so that only calls caused by the click are
        // counted.
        listener.told.clear();
        delegate.shown.clear();

        // Indices in the table are stack slots, one more than the row index.
        panel->selectItem (row (c.clicked - 1), c.extend, true);

        std::vector<int> selected;
        for (int i = 1; i < stack.getNumLayers(); ++i)
            if (layer (i)->isSelected())
                selected.push_back (i);
        EXPECT_EQ (selected, c.after);
        EXPECT_EQ (listener.told.size(), c.tells ? 1u : 0u);
        if (c.tells && ! listener.told.empty())
        {
            EXPECT_EQ (listener.told.front(), layer (c.clicked));
        }
        if (c.shownIndex < 0)
        {
            EXPECT_TRUE (delegate.shown.empty());
        }
        else
        {
            ASSERT_EQ (delegate.shown.size(), 1u);
            EXPECT_EQ (delegate.shown.front(), c.shownIndex == 0 ? nullptr : layer (c.shownIndex));
        }
        // A name label can be edited by a single click only while its row's layer is selected, and
        // this has to hold for rows that were not clicked too.
        for (auto* r : panel->getRows())
            EXPECT_EQ (r->getCenterItem()->getNameLabel()->isEditableOnSingleClick(), r->getLayer()->isSelected());
    }
}

TEST_F (LayerPanel, RowReleaseSelectsAndCommandExtends)
{
    // Calls the row's mouse handler directly with an event that comes from its background
    // component, so the test needs no real window or pointer.
    auto release = [] (LayerItem* r, juce::ModifierKeys mods) {
        auto* bg = r->getBackground();
        const juce::Point<float> at (5.0f, 5.0f);
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, bg, bg, juce::Time(),
                                  at, juce::Time(), 1, false);
        r->mouseUp (e);
    };
    release (row (1), {});
    release (row (3), juce::ModifierKeys::commandModifier);
    EXPECT_EQ (selectedNames(), juce::StringArray ({ "A", "D" }));

    // Without a photo presses do nothing.
    app.sourceImage = nullptr;
    // Without the photo check this plain release would replace the selection with "B" alone.
    release (row (2), {});
    EXPECT_EQ (selectedNames(), juce::StringArray ({ "A", "D" }));
}

TEST_F (LayerPanel, SelectAllTellsTheFirstRowAndShowsNoSettings)
{
    delegate.shown.clear();
    panel->selectAll();
    EXPECT_EQ (selectedNames(), juce::StringArray ({ "Canvas", "A", "B", "D" }));
    // The last call names the canvas, the layer of row 0, although all four layers are selected.
    EXPECT_EQ (listener.told.back(), canvas);
    // The number of calls is left open; each one must pass null, since several layers are
    // selected.
    for (auto* shown : delegate.shown)
        EXPECT_EQ (shown, nullptr);
}

// The new selection is the nearest surviving row below the highest deleted one. Deleting A and D
// selects B, which is under D; deleting B and D selects A.
TEST_F (LayerPanel, DeleteSelectsTheRowBelow)
{
    struct Case
    {
        const char* what;
        std::vector<int> selected;
        juce::StringArray left, selectedAfter;
    };
    const Case cases[] = {
        { "middle", { 3 }, { "Canvas", "A", "D" }, { "A" } },
        { "lowest effect", { 2 }, { "Canvas", "B", "D" }, { "Canvas" } },
        { "top", { 4 }, { "Canvas", "A", "B" }, { "B" } },
        { "several", { 2, 4 }, { "Canvas", "B" }, { "B" } },
        { "several with the canvas", { 1, 3, 4 }, { "Canvas", "A" }, { "A" } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case needs a fresh stack. The old panel is dropped before the layers it points at
        // are cleared.
        panel.reset();
        stack.clearLayers (true, true);
        build ({ "A", "B", "D" });
        select (c.selected);
        // -1 would mean the wait never happened. The expected 5 is slot 0, the canvas and three
        // effects, all still in place.
        int sizeAtWait = -1;
        app.onFinishPreviewRender = [&] {
            sizeAtWait = stack.getNumLayers();
        };
        const int undos = app.undoPushes, changes = managerCallback.changes;
        listener.told.clear();

        press (panel->getRemoveLayerButton());

        EXPECT_EQ (stackNames(), c.left);
        EXPECT_EQ (selectedNames(), c.selectedAfter);
        EXPECT_EQ (panel->getNumRows(), c.left.size());
        EXPECT_EQ (sizeAtWait, 5); // waited before the stack changed
        EXPECT_EQ (app.undoPushes, undos + 1);
        // Only an increase is required, because one delete may notify the manager's callback more
        // than once.
        EXPECT_GT (managerCallback.changes, changes);
        ASSERT_FALSE (listener.told.empty());
        // The last thing listeners hear is null, not the newly selected layer, so they can let go
        // of the deleted one.
        EXPECT_EQ (listener.told.back(), nullptr);
        // The callback holds a reference to a variable of this loop pass, so it has to be cleared
        // before that variable goes out of scope.
        app.onFinishPreviewRender = nullptr;
    }
}

TEST_F (LayerPanel, TheCanvasIsNeverDeleted)
{
    panel->selectItem (row (0), false, false);
    EXPECT_FALSE (panel->getRemoveLayerButton()->isEnabled());
    const int undos = app.undoPushes;
    press (panel->getRemoveLayerButton());
    // Deleting by row index bypasses the button, so the canvas must be protected in the delete
    // itself and not just by the disabled button.
    panel->deleteRowAt (0);
    EXPECT_EQ (stackNames(), juce::StringArray ({ "Canvas", "A", "B", "D" }));
    EXPECT_EQ (app.undoPushes, undos);

    // A rebuild with only the canvas selected keeps the button disabled.
    panel->updateComponent();
    EXPECT_FALSE (panel->getRemoveLayerButton()->isEnabled());
    panel->selectItem (row (1), false, false);
    EXPECT_TRUE (panel->getRemoveLayerButton()->isEnabled());
}

// Selecting a row through the panel still works without a photo. The overlays are cleared after
// that, so any overlay found later would come from the three presses.
TEST_F (LayerPanel, WithoutAPhotoTheButtonsDoNothing)
{
    app.sourceImage = nullptr;
    panel->selectItem (row (2), false, false);
    app.shownOverlays.clear();
    for (auto* b : { panel->getRemoveLayerButton(), panel->getDuplicateLayerButton(), panel->getAddLayerButton() })
        press (b);
    EXPECT_EQ (stackNames(), juce::StringArray ({ "Canvas", "A", "B", "D" }));
    EXPECT_TRUE (app.shownOverlays.isEmpty());
    EXPECT_EQ (delegate.fills, 0);
}

// "A" is in slot 2, so its copy lands in slot 3 and pushes "B" and "D" up by one. The copy takes
// over the selection.
TEST_F (LayerPanel, DuplicateOnePutsTheCopyDirectlyAbove)
{
    panel->selectItem (row (1), false, false);
    int sizeAtWait = -1;
    app.onFinishPreviewRender = [&] {
        sizeAtWait = stack.getNumLayers();
    };
    const int undos = app.undoPushes;
    auto* box = openDuplicateMenu();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getItemText (0), "Duplicate Layer");
    EXPECT_TRUE (itemEnabled (box, "Duplicate Layer"));
    choose (box, 0);

    EXPECT_EQ (stackNames(), juce::StringArray ({ "Canvas", "A", "A copy", "B", "D" }));
    EXPECT_EQ (selectedNames(), juce::StringArray ({ "A copy" }));
    EXPECT_EQ (row (2)->getLayer(), layer (3));
    // A new row is named after the number of rows before it was inserted, here 4, and not after
    // its position.
    EXPECT_EQ (row (2)->getName(), "Layer4");
    EXPECT_EQ (sizeAtWait, 5);
    EXPECT_EQ (app.undoPushes, undos + 1);
    EXPECT_EQ (listener.told.back(), layer (3));
}

// The copies keep the stack order of their originals and go above everything, not next to each
// original. Only the topmost copy stays selected. A canvas in the selection is skipped and changes
// nothing in the result.
TEST_F (LayerPanel, DuplicateSeveralPutsTheCopiesOnTopInStackOrder)
{
    for (bool withCanvas : { false, true })
    {
        SCOPED_TRACE (withCanvas);
        panel.reset();
        stack.clearLayers (true, true);
        build ({ "A", "B", "D" });
        select ({ 2, 4 });
        if (withCanvas)
            stack.selectLayer (canvas, false);
        int sizeAtWait = -1;
        app.onFinishPreviewRender = [&] {
            // Only the first wait is kept, since a later one could find copies already added and
            // report more than 5.
            if (sizeAtWait < 0)
                sizeAtWait = stack.getNumLayers();
        };
        const int undos = app.undoPushes;

        auto* box = openDuplicateMenu();
        ASSERT_NE (box, nullptr);
        choose (box, 0);

        EXPECT_EQ (stackNames(), juce::StringArray ({ "Canvas", "A", "B", "D", "A copy", "D copy" }));
        EXPECT_EQ (selectedNames(), juce::StringArray ({ "D copy" }));
        EXPECT_EQ (panel->getNumRows(), 6);
        // Checks the row order against the stack, which the name list alone would not cover.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (row (i)->getLayer(), layer (i + 1));
        EXPECT_EQ (sizeAtWait, 5);
        EXPECT_EQ (app.undoPushes, undos + 1);
        app.onFinishPreviewRender = nullptr;
    }
}

// The menu order is duplicate, reset, save preset, then either an extra item or the defaults item,
// so index 3 means different things in different parts of this test.
TEST_F (LayerPanel, DuplicateMenuStatesAndExtraItems)
{
    // Only the canvas selected: no candidate.
    panel->selectItem (row (0), false, false);
    auto* box = openDuplicateMenu();
    ASSERT_NE (box, nullptr);
    EXPECT_FALSE (itemEnabled (box, "Duplicate Layer"));
    EXPECT_FALSE (itemEnabled (box, "Save Layer Preset"));
    EXPECT_TRUE (itemEnabled (box, "Reset Layers"));
    EXPECT_EQ (box->getNumItems(), 3); // no defaults without start-up layer settings
    // Choosing the disabled item must not add a layer. The names count four because they leave out
    // slot 0.
    choose (box, 0);
    EXPECT_EQ (stackNames().size(), 4);

    // An extra item sits where "Save Layers as Defaults" would be; chosen by
    // its text it reaches the delegate only.
    delegate.extras = { "Extra" };
    panel->selectItem (row (1), false, false);
    box = openDuplicateMenu();
    ASSERT_NE (box, nullptr);
    ASSERT_EQ (box->getNumItems(), 4);
    EXPECT_EQ (box->getItemText (3), "Extra");
    choose (box, 3);
    // The delegate receives the position within its own list of extras, 0, and not the menu index
    // 3.
    EXPECT_EQ (delegate.extraChosen, std::vector<int> ({ 0 }));
    EXPECT_EQ (app.defaultSaves, 0);

    // With defaults offered: preset and defaults actions.
    delegate.extras.clear();
    app.startupLayerSettings = true;
    box = openDuplicateMenu();
    ASSERT_EQ (box->getNumItems(), 4);
    EXPECT_EQ (box->getItemText (3), "Save Layers as Defaults");
    choose (box, 3);
    EXPECT_EQ (app.defaultSaves, 1);
    // A menu serves one choice, so it is opened again for the next.
    box = openDuplicateMenu();
    choose (box, 2);
    EXPECT_EQ (delegate.presetSaves, 1);
}

// The question comes before the wait. Answer 0 cancels without waiting for the render or touching
// the project; answer 1 waits while the stack still has its 5 layers, then resets.
TEST_F (LayerPanel, ResetAsksAndWaitsForTheRender)
{
    int sizeAtWait = -1;
    app.onFinishPreviewRender = [&] {
        sizeAtWait = stack.getNumLayers();
    };
    panel->answer = 0;
    auto* box = openDuplicateMenu();
    choose (box, 1);
    EXPECT_EQ (panel->asked, 1);
    EXPECT_TRUE (app.resetProjects.isEmpty()); // Cancel: nothing
    EXPECT_EQ (app.previewRenderWaits, 0);

    panel->answer = 1;
    box = openDuplicateMenu();
    choose (box, 1);
    ASSERT_EQ (app.resetProjects.size(), 1);
    EXPECT_TRUE (app.resetProjects[0]);
    EXPECT_EQ (sizeAtWait, 5);
}

// Pressing the button has the delegate fill a combo box inside a call-out. Choosing an item
// reaches the delegate, and the new layer goes in above the selected row.
TEST_F (LayerPanel, AddGoesAboveTheSelectionOrOnTop)
{
    panel->selectItem (row (1), false, false);
    press (panel->getAddLayerButton());
    EXPECT_EQ (delegate.fills, 1);
    // The menu is reached through the overlay shown last, whose client is the combo box.
    auto* callOut = dynamic_cast<SxCallOutBox*> (app.shownOverlays.getLast());
    ASSERT_NE (callOut, nullptr);
    auto* box = dynamic_cast<SxPopoverComboBox*> (callOut->client);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "addLayerButtonComboBox");
    // Taken after the menu is open, so the one expected undo step belongs to the choice.
    const int undos = app.undoPushes;
    choose (box, 0);

    EXPECT_EQ (delegate.chosenTexts, juce::StringArray ({ "Tint" }));
    EXPECT_EQ (stackNames(), juce::StringArray ({ "Canvas", "A", "added", "B", "D" }));
    EXPECT_EQ (selectedNames(), juce::StringArray ({ "added" }));
    EXPECT_EQ (row (2)->getLayer(), layer (3));
    EXPECT_EQ (row (2)->getName(), "Layer4"); // named after the row count before it
    EXPECT_EQ (app.undoPushes, undos + 1);
    EXPECT_EQ (listener.told.back(), layer (3));

    // Nothing selected: on top.
    panel->selectNone();
    auto* top = new TintLayer();
    top->name = "top";
    panel->addLayer (top, -1);
    // Must be checked right after adding, while the fade has not begun.
    EXPECT_EQ (panel->getRows().back()->getAlpha(), 0.0f); // fades in after the layout
    EXPECT_EQ (stackNames().joinIntoString (","), "Canvas,A,added,B,D,top");
    EXPECT_EQ (panel->getRows().back()->getLayer(), top);

    // After a rebuild the rows count again from the canvas.
    panel->updateComponent();
    for (int i = 0; i < panel->getNumRows(); ++i)
        EXPECT_EQ (row (i)->getName(), "Layer" + juce::String (i));
}

// The limit of 4 counts rows, canvas included and slot 0 not. Canvas, A and B make three, so one
// more layer fits, and then the stack holds 5.
TEST_F (LayerPanel, TheLimitDisablesAddAndDuplicateUntilADelete)
{
    panel.reset();
    stack.clearLayers (true, true);
    build ({ "A", "B" }, 4);
    EXPECT_TRUE (panel->getAddLayerButton()->isEnabled());
    panel->selectItem (row (2), false, false);
    panel->addLayer (new TintLayer(), -1);
    EXPECT_EQ (panel->getNumRows(), 4);
    EXPECT_FALSE (panel->getAddLayerButton()->isEnabled());

    auto* box = openDuplicateMenu();
    ASSERT_NE (box, nullptr);
    EXPECT_FALSE (itemEnabled (box, "Duplicate Layer"));
    EXPECT_TRUE (itemEnabled (box, "Save Layer Preset"));
    // Choosing the disabled item must leave the stack at 5, so the limit holds in the action as
    // well as in the menu's look.
    choose (box, 0);
    EXPECT_EQ (stack.getNumLayers(), 5);

    // The layer just added is the selected one, so this removes it and brings the panel back under
    // the limit.
    press (panel->getRemoveLayerButton());
    EXPECT_EQ (panel->getNumRows(), 3);
    EXPECT_TRUE (panel->getAddLayerButton()->isEnabled());
}

TEST_F (LayerPanel, VisibilityAndRenameEachPushOneUndo)
{
    // Building the stack can leave layers dirty, so the flags are cleared for the checks below to
    // show only what the visibility change marks.
    for (int i = 0; i < stack.getNumLayers(); ++i)
        layer (i)->setDirty (false);
    const int undos = app.undoPushes, changes = managerCallback.changes;
    row (2)->buttonClicked (row (2)->getVisibilityCheckbox()); // "B"
    EXPECT_FALSE (layer (3)->isVisible());
    EXPECT_TRUE (layer (4)->isDirty()); // the layer above depends on it
    EXPECT_FALSE (layer (2)->isDirty());
    EXPECT_EQ (managerCallback.changes, changes + 1);
    EXPECT_EQ (app.undoPushes, undos + 1);

    panel->selectItem (row (2), false, false);
    auto* label = row (2)->getCenterItem()->getNameLabel();
    EXPECT_TRUE (label->isEditableOnSingleClick());
    EXPECT_FALSE (label->isEditableOnDoubleClick());
    // The synchronous notification runs the rename before the next line; an asynchronous one would
    // leave the layer's name unchanged at the check. The total of two undo steps also shows that
    // selecting the row pushed none.
    label->setText ("Renamed", juce::sendNotificationSync);
    EXPECT_EQ (layer (3)->name, "Renamed");
    EXPECT_EQ (app.undoPushes, undos + 2);
}

// Each action must end the render thread before it changes the stack, or the thread could read a
// layer that is being deleted or a list that is being moved.
TEST_F (LayerPanel, DeleteDuplicateAndResetJoinARunningRender)
{
    // A stand-in render thread walks the stack until it is asked to finish.
    std::atomic<bool> stop { false };
    std::atomic<int> walks { 0 };
    std::thread render;
    auto start = [&] {
        // The flag is lowered before the new thread starts, or it would end at once. The earlier
        // thread must have been joined by now, because assigning to a running std::thread
        // terminates the program.
        stop = false;
        render = std::thread ([&] {
            while (! stop)
            {
                for (int i = 0; i < stack.getNumLayers(); ++i)
                    (void) stack.getLayer (i)->isVisible();
                ++walks;
            }
        });
    };
    int joinedAt = -1;
    // Raises the flag, joins, then records the stack size, so the recorded value shows the stack
    // as it was when the thread had ended. The joinable check allows a call when no thread is
    // running.
    app.onFinishPreviewRender = [&] {
        stop = true;
        if (render.joinable())
            render.join();
        joinedAt = stack.getNumLayers();
    };

    panel->selectItem (row (2), false, false);
    start();
    press (panel->getRemoveLayerButton());
    // A thread that is no longer joinable proves that the callback ran.
    EXPECT_FALSE (render.joinable());
    EXPECT_EQ (joinedAt, 5);

    panel->selectItem (row (1), false, false);
    start();
    choose (openDuplicateMenu(), 0);
    EXPECT_FALSE (render.joinable());
    // The delete before left 4 layers, so 4 shows that the join came before the copy was added.
    EXPECT_EQ (joinedAt, 4);

    start();
    choose (openDuplicateMenu(), 1);
    EXPECT_FALSE (render.joinable());
    EXPECT_EQ (app.resetProjects.size(), 1);
    // If the reset did not wait, the thread would still be running here, and destroying a joinable
    // std::thread would terminate the whole test program.
    if (render.joinable())
    {
        stop = true;
        render.join();
    }
}

// Adding the same listener twice must still give one call per selection. After removal it hears
// nothing more, while the fixture's own listener hears both selections.
TEST_F (LayerPanel, ListenersAreListedOnceAndRemoved)
{
    RecordingListener second;
    panel->addLayerChangedListener (&second);
    panel->addLayerChangedListener (&second);
    panel->selectItem (row (1), false, false);
    EXPECT_EQ (second.told.size(), 1u);
    panel->removeLayerChangedListener (&second);
    panel->selectItem (row (2), false, false);
    EXPECT_EQ (second.told.size(), 1u);
    EXPECT_EQ (listener.told.size(), 2u);
}

TEST_F (LayerPanel, SelectingScrollsTheLeastThatShowsTheRow)
{
    // Eighteen rows are needed so that the list is taller than the view; with fewer the scroll
    // position could not move.
    panel.reset();
    stack.clearLayers (true, true);
    juce::StringArray names;
    for (int i = 0; i < 17; ++i)
        names.add ("L" + juce::String (i));
    build (names); // 18 rows of 42 pixels: 756, more than the view
    auto* scroller = panel->getScroller();
    const int viewHeight = scroller->getViewHeight();
    ASSERT_LT (viewHeight, 18 * 42);
    EXPECT_EQ (panel->getRowContainer()->getHeight(), 18 * 42);

    panel->selectItem (row (0), false, false);                           // the canvas, at the bottom
    // Row 0 starts at 17 * 42 = 714 and ends at 755. The container is 756 high, its last pixel
    // being the gap, so the least scroll stops one pixel short of the end.
    EXPECT_EQ (scroller->getViewPositionY(), 17 * 42 + 41 - viewHeight); // its bottom at the view bottom
    panel->selectItem (row (17), false, false);                          // the top row
    // The top row lies at y = 0, so bringing it into view means scrolling all the way back.
    EXPECT_EQ (scroller->getViewPositionY(), 0);
    panel->selectItem (row (16), false, true); // keepScroll: a click does not scroll
    EXPECT_EQ (scroller->getViewPositionY(), 0);
}

TEST (SubLayerDisclosure, TrianglePointsRightOrDownAndDarkensUnderTheMouse)
{
    // Each case names one pixel that must have the full triangle colour and one that must stay
    // clear. Under the mouse 81, 196, 212 becomes 70, 170, 184, with fractions dropped.
    const struct
    {
        bool shown, over;
        juce::Point<int> inside, outside;
        juce::Colour colour;
    } cases[] = {
        { false, false, { 6, 9 }, { 7, 12 }, juce::Colour (81, 196, 212) },
        { true, false, { 7, 8 }, { 4, 12 }, juce::Colour (81, 196, 212) },
        { false, true, { 6, 9 }, { 7, 12 }, juce::Colour (70, 170, 184) }, // each channel / 1.15
    };
    for (auto& c : cases)
    {
        SubLayerDisclosureButton button;
        button.setSize (14, 18);
        button.setToggleState (c.shown, juce::dontSendNotification);
        // The image starts fully transparent, so alpha 0 at the outside point means nothing was
        // painted there.
        juce::Image image (juce::Image::ARGB, 14, 18, true);
        {
            // The graphics context ends with this block, so its drawing is complete before the
            // pixels are read.
            juce::Graphics g (image);
            button.paintButton (g, c.over, false);
        }
        EXPECT_EQ (image.getPixelAt (c.inside.x, c.inside.y), c.colour) << c.shown << c.over;
        EXPECT_EQ (image.getPixelAt (c.outside.x, c.outside.y).getAlpha(), 0) << c.shown << c.over;
    }
}
