/*
 * Keeps the rows of the layers panel and the layer stack in step: it makes rows from the stack,
 * turns clicks, menu choices and drags into edits of both, and then lays out, asks for a render
 * and stores an undo state. The vector rows runs from bottom to top, so rows[i] belongs to stack
 * layer i + 1, while code that places rows on screen walks it backwards. The selection lives in
 * the layers, not in the rows, so it survives a rebuild. updateComponent has to run before the
 * rest is useful, as its first call builds the controls. A drag swaps the stack's callback for a
 * RenderHold, which is let go on release or, after a reorder, by a timer.
 */
#include "panels/layers/LayerController.h"

#include "core/GenericAppComponent.h"
#include "layers/LayerItemFactory.h"
#include "layers/LayerManager.h"
#include "layers/SubLayer.h"
#include "panels/layers/LayerCenterItem.h"
#include "panels/layers/LayerControllerDelegate.h"
#include "panels/layers/LayerItem.h"
#include "panels/layers/SubLayerItem.h"
#include "tools/LayerChangedDelegate.h"
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/base/SxLabel.h"
#include "ui/kit/buttons/SxImageButton.h"
#include "ui/kit/controls/SxPopoverComboBox.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "ui/kit/layout/SxScroller.h"

#include <algorithm>

namespace
{
const juce::Colour menuTextColour (250, 250, 250);
// Starts the name of each entry button in the effect call-out. The entry's index follows it, so
// controlChanged reads "gSubLayerEffectRegistry2" back as prototype 2.
const juce::String subLayerEntryPrefix ("gSubLayerEffectRegistry");

// The result can be null, and callers then skip the step that needed it.
GenericAppComponent* mainComponent()
{
    return GenericAppComponent::getInstance();
}

void pushUndoState()
{
    if (auto* main = mainComponent())
        main->pushUndoState();
}

// No preview render may walk the stack while the panel changes it; the
// render's completion still runs and renders the new stack.
void finishPreviewRender()
{
    if (auto* main = mainComponent())
        main->finishPreviewRender();
}

// The container's size is set directly from here on, not by an expression.
void dropBoundsExpression (juce::Component& c)
{
    // Callers do this before they animate or place a component by pixels, so that the old
    // expression does not compete with the new bounds.
    sx::setPositioner (c, nullptr);
    c.getProperties().remove ("sxBounds");
}

// The picture name is a stem: "addLayerButton" loads addLayerButton.png for the normal and
// mouse-over states and addLayerButtonDown.png for the pressed one. The button comes back without
// a parent, so the caller has to add it to one.
SxImageButton* makeTitleButton (const juce::String& name, const juce::String& picture, const juce::String& tooltip,
                                bool keepProportions)
{
    auto* button = new SxImageButton (name);
    const auto normal = SxKitArtwork::get (picture + ".png");
    const auto down = SxKitArtwork::get (picture + "Down.png");
    button->setImages (false, true, keepProportions, normal, 1.0f, juce::Colours::transparentBlack, normal, 1.0f,
                       juce::Colours::transparentBlack, down, 1.0f, juce::Colours::transparentBlack);
    button->setTooltip (tooltip);
    return button;
}

// Every selected layer and sub-layer of the stack.
int countSelectedItems (LayerManager& stack)
{
    // Layers and sub-layers count separately: a selected layer with two selected sub-layers gives
    // 3. selectItem uses this to tell a sole selection from a larger one.
    int count = 0;
    for (auto* layer : stack.getLayers())
    {
        if (layer->isSelected())
            ++count;
        for (auto* sub : layer->getSubLayers())
            if (sub->isSelected())
                ++count;
    }
    return count;
}
} // namespace

//==============================================================================
// Holds the stack's render requests while rows move.
class LayerController::RenderHold : public LayerManagerCallback
{
public:
    // Steps into the callback's place at once and remembers the one it displaced, which may be
    // null. From here on render requests only set a flag.
    RenderHold (LayerManager& s) : stack (s), held (s.getCallback()) { stack.setCallback (this); }
    ~RenderHold() override
    {
        // Restores the callback only while this hold is still the installed one, so a callback set
        // by other code in the meantime stays. After release() the test fails and nothing is done
        // twice.
        if (stack.getCallback() == this)
            stack.setCallback (held);
    }

    /** Gives the stack its callback back; a render asked meanwhile is asked
        now unless the caller renders anyway. */
    void release (bool renderAnyway)
    {
        if (stack.getCallback() == this)
            stack.setCallback (held);
        // However many requests came in, one goes out. It carries no rectangle, because the areas
        // of the held requests were not kept.
        if (wanted && ! renderAnyway && held != nullptr)
            held->layersChanged (true, nullptr);
        wanted = false;
    }

    // Both kinds of request end in the same flag and their arguments are dropped.
    void layersChanged (bool, const SxKernelRect*) override { wanted = true; }
    void requestRender (bool, const SxKernelRect*) override { wanted = true; }
    // Questions and selection news still pass through to the displaced callback, as only rendering
    // has to wait. A scale of 1 answers when there was no callback.
    float getRenderScale() override { return held != nullptr ? held->getRenderScale() : 1.0f; }
    void selectionChanged() override
    {
        if (held != nullptr)
            held->selectionChanged();
    }

private:
    // Has to outlive the hold, because the destructor still talks to it.
    LayerManager& stack;
    LayerManagerCallback* held;
    bool wanted = false;
};

//==============================================================================
LayerController::LayerController()
{
    setColour (0x414141FF);
    setOpaque (true);
    setWantsKeyboardFocus (true);
    if (auto* main = mainComponent())
        maxLayerCount = main->getMaxLayerCount();
    setLayerItemFactory (&LayerItem::create);
}

// The order matters. Timers and animations stop before the rows they touch are deleted, and rows
// is emptied before deleteAllChildren frees the components it points to.
LayerController::~LayerController()
{
    stopTimer (dragEngageTimerId);
    stopTimer (fadeInTimerId);
    stopTimer (reorderTimerId);
    animator.cancelAllAnimations (false);
    // Destroying the hold gives the stack its callback back without passing on a waiting request,
    // unlike releaseRenders.
    renderHold.reset();
    closeSubLayerCallOut();
    rows.clear();
    deleteAllChildren();
}

// Gates user input: without a source image the buttons, the menus and new drags are ignored.
bool LayerController::hasPhoto() const
{
    auto* main = mainComponent();
    return main != nullptr && main->getSourceImage() != nullptr;
}

// A negative maxLayerCount means no limit. Only top-level rows count: with a limit of 5, five rows
// reach it however many sub-layers they carry.
bool LayerController::limitReached() const noexcept
{
    return maxLayerCount >= 0 && (int) rows.size() >= maxLayerCount;
}

// The scroller is created by buildControls, so a null one marks the first call. Later calls
// replace the rows and keep the controls.
void LayerController::updateComponent()
{
    if (scroller == nullptr)
        buildControls();
    rebuildRows();
}

//==============================================================================
void LayerController::buildControls()
{
    auto* titleBar = new SxColorComponent();
    // The bounds expressions of the background and the scroller look this ID up as
    // titleBar.bottom, so a new ID has to be changed there too.
    titleBar->setComponentID ("titleBar");
    titleBar->setColour (0x414141FF);
    addAndMakeVisible (titleBar, -1);
    titleBar->setBounds ("0,0,parent.width,30");

    auto* title = new SxLabel ({}, {});
    title->setFont (juce::Font (15.0f));
    title->setJustificationType (juce::Justification::centredLeft);
    title->setColour (juce::Label::textColourId, juce::Colours::white);
    title->setText ("LAYERS", juce::dontSendNotification);
    addAndMakeVisible (title, -1);
    sx::setBounds (*title, "4, 1, 95, top + 30");

    struct ButtonSpec
    {
        // Points at the member that receives the finished button, which lets one loop fill all
        // four.
        SxImageButton** field;
        const char* name;
        const char* picture;
        const char* bounds;
        const char* tooltip;
        bool keepProportions;
    };
    // The left edges are 150, 115, 80 and 45 from the right side. The step of 35 equals the button
    // width, so the buttons touch and 10 pixels stay free at the end.
    const ButtonSpec specs[] = {
        { &addSubLayerButton, "addSubLayerButton", "addSubLayerButton", "parent.width - 150, -6, left + 35, top + 44",
          "Add an effect to the selected layer source", false },
        { &addLayerButton, "addLayerButton", "addLayerButton", "parent.width - 115, -6, left + 35, top + 44",
          "Add a layer using one of the included layer styles", false },
        { &removeLayerButton, "removeLayerButton", "removeLayerButton", "parent.width - 80, -6, left + 35, top + 44",
          "Delete the selected layer", true },
        { &duplicateLayerButton, "duplicateLayerButton", "duplicateLayerButton",
          "parent.width - 45, -6, left + 35, top + 44", "Duplicate the chosen layer or reset layers to default", true },
    };
    for (auto& spec : specs)
    {
        auto* button = makeTitleButton (spec.name, spec.picture, spec.tooltip, spec.keepProportions);
        button->addListener (this);
        addAndMakeVisible (button, -1);
        sx::setBounds (*button, spec.bounds);
        *spec.field = button;
    }

    auto* background = new SxColorComponent();
    background->setName ("layerColorComponent");
    background->setColour (0x4D4D4DFF);
    addAndMakeVisible (background, -1);
    background->setBounds ("1, titleBar.bottom, parent.width-1, parent.height-1");

    rowContainer = new SxComponent ("layerContainer");
    rowContainer->setComponentID ("layerContainer");
    // The height is provisional; rebuildRows and resized fit it to the rows.
    rowContainer->setSize (getWidth(), 1000);

    scroller = new SxScroller ("ImageListScroller");
    scroller->horizontal = false;
    // Passing true includes nested children, so a press anywhere on a row reaches the mouse
    // methods below, with eventComponent naming the child that was hit.
    scroller->addMouseListener (this, true);
    scroller->setComponentID ("scrollerComponent");
    scroller->setInterceptsMouseClicks (true, true);
    addAndMakeVisible (scroller, -1);
    sx::setBounds (*scroller, "1, titleBar.bottom, parent.width-1, parent.height-1");
    scroller->setScrollBarsShown (true, false);
    scroller->setScrollBarThickness (10);
    scroller->setViewedComponent (rowContainer, true);
}

// Returns null, with nothing added, when the layer offers no row. The new row is not entered in
// rows, so that is left to the caller.
LayerItem* LayerController::makeRow (Layer* layer, int y)
{
    auto* row = layer->createLayerItem();
    if (row == nullptr)
        return nullptr;
    row->setController (this);
    row->setBounds ("0, " + juce::String (y) + ", left + parent.width, top + " + juce::String (row->getRowHeight()));
    rowContainer->addAndMakeVisible (row, -1);
    row->buildRow();
    return row;
}

// Deletes the row components and makes new ones from the stack. Pointers to rows or sub-rows kept
// across a call are invalid afterwards.
void LayerController::rebuildRows()
{
    // A finished drag may still be waiting for its timer. Its render and undo state are produced
    // now, because the timer is stopped below and they would be lost.
    if (isTimerRunning (reorderTimerId))
        runReorderAction();
    // Does nothing if the reorder above already took the hold. Otherwise a drag is being cut short
    // and the stack must get its callback back.
    releaseRenders();
    animator.cancelAllAnimations (false);
    stopTimer (dragEngageTimerId);
    stopTimer (fadeInTimerId);
    stopTimer (reorderTimerId);

    // The shadow is a child of rowContainer and dies with the rows below. These pointers are
    // cleared with it, or the next mouse event would use deleted components.
    dragShadow = nullptr;
    dragRow = nullptr;
    dragSubRow = nullptr;
    dragSubParent = nullptr;
    isDragging = false;
    dragEngaged = false;
    if (rowContainer != nullptr)
        rowContainer->deleteAllChildren();
    rows.clear();

    if (layerManager != nullptr && scroller != nullptr)
    {
        const int count = layerManager->getNumLayers();
        int y = 0;
        // Goes from the top layer down, as y grows downwards, and stops before index 0, the photo,
        // which gets no row. Four layers give rows for 3, 2 and 1, in that order.
        for (int i = count - 1; i >= 1; --i)
        {
            auto* layer = layerManager->getLayer (i);
            auto* row = layer != nullptr ? layer->createLayerItem() : nullptr;
            // A layer without a row is left out. rowsMatchStack then fails, which keeps drags from
            // starting.
            if (row == nullptr)
                continue;
            row->setController (this);
            row->setName ("Layer" + juce::String (i - 1));
            row->setBounds ("0, " + juce::String (y) + ", left + parent.width, top + "
                            + juce::String (row->getTotalHeight()));
            rowContainer->addAndMakeVisible (row, -1);
            row->buildRow();
            row->refresh();
            rows.push_back (row);
            // One pixel separates the rows. resized, animateLayout and the drag code add the same
            // 1, and all of them have to agree or rows would land off their slots.
            y += row->getTotalHeight() + 1;
        }
        // The rows were made top first but are kept bottom first, so that rows[0] belongs to layer
        // 1.
        std::reverse (rows.begin(), rows.end());

        // Rows that fit let the container fill its parent by expression. Taller ones fix its
        // height, which gives the view something to scroll. Rows of 60 and 40 add up to 102 with
        // their gaps.
        if (y < scroller->getHeight())
            rowContainer->setBounds ("0, 0, left + parent.width, top + parent.height");
        else
        {
            dropBoundsExpression (*rowContainer);
            rowContainer->setSize (getWidth(), y);
        }

        if (removeLayerButton != nullptr)
        {
            // The button is disabled when the selected rows are canvas rows and nothing else,
            // since deleteSelected would skip them. A canvas row selected together with another
            // row leaves it enabled, and so does an empty row selection.
            bool anySelected = false, onlyCanvas = true;
            for (auto* row : rows)
                if (row->getLayer()->isSelected())
                {
                    anySelected = true;
                    onlyCanvas = onlyCanvas && row->isCanvasRow();
                }
            removeLayerButton->setEnabled (! (anySelected && onlyCanvas));
        }
        if (count <= 1)
            scroller->setViewPosition (0, 0);
        else
            scrollToSelection();
    }
    // An undo or load can bring the count back below the limit.
    updateAddLayerButton();
    updateAddEffectButton();
}

// Makes the same choice of container size as rebuildRows, from the present row heights. The edit
// methods call it directly too, because adding a row or opening one changes the total without a
// change of the panel's size.
void LayerController::resized()
{
    if (scroller == nullptr)
        return;
    int sum = 0;
    for (auto* row : rows)
        sum += row->getTotalHeight() + 1;
    if (sum >= scroller->getHeight())
    {
        dropBoundsExpression (*rowContainer);
        rowContainer->setSize (scroller->getWidth(), sum);
    }
    else
        rowContainer->setBounds ("0, 0, left + parent.width, top + parent.height");
}

// Slides the rows to their slots from the top down and keeps each row's present alpha. A row added
// at alpha 0 therefore stays unseen until the fade-in timer fires.
void LayerController::animateLayout()
{
    int y = 0;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    {
        auto* row = *it;
        row->layoutSubLayerRows();
        // The animation sets pixel bounds, so the row's expression has to go first.
        dropBoundsExpression (*row);
        animator.animateComponent (row, { 0, y, row->getWidth(), row->getTotalHeight() }, row->getAlpha(), layoutMs,
                                   false, 0, 0.5, 0.5);
        y += row->getTotalHeight() + 1;
    }
    startTimer (fadeInTimerId, fadeInDelayMs);
}

// The row raised last ends in front, so each row lies over the one shown above it. Passing false
// leaves the keyboard focus where it is.
void LayerController::bringRowsToFront()
{
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        (*it)->toFront (false);
}

//==============================================================================
LayerItem* LayerController::getSelectedItem()
{
    // Searches from the bottom row up and looks at a row's sub-layers before the row itself. With
    // several items selected the lowest row answers, and a selected sub-layer wins over its
    // selected parent.
    for (auto* row : rows)
    {
        for (auto* sub : row->getSubRows())
            if (sub->getLayer()->isSelected())
                return sub;
        if (row->getLayer()->isSelected())
            return row;
    }
    return nullptr;
}

// Finds top-level rows first and sub-rows after them. The result is null for a null layer and for
// one without a row, such as the photo.
LayerItem* LayerController::findItem (const Layer* layer)
{
    if (layer == nullptr)
        return nullptr;
    for (auto* row : rows)
        if (row->getLayer() == layer)
            return row;
    for (auto* row : rows)
        for (auto* sub : row->getSubRows())
            if (sub->getLayer() == layer)
                return sub;
    return nullptr;
}

void LayerController::tellListeners (Layer* layer)
{
    // A listener may remove itself while being told.
    const auto listeners = layerChangedListeners;
    // The loop walks a copy, so changes to the list do not disturb it. The search in the live list
    // skips a listener that was removed by an earlier one and may be deleted by now.
    for (auto* listener : listeners)
        if (std::find (layerChangedListeners.begin(), layerChangedListeners.end(), listener)
            != layerChangedListeners.end())
            listener->selectedLayerChanged (layer);
}

void LayerController::addLayerChangedListener (LayerChangedDelegate* listener)
{
    if (listener == nullptr)
        return;
    // Removing first keeps a listener from being told twice; one added again moves to the end.
    removeLayerChangedListener (listener);
    layerChangedListeners.push_back (listener);
}

void LayerController::removeLayerChangedListener (LayerChangedDelegate* listener)
{
    layerChangedListeners.erase (std::remove (layerChangedListeners.begin(), layerChangedListeners.end(), listener),
                                 layerChangedListeners.end());
}

void LayerController::selectNone()
{
    selectLayer (nullptr, false);
}

// Null clears the selection. A layer that has no row leaves the selection as it was.
void LayerController::selectLayer (Layer* layer, bool extend)
{
    if (layer == nullptr)
    {
        selectItem (nullptr, false, false);
        return;
    }
    if (auto* item = findItem (layer))
        selectItem (item, extend, false);
}

// Changes the stack's selection first, so that the delegate, the rows' refresh and the listeners
// all see the new state. With keepScroll the view stays where it is, which a press on a sub-row
// needs: scrolling would move the row away under the mouse.
void LayerController::selectItem (LayerItem* item, bool extend, bool keepScroll)
{
    if (layerManager == nullptr)
        return;

    // This path ends without telling the listeners. The delete methods do that themselves
    // afterwards.
    if (item == nullptr)
    {
        layerManager->selectLayer (nullptr, true);
        if (delegate != nullptr)
            delegate->showLayerPanel (nullptr);
        for (auto* row : rows)
            row->refresh();
        updateAddEffectButton();
        return;
    }

    auto* layer = item->getLayer();
    auto* subRow = dynamic_cast<SubLayerItem*> (item);
    auto* firstSelected = layerManager->getSelectedLayer();

    // Extending works between top-level layers. If the item is a sub-row, or the first selected
    // layer is a sub-layer, the request is treated as a plain selection.
    if (extend && subRow == nullptr && (firstSelected == nullptr || firstSelected->getParentLayer() == nullptr))
    {
        // Extending toggles, so a second click takes a selected layer out again.
        if (! layer->isSelected())
            layerManager->selectLayer (layer, false);
        else
            layerManager->deselectLayer (layer, false);

        const auto selected = layerManager->getSelectedLayers();
        if (delegate != nullptr)
        {
            // The delegate's panel is given one layer or none. Deselecting one of two layers
            // leaves the other, so that one is shown and not the one just clicked.
            if (selected.size() == 1)
                delegate->showLayerPanel (selected.front() == layer ? layer : selected.front());
            else
                delegate->showLayerPanel (nullptr);
        }
        for (auto* row : rows)
            row->refresh();
    }
    else
    {
        if (subRow != nullptr)
            if (auto* parentRow = subRow->getParentRow();
                parentRow != nullptr && ! parentRow->getLayer()->subLayersShown)
            {
                // A sub-row chosen inside a closed parent opens it first. The rows below then move
                // and the container grows before scrollToSelection measures where the sub-row is.
                parentRow->getLayer()->subLayersShown = true;
                parentRow->updateDisclosure();
                animateLayout();
                resized();
            }

        // Choosing the sole selected item again changes nothing, so the panel and the listeners
        // are left alone. The count is needed because getSelectedLayer could return this layer
        // while others are selected with it.
        if (countSelectedItems (*layerManager) == 1 && layerManager->getSelectedLayer() == layer)
            return;

        layerManager->selectLayer (layer, true);
        if (delegate != nullptr)
            delegate->showLayerPanel (layer);
        for (auto* row : rows)
            row->refresh();
        if (removeLayerButton != nullptr)
            removeLayerButton->setEnabled (! item->isCanvasRow());
    }

    tellListeners (layer);
    updateAddEffectButton();
    if (! keepScroll)
        scrollToSelection();
}

void LayerController::selectAll()
{
    if (layerManager == nullptr)
        return;
    // Clearing first drops selected sub-layers, so that only the layers of the rows end up
    // selected, the canvas row's among them.
    layerManager->selectLayer (nullptr, true);
    for (auto* row : rows)
    {
        layerManager->selectLayer (row->getLayer(), false);
        if (delegate != nullptr)
            delegate->showLayerPanel (nullptr);
        row->refresh();
    }
    // A listener takes a single layer, so it is given the one of the bottom row, or null when
    // there are no rows.
    tellListeners (rows.empty() ? nullptr : rows.front()->getLayer());
    updateAddEffectButton();
}

void LayerController::scrollToSelection()
{
    if (scroller == nullptr || rowContainer == nullptr)
        return;
    auto* item = getSelectedItem();
    if (item == nullptr)
        return;
    // Converts the item's area to container coordinates. This is needed for sub-rows, whose own
    // position is relative to a container inside their row.
    const auto bounds = rowContainer->getLocalArea (item, item->getLocalBounds());
    const int top = scroller->getViewPositionY();
    const int bottom = top + scroller->getViewHeight();
    // Scrolls no further than needed. With a view 200 high at 100, an item from 280 to 330 passes
    // the bottom edge at 300, so the view moves to 330 - 200 = 130. An item that is already in
    // view moves nothing.
    if (bounds.getY() < top)
        scroller->setViewPosition (0, juce::jmax (0, bounds.getY()));
    else if (bounds.getBottom() > bottom)
        scroller->setViewPosition (0, juce::jmax (0, bounds.getBottom() - scroller->getViewHeight()));
}

//==============================================================================
LayerItem* LayerController::addLayer (Layer* layer, int position)
{
    // A position of -1 puts the row directly above the lowest row that is selected or has a
    // selected sub-layer, or on top without one. Other values put layer and row on top. The new
    // row is returned, or null when nothing was added.
    if (layer == nullptr || layerManager == nullptr || rowContainer == nullptr)
        return nullptr;

    auto* row = layer->createLayerItem();
    if (row == nullptr)
    {
        // The layer was handed over to enter the stack; without a row it cannot.
        layer->deleteControls();
        delete layer;
        return nullptr;
    }
    row->setController (this);
    row->setName ("Layer" + juce::String ((int) rows.size()));
    row->setBounds ("0, 1, left + parent.width, top + " + juce::String (row->getRowHeight()));
    rowContainer->addAndMakeVisible (row, -1);
    row->buildRow();
    // The row starts out unseen; the timer started by animateLayout fades it in.
    row->setAlpha (0.0f);

    finishPreviewRender();
    if (position == -1)
    {
        layerManager->addLayer (layer);
        // The row must get the same place as its layer got in the stack, because rowsMatchStack
        // compares the two orders before a drag. If rows[1] is selected, below is 1 and the new
        // row is inserted at 2.
        int below = -1;
        for (int i = 0; i < (int) rows.size(); ++i)
            if (rows[(size_t) i]->getLayer()->isSelected() || rows[(size_t) i]->hasSelectedSubLayer())
            {
                below = i;
                break;
            }
        if (below >= 0)
        {
            // Starts at the height of the selected row, so the new one appears near its slot while
            // the others make room.
            row->setBounds ("0, " + juce::String (rows[(size_t) below]->getY()) + ", left + parent.width, top + "
                            + juce::String (row->getRowHeight()));
            rows.insert (rows.begin() + below + 1, row);
        }
        else
            rows.push_back (row);
    }
    else
    {
        layerManager->appendLayer (layer);
        rows.push_back (row);
    }

    bringRowsToFront();
    animateLayout();
    selectItem (row, false, false);
    resized();
    tellListeners (layer);
    if (limitReached() && addLayerButton != nullptr)
        addLayerButton->setEnabled (false);
    // duplicateSeveral sets holdUndo around its calls, so that several added layers make one undo
    // state.
    if (! holdUndo)
        pushUndoState();
    return row;
}

void LayerController::updateAddLayerButton()
{
    // Without a limit the button's state is left alone.
    if (maxLayerCount >= 0 && addLayerButton != nullptr && addSubLayerButton != nullptr && removeLayerButton != nullptr
        && duplicateLayerButton != nullptr)
        addLayerButton->setEnabled ((int) rows.size() < maxLayerCount);
}

//==============================================================================
void LayerController::deleteRowAt (int index)
{
    if (index >= 0 && index < (int) rows.size())
        deleteItem (rows[(size_t) index]);
}

void LayerController::deleteLayer (Layer* layer)
{
    // findItem searches the sub-rows too, so this also deletes sub-layers. A layer without a row
    // is ignored.
    if (auto* item = findItem (layer))
        deleteItem (item);
}

// Removes one layer or sub-layer with its row, selects a neighbour and rebuilds the panel. After a
// deletion the item and all other row pointers are invalid. No undo state is pushed here;
// deleteSelected does that for its calls.
void LayerController::deleteItem (LayerItem* item)
{
    if (item == nullptr || layerManager == nullptr)
        return;

    if (auto* subRow = dynamic_cast<SubLayerItem*> (item))
    {
        auto* parentRow = subRow->getParentRow();
        if (parentRow == nullptr)
            return;
        const int index = parentRow->indexOfSubRow (subRow);
        if (index < 0)
            return;
        finishPreviewRender();
        auto* subLayer = subRow->getLayer();
        auto* parentLayer = parentRow->getLayer();
        // The controls go while their layer still exists. Then the sub-layer leaves its parent and
        // the row leaves the parent row, and only after that are both deleted, the row before the
        // layer it refers to.
        subLayer->deleteControls();
        if (delegate != nullptr)
            delegate->showLayerPanel (nullptr);
        subLayer->setSelected (false);
        parentLayer->removeSubLayer (subLayer);
        parentRow->detachSubRow (subRow);
        delete subRow;
        delete subLayer;

        // The following sub-row has moved into the freed index, which is capped at the last one:
        // removing index 2 of 3 selects index 1. When none is left the parent row is selected.
        const auto& remaining = parentRow->getSubRows();
        LayerItem* next = parentRow;
        if (! remaining.empty())
            next = remaining[(size_t) juce::jmin (index, (int) remaining.size() - 1)];
        selectItem (next, false, false);
        layerManager->layerChanged (parentLayer, true);
    }
    else
    {
        const auto it = std::find (rows.begin(), rows.end(), item);
        // Canvas rows cannot be deleted, and a row that is not in the list is ignored.
        if (it == rows.end() || item->isCanvasRow())
            return;
        finishPreviewRender();
        const int index = (int) (it - rows.begin());
        // Fetched now, because the row that leads to the layer is deleted before the layer.
        auto* layer = item->getLayer();
        rows.erase (it);
        delete item;
        layer->deleteControls();
        layerManager->deleteLayer (layer);

        LayerItem* next = nullptr;
        // The row underneath is selected: deleting index 3 selects rows[2]. Deleting index 0
        // selects the row that has become the new rows[0].
        if (! rows.empty())
            next = rows[(size_t) juce::jmax (0, index - 1)];
        selectItem (next, false, false);
        layerManager->notifyCallback();
    }

    // Replaces all rows, the one just selected included. The layers hold the selection, so the new
    // rows show it again.
    updateComponent();
    tellListeners (nullptr);
}

void LayerController::deleteSelected()
{
    if (layerManager == nullptr)
        return;

    // A selected sub-layer comes before any selected row, and one is deleted per call. The return
    // is essential: deleteItem rebuilds the rows, so both loops would go on with deleted
    // components.
    for (auto* row : rows)
        for (auto* sub : row->getSubRows())
            if (sub->getLayer()->isSelected())
            {
                deleteItem (sub);
                resized();
                pushUndoState();
                return;
            }

    // The rows are gathered first, because deleting changes the list being walked. Canvas rows are
    // left out.
    std::vector<LayerItem*> chosen;
    for (auto* row : rows)
        if (row->getLayer()->isSelected() && ! row->isCanvasRow())
            chosen.push_back (row);
    if (chosen.empty())
        return;

    if (chosen.size() == 1)
        deleteItem (chosen.front());
    else
    {
        // Several rows are removed by hand and not through deleteItem, whose rebuild after the
        // first one would delete the other chosen rows. The rebuild follows once, after the loop.
        finishPreviewRender();
        for (auto* row : chosen)
        {
            auto* layer = row->getLayer();
            rows.erase (std::find (rows.begin(), rows.end(), row));
            delete row;
            layer->deleteControls();
            layerManager->deleteLayer (layer);
        }
        selectItem (rows.empty() ? nullptr : rows.back(), false, false);
        layerManager->notifyCallback();
        updateComponent();
        tellListeners (nullptr);
    }

    resized();
    if (maxLayerCount >= 0 && (int) rows.size() < maxLayerCount && addLayerButton != nullptr)
        addLayerButton->setEnabled (true);
    pushUndoState();
}

//==============================================================================
void LayerController::buttonClicked (juce::Button* button)
{
    controlChanged (button);
}

void LayerController::controlChanged (juce::Component* sender)
{
    // Stands before the photo check, so that a dismissed call-out is cleaned up even when no photo
    // is there.
    if (sender != nullptr && sender == subLayerCallOut.get())
    {
        closeSubLayerCallOut(); // dismissed without a choice
        return;
    }
    if (sender == nullptr || ! hasPhoto())
        return;
    const auto name = sender->getName();

    if (sender == addLayerButton)
    {
        auto* box = new SxPopoverComboBox ("addLayerButtonComboBox", 125, 500, true);
        // The choice comes back through popoverItemSelected, which tells the two menus apart by
        // the name of the box.
        box->callback = this;
        if (delegate != nullptr)
            delegate->fillAddLayerMenu (box);
        box->showPopover (addLayerButton);
    }
    else if (sender == removeLayerButton || name == "removeLayerButton")
        deleteSelected(); // also the placement tool's Delete key, which sends a button of that name
    else if (sender == duplicateLayerButton)
        showDuplicateMenu();
    else if (sender == addSubLayerButton)
        showSubLayerCallOut();
    else if (name.startsWith (subLayerEntryPrefix))
        subLayerEntryChosen (name.substring (subLayerEntryPrefix.length()).getIntValue());
}

void LayerController::popoverItemSelected (SxPopoverComboBox* popover, int index)
{
    if (popover == nullptr || ! hasPhoto())
        return;
    if (popover->getName() == "addLayerButtonComboBox")
    {
        if (delegate != nullptr)
            delegate->addLayerMenuItemChosen (popover, index);
        return;
    }
    if (popover->getName() != "duplicateLayerPopoverBox")
        return;

    if (index >= 0 && delegate != nullptr && index < popover->getNumItems())
    {
        // The extra entries are matched by text before the index is used, because their index
        // shifts: the first one is 4 when the menu has its entry for defaults and 3 when it has
        // not. By index alone, 3 would then save the defaults.
        const int extra = delegate->getExtraDuplicateMenuItems().indexOf (popover->getItemText (index));
        if (extra >= 0)
        {
            delegate->extraDuplicateMenuItemChosen (extra);
            return;
        }
    }

    // The cases follow the order in which showDuplicateMenu adds its entries and have to change
    // together with it.
    switch (index)
    {
        case 0:
            duplicateChosen();
            break;
        case 1:
            confirmReset();
            break;
        case 2:
            if (delegate != nullptr)
                delegate->saveSelectedLayersAsPreset();
            break;
        case 3:
            if (auto* main = mainComponent())
                main->saveCurrentSettingsAsDefaults();
            break;
        default:
            break;
    }
}

void LayerController::showDuplicateMenu()
{
    auto* box = new SxPopoverComboBox ("duplicateLayerPopoverBox", 150, 150, false);
    box->callback = this;
    box->addItem ("Duplicate Layer", 14, menuTextColour);
    box->addItem ("Reset Layers", 14, menuTextColour);
    box->addItem ("Save Layer Preset", 14, menuTextColour);
    if (auto* main = mainComponent(); main != nullptr && main->usesStartupLayerSettings())
        box->addItem ("Save Layers as Defaults", 14, menuTextColour);
    if (delegate != nullptr)
    {
        const auto extras = delegate->getExtraDuplicateMenuItems();
        for (int i = 0; i < extras.size(); ++i)
        {
            box->addItem (extras[i], 14, menuTextColour);
            box->setItemEnabled (extras[i], delegate->isExtraDuplicateMenuItemEnabled (i));
            // Each extra entry raises the height limit of the list, so two of them add 70.
            box->maxListHeight += 35;
        }
    }

    bool candidate = false;
    for (auto* row : rows)
        if (row->getLayer()->isSelected() && ! row->isCanvasRow())
            candidate = true;
    bool limited = limitReached();
    if (auto* subRow = dynamic_cast<SubLayerItem*> (getSelectedItem()))
    {
        // For a sub-layer the test is different: it must be the sole selected item, in a row that
        // takes sub-layers. The layer limit is lifted because it counts top-level rows.
        candidate = findSubLayerTargetRow() != nullptr && subRow->getParentRow() != nullptr;
        limited = false;
    }
    box->setItemEnabled ("Duplicate Layer", candidate && ! limited);
    box->setItemEnabled ("Save Layer Preset", candidate);
    box->showPopover (duplicateLayerButton);
}

void LayerController::duplicateChosen()
{
    if (layerManager == nullptr)
        return;
    // getSelectedItem prefers sub-layers, so a selected one is duplicated before any layer is
    // considered.
    if (auto* subRow = dynamic_cast<SubLayerItem*> (getSelectedItem()))
        duplicateSubRow (subRow);
    else if (layerManager->getSelectedLayers().size() > 1)
        duplicateSeveral();
    else
        duplicateOne();
}

void LayerController::duplicateSubRow (SubLayerItem* subRow)
{
    auto* parentRow = subRow->getParentRow();
    auto* original = subRow->getLayer();
    if (parentRow == nullptr || ! parentRow->getLayer()->canAcceptSubLayer (original))
        return;
    auto* clone = original->clone();
    // Only a SubLayer can go under a row. A clone of another type is deleted, and a null clone
    // lands here too, where delete does nothing.
    if (dynamic_cast<SubLayer*> (clone) == nullptr)
    {
        delete clone;
        return;
    }
    finishPreviewRender();
    clone->copyParametersFrom (original);
    clone->name = original->getName() + " copy";
    auto* added = parentRow->addSubLayerRow (clone, parentRow->indexOfSubRow (subRow));
    // Null means that the row did not take the clone, so it still belongs to this method and has
    // to be deleted here.
    if (added == nullptr)
    {
        delete clone;
        return;
    }
    selectItem (added, false, false);
    clone->notifyChanged (nullptr);
    resized();
    pushUndoState();
}

void LayerController::duplicateSeveral()
{
    std::vector<LayerItem*> chosen;
    for (auto* row : rows)
        if (row->getLayer()->isSelected() && ! row->isCanvasRow())
            chosen.push_back (row);
    if (chosen.empty())
        return;

    finishPreviewRender();
    // The canvas is deselected too, so every copy lands above the last one
    // and the copies end on top of the stack.
    for (auto* row : rows)
        if (row->isCanvasRow())
            layerManager->deselectLayer (row->getLayer(), false);
    std::vector<Layer*> originals;
    for (auto* row : chosen)
    {
        originals.push_back (row->getLayer());
        layerManager->deselectLayer (row->getLayer(), false);
    }
    // With everything deselected, the first copy goes on top. addLayer selects it, so the next
    // copy lands directly above it, and so on. Layers A, B, C with A and C chosen become A, B, C,
    // A copy, C copy.
    for (auto* original : originals)
    {
        auto* clone = original->clone();
        if (clone == nullptr)
            continue;
        clone->copyParametersFrom (original);
        clone->name = original->getName() + " copy";
        // One undo state for the whole duplicate, pushed below.
        const juce::ScopedValueSetter<bool> oneUndo (holdUndo, true);
        addLayer (clone, -1);
    }
    // The originals were gathered bottom first, so front() is the lowest of them, and the change
    // reported from there upwards covers the copies as well.
    layerManager->layersAboveChanged (originals.front(), true);
    animateLayout();
    resized();
    if (limitReached() && addLayerButton != nullptr)
        addLayerButton->setEnabled (false);
    pushUndoState();
    if (auto* main = mainComponent())
        if (auto* view = main->getDocumentComponent())
            view->grabKeyboardFocus();
}

void LayerController::duplicateOne()
{
    auto* item = getSelectedItem();
    if (item == nullptr || item->isCanvasRow() || limitReached())
        return;
    for (size_t k = 0; k < rows.size(); ++k)
    {
        auto* original = rows[k]->getLayer();
        if (! original->isSelected())
            continue;
        if (rows[k]->isCanvasRow())
            return;
        auto* clone = original->clone();
        if (clone == nullptr)
            return;
        clone->copyParametersFrom (original);
        clone->name = original->getName() + " copy";
        auto* row = clone->createLayerItem();
        // The clone has not entered the stack yet, so a failure only has to free its controls and
        // then the layer itself.
        if (row == nullptr)
        {
            clone->deleteControls();
            delete clone;
            return;
        }
        // No early exit for a failure comes after this point, so a render is ended only when the
        // stack really will change.
        finishPreviewRender();
        layerManager->insertLayerAt (clone, (int) k + 1);
        row->setController (this);
        row->setName ("Layer" + juce::String ((int) rows.size()));
        row->setBounds ("0, 1, left + parent.width, top + " + juce::String (row->getRowHeight()));
        rowContainer->addAndMakeVisible (row, -1);
        row->buildRow();
        row->setAlpha (0.0f);
        rows.insert (rows.begin() + (std::ptrdiff_t) k + 1, row);
        bringRowsToFront();
        animateLayout();
        selectItem (row, false, false);
        resized();
        clone->notifyChanged (nullptr);
        if (limitReached() && addLayerButton != nullptr)
            addLayerButton->setEnabled (false);
        pushUndoState();
        if (auto* main = mainComponent())
            if (auto* view = main->getDocumentComponent())
                view->grabKeyboardFocus();
        // One layer is copied per call. The insertion has also changed rows, so the loop must not
        // go on with the new row in the list.
        return;
    }
}

void LayerController::confirmReset()
{
    // The answer comes later, when the panel may already be gone; the pointer is null then and
    // nothing is reset. A result of 0 stands for Cancel.
    juce::Component::SafePointer<LayerController> safe (this);
    showResetBox ([safe] (int result) {
        if (safe == nullptr || result == 0)
            return;
        finishPreviewRender();
        if (auto* main = mainComponent())
            main->resetProject (true);
    });
}

void LayerController::showResetBox (std::function<void (int)> onResult)
{
    // With a callback given, the call returns at once and onResult is run when the user answers.
    juce::NativeMessageBox::showOkCancelBox (juce::MessageBoxIconType::NoIcon, "Reset Layers?",
                                             "This will clear your layers and set them to the defaults", this,
                                             juce::ModalCallbackFunction::create (std::move (onResult)));
}

//==============================================================================
LayerItem* LayerController::findSubLayerTargetRow()
{
    // Finds the row that receives a new effect, which exists only when exactly one item is
    // selected: the row itself or one of its sub-layers. A row selected together with one of its
    // own sub-layers counts as 2 and gives null.
    LayerItem* only = nullptr;
    int count = 0;
    for (auto* row : rows)
    {
        if (row->getLayer()->isSelected())
        {
            only = row;
            ++count;
        }
        for (auto* sub : row->getSubRows())
            if (sub->getLayer()->isSelected())
            {
                only = row;
                ++count;
            }
    }
    if (count != 1 || only == nullptr)
        return nullptr;
    auto* layer = only->getLayer();
    // The layer has to allow sub-layers and accept at least one of the two types, source or
    // result.
    if (! layer->allowsSubLayers() || ! (layer->acceptsSourceSubLayers() || layer->acceptsResultSubLayers()))
        return nullptr;
    return only;
}

void LayerController::updateAddEffectButton()
{
    if (addSubLayerButton == nullptr)
        return;
    // The button is hidden when there are no prototypes at all, and shown but disabled when the
    // selection gives no single target row.
    const bool any = ! getSubLayerPrototypes().empty();
    addSubLayerButton->setVisible (any);
    addSubLayerButton->setEnabled (any && findSubLayerTargetRow() != nullptr);
}

void LayerController::showSubLayerCallOut()
{
    const auto& registry = getSubLayerPrototypes();
    auto* target = findSubLayerTargetRow();
    if (registry.empty() || target == nullptr)
        return;
    // Clears an earlier call-out and its content, so that there is one at a time.
    closeSubLayerCallOut();

    const int count = (int) registry.size();
    subLayerCallOutContent = std::make_unique<SxComponent>();
    subLayerCallOutContent->setSize (230, juce::jmax (35 * count, 50));
    const auto highlight = SxKitArtwork::get ("subLayerEntryHighlight.png");
    const auto separator = SxKitArtwork::get ("subLayerEntrySeparator.png");
    for (int i = 0; i < count; ++i)
    {
        const int y = 37 * i;
        auto* entry = new SxImageButton (subLayerEntryPrefix + juce::String (i));
        // The three states share one picture at opacity 0, 0.9 and 1, so an entry shows no
        // background until the mouse is over it.
        entry->setImages (false, true, false, highlight, 0.0f, juce::Colours::transparentBlack, highlight, 0.9f,
                          juce::Colours::transparentBlack, highlight, 1.0f, juce::Colours::transparentBlack);
        entry->setBounds (0, y, subLayerCallOutContent->getWidth(), 32);
        entry->addListener (this);
        // An effect that the target layer would refuse stays in the list but cannot be chosen.
        entry->setEnabled (target->getLayer()->canAcceptSubLayer (registry[(size_t) i]));
        subLayerCallOutContent->addAndMakeVisible (entry, -1);

        auto* label =
            new SxLabel ("gSubLayerEffectRegistryLabel" + juce::String (i), registry[(size_t) i]->getDisplayName());
        label->setFont (juce::Font (14.0f));
        label->setColour (juce::Label::textColourId, menuTextColour);
        label->setJustificationType (juce::Justification::centred);
        // The label covers the whole button, so it has to let clicks through or the entry could
        // not be pressed.
        label->setInterceptsMouseClicks (false, false);
        entry->addAndMakeVisible (label, -1);
        sx::setBounds (*label, "0, 0, left + parent.width, top + parent.height");

        auto* line = new SxImageComponent ({});
        line->setImage (separator, juce::RectanglePlacement::stretchToFit);
        line->setInterceptsMouseClicks (false, false);
        subLayerCallOutContent->addAndMakeVisible (line, -1);
        line->setBounds (3, y + 32 + 5, subLayerCallOutContent->getWidth(), 1);
    }

    auto* main = mainComponent();
    juce::Component* window = main != nullptr ? main->getMainWindow() : nullptr;
    // Without a main window the main component itself carries the overlay. If there is neither, no
    // call-out is opened.
    if (window == nullptr)
        window = main;
    if (window == nullptr)
        return;
    // The button's area in the window's coordinates, which is where the call-out is attached.
    const auto area = window->getLocalArea (addSubLayerButton, addSubLayerButton->getLocalBounds());
    subLayerCallOut = std::make_unique<SxCallOutBox> (*subLayerCallOutContent, area, window, false);
    subLayerCallOut->client = this;
    main->showModalOverlay (subLayerCallOut.get(), false);
    resized();
}

void LayerController::closeSubLayerCallOut()
{
    if (subLayerCallOut != nullptr)
    {
        if (auto* main = mainComponent())
            main->dismissModalOverlay (subLayerCallOut.get());
        // Cut before the delayed deletion, so that the call-out cannot report to this controller
        // in the time it still exists.
        subLayerCallOut->client = nullptr;
        // The clicked entry lives in the content; both go after its callback.
        sx::deleteAsync (subLayerCallOut.release());
    }
    // release() empties the member at once, so a second call does nothing and a new call-out can
    // be built while the old content waits to be deleted.
    if (subLayerCallOutContent != nullptr)
        sx::deleteAsync (subLayerCallOutContent.release());
}

void LayerController::subLayerEntryChosen (int index)
{
    closeSubLayerCallOut();
    const auto& registry = getSubLayerPrototypes();
    auto* target = findSubLayerTargetRow();
    if (target == nullptr || index < 0 || index >= (int) registry.size())
        return;
    // The prototype stays in the registry and the row gets a clone, so changing the new effect
    // does not alter the pattern for the next one.
    auto* clone = registry[(size_t) index]->clone();
    if (dynamic_cast<SubLayer*> (clone) == nullptr)
    {
        delete clone;
        return;
    }
    finishPreviewRender();
    auto* added = target->addSubLayerRow (clone, -1);
    if (added == nullptr)
    {
        delete clone;
        return;
    }
    selectItem (added, false, false);
    clone->notifyChanged (nullptr);
    resized();
    pushUndoState();
}

//==============================================================================
void LayerController::timerCallback (int timerId)
{
    // Timers repeat until stopped, so this makes each of them fire once per start.
    stopTimer (timerId);
    // The press has lasted long enough without a drag restarting the timer. From now on dragging
    // moves the row, where before it would scroll the list.
    if (timerId == dragEngageTimerId)
        dragEngaged = true;
    else if (timerId == fadeInTimerId)
    {
        for (auto* row : rows)
            animator.fadeIn (row, layoutMs);
    }
    else if (timerId == reorderTimerId)
        runReorderAction();
}

// Finishes a reorder with one render request and one undo state. It runs from the timer, or early
// from rebuildRows if the timer is still pending.
void LayerController::runReorderAction()
{
    stopTimer (reorderTimerId);
    // Moving the hold to a local empties the member first, so a new drag can make its own, and the
    // old one is destroyed at the end of this statement.
    if (auto hold = std::move (renderHold))
        hold->release (true); // the render below covers what was asked meanwhile
    if (layerManager == nullptr)
        return;
    // The index counts rows, so the layer is one further up: a lowest changed row of 2 means layer
    // 3. With 0, or an index beyond the stack, all layers are marked dirty instead.
    auto* layer = lowestChangedIndex > 0 ? layerManager->getLayer (lowestChangedIndex + 1) : nullptr;
    if (layer != nullptr)
        layerManager->layerChanged (layer, true);
    else
    {
        layerManager->markAllDirty();
        layerManager->notifyCallback();
    }
    pushUndoState();
}

//==============================================================================
// Drag reordering

void LayerController::holdRenders()
{
    // A second call during the same drag does nothing. A second hold would take the first one for
    // the real callback and restore it later.
    if (renderHold != nullptr || layerManager == nullptr)
        return;
    finishPreviewRender();
    renderHold = std::make_unique<RenderHold> (*layerManager);
}

void LayerController::releaseRenders()
{
    if (auto hold = std::move (renderHold))
        hold->release (false);
}

// Returns the index of the slot whose centre is closest to the centre of the dragged row. The
// slots are worked out from the row heights and not from the rows' positions, because those may be
// in the middle of an animation.
int LayerController::findDropIndex (LayerItem* row, const juce::MouseEvent&)
{
    if (row == nullptr)
        return 0;
    const auto it = std::find (rows.begin(), rows.end(), row);
    int result = (int) (it - rows.begin());
    int best = 10000;
    const int centre = row->getY() + row->getHeight() / 2;
    int y = 0;
    for (int i = (int) rows.size() - 1; i >= 0; --i)
    {
        const int height = rows[(size_t) i]->getTotalHeight();
        // Three rows of 40 have their slot centres at 21, 62 and 103. A row dragged to y = 50 has
        // its centre at 70, so the distances are 49, 8 and 33 and the middle slot, index 1, wins.
        const int distance = std::abs (y + 1 + height / 2 - centre);
        // Strictly less, so of two slots equally near the upper one is kept.
        if (distance < best)
        {
            result = i;
            best = distance;
        }
        y += height + 1;
    }
    return result;
}

std::vector<LayerItem*> LayerController::collectSelectedRowsAbove (LayerItem* grabbed)
{
    std::vector<LayerItem*> above;
    // Walks from the top and stops at the grabbed row, which is not part of the result. The list
    // is ordered top first.
    for (auto it = rows.rbegin(); it != rows.rend() && *it != grabbed; ++it)
        if ((*it)->getLayer()->isSelected())
            above.push_back (*it);
    return above;
}

std::vector<LayerItem*> LayerController::collectSelectedRowsBelow (LayerItem* grabbed)
{
    std::vector<LayerItem*> below;
    auto it = std::find (rows.rbegin(), rows.rend(), grabbed);
    if (it == rows.rend())
        return below;
    for (++it; it != rows.rend(); ++it)
        if ((*it)->getLayer()->isSelected())
            below.push_back (*it);
    return below;
}

// Asked before a drag is armed. A drag empties the stack and fills it from rows, which would drop
// a layer that has no row.
bool LayerController::rowsMatchStack() const
{
    // The stack is rebuilt from the rows, so every layer above the photo needs its row.
    if (layerManager == nullptr || (int) rows.size() != layerManager->getNumLayers() - 1)
        return false;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->getLayer() != layerManager->getLayer ((int) i + 1))
            return false;
    return true;
}

// Closes the selected rows up into one block, puts that block where the grabbed row is now, and
// gives the stack the same order.
void LayerController::moveSelectedBlock (const std::vector<LayerItem*>&, LayerItem* grabbed)
{
    if (grabbed == nullptr || layerManager == nullptr || (int) rows.size() != layerManager->getNumLayers() - 1)
        return;
    const auto above = collectSelectedRowsAbove (grabbed);
    // The top edge of the block, worked out as if the selected rows above the grabbed one were
    // stacked right on top of it.
    const int top =
        above.empty() ? grabbed->getY() : grabbed->getY() - (int) above.size() * above.front()->getTotalHeight();
    const int h = juce::jmax (1, grabbed->getTotalHeight());
    // The number of unselected rows that stay above the block, rounded by adding half a row. With
    // a top of 95 and a height of 40 it is (95 + 20) / 40, cut down to 2.
    const int l = (int) ((double) (top + h / 2) / (double) h);

    std::vector<LayerItem*> selected, others;
    // Splits the rows from top to bottom, so both groups keep their inner order when they are
    // joined again.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        ((*it)->getLayer()->isSelected() ? selected : others).push_back (*it);
    // Dragging beyond either end would give a count outside the list, so it is held between 0 and
    // the number of unselected rows.
    const auto head = (std::ptrdiff_t) juce::jmin (juce::jmax (l, 0), (int) others.size());
    std::vector<LayerItem*> order (others.begin(), others.begin() + head);
    order.insert (order.end(), selected.begin(), selected.end());
    order.insert (order.end(), others.begin() + head, others.end());

    // The order was built top first and is turned round here, as rows and appendLayer both go from
    // bottom to top. The layers must stay alive while the stack is emptied, because the rows still
    // refer to them.
    rows.assign (order.rbegin(), order.rend());
    layerManager->clearLayers (false, false);
    for (auto* row : rows)
        layerManager->appendLayer (row->getLayer());
}

void LayerController::moveDraggedRows (int target, const std::vector<LayerItem*>& dragged, LayerItem* grabbed)
{
    if (layerManager == nullptr || dragged.empty() || grabbed == nullptr)
        return;

    if (dragged.size() == 1)
    {
        auto* row = dragged.front();
        const auto it = std::find (rows.begin(), rows.end(), row);
        if (it == rows.end())
            return;
        const int index = (int) (it - rows.begin());
        target = juce::jlimit (0, (int) rows.size() - 1, target);
        if (target == index)
            return;
        rows.erase (it);
        // Inserting after the erase puts the row at exactly the target index, whether it moved up
        // or down.
        rows.insert (rows.begin() + target, row);
        layerManager->detachLayer (row->getLayer());
        // The layer goes just below the one whose row is now above it. Rows A, B, C with A moved
        // to 1 become B, A, C, so A is inserted before C. At the top there is no such neighbour
        // and the layer is appended.
        if (target == (int) rows.size() - 1)
            layerManager->appendLayer (row->getLayer());
        else
            layerManager->insertLayerBefore (row->getLayer(), rows[(size_t) target + 1]->getLayer());

        int y = 0;
        for (auto r = rows.rbegin(); r != rows.rend(); ++r)
        {
            // The dragged row follows the mouse and is not animated, but its height still counts,
            // which leaves a gap where it will land.
            if (*r != row)
                animator.animateComponent (*r, { 0, y, (*r)->getWidth(), (*r)->getTotalHeight() }, 1.0f, layoutMs,
                                           false, 0, 0.5, 0.5);
            y += (*r)->getTotalHeight() + 1;
        }
        return;
    }

    // The other selected rows are placed by expressions that refer to this ID, so exactly one row
    // may carry it. They then follow the grabbed row without being moved one by one.
    for (auto* row : rows)
        row->setComponentID ({});
    grabbed->setComponentID ("draggingLayer");
    moveSelectedBlock (dragged, grabbed);

    const int grabbedHeight = grabbed->getTotalHeight();
    // The offsets run outwards from the grabbed row. With two selected rows above it and all of
    // them 40 high, the first sits 82 above and the next 41. Below, the offsets are 41, then 82.
    int offsetAbove = (grabbedHeight + 1) * (int) collectSelectedRowsAbove (grabbed).size();
    int offsetBelow = grabbedHeight + 1;
    bool pastGrabbed = false;
    int y = 0;
    for (auto r = rows.rbegin(); r != rows.rend(); ++r)
    {
        auto* row = *r;
        const int total = row->getTotalHeight();
        if (row == grabbed)
            pastGrabbed = true;
        else if (! row->getLayer()->isSelected())
            animator.animateComponent (row, { 0, y, row->getWidth(), total }, 1.0f, layoutMs, false, 0, 0.5, 0.5);
        else if (! pastGrabbed)
        {
            // An animation still running from an earlier step would pull the row away from its
            // place in the block.
            animator.cancelAnimation (row, false);
            row->setBounds ("0, draggingLayer.top - " + juce::String (offsetAbove) + ", left + parent.width, top + "
                            + juce::String (row->getHeight()));
            offsetAbove -= total + 1;
        }
        else
        {
            animator.cancelAnimation (row, false);
            row->setBounds ("0, draggingLayer.top + " + juce::String (offsetBelow) + ", left + parent.width, top + "
                            + juce::String (row->getHeight()));
            offsetBelow += total + 1;
        }
        y += total + 1;
    }
}

// Only prepares a drag and moves nothing. All drag state is reset before the first exit, so that a
// press which is ignored cannot continue an older drag.
void LayerController::mouseDown (const juce::MouseEvent& e)
{
    dragRow = nullptr;
    dragSubRow = nullptr;
    dragSubParent = nullptr;
    stopTimer (dragEngageTimerId);
    isDragging = false;
    dragEngaged = false;
    subRowMoved = false;

    auto* pressed = e.eventComponent;
    // The listener also hears parts of the scroller outside the rows, such as its bars, and those
    // presses are ignored.
    if (scroller == nullptr || rowContainer == nullptr || ! hasPhoto() || pressed == nullptr
        || (pressed != rowContainer && ! rowContainer->isParentOf (pressed)))
        return;

    // Climbs from the pressed component to the scroller. A button, slider or combo box on the way
    // keeps the press for itself, and a sub-row takes it before the row around it can.
    for (auto* c = pressed; c != nullptr && c != scroller; c = c->getParentComponent())
    {
        if (dynamic_cast<juce::Button*> (c) != nullptr || dynamic_cast<juce::Slider*> (c) != nullptr
            || dynamic_cast<juce::ComboBox*> (c) != nullptr)
            return;
        if (auto* subRow = dynamic_cast<SubLayerItem*> (c))
        {
            subRowPressed (subRow, e);
            return;
        }
    }

    if (dragShadow != nullptr)
    {
        delete dragShadow;
        dragShadow = nullptr;
    }
    // The value 1000 means that no row has changed place yet; mouseUp tests for it.
    lowestChangedIndex = 1000;

    LayerItem* row = nullptr;
    auto* parent = pressed->getParentComponent();
    // The press can land on a child of the name plate, on the plate itself, on a child of the row
    // or on the row. The plate comes first, since its owner leads straight to the row.
    if (auto* centre = dynamic_cast<LayerCenterItem*> (parent))
        row = centre->owner;
    else if (auto* own = dynamic_cast<LayerCenterItem*> (pressed))
        row = own->owner;
    else if (auto* parentRow = dynamic_cast<LayerItem*> (parent))
        row = parentRow;
    else
        row = dynamic_cast<LayerItem*> (pressed);

    mouseDownX = mouseDownY = 0;
    // With dragRow left null, mouseDrag does nothing. This holds for canvas rows, for rows not in
    // the list and for a panel that does not match the stack.
    if (row == nullptr || row->isCanvasRow() || std::find (rows.begin(), rows.end(), row) == rows.end()
        || ! rowsMatchStack())
        return;
    dragRow = row;
    row->ignoreMouseUp = false;
    const auto p = e.getEventRelativeTo (rowContainer).getPosition();
    mouseDownX = p.x;
    mouseDownY = p.y;
    startTimer (dragEngageTimerId, dragEngageMs);
    // The scroller gets the press as well, because a drag that starts before the timer fires is
    // handed to it for scrolling.
    scroller->mouseDown (e);
}

void LayerController::mouseDrag (const juce::MouseEvent& e)
{
    if (! hasPhoto() || rowContainer == nullptr || scroller == nullptr)
        return;
    if (dragSubRow != nullptr)
    {
        subRowDragged (e);
        return;
    }

    const auto p = e.getEventRelativeTo (rowContainer).getPosition();
    bool inStrip = false;
    if (! isDragging && ! dragEngaged)
        dragEngaged = inStrip = p.x >= 88 && p.x <= 163 && p.y >= 2 && p.y <= 10;

    // Movement of up to 8 pixels is not yet a drag. Once rows are moving the distance no longer
    // matters, so a row can be brought back to where it started.
    if (dragRow == nullptr || ! (e.getDistanceFromDragStart() > 8 || inStrip || isDragging))
        return;

    stopTimer (dragEngageTimerId);
    // Each movement restarts the wait, so the timer fires only after the mouse has rested for
    // dragEngageMs. A scroll can turn into a row drag in this way.
    startTimer (dragEngageTimerId, dragEngageMs);

    if (! dragEngaged)
    {
        dragRow->ignoreMouseUp = true;
        scroller->mouseDrag (e);
        return;
    }

    std::vector<LayerItem*> dragged;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    {
        // Grabbing an unselected row drags it alone and discards whatever was gathered so far.
        // Grabbing a selected one takes all selected rows along, listed top first.
        if (*it == dragRow && ! dragRow->getLayer()->isSelected())
        {
            dragged = { dragRow };
            break;
        }
        if ((*it)->getLayer()->isSelected())
            dragged.push_back (*it);
    }
    for (auto* row : dragged)
        row->ignoreMouseUp = true;
    if (dragged.empty())
        return;

    if (dragShadow == nullptr)
    {
        auto* shadow = new SxComponent();
        // Made once per drag, 15 pixels taller than the row, with the picture in that extra strip
        // so that it shows beneath the row. It ignores clicks and so does not catch the mouse.
        shadow->setSize (dragRow->getWidth(), dragRow->getHeight() + 15);
        shadow->setInterceptsMouseClicks (false, false);
        rowContainer->addAndMakeVisible (shadow, -1);
        auto* picture = new SxImageComponent ({});
        picture->setComponentID ("topBarShadow");
        picture->setImage (SxKitArtwork::get ("layerDragShadow.png"), juce::RectanglePlacement::stretchToFit);
        shadow->addAndMakeVisible (picture, -1);
        sx::setBounds (*picture, "0, parent.height - 15, left + parent.width, top + 15");
        dragShadow = shadow;
    }

    const auto v = e.getEventRelativeTo (scroller).getPosition();
    if (! isDragging)
        holdRenders(); // no render may walk the stack while rows move
    isDragging = true;
    // The distance since the last event and not since the press, because mouseDownY is moved along
    // further down.
    const int dy = p.y - mouseDownY;

    // For a block the lowest selected row is measured, which is the last entry of the list.
    auto* measured = dragged.size() == 1 ? dragRow : dragged.back();
    if (dragged.size() > 1)
        for (auto* row : dragged)
            row->toFront (false);
    dropBoundsExpression (*dragRow);
    dragRow->setTopLeftPosition (dragRow->getX(), dragRow->getY() + dy);
    dragShadow->toFront (false);
    if (dragged.size() == 1)
        dragRow->toFront (false);
    dragShadow->setTopLeftPosition (dragRow->getPosition());

    const int target = findDropIndex (measured, e);
    const int index = (int) (std::find (rows.begin(), rows.end(), measured) - rows.begin());
    // Keeps the lowest index touched during the whole drag, counting both the old and the new
    // place: moving from 4 to 2 gives 2, and going back to 4 leaves it at 2. The later render
    // starts from it.
    if (target != index)
        lowestChangedIndex = juce::jmin (lowestChangedIndex, index, target);
    mouseDownY = p.y;

    moveDraggedRows (target, dragged, dragRow);

    // Within 15 pixels of an edge the view scrolls, and the repeat sends drag events every 50 ms
    // so that it goes on while the mouse is still.
    if (scroller->autoScroll (v.x, v.y, 15, 30))
        beginDragAutoRepeat (50);
}

// Each way out either lets the held renders go or leaves that to the reorder timer. A hold that
// stayed behind would keep the stack from being rendered.
void LayerController::mouseUp (const juce::MouseEvent& e)
{
    if (dragShadow != nullptr)
    {
        delete dragShadow;
        dragShadow = nullptr;
    }
    if (scroller == nullptr || rowContainer == nullptr || ! hasPhoto())
    {
        releaseRenders();
        return;
    }
    if (dragSubRow != nullptr)
    {
        subRowReleased();
        return;
    }
    if (e.eventComponent != nullptr && e.eventComponent != rowContainer
        && ! rowContainer->isParentOf (e.eventComponent))
    {
        releaseRenders();
        return;
    }

    auto* subRow =
        e.eventComponent != nullptr ? dynamic_cast<SubLayerItem*> (e.eventComponent->getParentComponent()) : nullptr;
    for (auto* row : rows)
        row->ignoreMouseUp = false;
    scroller->mouseUp (e);

    if (isDragging && dragRow != nullptr)
    {
        // Fills the stack from the final row order, from bottom to top.
        layerManager->clearLayers (false, false);
        for (auto* row : rows)
            layerManager->appendLayer (row->getLayer());

        auto* canvasLayer = layerManager->findCanvasLayer();
        if (canvasLayer != nullptr && canvasLayer != layerManager->getCanvasLayer())
        {
            // Rows dropped beneath the canvas do not stay there: its layer returns to the bottom
            // of the stack and its row to rows[0], so that both orders still match. The changed
            // range then starts at 1.
            layerManager->moveCanvasLayerToBottom();
            lowestChangedIndex = 1;
            if (auto* canvasRow = findItem (canvasLayer))
                if (const auto it = std::find (rows.begin(), rows.end(), canvasRow); it != rows.end())
                {
                    rows.erase (it);
                    rows.insert (rows.begin(), canvasRow);
                }
        }
        // After a real change the hold stays until the timer runs, so the render and the undo
        // state come together a little later. Otherwise it ends here.
        if (lowestChangedIndex < 1000)
            startTimer (reorderTimerId, reorderDelayMs);
        else
            releaseRenders();

        if (subRow == nullptr)
            animateLayout();
        else if (auto* parentRow = subRow->getParentRow())
            parentRow->layoutSubLayerRows();
        // Only now: the block's followers were placed relative to this ID.
        for (auto* row : rows)
        {
            dropBoundsExpression (*row);
            row->setComponentID ({});
        }
    }
    else
        releaseRenders();
}

void LayerController::subRowPressed (SubLayerItem* subRow, const juce::MouseEvent& e)
{
    auto* parentRow = subRow->getParentRow();
    if (parentRow == nullptr)
        return;
    dragSubRow = subRow;
    dragSubParent = parentRow;
    // Compared on release to tell a real move from a drag that came back to its start.
    dragSubStartIndex = parentRow->indexOfSubRow (subRow);
    subRow->ignoreMouseUp = false;
    selectItem (subRow, false, true);
    // The distance from the sub-row's top to the mouse. A press at 50 on a sub-row at 38 gives 12,
    // which is subtracted while dragging so that the sub-row does not jump.
    if (auto* container = parentRow->getSubRowContainer())
        grabOffset = e.getEventRelativeTo (container).getPosition().y - subRow->getY();
}

void LayerController::subRowDragged (const juce::MouseEvent& e)
{
    auto* subRow = dynamic_cast<SubLayerItem*> (dragSubRow);
    auto* parentRow = dragSubParent;
    if (subRow == nullptr || parentRow == nullptr || parentRow->indexOfSubRow (subRow) < 0)
        return;
    // The 4 pixel threshold applies only to the start; once the sub-row has moved, small steps
    // count too.
    if (! subRowMoved && e.getDistanceFromDragStart() < 4)
        return;
    const auto& subRows = parentRow->getSubRows();
    const int n = (int) subRows.size();
    auto* container = parentRow->getSubRowContainer();
    if (n < 2 || container == nullptr)
        return;
    if (! subRowMoved)
        holdRenders();
    subRowMoved = true;
    subRow->ignoreMouseUp = true;
    parentRow->cancelSubRowAnimation (subRow);

    // A sub-layer may only move among those of its own kind, so the first and last index of that
    // kind mark the limits.
    const int kind = subRow->getLayer()->getSubLayerKind();
    int first = n, last = -1;
    for (int j = 0; j < n; ++j)
        if (subRows[(size_t) j]->getLayer()->getSubLayerKind() == kind)
        {
            first = juce::jmin (first, j);
            last = juce::jmax (last, j);
        }
    const int pitch = LayerItem::subRowPitch;
    const int y = e.getEventRelativeTo (container).getPosition().y - grabOffset;
    // The highest index is shown at the top, so the limits are turned round. With four sub-rows
    // and the kind at indices 0 and 1, y runs from 1 + 2 * pitch to 1 + 3 * pitch, the two lowest
    // slots.
    const int newY = juce::jlimit (1 + pitch * (n - 1 - last), 1 + pitch * (n - 1 - first), y);
    dropBoundsExpression (*subRow);
    subRow->setTopLeftPosition (0, newY);
    subRow->toFront (false);
    // Adding 12 before the division lets the sub-row switch slots before it has covered a full
    // pitch. The slot counts from the top and the index from the bottom, so slot 2 of four is
    // index 1.
    const int slot = juce::jmin ((newY + 12) / pitch, n - 1);
    parentRow->moveSubLayerRow (n - 1 - slot, subRow);
}

void LayerController::subRowReleased()
{
    auto* subRow = dynamic_cast<SubLayerItem*> (dragSubRow);
    auto* parentRow = dragSubParent;
    // Cleared before any exit, so that the next drag event cannot go on with this sub-row.
    dragSubRow = nullptr;
    dragSubParent = nullptr;
    stopTimer (dragEngageTimerId);
    if (subRow == nullptr || parentRow == nullptr || parentRow->indexOfSubRow (subRow) < 0)
    {
        releaseRenders();
        return;
    }
    subRow->ignoreMouseUp = false;
    // Puts the sub-row, which was left wherever the mouse let go of it, back into its slot.
    parentRow->layoutSubLayerRows();
    const bool moved = subRowMoved && parentRow->indexOfSubRow (subRow) != dragSubStartIndex;
    subRowMoved = false;
    // After a move the notification below asks for the render, so the held request is dropped.
    // Without one, a request noted during the drag is passed on.
    if (auto hold = std::move (renderHold))
        hold->release (moved);
    if (moved)
    {
        subRow->getLayer()->notifyChanged (nullptr);
        pushUndoState();
    }
}
