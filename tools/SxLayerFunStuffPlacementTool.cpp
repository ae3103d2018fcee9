/*
 * Lets the user select, move, nudge, scale and turn placed items that belong to many layers at
 * once, where an item counts as selected when its layer is. A press compares the pointer with the
 * selected item's knobs and buttons, or with the box around several items, and stores a dragMode;
 * drag steps change the items directly, and the release reports the result to each owning layer
 * and pushes one undo state. Arrow keys run a separate nudge that is reported later, by a timer or
 * by whatever has to close it first. Start states are kept in vectors that pair with the item
 * lists by position, so the two must be rebuilt or shortened together. Item pointers belong to the
 * layers and are looked up again among the current layers before they are trusted.
 */
#include "tools/SxLayerFunStuffPlacementTool.h"

#include "core/GenericAppComponent.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxPlacementHandles.h"
#include "document/GenericAppDocument.h"
#include "layers/Layer.h"
#include "layers/LayerManager.h"
#include "tools/PlacementToolMath.h"
#include "ui/kit/tabs/SxToolTabController.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace sx::placement;

// True for drags that move or reshape items; the marquee and the item buttons are left out. The
// press uses it to decide whether a live render of the whole image should start the gesture.
bool grabsSomething (int mode)
{
    return mode == placementDragCorner0 || mode == placementDragCorner1 || mode == placementDragCorner2
           || mode == placementDragCorner3 || mode == placementDragMove || mode == placementDragTopEdge
           || mode == placementDragBottomEdge
           || mode == placementDragRightEdge || mode == placementDragLeftEdge;
}

/** The grey-rimmed white disc of the knobs, 12 view pixels across. */
void drawDiscKnob (juce::Graphics& g, SxPoint p)
{
    // The grey disc has to come first: the white one is a pixel smaller in radius and leaves a one
    // pixel rim of it.
    g.setColour (juce::Colour (128, 128, 128));
    g.fillEllipse (p.x - 6.0f, p.y - 6.0f, 12.0f, 12.0f);
    g.setColour (juce::Colours::white);
    g.fillEllipse (p.x - 5.0f, p.y - 5.0f, 10.0f, 10.0f);
}
} // namespace

//==============================================================================
SxLayerFunStuffPlacementTool::SxLayerFunStuffPlacementTool (const juce::String& name, const juce::Image& normal,
                                                            const juce::Image& over, const juce::Image& active)
    : SxFunStuffPlacementTool (name, normal, over, active)
{
    // There is no single owner here, so the inherited callback stays null and each item's owner is
    // found through its layer.
    callback = nullptr;
    selectedIndex = 0;
    marqueeSelectionEnabled = true;
}

// The destructor stops the timer itself instead of calling finishPendingNudge, which would walk
// the layers to report.
SxLayerFunStuffPlacementTool::~SxLayerFunStuffPlacementTool()
{
    // The layers may already be going: a pending nudge is dropped.
    stopTimer (nudgeTimer);
}

//==============================================================================
std::vector<SxFunItem*> SxLayerFunStuffPlacementTool::getAllItems()
{
    return collectItems (true);
}

// Joins the item lists of the layers in stack order, and within a layer in its own drawing order,
// so the last entry is the topmost item. Hit tests that walk the result backwards rely on this.
// Without a controller or manager the list is empty.
std::vector<SxFunItem*> SxLayerFunStuffPlacementTool::collectItems (bool withCanvas)
{
    std::vector<SxFunItem*> all;
    if (layerController == nullptr || layerManager == nullptr)
        return all;
    const auto layers = layerManager->getLayers();
    // The layer at index 0 is never asked for items; getLayerOfItem starts at 1 too, and the two
    // must agree or a listed item would have no layer.
    for (size_t i = 1; i < layers.size(); ++i)
    {
        if (! withCanvas && layers[i]->isCanvasLayer())
            continue;
        // Layers that don't implement the callback interface own no placed items and drop out
        // here.
        if (auto* owner = dynamic_cast<SxFunStuffPlacementToolCallback*> (layers[i]))
            for (auto* item : owner->getItems (this))
                if (item != nullptr)
                    all.push_back (item);
    }
    return all;
}

// Finds the layer by comparing addresses and never reads through item, so it can be asked about a
// pointer whose item may be gone; the answer is then null.
Layer* SxLayerFunStuffPlacementTool::getLayerOfItem (SxFunItem* item)
{
    if (layerController == nullptr || layerManager == nullptr || item == nullptr)
        return nullptr;
    const auto layers = layerManager->getLayers();
    for (size_t i = 1; i < layers.size(); ++i)
        if (auto* owner = dynamic_cast<SxFunStuffPlacementToolCallback*> (layers[i]))
        {
            const auto& items = owner->getItems (this);
            if (std::find (items.begin(), items.end(), item) != items.end())
                return layers[i];
        }
    return nullptr;
}

// A cast from the layer to its callback side. A null layer casts to null, so callers need a single
// check.
SxFunStuffPlacementToolCallback* SxLayerFunStuffPlacementTool::getOwnerOfItem (SxFunItem* item)
{
    return dynamic_cast<SxFunStuffPlacementToolCallback*> (getLayerOfItem (item));
}

// Selection is kept by layer, so selecting a layer with three items selects all three.
bool SxLayerFunStuffPlacementTool::isItemOnSelectedLayer (SxFunItem* item)
{
    auto* layer = getLayerOfItem (item);
    return layer != nullptr && layer->isSelected();
}

// Keeps the order of getAllItems. Stored start states are matched to this list by index, which
// holds for as long as neither the selection nor the stack changes.
std::vector<SxFunItem*> SxLayerFunStuffPlacementTool::getSelectedItems()
{
    std::vector<SxFunItem*> selected;
    for (auto* item : getAllItems())
        if (isItemOnSelectedLayer (item))
            selected.push_back (item);
    return selected;
}

SxKernelRect SxLayerFunStuffPlacementTool::getItemsBounds (const std::vector<SxFunItem*>& items)
{
    return boundsOf (items);
}

//==============================================================================
void SxLayerFunStuffPlacementTool::rebuildGroupBox (const std::vector<SxFunItem*>& items)
{
    // Unites the items' upright bounds. The first item replaces the unset rectangle instead of
    // being united with it, so the starting value can't stretch the box. Callers come here with
    // two or more items.
    SxKernelRect r;
    for (auto* item : items)
    {
        item->updateCorners();
        const auto b = getPlacementBounds (*item);
        r = r.isUnset() ? b : unite (r, b);
    }
    groupBox = SxPlacement();
    // The extent counts both end pixels and drops the fraction: left 10 and right 109 give a width
    // of 100, and right 109.6 still gives 100. The centre is taken from the untruncated edges,
    // 59.5 in the first case.
    groupBox.size = { std::trunc (r.right - r.left + 1.0f), std::trunc (r.bottom - r.top + 1.0f) };
    groupBox.center = { (r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f };
    // A rebuilt box is upright again, even if the last corner drag left the old one turned.
    groupBox.orientation = 0.0;
    groupBox.updateCorners();
}

// Selects the layer that owns item, or passes null on when the press hit nothing. The group box is
// dropped first and made again from the resulting selection.
void SxLayerFunStuffPlacementTool::selectItemLayer (SxFunItem* item, bool extend)
{
    groupBox = SxPlacement();
    if (layerController == nullptr)
        return;
    if (item == nullptr)
        layerController->selectLayer (nullptr, extend);
    else if (auto* layer = getLayerOfItem (item))
    {
        // Without extend, a layer that is already selected is left alone, so the rest of the
        // selection survives. With extend the controller is called in both cases and decides what
        // a second request for a selected layer means.
        if (extend && layer->isSelected())
            layerController->selectLayer (layer, true);
        else if (! layer->isSelected())
            layerController->selectLayer (layer, extend);
    }
    // The box follows the selection whichever way it went.
    const auto selected = getSelectedItems();
    // The count is of items, not layers: one layer with two items already gets a box.
    if (selected.size() >= 2)
        rebuildGroupBox (selected);
    else
        groupBox = SxPlacement();
}

void SxLayerFunStuffPlacementTool::selectedLayerChanged (Layer*)
{
    // A selection change closes a waiting nudge first: its owners hear it.
    finishPendingNudge();
    // The selection is read after the nudge has been closed, since closing it calls owners and
    // pushes an undo state.
    repaintDocument();
    const auto items = getSelectedItems();
    showToolPanel (wantsToolPanel());
    groupBox = SxPlacement();
    if (items.size() >= 2)
        rebuildGroupBox (items);
}

// The panel is for exactly one item; no selection and a group both hide it.
bool SxLayerFunStuffPlacementTool::wantsToolPanel()
{
    return getSelectedItems().size() == 1;
}

void SxLayerFunStuffPlacementTool::showToolPanel (bool show)
{
    // The component is faded out and not removed, so showing it again needs no rebuilding here.
    if (toolUIComponent != nullptr)
        toolUIComponent->setAlpha (show ? 1.0f : 0.0f);
    if (auto* main = GenericAppComponent::getInstance())
        if (main->usesLayerPanelSwitch())
            if (auto* tabs = main->getToolTabController())
                tabs->rebuildTools (show, show);
}

// Does nothing when there is no application component.
void SxLayerFunStuffPlacementTool::requestRender (const SxKernelRect& area, bool interactive)
{
    if (auto* main = GenericAppComponent::getInstance())
        main->renderArea (area, interactive);
}

void SxLayerFunStuffPlacementTool::removeSelectedLayers()
{
    // The nudge has to be reported while its layers still exist; after the removal its items would
    // no longer be listed and their last change would go unheard.
    finishPendingNudge();
    if (layerController == nullptr)
        return;
    // The panel's own Delete path: each selected layer once, one undo.
    juce::ImageButton stand ("removeLayerButton");
    layerController->controlChanged (&stand);
    // These pointers may refer to items that went with their layers, so they are dropped before
    // anything can use them.
    pressedItem = nullptr;
    hoveredLayerItem = nullptr;
    groupBox = SxPlacement();
}

// Resets each selected item through its own owner, after closing a waiting nudge so that the nudge
// is recorded as a step of its own.
void SxLayerFunStuffPlacementTool::resetSelectedItems()
{
    finishPendingNudge();
    // The loop runs over a copy of the list and looks each owner up afresh, so an item that an
    // earlier reset took off its layer's list is skipped.
    for (auto* item : getSelectedItems())
        if (auto* owner = getOwnerOfItem (item))
            owner->resetItem (item);
    // The selection and the box are read again because a reset changes the sizes and places the
    // old box was built from.
    const auto selected = getSelectedItems();
    groupBox = SxPlacement();
    if (selected.size() >= 2)
        rebuildGroupBox (selected);
    repaintDocument();
}

//==============================================================================
void SxLayerFunStuffPlacementTool::startReports (const std::vector<SxFunItem*>& items,
                                                 const std::vector<SxPlacement>& startStates)
{
    // Fills the record that reportItemChange compares against, pairing items and states by index;
    // entries beyond the shorter list are ignored.
    heardStates.clear();
    for (size_t i = 0; i < items.size() && i < startStates.size(); ++i)
        heardStates.push_back ({ items[i], startStates[i] });
}

// Reports a set of items to their owners, for drags and nudges alike. final false is an interim
// report in the middle of a gesture; final true closes the change.
void SxLayerFunStuffPlacementTool::commitItems (const std::vector<SxFunItem*>& items,
                                                const std::vector<SxPlacement>& startStates, bool final)
{
    // Only items still on the stack are reported; their stored start states
    // pair with them by position.
    const auto all = getAllItems();
    // All owners are given the same area, the union over the listed items, and not just the bounds
    // of their own item.
    SxKernelRect area;
    for (auto* item : items)
        if (isListed (all, item))
            area = unite (area, getPlacementBounds (*item));
    for (size_t i = 0; i < items.size(); ++i)
    {
        auto* item = items[i];
        // The skipped item still uses up its index, so the start states of those after it stay
        // matched.
        if (! isListed (all, item))
            continue;
        // An item not reported yet gets its start state as the last one heard, so the first report
        // describes the whole change since the gesture began.
        auto it = std::find_if (heardStates.begin(), heardStates.end(),
                                [item] (const HeardState& h) { return h.item == item; });
        if (it == heardStates.end() && i < startStates.size())
            heardStates.push_back ({ item, startStates[i] });
        if (auto* owner = getOwnerOfItem (item))
            reportItemChange (owner, item, area, final);
    }
    // One undo state covers the batch however many items it has, so a group move is undone in one
    // go. Interim reports push none.
    if (final)
        if (auto* main = GenericAppComponent::getInstance())
            main->pushUndoState();
}

// Pairs the present selection with the states stored at the press, which is why documentMouseDown
// stores them anew when the press changes the selection.
void SxLayerFunStuffPlacementTool::commitSelectedItems (bool final)
{
    commitItems (getSelectedItems(), placementsAtPress, final);
}

// Uses the nudge's own item list and not the selection, which may already be a different one when
// a selection change closes the nudge.
void SxLayerFunStuffPlacementTool::commitLayerNudge (bool final)
{
    commitItems (nudgedItems, itemNudgeStartStates, final);
}

void SxLayerFunStuffPlacementTool::finishPendingNudge()
{
    // Without a waiting nudge this does nothing, so callers can use it freely before any step that
    // needs settled items.
    if (! itemNudgeActive)
        return;
    stopTimer (nudgeTimer);
    // The flag is cleared before the report: an owner that changes the selection in reply would
    // come back here, and must find nothing left to finish.
    itemNudgeActive = false;
    itemNudgeRepeatCount = 0;
    commitLayerNudge (true);
    // The lists are emptied after the commit, which reads all three of them.
    heardStates.clear();
    nudgedItems.clear();
    itemNudgeStartStates.clear();
}

void SxLayerFunStuffPlacementTool::commitPendingEdit()
{
    // What this tool holds back is the nudge: the items have already moved, but the final report
    // and the undo state are still due.
    finishPendingNudge();
}

//==============================================================================
void SxLayerFunStuffPlacementTool::buttonClicked (juce::Button* button)
{
    // The panel's reset button is recognised by its component name, so renaming it there would
    // send the click to the base class instead.
    if (button != nullptr && button->getName() == "resetToolButton")
        resetSelectedItems();
    else
        SxPlacementTool::buttonClicked (button);
}

void SxLayerFunStuffPlacementTool::setToolActive (bool active)
{
    // Closed before the base class deactivates the tool, so that the change is recorded while the
    // tool is still current.
    if (! active)
        finishPendingNudge();
    // Goes past the direct base class, whose activation tells a single owner about its selected
    // item; this tool has no such owner.
    SxPlacementTool::setToolActive (active);
    if (active)
    {
        // The selection may have changed while another tool was current, so the box is built from
        // what is selected now.
        const auto selected = getSelectedItems();
        groupBox = SxPlacement();
        if (selected.size() >= 2)
            rebuildGroupBox (selected);
    }
}

void SxLayerFunStuffPlacementTool::timerCallback (int timerId)
{
    // JUCE timers repeat until stopped; stopping first makes this a single shot.
    stopTimer (timerId);
    if (timerId == nudgeTimer)
        finishPendingNudge();
}

// A key release starts the wait that ends a nudge. Each further release starts the second again,
// and an arrow press stops it, so a run of quick taps becomes one undo state, recorded a second
// after the last release.
bool SxLayerFunStuffPlacementTool::documentKeyStateChanged (bool isKeyDown)
{
    if (isKeyDown)
        return false;
    // The count is of presses since the last release, nudge or not.
    itemNudgeRepeatCount = 0;
    if (! itemNudgeActive)
        return false;
    stopTimer (nudgeTimer);
    startTimer (nudgeTimer, 1000);
    return true;
}

bool SxLayerFunStuffPlacementTool::documentKeyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::rightKey || code == juce::KeyPress::leftKey || code == juce::KeyPress::upKey
        || code == juce::KeyPress::downKey)
    {
        // The first twenty presses without a release move by 1 and later ones by 5. A held arrow
        // that repeats 25 times therefore moves the items by 20 + 25 = 45 image units.
        const float step = itemNudgeRepeatCount >= 20 ? 5.0f : 1.0f;
        ++itemNudgeRepeatCount;
        if (! itemNudgeActive)
        {
            // The first press of a nudge fixes which items it moves and where they started; later
            // presses keep using these lists until the nudge is finished.
            nudgedItems = getSelectedItems();
            itemNudgeStartStates.clear();
            for (auto* item : nudgedItems)
                itemNudgeStartStates.push_back (placementOf (*item));
            startReports (nudgedItems, itemNudgeStartStates);
        }
        // An item whose layer went leaves the nudge.
        const auto all = getAllItems();
        // Walks from the end so that an erase doesn't shift entries still to be visited. The start
        // state goes with its item to keep the two lists paired.
        for (size_t i = nudgedItems.size(); i-- > 0;)
            if (! isListed (all, nudgedItems[i]))
            {
                nudgedItems.erase (nudgedItems.begin() + (long) i);
                if (i < itemNudgeStartStates.size())
                    itemNudgeStartStates.erase (itemNudgeStartStates.begin() + (long) i);
            }
        // With nothing to move the key still counts as handled. If no nudge was running, the flag
        // stays false and the next press collects the selection again.
        if (nudgedItems.empty())
            return true;

        const float scale = getViewScale();
        const auto before = getItemsBounds (nudgedItems);
        // The y axis points down, so the down key adds. The step is in image units and looks
        // larger on screen when zoomed in.
        const SxPoint d { code == juce::KeyPress::rightKey ? step : code == juce::KeyPress::leftKey ? -step : 0.0f,
                          code == juce::KeyPress::downKey ? step : code == juce::KeyPress::upKey ? -step : 0.0f };
        for (auto* item : nudgedItems)
        {
            item->center = { item->center.x + d.x, item->center.y + d.y };
            item->updateCorners();
        }
        const auto after = getItemsBounds (nudgedItems);
        const auto area = scale > 0.0f ? stepArea (before, after, nudgedItems) : before;
        // Owners can follow each step through interim reports; the undo state still waits for the
        // end of the nudge.
        if (commitNudgeAtOnce)
            commitLayerNudge (false);
        requestRender (area, true);
        // No timer runs while arrows are being pressed; the next key release starts it.
        stopTimer (nudgeTimer);
        itemNudgeActive = true;
        return true;
    }
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        removeSelectedLayers();
        return false;
    }
    return false;
}

// The area to draw again after a step: the old place, so that the item is cleared from it, and the
// new one, with a margin for what is painted around the items.
SxKernelRect SxLayerFunStuffPlacementTool::stepArea (const SxKernelRect& before, const SxKernelRect& after,
                                                     const std::vector<SxFunItem*>& items)
{
    const float scale = getViewScale();
    const auto area = after.isUnset() ? before : unite (before, after);
    const bool wide = items.size() > 1 || (items.size() == 1 && items[0]->isFreeFormAspect);
    // The margin is given in view pixels and divided by the scale to get image units. At scale 0.5
    // one fixed-aspect item gets 25 / 0.5 = 50, a group or a free-form item 95 / 0.5 = 190.
    return scale > 0.0f ? grown (area, (wide ? 95.0f : 25.0f) / scale) : area;
}

//==============================================================================
SxPoint SxLayerFunStuffPlacementTool::getItemButtonPosition (SxFunItem* item, int kind, float s)
{
    // The corners must match the item's present centre, size and orientation before they are
    // converted to view positions.
    item->updateCorners();
    SxPoint v[4];
    toViewCorners (*item, v);
    const float a = (float) item->orientation;
    // vv points from the top edge into the item and u runs along that edge. At orientation 0 they
    // are (0, 1) and (1, 0), so with s = 34 the middle of the row lies 34 view pixels below the
    // middle of the top edge.
    const SxPoint vv { std::sin (a), std::cos (a) };
    const SxPoint u { std::cos (a), -std::sin (a) };
    const auto top = midpointOf (v[0], v[2]);
    const SxPoint M { top.x + s * vv.x, top.y + s * vv.y };
    return placeItemButton (item, kind, s, M, u, midpointOf (v[3], v[1]), isLargeEnough (item));
}

bool SxLayerFunStuffPlacementTool::isLargeEnough (SxFunItem* item)
{
    return isTopEdgeLargeEnough (item);
}

SxPoint SxLayerFunStuffPlacementTool::buttonSpot (SxFunItem* item, int kind)
{
    // The 34 view pixels serve twice, as the row's distance from the top edge and as the spacing
    // handed to placeItemButton.
    return getItemButtonPosition (item, kind, 34.0f);
}

bool SxLayerFunStuffPlacementTool::buttonsFit (SxFunItem* item)
{
    return isLargeEnough (item);
}

// Tells whether the tool has something to take at P. Items on unselected layers count too, since a
// press there selects them.
bool SxLayerFunStuffPlacementTool::hitTestTool (const SxPoint& P)
{
    if (anyItemAt (getAllItems(), P))
        return true;
    const auto selected = getSelectedItems();
    // The box covers the gaps between its items, and its knobs reach beyond it, so both are tested
    // apart from the items themselves.
    if (selected.size() >= 2)
        return isNearCornerKnob (groupBox) || hitTestPlacement (groupBox, P)
               || (groupAsItem && isNearEdgeKnob (groupBox));
    if (selected.size() == 1)
    {
        auto* q = selected[0];
        return hitsSingleSelection (*q, P, buttonSpot (q, 0), buttonSpot (q, 1), buttonSpot (q, 2));
    }
    return false;
}

//==============================================================================
void SxLayerFunStuffPlacementTool::paintEdgeHandles (juce::Graphics& g, const juce::Rectangle<float>&, SxPlacement* item)
{
    if (! edgeHandlesEnabled || item == nullptr)
        return;
    // Handle points 4 to 7 are the edge ones; the corner knobs are drawn by paintItemFrame from
    // the outline.
    for (int k = 4; k < 8; ++k)
        drawDiscKnob (g, toView (getPlacementHandlePoint (*item, k)));
}

// Draws one outline, with knobs for what can be grabbed and as a plain thin line for the rest. An
// item without a usable view outline is skipped.
void SxLayerFunStuffPlacementTool::paintItemFrame (juce::Graphics& g, const juce::Rectangle<float>& area,
                                                   SxPlacement* item, bool withKnobs, bool edgeKnobs, float opacity,
                                                   bool locked)
{
    SxPoint v[4];
    if (item == nullptr || ! toViewOutline (*item, v))
        return;
    const auto outline = outlinePath (v);
    // Locked items get a darker grey line, the one sign of the lock in this frame.
    const auto grey = (juce::uint8) (locked ? 140 : 200);
    if (withKnobs)
    {
        // A wider translucent black line goes under the grey one and shows as a soft edge on both
        // sides. Opacity scales both: at 0.5 the thin variant below uses alpha 22 for black and
        // 127 for grey.
        g.setColour (juce::Colour ((juce::uint8) 0, 0, 0, (juce::uint8) (int) (100.0f * opacity)));
        g.strokePath (outline, juce::PathStrokeType (3.0f));
        g.setColour (juce::Colour (grey, grey, grey, (juce::uint8) (int) (255.0f * opacity)));
        g.strokePath (outline, juce::PathStrokeType (2.0f));
        for (auto& p : { v[0], v[1], v[2], v[3], toView (item->center) })
            drawDiscKnob (g, p);
        if (edgeKnobs)
            paintEdgeHandles (g, area, item);
    }
    else
    {
        g.setColour (juce::Colour ((juce::uint8) 0, 0, 0, (juce::uint8) (int) (45.0f * opacity)));
        g.strokePath (outline, juce::PathStrokeType (3.0f));
        g.setColour (juce::Colour (grey, grey, grey, (juce::uint8) (int) (255.0f * opacity)));
        g.strokePath (outline, juce::PathStrokeType (1.0f));
    }
}

void SxLayerFunStuffPlacementTool::paintOverlay (juce::Graphics& g, juce::Rectangle<float> area)
{
    if (overlayPaused (overlayDuringRender))
        return;
    const auto all = getAllItems();
    if (all.empty())
        return;
    const auto selected = getSelectedItems();
    // The remembered item may have gone since the last pointer move. It is checked by address
    // against the current list before the loop compares with it.
    if (! isListed (all, hoveredLayerItem))
        hoveredLayerItem = nullptr;
    auto* view = getDocumentViewComponent();
    const bool pointerOver = view != nullptr && view->isMouseOver (true);

    for (auto* item : all)
    {
        // Done for selected items as well, before they are skipped, because their frames are
        // painted from these corners further down.
        item->updateCorners();
        if (isListed (selected, item))
            continue;
        // The hover outline is for when not all items are outlined; it is a little stronger, 0.65
        // against 0.5.
        if (item == hoveredLayerItem && ! outlineAllItems && outlineHoveredItem && pointerOver)
            paintItemFrame (g, area, item, false, false, 0.65f, item->isCurrentlyLocked);
        else if (outlineAllItems)
            paintItemFrame (g, area, item, false, false, 0.5f, item->isCurrentlyLocked);
    }

    if (selected.size() >= 2)
    {
        for (auto* item : selected)
            paintItemFrame (g, area, item, false, false, 0.5f, item->isCurrentlyLocked);
        // In a group the knobs belong to the common box, while the items inside get thin outlines.
        // The box is passed as unlocked even when some of its items are locked.
        paintItemFrame (g, area, &groupBox, true, false, 1.0f, false);
    }
    else
        for (auto* q : selected)
        {
            paintItemFrame (g, area, q, true, q->isFreeFormAspect, 1.0f, q->isCurrentlyLocked);
            // An item without a proper extent keeps its frame but gets no buttons, as their places
            // derive from its edges.
            if (q->isDegenerate())
                continue;
            paintButtonRow (g, q);
        }

    // Painted last so that the marquee lies over the outlines.
    if (dragMode == placementDragMarquee)
        paintMarquee (g, marqueeCorner, pressPointerImage);
}

//==============================================================================
void SxLayerFunStuffPlacementTool::plainPress (const std::vector<SxFunItem*>& all, SxPoint P, bool extend)
{
    // A plain press changes the selection and starts no drag: moving the newly selected item takes
    // another press.
    dragMode = placementDragNone;
    // Runs from the topmost item down and stops at the first hit, so one press selects a single
    // layer.
    for (int i = (int) all.size(); --i >= 0;)
    {
        auto* item = all[(size_t) i];
        // Locked items let the press through to whatever lies beneath them.
        if (item->isCurrentlyLocked)
            continue;
        item->updateCorners();
        auto* layer = getLayerOfItem (item);
        if (! item->isDegenerate() && hitTestPlacement (*item, P) && layer != nullptr && layer->isVisible())
        {
            selectItemLayer (item, extend);
            repaintDocument();
            return;
        }
    }
    // Nothing was hit. The null item goes on with extend, so the controller can tell a click on
    // empty space from one made with the command key.
    pressedItem = nullptr;
    selectItemLayer (nullptr, extend);
    repaintDocument();
}

// Decides what a press does when one item is selected: grab a knob, take a button, move the item,
// or else fall back to plainPress. Distances are in view pixels, so the reach of a knob stays the
// same at every zoom.
void SxLayerFunStuffPlacementTool::singlePress (SxFunItem* q, const std::vector<SxFunItem*>& all, SxPoint P)
{
    q->updateCorners();
    pressedItem = q;
    itemAtPress = placementOf (*q);
    // The midpoints below show the corner order: 0 top left, 1 bottom left, 2 top right, 3 bottom
    // right. Corners 0 and 3 are therefore a diagonal.
    SxPoint V[4];
    float d[4];
    cornerDistances (*q, V, d);
    const float dc = distanceBetweenPoints (mouseView, toView (q->center));
    const float dTop = distanceBetweenPoints (mouseView, midpointOf (V[0], V[2]));
    const float dBottom = distanceBetweenPoints (mouseView, midpointOf (V[1], V[3]));
    const float dLeft = distanceBetweenPoints (mouseView, midpointOf (V[0], V[1]));
    const float dRight = distanceBetweenPoints (mouseView, midpointOf (V[2], V[3]));
    const auto buttons = buttonDistancesOf (q);

    const bool corner = d[0] < knobReach || d[1] < knobReach || d[2] < knobReach || d[3] < knobReach;
    // Edge knobs exist for free-form items alone, matching what paintOverlay draws.
    const bool edge =
        q->isFreeFormAspect && (dTop < knobReach || dBottom < knobReach || dLeft < knobReach || dRight < knobReach);
    const bool on = hitTestPlacement (*q, P);
    if (! corner && ! edge && ! on && ! buttons.anyWithinReach())
    {
        plainPress (all, P, false);
        return;
    }
    // m is the distance to the nearest knob or to the delete button. The knob test below compares
    // it with the same floats it was picked from, so exact equality is meant.
    float m = std::min ({ 5000.0f, d[0], d[2], d[1], d[3], buttons.remove, dTop, dBottom, dLeft, dRight });
    // On an item with a diagonal under 50 view pixels the centre competes with the knobs, or it
    // could hardly be moved. At 30 by 30 the corners are about 21 from the centre; a press 5 from
    // the centre towards a corner is 16 from that corner, so m becomes 5 and the knob branch is
    // passed over.
    if (distanceBetweenPoints (V[0], V[3]) < 50.0f)
        m = juce::jmin (m, dc);

    if (! q->isCurrentlyLocked && (corner || edge)
        && (m == d[0] || m == d[2] || m == d[1] || m == d[3] || m == dTop || m == dBottom || m == dLeft || m == dRight))
    {
        // x comes first, so the angle is measured from the downward axis like orientation: an
        // offset of (0, 10) gives 0 and (10, 0) gives a quarter turn.
        dragStartAngle = (float) std::atan2 (P.x - q->center.x, P.y - q->center.y);
        dragLastDistance = distanceBetweenPoints (P, q->center);
        dragStartOrientation = (float) q->orientation;
        // Corners are tried before edges, so a corner wins where their reaches overlap. The final
        // else needs no test, as the condition above guarantees that a knob is in reach.
        if (d[0] < knobReach)
            dragMode = placementDragCorner0;
        else if (d[2] < knobReach)
            dragMode = placementDragCorner2;
        else if (d[3] < knobReach)
            dragMode = placementDragCorner3;
        else if (d[1] < knobReach)
            dragMode = placementDragCorner1;
        else if (dTop < knobReach)
            dragMode = placementDragTopEdge;
        else if (dBottom < knobReach)
            dragMode = placementDragBottomEdge;
        else if (dLeft < knobReach)
            dragMode = placementDragLeftEdge;
        else
            dragMode = placementDragRightEdge;
        return;
    }
    // The later buttons of a locked item are refused, and the press is then treated as if this
    // item were not selected.
    const auto button = pressedButton (q, buttons, m);
    if (button == ItemButton::lockedItem)
        plainPress (all, P, false);
    else if (button != ItemButton::none)
        dragMode =
            dragModeOf (button, { placementDragDeleteButton, placementDragEditButton, placementDragDuplicateButton,
                                  layerFunStuffDragLockButton, layerFunStuffDragResetButton });
    else if (on)
    {
        dragMode = placementDragMove;
        // For a single move this holds the grab offset from the centre, not a position. With the
        // centre at (100, 80) and a press at (110, 85) it is (10, 5); a pointer at (130, 85) then
        // puts the centre at (120, 80).
        lastPointerImage = { P.x - q->center.x, P.y - q->center.y };
    }
    else
        plainPress (all, P, false);
}

// The counterpart of singlePress for several items: the common box offers corners and its inside,
// with no buttons and no edge knobs.
void SxLayerFunStuffPlacementTool::groupPress (const std::vector<SxFunItem*>& all, SxPoint P)
{
    // Each scaling step is worked out against the box of the step before, and this is the first of
    // them.
    groupBoxAtPrevious = groupBox;
    groupBox.updateCorners();
    SxPoint V[4];
    float d[4];
    cornerDistances (groupBox, V, d);
    const float dc = distanceBetweenPoints (mouseView, toView (groupBox.center));
    const bool corner = d[0] < knobReach || d[1] < knobReach || d[2] < knobReach || d[3] < knobReach;
    const bool on = hitTestPlacement (groupBox, P);
    if (! corner && ! on)
    {
        plainPress (all, P, false);
        return;
    }
    float m = std::min ({ 5000.0f, d[0], d[2], d[1], d[3] });
    // As for a small single item, the centre of a small box competes with its corners so that the
    // group can still be moved.
    if (distanceBetweenPoints (V[0], V[3]) < 50.0f)
        m = juce::jmin (m, dc);
    if (corner && (m == d[0] || m == d[2] || m == d[1] || m == d[3]))
    {
        dragStartAngle = (float) std::atan2 (P.x - groupBox.center.x, P.y - groupBox.center.y);
        dragLastDistance = distanceBetweenPoints (P, groupBox.center);
        dragStartOrientation = (float) groupBox.orientation;
        dragMode = d[0] < knobReach   ? placementDragCorner0
                   : d[2] < knobReach ? placementDragCorner2
                   : d[3] < knobReach ? placementDragCorner3
                                      : placementDragCorner1;
        return;
    }
    // lastPointerImage keeps the pointer position from documentMouseDown here, since a group moves
    // by steps and not by a grab offset.
    if (on)
        dragMode = placementDragMove;
    else
        plainPress (all, P, false);
}

void SxLayerFunStuffPlacementTool::documentMouseDown (const juce::MouseEvent& e)
{
    auto* view = getDocument();
    if (view == nullptr || getViewScale() <= 0.0f)
        return;
    // While a nudge waits, a press is swallowed, so that a drag can't mix its start states with
    // those of the nudge.
    if (itemNudgeActive)
    {
        dragMode = placementDragNone;
        return;
    }
    // Each press may choose its shift axis anew.
    moveAxisLock = 0;
    if (! takesSinglePointerPress (e, itemGestureActive))
    {
        pressPointerImage = lastPointerImage;
        return;
    }

    dragMode = placementDragNone;
    heardStates.clear();
    // Taken before the press is interpreted, so the states are those from before anything changes.
    const auto selectedAtPress = getSelectedItems();
    placementsAtPress.clear();
    for (auto* item : selectedAtPress)
        placementsAtPress.push_back (placementOf (*item));
    const auto all = getAllItems();
    if (all.empty())
        return;

    SxPoint P;
    // The marquee test comes before any item test and also delivers the press position in image
    // units.
    const bool marquee = pressStartsMarquee (e, pressPointerImage, P);
    lastPointerImage = P;
    if (marquee)
        return;

    const bool command = e.mods.isCommandDown();
    const auto selected = selectedAtPress;
    // Without the command key, one selected item or a group gets its knobs tested first. With it,
    // or with no selection, the press is about selecting.
    if (! command && selected.size() == 1)
        singlePress (selected[0], all, P);
    else if (! command && selected.size() >= 2)
        groupPress (all, P);
    else if (selected.empty())
        plainPress (all, P, command);
    else
    {
        // With the command key, a selected item under the pointer is looked for first, so that it
        // is handed to the controller even if an unselected one lies above it.
        bool found = false;
        for (auto* item : selected)
        {
            item->updateCorners();
            auto* layer = getLayerOfItem (item);
            if (! item->isCurrentlyLocked && layer != nullptr && layer->isVisible() && hitTestPlacement (*item, P))
            {
                selectItemLayer (item, true);
                dragMode = placementDragNone;
                repaintDocument();
                found = true;
                break;
            }
        }
        if (! found)
            plainPress (all, P, true);
    }

    // The selection may have changed: the stored states follow it.
    const auto nowSelected = getSelectedItems();
    if (nowSelected != selectedAtPress)
    {
        placementsAtPress.clear();
        for (auto* item : nowSelected)
            placementsAtPress.push_back (placementOf (*item));
    }
    // The reports start from the selection as the press left it, so each owner's first previous
    // state is the item at the press.
    startReports (nowSelected, placementsAtPress);

    if (grabsSomething (dragMode) && wantsLive())
        requestRender (getDocumentImageRect(), true);
    pressPointerImage = lastPointerImage;
    // For a single move lastPointerImage is the grab offset, so the real press position is put
    // back here.
    if (dragMode == placementDragMove && nowSelected.size() == 1)
        pressPointerImage = P;
}

void SxLayerFunStuffPlacementTool::documentMouseDrag (const juce::MouseEvent& e)
{
    auto* view = getDocument();
    const float scale = getViewScale();
    if (view == nullptr || scale <= 0.0f)
        return;
    const auto P = toImage (e.position);
    // A position that isn't finite would spread into the items' centres and sizes, so the step is
    // dropped.
    if (! std::isfinite (P.x) || ! std::isfinite (P.y))
        return;

    if (dragMode == placementDragMarquee)
    {
        // pressPointerImage is the fixed corner and marqueeCorner the moving one. Old and new
        // rectangles are both repainted, so a shrinking marquee leaves no trace.
        const auto old = grown (spanned (marqueeCorner, pressPointerImage), 50.0f / scale);
        const auto now = grown (spanned (pressPointerImage, P), 50.0f / scale);
        marqueeCorner = P;
        repaintImageArea (unite (old, now));
        return;
    }
    // Button presses wait for the release; the range test relies on the button modes having
    // consecutive values from edit to reset.
    if (! takesSinglePointerDrag (e, itemGestureActive) || dragMode == placementDragNone
        || (dragMode >= placementDragEditButton && dragMode <= layerFunStuffDragResetButton))
        return;
    const auto all = getAllItems();
    const auto selected = getSelectedItems();
    if (all.empty() || selected.empty())
        return;
    pressedItem = selected[0];
    // Measured before the items change, because stepArea needs the place they leave.
    const auto before = getItemsBounds (selected);
    const bool shift = e.mods.isShiftDown();
    auto* image = view->getImage();
    const float w = image != nullptr ? (float) image->getWidth() : 0.0f;
    const float h = image != nullptr ? (float) image->getHeight() : 0.0f;

    // Chooses the shift axis once the offset reaches 10 image units in either direction, then
    // keeps it until the next press. 1 moves along x, 2 along y: (12, 4) gives 1, and an exact tie
    // gives 2.
    auto decideLock = [this] (SxPoint offset) {
        if (moveAxisLock == 0 && std::abs (offset.x) < 10.0f && std::abs (offset.y) < 10.0f)
            return;
        if (moveAxisLock == 0)
            moveAxisLock = std::abs (offset.x) > std::abs (offset.y) ? 1 : 2;
    };

    if (dragMode == placementDragMove && selected.size() == 1)
    {
        auto* q = selected[0];
        SxPoint candidate { P.x - lastPointerImage.x, P.y - lastPointerImage.y };
        if (shift && ! placementsAtPress.empty())
        {
            const auto start = placementsAtPress[0].center;
            decideLock ({ candidate.x - start.x, candidate.y - start.y });
            if (moveAxisLock == 1)
                candidate.y = start.y;
            else if (moveAxisLock == 2)
                candidate.x = start.x;
        }
        // The centre must stay within the image. A candidate outside it is refused as a whole, so
        // the item waits at its last good place instead of sliding along the border. Without an
        // image w and h are 0 and nothing moves.
        if (! q->isCurrentlyLocked && candidate.x > 0.0f && candidate.x <= w && candidate.y > 0.0f && candidate.y <= h)
            q->center = candidate;
        q->updateCorners();
    }
    else if (dragMode == placementDragMove)
    {
        // A group moves by the difference from the last pointer position, which keeps the
        // distances between its items.
        SxPoint step { P.x - lastPointerImage.x, P.y - lastPointerImage.y };
        if (shift)
        {
            decideLock ({ P.x - pressPointerImage.x, P.y - pressPointerImage.y });
            for (size_t i = 0; i < selected.size() && i < placementsAtPress.size(); ++i)
            {
                if (selected[i]->isCurrentlyLocked)
                    continue;
                // Movement made across the axis before it was chosen is taken back, by returning
                // the items to their coordinate at the press.
                if (moveAxisLock == 1)
                    selected[i]->center.y = placementsAtPress[i].center.y;
                else if (moveAxisLock == 2)
                    selected[i]->center.x = placementsAtPress[i].center.x;
            }
            if (moveAxisLock == 1)
                step.y = 0.0f;
            else if (moveAxisLock == 2)
                step.x = 0.0f;
        }
        // Locked items stay where they are.
        for (auto* item : selected)
            if (! item->isCurrentlyLocked)
            {
                item->center = { item->center.x + step.x, item->center.y + step.y };
                item->updateCorners();
            }
        groupBox.center = { groupBox.center.x + step.x, groupBox.center.y + step.y };
        groupBox.updateCorners();
        // The next step is measured from here; leaving it out would add the whole distance again
        // at each step.
        lastPointerImage = P;
    }
    else if (selected.size() == 1 && dragMode >= placementDragCorner0 && dragMode <= placementDragCorner3)
    {
        scaleAndTurnAboutCentre (*pressedItem, P, dragLastDistance, dragStartOrientation, dragStartAngle, shift, scale);
        pressedItem->updateCorners();
    }
    else if (selected.size() == 1 && dragMode >= placementDragTopEdge && dragMode <= placementDragLeftEdge)
    {
        dragTransformHandle (*pressedItem, edgeHandleKindOf (dragMode), P, shift, { 50.0f, 50.0f });
        pressedItem->updateCorners();
    }
    else if (selected.size() >= 2
             && ((dragMode >= placementDragCorner0 && dragMode <= placementDragCorner3)
                 || (dragMode >= placementDragTopEdge && dragMode <= placementDragLeftEdge)))
    {
        auto& box = groupBox;
        // The box is changed first and returns this step's factor, which is then applied to the
        // items: with 1.1 an item of 100 by 40 becomes 110 by 44.
        const float ratio =
            scaleAndTurnAboutCentre (box, P, dragLastDistance, dragStartOrientation, dragStartAngle, shift, scale);
        box.updateCorners();
        groupBoxAtPrevious.updateCorners();
        for (auto* item : selected)
        {
            if (item->isCurrentlyLocked)
                continue;
            // Items turn by what the box turned in this step, not by its full angle, because they
            // carry the earlier steps already.
            if (! shift)
                item->orientation += box.orientation - groupBoxAtPrevious.orientation;
            item->size = { item->size.width * ratio, item->size.height * ratio };
            // Needs both boxes: the previous one says where the item sat, the new one where that
            // place is now.
            keepPlaceInBox (*item, groupBoxAtPrevious, box);
            item->updateCorners();
        }
        const auto area = grown (unite (getPlacementBounds (box), before), 95.0f / scale);
        if (wantsLive())
            requestRender (area, true);
        else
            repaintImageArea (area);
        // Must follow the loop, which still needs the previous box for each item.
        groupBoxAtPrevious = groupBox;
    }
    else
        return;

    if (dragMode == placementDragMove && commitNudgeAtOnce)
        commitSelectedItems (false);
    // The items are measured again after the change, so the area spans both places.
    const auto area = stepArea (before, getItemsBounds (selected), selected);
    if (wantsLive())
        requestRender (area, true);
    else
        repaintImageArea (area);
}

// Turns the marquee into a selection. Without add, the old selection is cleared first.
void SxLayerFunStuffPlacementTool::releaseMarquee (bool add)
{
    if (! add)
        selectItemLayer (nullptr, false);
    const auto r = spanned (marqueeCorner, pressPointerImage);
    // The marquee only adds: a layer already selected stays so, and a layer
    // with several items inside is taken once.
    for (auto* item : getAllItems())
    {
        item->updateCorners();
        // Touching the rectangle is enough, an item need not lie inside it. Locked items are taken
        // as well, unlike in a plain press.
        if (item->isDegenerate() || ! placementIntersectsRect (*item, r))
            continue;
        auto* layer = getLayerOfItem (item);
        if (layer != nullptr && ! layer->isSelected())
            selectItemLayer (item, true);
    }
    const auto selected = getSelectedItems();
    groupBox = SxPlacement();
    if (selected.size() >= 2)
        rebuildGroupBox (selected);
    repaintDocument();
    // A full render that isn't interactive settles the image after the gesture.
    requestRender (getDocumentImageRect(), false);
}

// Compares centres with those at the press, strictly above 2 image units: an offset of (1, 1) is
// 1.4 and doesn't count, (2, 1) is 2.2 and does.
bool SxLayerFunStuffPlacementTool::anyMovedSincePress (const std::vector<SxFunItem*>& items) const
{
    // Any item: a locked first one stays put while the others move.
    for (size_t i = 0; i < items.size() && i < placementsAtPress.size(); ++i)
        if (distanceBetweenPoints (items[i]->center, placementsAtPress[i].center) > 2.0f)
            return true;
    return false;
}

void SxLayerFunStuffPlacementTool::documentMouseUp (const juce::MouseEvent& e)
{
    auto* view = getDocument();
    if (view == nullptr)
        return;
    const auto records = view->getPointerRecords();
    const auto selected = getSelectedItems();
    // The same rule as a selection change: a release that selects nothing
    // new must not take the selected layer's tools off the strip.
    showToolPanel (wantsToolPanel());

    if (dragMode == placementDragMarquee)
    {
        releaseMarquee (e.mods.isCommandDown());
        if (records.empty())
            itemGestureActive = false;
        dragMode = placementDragNone;
        return;
    }
    if (records.size() == 1)
    {
        SxTool::documentMouseUp (e);
    }
    else if (records.empty() && ! itemGestureActive && ! selected.empty())
    {
        pressedItem = selected[0];
        // The item buttons act on release, and only for a click: pressing one and dragging away
        // cancels it.
        const bool click = e.mouseWasClicked();
        switch (dragMode)
        {
            case placementDragDeleteButton:
                if (click)
                    removeSelectedLayers();
                dragMode = placementDragNone;
                return;
            case placementDragEditButton:
                if (click && selected.size() == 1)
                    selected[0]->openEditMenu();
                dragMode = placementDragNone;
                return;
            case layerFunStuffDragResetButton:
                if (click)
                    resetSelectedItems();
                dragMode = placementDragNone;
                return;
            case placementDragDuplicateButton:
                dragMode = placementDragNone;
                return;
            case layerFunStuffDragLockButton:
                if (click)
                {
                    pressedItem->toggleLock();
                    repaintDocument();
                }
                dragMode = placementDragNone;
                return;
            case placementDragMove:
                if (selected.size() == 1)
                {
                    // A single item that moved under 5 image units is handed the click. If JUCE no
                    // longer calls the gesture a click, even a shift of 3 is committed as a move.
                    const bool barely =
                        ! placementsAtPress.empty()
                        && distanceBetweenPoints (selected[0]->center, placementsAtPress[0].center) < 5.0f;
                    if (barely && click)
                        selected[0]->itemClicked (e);
                    else
                        commitSelectedItems (true);
                }
                else if (anyMovedSincePress (selected))
                    commitSelectedItems (true);
                requestRender (getDocumentImageRect(), false);
                break;
            case placementDragCorner0:
            case placementDragCorner1:
            case placementDragCorner2:
            case placementDragCorner3:
            case placementDragTopEdge:
            case placementDragBottomEdge:
            case placementDragRightEdge:
            case placementDragLeftEdge:
                // Corner and edge drags are committed without a distance test, since they can
                // change size or angle while the centre stays put.
                commitSelectedItems (true);
                requestRender (getDocumentImageRect(), false);
                break;
            default:
                break;
        }
    }
    if (records.empty())
        itemGestureActive = false;
    // The final reports are done, so the states must not serve as the previous ones of a later
    // change.
    heardStates.clear();
    dragMode = placementDragNone;
}

void SxLayerFunStuffPlacementTool::documentMouseMove (const juce::MouseEvent& e)
{
    const auto all = getAllItems();
    if (all.empty() || getViewScale() <= 0.0f)
        return;
    mouseView = { e.position.x, e.position.y };
    const auto P = toImage (e.position);
    lastPointerImage = P;
    // An item that has left the layers is replaced by null, so the repaint below doesn't touch it.
    auto* previous = isListed (all, hoveredLayerItem) ? hoveredLayerItem : nullptr;
    // Items on hidden layers can't be hovered; the filter matches the visibility test in
    // plainPress.
    auto* found = topmostItemAt (all, P, [this] (SxFunItem* item) {
        auto* layer = getLayerOfItem (item);
        return layer != nullptr && layer->isVisible();
    });
    hoveredLayerItem = found;
    repaintHoverChange (previous, found);
}
