// The layers panel in the product's real window (AppWindowHarness): the
// start-up stack as rows, a visibility dot that changes the picture and is
// undone by Ctrl+Z, duplicate and delete through the title-bar buttons, a
// row dragged below another, and the settings column following the selected
// layer through adds, undo, redo and deletes.
#include "app/AppCommandIds.h"
#include "app/PrismalPhotoAppComponent.h"
#include "document/GenericAppDocument.h"
#include "effects/support/DropShadowLayerEffect.h"
#include "layers/LayerManager.h"
#include "panels/layers/LayerCenterItem.h"
#include "panels/layers/LayerController.h"
#include "panels/layers/LayerItem.h"
#include "tests/support/AppWindowHarness.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxLabel.h"
#include "ui/kit/buttons/SxImageButton.h"
#include "ui/kit/controls/SxPopoverComboBox.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "ui/kit/tabs/SxMainTabComponent.h"
#include "ui/kit/tabs/SxMainTabController.h"

#include <gtest/gtest.h>

namespace
{
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                return false;
    return true;
}

// Waits for the document to show (or stop showing) expected: a render may
// still be on its way when the window looks settled.
bool documentBecomes (sx::test::AppWindowHarness& h, const juce::Image& expected, bool same = true)
{
    for (int waited = 0; waited < 20000; waited += 20)
    {
        h.settle();
        if (samePixels (expected, h.snapshotDocument()) == same)
            return true;
        sx::test::AppWindowHarness::pump (20);
    }
    return false;
}

// The picture the stack renders once everything it reads has arrived: fresh
// renders until two in a row agree (the start-up render may come earlier).
juce::Image settledPicture (sx::test::AppWindowHarness& h)
{
    auto previous = h.snapshotDocument();
    for (int i = 0; i < 50; ++i)
    {
        h.main().requestRenderNow();
        h.settle();
        auto next = h.snapshotDocument();
        if (samePixels (previous, next))
            return next;
        previous = next;
        sx::test::AppWindowHarness::pump (100);
    }
    return previous;
}

juce::StringArray rowNames (LayerController& panel)
{
    juce::StringArray names;
    for (auto* row : panel.getRows())
        names.add (row->getLayer()->getName());
    return names;
}

juce::Point<float> centreOf (juce::Component& c)
{
    return c.getLocalBounds().getCentre().toFloat();
}

// The panel in the window's side column; placed here while the interface
// does not place it itself, and taken out again before the main component
// deletes its children (the main component owns the panel).
struct ShownPanel
{
    explicit ShownPanel (sx::test::AppWindowHarness& h) : panel (*h.main().getLayerController())
    {
        auto& main = h.main();
        if (panel.getParentComponent() == nullptr)
        {
            placed = true;
            main.addAndMakeVisible (panel);
            panel.setBounds (main.getWidth() - 262, 40, 260, 500);
            panel.updateComponent();
        }
        sx::test::AppWindowHarness::pump();
    }
    ~ShownPanel()
    {
        if (placed)
            if (auto* parent = panel.getParentComponent())
                parent->removeChildComponent (&panel);
    }
    LayerController& panel;
    bool placed = false;
};

// The menu row with text, in the pop-over the panel just opened.
juce::Component* menuRow (const juce::String& text)
{
    for (auto* c = juce::Component::getCurrentlyModalComponent(); c != nullptr;)
    {
        auto* box = dynamic_cast<SxCallOutBox*> (c);
        auto* popover = box != nullptr ? dynamic_cast<SxPopoverComboBox*> (box->client) : nullptr;
        if (popover == nullptr)
            return nullptr;
        for (auto& item : popover->items)
            if (item->text == text)
                return item->row;
        return nullptr;
    }
    return nullptr;
}

int countDescendants (juce::Component& c)
{
    int n = 0;
    for (auto* child : c.getChildren())
        n += 1 + countDescendants (*child);
    return n;
}

// The settings column as the user sees it: the title names the selected
// layer, and the tabs hold that layer's own pages, the shown one opaque and
// filled with its controls. Only the live layer's pages are looked at.
void expectColumnShowsSelectedLayer (sx::test::AppWindowHarness& h, const juce::String& name)
{
    auto* layer = h.main().getLayerManager()->getSelectedLayer();
    ASSERT_NE (layer, nullptr);
    EXPECT_EQ (layer->getName(), name);
    auto* tabs = h.main().getMainTabController();
    ASSERT_NE (tabs, nullptr);
    SxLabel* title = nullptr;
    for (auto* child : tabs->getParentComponent()->getChildren())
        if (title == nullptr)
            title = dynamic_cast<SxLabel*> (child);
    ASSERT_NE (title, nullptr);
    EXPECT_EQ (title->getText(), "ADJUST : " + layer->getDisplayName());

    const auto pages = layer->getPanelPages();
    ASSERT_FALSE (pages.empty());
    EXPECT_EQ (tabs->getNumChildComponents(), (int) pages.size());
    int opaque = 0;
    for (auto* page : pages)
    {
        EXPECT_EQ (page->getParentComponent(), tabs);
        if (page->getParentComponent() == tabs && page->getAlpha() == 1.0f)
        {
            ++opaque;
            EXPECT_TRUE (page->isShowing());
            EXPECT_GT (countDescendants (*page), 0);
        }
    }
    EXPECT_EQ (opaque, 1);
}
} // namespace

TEST (LayersPanelWindow, RowsDotUndoDuplicateAndDeleteInTheRealWindow)
{
    sx::test::AppWindowHarness h;
    ASSERT_TRUE (h.isReady());
    ShownPanel shown (h);
    auto& panel = shown.panel;
    auto* stack = h.main().getLayerManager();

    ASSERT_EQ (rowNames (panel), juce::StringArray ({ "Canvas", "Photo Edge" }));
    EXPECT_FALSE (panel.getRows()[0]->getVisibilityCheckbox()->isVisible()); // the lock instead
    // The pictures compared are the document's alone, without item frames.
    h.main().setActiveTool (h.main().getPanTool());
    h.screenshot ("layers-0-start");
    const auto start = settledPicture (h);

    // The Photo Edge's dot hides the edge; Ctrl+Z brings it back.
    auto* edgeRow = panel.getRows()[1];
    h.click (*edgeRow->getVisibilityCheckbox(), centreOf (*edgeRow->getVisibilityCheckbox()));
    h.settle();
    EXPECT_FALSE (edgeRow->getLayer()->isVisible());
    EXPECT_TRUE (documentBecomes (h, start, false));
    h.screenshot ("layers-1-edge-hidden");

    h.document().grabKeyboardFocus();
    h.pressKey (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
    h.settle();
    ASSERT_EQ (panel.getNumRows(), 2);
    EXPECT_TRUE (panel.getRows()[1]->getLayer()->isVisible());
    EXPECT_TRUE (documentBecomes (h, start));
    h.screenshot ("layers-2-undone");

    // A click on the name of the unselected canvas selects it; a click on the
    // name of the selected row starts editing it.
    auto* canvasName = panel.getRows()[0]->getCenterItem()->getNameLabel();
    h.click (*canvasName, centreOf (*canvasName));
    EXPECT_TRUE (panel.getRows()[0]->getLayer()->isSelected());
    EXPECT_FALSE (canvasName->isBeingEdited());
    h.pause();
    h.click (*canvasName, centreOf (*canvasName));
    EXPECT_TRUE (canvasName->isBeingEdited());
    canvasName->hideEditor (true);

    // Select the edge by a click on its row, duplicate it, then delete the copy.
    edgeRow = panel.getRows()[1];
    h.click (*edgeRow->getBackground(), { 150.0f, 35.0f });
    ASSERT_TRUE (edgeRow->getLayer()->isSelected());
    h.click (*panel.getDuplicateLayerButton(), centreOf (*panel.getDuplicateLayerButton()));
    auto* duplicate = menuRow ("Duplicate Layer");
    ASSERT_NE (duplicate, nullptr);
    h.click (*duplicate, centreOf (*duplicate));
    h.settle();
    sx::test::AppWindowHarness::pump (400); // the new row fades in
    EXPECT_EQ (rowNames (panel), juce::StringArray ({ "Canvas", "Photo Edge", "Photo Edge copy" }));
    EXPECT_EQ (stack->getNumLayers(), 4);
    h.screenshot ("layers-3-duplicated");

    h.click (*panel.getRemoveLayerButton(), centreOf (*panel.getRemoveLayerButton()));
    h.settle();
    EXPECT_EQ (rowNames (panel), juce::StringArray ({ "Canvas", "Photo Edge" }));
    EXPECT_TRUE (stack->getLayer (2)->isSelected());
    EXPECT_TRUE (documentBecomes (h, start));
    h.screenshot ("layers-4-deleted");
}

TEST (LayersPanelWindow, ADraggedRowChangesThePictureAndUndoRestoresIt)
{
    sx::test::AppWindowHarness h;
    ASSERT_TRUE (h.isReady());
    auto& main = h.main();
    ShownPanel shown (h);
    auto& panel = shown.panel;
    auto* stack = main.getLayerManager();
    // The pictures compared are the document's alone: the hand draws no item
    // frames over them, as the placement tool does.
    main.setActiveTool (main.getPanTool());

    // A drop shadow above the Photo Edge: the edge casts a shadow.
    const auto noShadow = settledPicture (h);
    DropShadowLayerEffect prototype;
    auto* shadow = prototype.clone();
    shadow->setLayerManager (stack);
    shadow->setLayerCallback (&main);
    shadow->setSourceImage (main.getSourceImage(), false);
    panel.selectLayer (stack->getLayer (2), false);
    panel.addLayer (shadow, -1);
    stack->layerChanged (shadow, true);
    h.settle();
    // The new row faded in and every row at rest before the press.
    ASSERT_TRUE (sx::test::AppWindowHarness::waitFor ([&panel] {
        return ! panel.isTimerRunning (LayerController::fadeInTimerId) && ! panel.getAnimator().isAnimating();
    }));
    ASSERT_EQ (rowNames (panel), juce::StringArray ({ "Canvas", "Photo Edge", "Drop Shadow" }));
    ASSERT_TRUE (documentBecomes (h, noShadow, false));
    const auto withShadow = settledPicture (h);
    h.screenshot ("layers-drag-0-shadow");

    // Press, hold until the drag engages, then drag it below the Photo Edge.
    auto* bg = panel.getRows()[2]->getBackground();
    h.mouseDown (*bg, { 30.0f, 20.0f });
    ASSERT_TRUE (sx::test::AppWindowHarness::waitFor ([&panel] {
        return panel.isDragEngaged();
    }));
    for (int y = 20; y <= 64; y += 4)
        h.mouseDrag (*bg, { 30.0f, (float) y });
    h.mouseUp (*bg, { 30.0f, 64.0f });
    EXPECT_TRUE (sx::test::AppWindowHarness::waitFor ([&panel] {
        return ! panel.isTimerRunning (LayerController::reorderTimerId);
    }));
    h.settle();
    EXPECT_EQ (rowNames (panel), juce::StringArray ({ "Canvas", "Drop Shadow", "Photo Edge" }));
    EXPECT_TRUE (documentBecomes (h, withShadow, false));
    h.screenshot ("layers-drag-1-below");

    main.getCommandManager().invokeDirectly (AppCommandIds::undo, false);
    h.settle();
    EXPECT_EQ (rowNames (panel), juce::StringArray ({ "Canvas", "Photo Edge", "Drop Shadow" }));
    EXPECT_TRUE (documentBecomes (h, withShadow));
    h.screenshot ("layers-drag-2-undone");
}

TEST (LayersPanelWindow, TheSettingsColumnFollowsTheSelectedLayerThroughAddsUndoRedoAndDeletes)
{
    sx::test::AppWindowHarness h;
    ASSERT_TRUE (h.isReady());
    ShownPanel shown (h);
    auto& panel = shown.panel;
    auto keys = [&h] (const juce::KeyPress& key) {
        h.document().grabKeyboardFocus();
        h.pressKey (key);
        h.settle();
        sx::test::AppWindowHarness::pump (100);
        h.settle();
    };
    const juce::KeyPress undo ('z', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress redo ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);

    h.click (*panel.getRows()[1]->getBackground(), { 150.0f, 35.0f });
    h.settle();
    {
        SCOPED_TRACE ("the edge selected");
        expectColumnShowsSelectedLayer (h, "Photo Edge");
    }

    h.click (*panel.getAddLayerButton(), centreOf (*panel.getAddLayerButton()));
    auto* add = menuRow ("Adjustment Layer");
    ASSERT_NE (add, nullptr);
    h.click (*add, centreOf (*add));
    h.settle();
    sx::test::AppWindowHarness::pump (400); // the new row fades in
    ASSERT_EQ (rowNames (panel), juce::StringArray ({ "Canvas", "Photo Edge", "Adjustment Layer" }));
    {
        SCOPED_TRACE ("added");
        expectColumnShowsSelectedLayer (h, "Adjustment Layer");
    }

    keys (undo);
    ASSERT_EQ (rowNames (panel), juce::StringArray ({ "Canvas", "Photo Edge" }));
    {
        SCOPED_TRACE ("undone");
        expectColumnShowsSelectedLayer (h, "Photo Edge");
    }
    h.screenshot ("column-1-undone");

    keys (redo);
    ASSERT_EQ (rowNames (panel), juce::StringArray ({ "Canvas", "Photo Edge", "Adjustment Layer" }));
    {
        SCOPED_TRACE ("redone");
        expectColumnShowsSelectedLayer (h, "Adjustment Layer");
    }
    // A click on the row of the layer already shown keeps its settings.
    h.click (*panel.getRows()[2]->getBackground(), { 150.0f, 35.0f });
    h.settle();
    {
        SCOPED_TRACE ("its row clicked");
        expectColumnShowsSelectedLayer (h, "Adjustment Layer");
    }
    h.screenshot ("column-2-redone");

    h.click (*panel.getRemoveLayerButton(), centreOf (*panel.getRemoveLayerButton()));
    h.settle();
    ASSERT_EQ (rowNames (panel), juce::StringArray ({ "Canvas", "Photo Edge" }));
    {
        SCOPED_TRACE ("deleted");
        expectColumnShowsSelectedLayer (h, "Photo Edge");
    }

    keys (undo);
    ASSERT_EQ (rowNames (panel), juce::StringArray ({ "Canvas", "Photo Edge", "Adjustment Layer" }));
    {
        SCOPED_TRACE ("the delete undone");
        expectColumnShowsSelectedLayer (h, "Adjustment Layer");
    }
    h.screenshot ("column-3-delete-undone");
}
