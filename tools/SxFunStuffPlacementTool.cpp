/*
 * Turns mouse events over the document into selecting, moving, scaling and turning placed items,
 * and into clicks on their small buttons. A press measures the distances to handles and buttons,
 * picks the active item and stores a drag mode; drags apply that mode and report each step; the
 * release reports the final state and renders in full. The items live in the callback's list,
 * which the owner may change whenever it is called, so recheckItems drops stale pointers around
 * such calls. Hit distances are in view pixels and placements in image pixels, so corners are
 * renewed before they are mapped or tested.
 */
#include "tools/SxFunStuffPlacementTool.h"

#include "core/GenericAppComponent.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxPlacementHandles.h"
#include "document/GenericAppDocument.h"
#include "tools/PlacementToolMath.h"
#include "ui/kit/base/SxKitArtwork.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace sx::placement;

//==============================================================================
SxFunStuffPlacementTool::SxFunStuffPlacementTool (const juce::String& name, const juce::Image& normal,
                                                  const juce::Image& over, const juce::Image& active)
    : SxPlacementTool (name, normal, over, active)
{
    dragMode = placementDragNone;
    selectedIndex = 0;
}

SxFunStuffPlacementTool::~SxFunStuffPlacementTool() = default;

juce::Image SxFunStuffPlacementTool::getItemButtonImage (ButtonPicture which)
{
    // The enum value is the index into this array, so the order of the pictures has to match the
    // enum. They are loaded on the first call and kept.
    static const std::array<juce::Image, 6> images {
        SxKitArtwork::get ("funStuffDeleteButton.png"),   SxKitArtwork::get ("funStuffDuplicateButton.png"),
        SxKitArtwork::get ("funStuffUnlockedButton.png"), SxKitArtwork::get ("funStuffLockedButton.png"),
        SxKitArtwork::get ("funStuffEditButton.png"),     SxKitArtwork::get ("funStuffResetButton.png")
    };
    const int i = (int) which;
    return i >= 0 && i < 6 ? images[(size_t) i] : juce::Image();
}

//==============================================================================
std::vector<SxFunItem*>* SxFunStuffPlacementTool::getItemVector()
{
    // This is the owner's own list, so reordering or appending through the pointer changes what
    // the owner holds.
    return callback != nullptr ? &callback->getItems (this) : nullptr;
}

std::vector<SxFunItem*> SxFunStuffPlacementTool::getFunItems()
{
    auto* items = getItemVector();
    if (items == nullptr)
        return {};
    // A copy without the null entries. Its positions can differ from those in getItemVector, and
    // selectedIndex counts in the latter.
    std::vector<SxFunItem*> list (*items);
    list.erase (std::remove (list.begin(), list.end(), nullptr), list.end());
    return list;
}

void SxFunStuffPlacementTool::recheckItems()
{
    // The owner may delete items during a callback. A remembered pointer that is no longer listed
    // is dropped here, before anyone reads through it.
    const auto items = getFunItems();
    if (! isListed (items, activeItem))
        activeItem = nullptr;
    if (! isListed (items, hoveredItem))
        hoveredItem = nullptr;
    heardStates.erase (std::remove_if (heardStates.begin(), heardStates.end(),
                                       [&items] (const HeardState& h) { return ! isListed (items, h.item); }),
                       heardStates.end());
}

void SxFunStuffPlacementTool::beginItemReports (SxFunItem* item)
{
    // An older entry would make the first report of this gesture compare with a state from before
    // the press.
    heardStates.erase (std::remove_if (heardStates.begin(), heardStates.end(),
                                       [item] (const HeardState& h) { return h.item == item; }),
                       heardStates.end());
    if (item != nullptr)
        heardStates.push_back ({ item, placementOf (*item) });
}

void SxFunStuffPlacementTool::reportItemChange (SxFunStuffPlacementToolCallback* owner, SxFunItem* item,
                                                const SxKernelRect& area, bool final)
{
    if (owner == nullptr || item == nullptr)
        return;
    auto it = std::find_if (heardStates.begin(), heardStates.end(),
                            [item] (const HeardState& h) { return h.item == item; });
    // An item that was not announced by beginItemReports starts from its present state, so its
    // first report shows no difference.
    if (it == heardStates.end())
    {
        heardStates.push_back ({ item, placementOf (*item) });
        it = heardStates.end() - 1;
    }
    // Each report carries the state of the one before: a centre dragged from 100 to 110 to 125 is
    // reported with previous values 100 and then 110. The entry is brought up to date before the
    // owner is called, because that call may change the list.
    const SxPlacement previous = it->state;
    it->state = placementOf (*item);
    owner->itemChanged (this, item, previous, area, final);
}

SxKernelRect SxFunStuffPlacementTool::getDocumentImageRect() const
{
    auto* view = getDocument();
    auto* image = view != nullptr ? view->getImage() : nullptr;
    if (image == nullptr)
        return { 0.0f, 0.0f, 0.0f, 0.0f };
    // Right and bottom are the last pixel's coordinates, so a 4000 x 3000 image gives 3999 and
    // 2999.
    return { 0.0f, 0.0f, (float) image->getWidth() - 1.0f, (float) image->getHeight() - 1.0f };
}

void SxFunStuffPlacementTool::renderWholeImage (bool interactive)
{
    if (auto* main = GenericAppComponent::getInstance())
        main->renderArea (getDocumentImageRect(), interactive);
}

bool SxFunStuffPlacementTool::wantsLive()
{
    return callback == nullptr || callback->wantsLiveRender();
}

//==============================================================================
SxPoint SxFunStuffPlacementTool::getTopEdgeButtonPosition (SxFunItem* item, int kind, float s)
{
    item->updateCorners();
    SxPoint v[4];
    toViewCorners (*item, v);
    // Corners 0 and 2 end the top edge, 3 and 1 the bottom one. The buttons follow the edge's
    // direction u, so they turn with the item.
    const auto M = midpointOf (v[0], v[2]);
    SxPoint u;
    const float length = distanceBetweenPoints (v[0], v[2]);
    // A collapsed or non-finite edge has no direction, and dividing by its length would spoil the
    // button positions.
    if (length > 0.0f && std::isfinite (length))
        u = { (v[2].x - v[0].x) / length, (v[2].y - v[0].y) / length };
    return placeItemButton (item, kind, s, M, u, midpointOf (v[3], v[1]), isTopEdgeLargeEnough (item));
}

SxPoint SxFunStuffPlacementTool::placeItemButton (const SxFunItem* item, int kind, float s, SxPoint M, SxPoint u,
                                                  SxPoint bottom, bool largeEnough)
{
    // Counts the places used on the top edge: delete has one in any case, duplicate has one, and
    // lock and edit share one. With a spacing s of 30, three places lie at -30, 0 and +30 from the
    // midpoint and two at -15 and +15.
    const int n = 1 + (item->showDuplicateButton ? 1 : 0) + (item->showLockButton || item->showEditButton ? 1 : 0);
    const float step = n == 3 ? s : s / 2.0f;
    switch (kind)
    {
        case 0:
            // With two places, delete takes the side the other button leaves free: left of the
            // midpoint beside duplicate, right of it beside lock or edit. On a short edge the
            // others are not offered, so delete stays in the middle.
            if (n == 2 && largeEnough)
            {
                const float sign = item->showDuplicateButton ? -1.0f : 1.0f;
                return { M.x + sign * s / 2.0f * u.x, M.y + sign * s / 2.0f * u.y };
            }
            return M;
        case 1: return { M.x - step * u.x, M.y - step * u.y };
        case 2: return { M.x + step * u.x, M.y + step * u.y };
        case 4: return bottom;
        default: return M;
    }
}

bool SxFunStuffPlacementTool::isTopEdgeLargeEnough (SxFunItem* item)
{
    item->updateCorners();
    // Measured in view pixels, so the answer changes with the zoom: an edge of 200 image pixels is
    // long enough at scale 0.6 (120) but not at 0.5 (100).
    return distanceBetweenPoints (toView (item->corners[0]), toView (item->corners[2])) >= 110.0f;
}

SxPoint SxFunStuffPlacementTool::buttonSpot (SxFunItem* item, int kind)
{
    // Painting and the press test both ask here, which keeps a button's hit area where its picture
    // is drawn.
    return getTopEdgeButtonPosition (item, kind);
}

bool SxFunStuffPlacementTool::buttonsFit (SxFunItem* item)
{
    return isTopEdgeLargeEnough (item);
}

bool SxFunStuffPlacementTool::ButtonDistances::anyWithinReach() const
{
    // The show flags are not looked at: a point near the place of a hidden button still makes the
    // item a candidate, and pressedButton then sorts out what was really hit.
    return remove < knobReach || lockEdit < knobReach || duplicate < knobReach || reset < knobReach;
}

SxFunStuffPlacementTool::ButtonDistances SxFunStuffPlacementTool::buttonDistancesOf (SxFunItem* item)
{
    ButtonDistances d;
    d.remove = distanceBetweenPoints (mouseView, buttonSpot (item, 0));
    d.lockEdit = distanceBetweenPoints (mouseView, buttonSpot (item, 1));
    d.duplicate = distanceBetweenPoints (mouseView, buttonSpot (item, 2));
    d.reset = distanceBetweenPoints (mouseView, buttonSpot (item, 4));
    return d;
}

SxFunStuffPlacementTool::ItemButton SxFunStuffPlacementTool::pressedButton (SxFunItem* q, const ButtonDistances& d,
                                                                            float nearest)
{
    // The order of the tests decides overlaps. Lock is tested before the locked state, so a locked
    // item can be unlocked again, while reset comes after it and is not reached on a locked item.
    const bool large = buttonsFit (q);
    // The exact comparison works because nearest is the minimum of a set of values that includes
    // this very distance. A closer corner therefore wins over delete.
    if (q->showDeleteButton && d.remove < knobReach && d.remove == nearest)
        return ItemButton::remove;
    if (q->showEditButton && d.lockEdit < knobReach && large)
        return ItemButton::edit;
    if (q->showDuplicateButton && d.duplicate < knobReach && large)
        return ItemButton::duplicate;
    if (q->showLockButton && d.lockEdit < knobReach && large)
        return ItemButton::lock;
    if (q->isCurrentlyLocked)
        return ItemButton::lockedItem;
    if (d.reset < knobReach && q->showResetButton)
        return ItemButton::reset;
    return ItemButton::none;
}

int SxFunStuffPlacementTool::dragModeOf (ItemButton button, const ButtonModes& modes)
{
    // The caller passes its own mode numbers, so the button test does not depend on them. A locked
    // item and no button both give placementDragNone.
    switch (button)
    {
        case ItemButton::remove:
            return modes.remove;
        case ItemButton::edit:
            return modes.edit;
        case ItemButton::duplicate:
            return modes.duplicate;
        case ItemButton::lock:
            return modes.lock;
        case ItemButton::reset:
            return modes.reset;
        default:
            return placementDragNone;
    }
}

void SxFunStuffPlacementTool::paintButtonRow (juce::Graphics& g, SxFunItem* q)
{
    // The same size test as in pressedButton: delete and reset are offered at any size, the others
    // only on a long enough edge.
    const bool large = buttonsFit (q);
    if (q->showDeleteButton)
        drawButtonPicture (g, deletePicture, buttonSpot (q, 0));
    if (q->showDuplicateButton && large)
        drawButtonPicture (g, duplicatePicture, buttonSpot (q, 2));
    if (q->showLockButton && large)
        drawButtonPicture (g, q->isCurrentlyLocked ? lockedPicture : unlockedPicture, buttonSpot (q, 1));
    else if (q->showEditButton && large)
        drawButtonPicture (g, editPicture, buttonSpot (q, 1));
    if (q->showResetButton)
        drawButtonPicture (g, resetPicture, buttonSpot (q, 4));
}

SxFunItem* SxFunStuffPlacementTool::topmostItemAt (const std::vector<SxFunItem*>& items, SxPoint P,
                                                   const std::function<bool (SxFunItem*)>& accept)
{
    // An unlocked item wins over a locked one above it.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = (int) items.size(); --i >= 0;)
        {
            auto* item = items[(size_t) i];
            // The hit test needs corners that match the current centre, size and orientation.
            item->updateCorners();
            // The end of the list is the front, so walking backwards meets the upper item first.
            // Pass 0 accepts unlocked items and pass 1 locked ones; degenerate items are skipped
            // in both.
            if (item->isCurrentlyLocked == (pass == 1) && ! item->isDegenerate() && hitTestPlacement (*item, P)
                && (accept == nullptr || accept (item)))
                return item;
        }
    return nullptr;
}

//==============================================================================
void SxFunStuffPlacementTool::bringSelectedToFront()
{
    moveSelectedItem (true);
}

void SxFunStuffPlacementTool::sendSelectedToBack()
{
    moveSelectedItem (false);
}

void SxFunStuffPlacementTool::moveSelectedItem (bool toFront)
{
    auto* items = getItemVector();
    if (items == nullptr || selectedIndex < 0 || items->size() < 2 || selectedIndex >= (int) items->size())
        return;
    // The pointer is saved because erase removes its entry. Moving index 0 of A, B, C to the front
    // gives B, C, A and selectedIndex 2; the index follows the item so that later calls still mean
    // the same one.
    auto* item = (*items)[(size_t) selectedIndex];
    items->erase (items->begin() + selectedIndex);
    items->insert (toFront ? items->end() : items->begin(), item);
    selectedIndex = toFront ? (int) items->size() - 1 : 0;
}

void SxFunStuffPlacementTool::selectFunItem (SxFunItem* item)
{
    auto* items = getItemVector();
    // Stays -1 for a null item or one that is not in the list; moveSelectedItem then does nothing
    // and the owner is told null.
    selectedIndex = -1;
    if (items != nullptr)
    {
        for (auto* i : *items)
            if (i != nullptr)
            {
                i->updateCorners();
                i->selected = false;
            }
        if (item != nullptr)
        {
            item->selected = true;
            for (int i = (int) items->size(); --i >= 0;)
                if ((*items)[(size_t) i] == item)
                {
                    selectedIndex = i;
                    break;
                }
        }
    }
    // Reordering comes before the callback, so the index and the list the owner sees are already
    // the final ones.
    if (bringToFrontOnSelect)
        bringSelectedToFront();
    if (callback != nullptr)
    {
        SxFunItem* chosen = items != nullptr && selectedIndex >= 0 && selectedIndex < (int) items->size()
                                ? (*items)[(size_t) selectedIndex]
                                : nullptr;
        callback->itemSelected (this, chosen);
        // The owner may have changed its list while it was being told.
        recheckItems();
    }
}

//==============================================================================
void SxFunStuffPlacementTool::setToolActive (bool active)
{
    SxPlacementTool::setToolActive (active);
    if (! active || callback == nullptr)
        return;
    const auto items = getFunItems();
    if (items.empty())
        return;
    // An existing selection is kept and only announced again. The loop ends right after the
    // callback, since the copied list may by then hold items the owner has removed.
    for (auto* item : items)
        if (item->selected)
        {
            callback->itemSelected (this, item);
            recheckItems();
            return;
        }
    selectFunItem (items.front());
}

//==============================================================================
void SxFunStuffPlacementTool::paintItemOutline (juce::Graphics& g, SxFunItem* item, float thickness, juce::Colour colour)
{
    SxPoint v[4];
    if (! toViewOutline (*item, v))
        return;
    g.setColour (colour);
    // Walks round the edge: 0 to 2 along the top, 3 to 1 along the bottom. Plain index order would
    // draw a diagonal from 1 to 2.
    const int order[] = { 0, 2, 3, 1, 0 };
    for (int i = 0; i < 4; ++i)
        g.drawLine (v[order[i]].x, v[order[i]].y, v[order[i + 1]].x, v[order[i + 1]].y, thickness);
}

void SxFunStuffPlacementTool::paintDiscKnobs (juce::Graphics& g, SxFunItem* item)
{
    SxPoint points[5];
    for (int k = 0; k < 4; ++k)
        points[k] = toView (item->corners[k]);
    points[4] = toView (item->center);
    g.setColour (juce::Colour (128, 128, 128));
    // All grey discs are drawn before the inner ones, which are 1 pixel smaller in radius. Each
    // knob keeps a thin ring, and where knobs overlap the inner discs stay on top.
    for (auto& p : points)
        g.fillEllipse (p.x - 8.0f, p.y - 8.0f, 16.0f, 16.0f);
    g.setColour (item->isCurrentlyLocked ? juce::Colour (150, 150, 150) : juce::Colours::white);
    for (auto& p : points)
        g.fillEllipse (p.x - 7.0f, p.y - 7.0f, 14.0f, 14.0f);
}

void SxFunStuffPlacementTool::drawButtonPicture (juce::Graphics& g, ButtonPicture which, SxPoint at)
{
    const auto image = getItemButtonImage (which);
    if (image.isValid())
        g.drawImage (image, juce::Rectangle<float> (at.x - 11.0f, at.y - 11.0f, 23.0f, 23.0f));
}

bool SxFunStuffPlacementTool::overlayPaused (bool paintsDuringRender) const
{
    // Without a positive scale there is no usable mapping to the view. During a render the overlay
    // is left out unless the tool asked to paint then.
    if (getViewScale() <= 0.0f)
        return true;
    auto* main = GenericAppComponent::getInstance();
    return ! paintsDuringRender && main != nullptr && main->isRendering();
}

void SxFunStuffPlacementTool::paintOverlay (juce::Graphics& g, juce::Rectangle<float>)
{
    if (callback == nullptr || overlayPaused (paintDuringRender))
        return;
    const auto items = getFunItems();
    if (items.empty())
        return;

    auto lockColour = [] (SxFunItem* item, juce::uint8 alpha) {
        return item->isCurrentlyLocked ? juce::Colour ((juce::uint8) 150, 150, 150, alpha)
                                       : juce::Colour ((juce::uint8) 255, 255, 255, alpha);
    };
    for (auto* item : items)
    {
        // Done for selected items as well, before they are skipped, because their handles are
        // drawn from these corners further down.
        item->updateCorners();
        if (item->selected)
            continue;
        if (showAllOutlines)
            paintItemOutline (g, item, 2.0f, lockColour (item, 255));
        else if (showHoverOutline && item == hoveredItem)
            paintItemOutline (g, item, 1.1f, lockColour (item, 150));
    }

    auto* vector = getItemVector();
    // Searches from the front for the uppermost selected item. Index 0 is only a fallback, and the
    // selected test below keeps an unselected first item from getting handles.
    selectedIndex = 0;
    for (int i = (int) vector->size(); --i >= 0;)
        if ((*vector)[(size_t) i] != nullptr && (*vector)[(size_t) i]->selected)
        {
            selectedIndex = i;
            break;
        }
    auto* q = selectedIndex < (int) vector->size() ? (*vector)[(size_t) selectedIndex] : nullptr;
    // Drawn after the other outlines, so the handles of the selected item lie above them.
    if (q != nullptr && q->selected && ! q->isDegenerate())
    {
        paintItemOutline (g, q, 2.0f, lockColour (q, 255));
        // With uniformCornerDrag the corners themselves turn the item, so there is no separate
        // handle to paint or to hit.
        if (! uniformCornerDrag)
            paintRotateHandle (g, {}, q);
        paintButtonRow (g, q);
        paintDiscKnobs (g, q);
    }

    callback->paintItemExtras (this, g, getDocument());
}

//==============================================================================
void SxFunStuffPlacementTool::documentMouseDown (const juce::MouseEvent& e)
{
    const float scale = getViewScale();
    if (callback == nullptr || scale <= 0.0f || ! takesSinglePointerPress (e, gestureInProgress))
        return;

    // Cleared before the test for an empty list, because a button's mode outlives its release and
    // must not act on this press.
    dragMode = funStuffDragNothing;
    heardStates.clear();
    const auto items = getFunItems();
    if (items.empty())
        return;
    mouseView = { e.position.x, e.position.y };
    const auto P = toImage (e.position);
    pressPoint = P;
    activeItem = nullptr;
    for (auto* item : items)
        if (item->selected)
        {
            activeItem = item;
            break;
        }

    SxFunItem* q = nullptr;
    float d[4] {}, dc = 0, dk = 0;
    ButtonDistances buttons;
    SxPoint V[4];
    bool cornerNear = false;
    for (auto* item : items)
    {
        item->updateCorners();
        if (! item->selected)
            continue;
        // Kept for the release, which compares centres to tell a click from a move.
        itemAtPress = placementOf (*item);
        cornerDistances (*item, V, d);
        const auto C = toView (item->center);
        const float a = (float) item->orientation;
        // The turning knob lies 25 view pixels beyond half the item's height. An item 200 high at
        // scale 0.5 has it 50 + 25 = 75 pixels from the centre, straight below at orientation 0.
        const float r = scale * item->size.height / 2.0f + 25.0f;
        const SxPoint K { C.x + r * std::sin (a), C.y + r * std::cos (a) };
        dc = distanceBetweenPoints (mouseView, C);
        dk = distanceBetweenPoints (mouseView, K);
        buttons = buttonDistancesOf (item);
        cornerNear = d[0] < knobReach || d[1] < knobReach || d[2] < knobReach || d[3] < knobReach;
        // The first selected item with a handle, a button or its area under the pointer takes the
        // press; without one the press becomes a new selection.
        if (cornerNear || buttons.anyWithinReach() || hitTestPlacement (*item, P)
            || (dk < knobReach && ! uniformCornerDrag))
        {
            q = item;
            break;
        }
    }

    bool selectByClick = q == nullptr;
    if (q != nullptr)
    {
        float m = std::min ({ 5000.0f, d[0], d[2], d[1], d[3], buttons.remove });
        // Corners 0 and 3 are opposite, so this is the diagonal. On an item this small the corner
        // areas cover the middle; letting the centre compete means a press nearest to it is no
        // corner hit and can move the item.
        if (distanceBetweenPoints (V[0], V[3]) < 50.0f)
            m = juce::jmin (m, dc);
        if (! uniformCornerDrag)
            m = juce::jmin (m, dk);
        const bool knobNear = dk < knobReach && ! uniformCornerDrag;
        const auto button = pressedButton (q, buttons, m);
        // A handle is grabbed only when it is the nearest thing to the pointer, so a closer delete
        // button still gets the press. Locked items offer no handles.
        if (! q->isCurrentlyLocked && (cornerNear || knobNear)
            && (m == d[0] || m == d[2] || m == d[1] || m == d[3] || (knobNear && m == dk)))
        {
            dragMode = funStuffDragKnob;
            // The arguments are x before y, so angles count from the downward axis, as for the
            // knob position above.
            pointerStartAngle = (float) std::atan2 (P.x - q->center.x, P.y - q->center.y);
            pointerLastDistance = distanceBetweenPoints (P, q->center);
            itemStartOrientation = (float) q->orientation;
            // Takes the first corner within reach in the order 0, 2, 3, 1; 4 stands for the
            // turning knob.
            grabbedHandle = d[0] < knobReach   ? 0
                            : d[2] < knobReach ? 2
                            : d[3] < knobReach ? 3
                            : d[1] < knobReach ? 1
                                               : 4;
        }
        else if (button == ItemButton::lockedItem)
            selectByClick = true;
        else if (button != ItemButton::none)
            dragMode =
                dragModeOf (button, { funStuffDragDeleteButton, funStuffDragEditButton, funStuffDragDuplicateButton,
                                      funStuffDragLockButton, funStuffDragResetButton });
        else if (hitTestPlacement (*q, P))
        {
            dragMode = funStuffDragMove;
            // From here pressPoint is the offset from the centre to the pointer. With the centre
            // at (100, 100) and a press at (110, 95) it is (10, -5), and a drag to (160, 95) gives
            // the centre (150, 100) without a jump.
            pressPoint = { P.x - q->center.x, P.y - q->center.y };
        }
        else
            selectByClick = true;
        if (! selectByClick)
            activeItem = q;
    }

    if (selectByClick)
    {
        // The press that selects does not also drag; moving the item takes another press.
        dragMode = funStuffDragNothing;
        auto* found = topmostItemAt (items, P);
        selectFunItem (found);
        // The owner was called during the selection, so the item counts only if it is still
        // listed. Pressing on nothing clears the selection.
        activeItem = isListed (getFunItems(), found) ? found : nullptr;
        repaintDocument();
        return;
    }

    // Records the placement at the press, which the first drag report then hands over as the
    // previous state.
    if (activeItem != nullptr)
        beginItemReports (activeItem);
    if (activeItem != nullptr && (dragMode == funStuffDragMove || dragMode == funStuffDragKnob) && wantsLive())
        renderWholeImage (true);
}

void SxFunStuffPlacementTool::documentMouseDrag (const juce::MouseEvent& e)
{
    const float scale = getViewScale();
    if (callback == nullptr || scale <= 0.0f || ! takesSinglePointerDrag (e, gestureInProgress))
        return;
    // The owner may have changed its list since the last event; an active item that has gone ends
    // the drag's effect.
    recheckItems();
    if (getFunItems().empty() || dragMode == funStuffDragNothing || activeItem == nullptr)
        return;
    auto* view = getDocument();

    const auto P = toImage (e.position);
    // A non-finite pointer position would be written into the placement and stay there.
    if (! std::isfinite (P.x) || ! std::isfinite (P.y))
        return;
    auto* item = activeItem;
    item->updateCorners();
    // Taken before the change, so the area the item leaves is redrawn along with the one it
    // enters.
    const auto before = getPlacementBounds (*item);
    const bool shift = e.mods.isShiftDown();

    if (dragMode == funStuffDragMove)
    {
        const SxPoint c { P.x - pressPoint.x, P.y - pressPoint.y };
        auto* image = view->getImage();
        const float w = image != nullptr ? (float) image->getWidth() : 0.0f;
        const float h = image != nullptr ? (float) image->getHeight() : 0.0f;
        // A centre outside the photo is refused as a whole, not clamped per axis, so the item
        // waits at its last valid place until the pointer returns. Without an image both limits
        // are 0 and nothing moves.
        if (c.x > 0.0f && c.x <= w && c.y > 0.0f && c.y <= h)
            item->center = c;
        item->updateCorners();
    }
    else if (dragMode == funStuffDragKnob)
    {
        if (uniformCornerDrag)
            scaleAndTurnAboutCentre (*item, P, pointerLastDistance, itemStartOrientation, pointerStartAngle, shift,
                                     scale);
        else if (grabbedHandle >= 0 && grabbedHandle <= 3)
            dragTransformHandle (*item, grabbedHandle, P, shift, { 15.0f, 15.0f });
        else
            item->orientation = itemStartOrientation
                                - (pointerStartAngle - (float) std::atan2 (P.x - item->center.x, P.y - item->center.y));
        item->updateCorners();
    }

    auto after = getPlacementBounds (*item);
    auto area = after.isUnset() ? before : unite (before, after);
    // The margin is in view pixels and is turned into image pixels: 75 at scale 0.5 becomes 150.
    // It takes in handles drawn outside the item's bounds.
    area = grown (area, (uniformCornerDrag ? 25.0f : 75.0f) / scale);
    // The owner learns of the step before the area is rendered. The item is not read after this
    // call.
    reportItemChange (callback, item, area, false);
    recheckItems();
    if (wantsLive())
    {
        if (auto* main = GenericAppComponent::getInstance())
            main->renderArea (area, true);
    }
    else
        repaintImageArea (area);
}

void SxFunStuffPlacementTool::duplicateActiveItem()
{
    auto* source = activeItem;
    auto* items = getItemVector();
    if (source == nullptr || items == nullptr)
        return;
    // Only the copy is to be selected afterwards, so the source gives up its flag first.
    source->selected = false;
    // createEmpty is virtual, so the copy has the source's own class and copyFrom can carry over
    // what that class adds.
    auto* copy = source->createEmpty();
    copy->copyFrom (*source);
    copy->selected = true;
    // Shifted by 30 image pixels both ways, so the copy does not hide exactly over its source.
    copy->center = { copy->center.x + 30.0f, copy->center.y + 30.0f };
    copy->updateCorners();
    items->push_back (copy);
    selectedIndex = (int) items->size() - 1;
    callback->itemSelected (this, copy);
    const auto bounds = getPlacementBounds (*copy);
    // A new item has no earlier state, so its own placement is passed as the previous one, and the
    // change is final at once.
    callback->itemChanged (this, copy, placementOf (*copy), bounds, true);
    if (auto* main = GenericAppComponent::getInstance())
    {
        main->renderArea (bounds, false);
        main->pushUndoState();
    }
    recheckItems();
    repaintDocument();
}

void SxFunStuffPlacementTool::clickItemButton (SxFunItem* item)
{
    // Duplicating works on activeItem and checks it itself; the other buttons need the item passed
    // in.
    if (dragMode == funStuffDragDuplicateButton)
        duplicateActiveItem();
    else if (item == nullptr)
        return;
    else if (dragMode == funStuffDragDeleteButton)
        callback->deleteFunItem (item);
    else if (dragMode == funStuffDragEditButton)
        item->openEditMenu();
    else if (dragMode == funStuffDragResetButton)
        callback->resetItem (item);
    else
    {
        // The caller comes here only with one of the five button modes, so lock is the one that
        // remains.
        item->toggleLock();
        repaintDocument();
    }
}

void SxFunStuffPlacementTool::documentMouseUp (const juce::MouseEvent& e)
{
    int pointers = 0;
    if (callback == nullptr || ! takesRelease (e, pointers))
        return;
    recheckItems();
    // Pointers still down, or a gesture with several of them, end the drag without a final report.
    // The gesture flag is cleared only once the last pointer is up.
    if (pointers != 0 || gestureInProgress)
    {
        if (pointers == 0)
            gestureInProgress = false;
        dragMode = funStuffDragNothing;
        return;
    }

    const bool click = e.mouseWasClicked();
    auto* item = activeItem;
    if (dragMode == funStuffDragDeleteButton || dragMode == funStuffDragEditButton
        || dragMode == funStuffDragResetButton || dragMode == funStuffDragDuplicateButton
        || dragMode == funStuffDragLockButton)
    {
        // A button acts only on a click; the press's mode stays until the next press.
        if (click)
            clickItemButton (item);
        // The button may have deleted the item, so remembered pointers are checked before the next
        // event uses them.
        recheckItems();
        return;
    }
    switch (dragMode)
    {
        case funStuffDragKnob:
            if (item != nullptr)
            {
                // The final report comes first, then a full render that is no longer interactive
                // replaces the quick ones made during the drag.
                reportItemChange (callback, item, getPlacementBounds (*item), true);
                renderWholeImage (false);
            }
            break;
        case funStuffDragMove:
            if (item != nullptr)
            {
                // Both conditions have to hold: a click that shifted the centre by 3 image pixels
                // goes to itemClicked, while a shift of 12 is reported as a finished move.
                if (distanceBetweenPoints (item->center, itemAtPress.center) < 10.0f && click)
                    item->itemClicked (e);
                else
                    reportItemChange (callback, item, getPlacementBounds (*item), true);
                renderWholeImage (false);
            }
            break;
        default:
            break;
    }
    recheckItems();
    // The recorded states belong to this gesture only; the next press records its own.
    heardStates.clear();
    gestureInProgress = false;
    dragMode = funStuffDragNothing;
}

void SxFunStuffPlacementTool::documentMouseMove (const juce::MouseEvent& e)
{
    const auto items = getFunItems();
    if (items.empty() || getViewScale() <= 0.0f)
        return;
    recheckItems();
    mouseView = { e.position.x, e.position.y };
    const auto P = toImage (e.position);
    // Between presses this holds the pointer's image position; the next press on an item
    // overwrites it.
    pressPoint = P;
    // Read after recheckItems, so it is either null or still listed. Both old and new item are
    // passed on, since one outline disappears and the other appears.
    auto* previous = hoveredItem;
    auto* found = topmostItemAt (items, P);
    hoveredItem = found;
    repaintHoverChange (previous, found);
}
