#include "tools/SxFunStuffPlacementTool.h"

#include "document/GenericAppDocument.h"
#include "core/GenericAppComponent.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxPlacementHandles.h"
#include "ui/kit/base/SxKitArtwork.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr float reach = 15.0f; // view pixels

SxPlacement placementOf (const SxTransform& t)
{
    SxPlacement p;
    static_cast<SxTransform&> (p) = t;
    return p;
}

bool isListed (const std::vector<SxFunItem*>& items, const SxFunItem* item)
{
    return item != nullptr && std::find (items.begin(), items.end(), item) != items.end();
}
} // namespace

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
    static const std::array<juce::Image, 6> images {
        SxKitArtwork::get ("funStuffDeleteButton.png"),   SxKitArtwork::get ("funStuffDuplicateButton.png"),
        SxKitArtwork::get ("funStuffUnlockedButton.png"), SxKitArtwork::get ("funStuffLockedButton.png"),
        SxKitArtwork::get ("funStuffEditButton.png"),     SxKitArtwork::get ("funStuffResetButton.png")
    };
    const int i = (int) which;
    return i >= 0 && i < 6 ? images[(size_t) i] : juce::Image();
}

//==============================================================================
SxKernelRect SxFunStuffPlacementTool::unite (const SxKernelRect& a, const SxKernelRect& b)
{
    if (a.isUnset() || a.isAllZero())
        return b;
    if (b.isUnset())
        return a;
    return { juce::jmin (a.left, b.left), juce::jmin (a.top, b.top), juce::jmax (a.right, b.right),
             juce::jmax (a.bottom, b.bottom) };
}

SxKernelRect SxFunStuffPlacementTool::grown (SxKernelRect r, float margin)
{
    if (r.isUnset() || r.isAllZero() || ! std::isfinite (margin))
        return r;
    return { r.left - margin, r.top - margin, r.right + margin, r.bottom + margin };
}

float SxFunStuffPlacementTool::distance (SxPoint a, SxPoint b)
{
    return distanceBetweenPoints (a, b);
}

juce::Path SxFunStuffPlacementTool::outlinePath (const SxPoint (&v)[4])
{
    juce::Path path;
    path.startNewSubPath (v[0].x, v[0].y);
    path.lineTo (v[2].x, v[2].y);
    path.lineTo (v[3].x, v[3].y);
    path.lineTo (v[1].x, v[1].y);
    path.closeSubPath();
    return path;
}

std::vector<SxFunItem*>* SxFunStuffPlacementTool::getItemVector()
{
    return callback != nullptr ? &callback->getItems (this) : nullptr;
}

std::vector<SxFunItem*> SxFunStuffPlacementTool::getFunItems()
{
    auto* items = getItemVector();
    if (items == nullptr)
        return {};
    std::vector<SxFunItem*> list (*items);
    list.erase (std::remove (list.begin(), list.end(), nullptr), list.end());
    return list;
}

void SxFunStuffPlacementTool::recheckItems()
{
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
    if (it == heardStates.end())
    {
        heardStates.push_back ({ item, placementOf (*item) });
        it = heardStates.end() - 1;
    }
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
    for (int k = 0; k < 4; ++k)
        v[k] = toView (item->corners[k]);
    const auto M = midpointOf (v[0], v[2]);
    SxPoint u;
    const float length = distance (v[0], v[2]);
    if (length > 0.0f && std::isfinite (length))
        u = { (v[2].x - v[0].x) / length, (v[2].y - v[0].y) / length };
    return placeItemButton (item, kind, s, M, u, midpointOf (v[3], v[1]), isTopEdgeLargeEnough (item));
}

SxPoint SxFunStuffPlacementTool::placeItemButton (const SxFunItem* item, int kind, float s, SxPoint M, SxPoint u,
                                                  SxPoint bottom, bool largeEnough)
{
    const int n = 1 + (item->showDuplicateButton ? 1 : 0) + (item->showLockButton || item->showEditButton ? 1 : 0);
    const float step = n == 3 ? s : s / 2.0f;
    switch (kind)
    {
        case 0:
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
    return distance (toView (item->corners[0]), toView (item->corners[2])) >= 110.0f;
}

//==============================================================================
void SxFunStuffPlacementTool::bringSelectedToFront()
{
    auto* items = getItemVector();
    if (items == nullptr || selectedIndex < 0 || items->size() < 2 || selectedIndex >= (int) items->size())
        return;
    auto* item = (*items)[(size_t) selectedIndex];
    items->erase (items->begin() + selectedIndex);
    items->push_back (item);
    selectedIndex = (int) items->size() - 1;
}

void SxFunStuffPlacementTool::sendSelectedToBack()
{
    auto* items = getItemVector();
    if (items == nullptr || selectedIndex < 0 || items->size() < 2 || selectedIndex >= (int) items->size())
        return;
    auto* item = (*items)[(size_t) selectedIndex];
    items->erase (items->begin() + selectedIndex);
    items->insert (items->begin(), item);
    selectedIndex = 0;
}

void SxFunStuffPlacementTool::selectFunItem (SxFunItem* item)
{
    auto* items = getItemVector();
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
    if (bringToFrontOnSelect)
        bringSelectedToFront();
    if (callback != nullptr)
    {
        SxFunItem* chosen = items != nullptr && selectedIndex >= 0 && selectedIndex < (int) items->size()
                                ? (*items)[(size_t) selectedIndex]
                                : nullptr;
        callback->itemSelected (this, chosen);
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
    item->updateCorners();
    if (item->isDegenerate())
        return;
    SxPoint v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = toView (item->corners[k]);
    g.setColour (colour);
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

void SxFunStuffPlacementTool::paintOverlay (juce::Graphics& g, juce::Rectangle<float>)
{
    auto* main = GenericAppComponent::getInstance();
    if (callback == nullptr || getViewScale() <= 0.0f)
        return;
    if (! paintDuringRender && main != nullptr && main->isRendering())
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
        item->updateCorners();
        if (item->selected)
            continue;
        if (showAllOutlines)
            paintItemOutline (g, item, 2.0f, lockColour (item, 255));
        else if (showHoverOutline && item == hoveredItem)
            paintItemOutline (g, item, 1.1f, lockColour (item, 150));
    }

    auto* vector = getItemVector();
    selectedIndex = 0;
    for (int i = (int) vector->size(); --i >= 0;)
        if ((*vector)[(size_t) i] != nullptr && (*vector)[(size_t) i]->selected)
        {
            selectedIndex = i;
            break;
        }
    auto* q = selectedIndex < (int) vector->size() ? (*vector)[(size_t) selectedIndex] : nullptr;
    if (q != nullptr && q->selected && ! q->isDegenerate())
    {
        paintItemOutline (g, q, 2.0f, lockColour (q, 255));
        if (! uniformCornerDrag)
            paintRotateHandle (g, {}, q);
        const bool large = isTopEdgeLargeEnough (q);
        if (q->showDeleteButton)
            drawButtonPicture (g, deletePicture, getTopEdgeButtonPosition (q, 0));
        if (q->showDuplicateButton && large)
            drawButtonPicture (g, duplicatePicture, getTopEdgeButtonPosition (q, 2));
        if (q->showLockButton && large)
            drawButtonPicture (g, q->isCurrentlyLocked ? lockedPicture : unlockedPicture, getTopEdgeButtonPosition (q, 1));
        else if (q->showEditButton && large)
            drawButtonPicture (g, editPicture, getTopEdgeButtonPosition (q, 1));
        if (q->showResetButton)
            drawButtonPicture (g, resetPicture, getTopEdgeButtonPosition (q, 4));
        paintDiscKnobs (g, q);
    }

    callback->paintItemExtras (this, g, getDocument());
}

//==============================================================================
void SxFunStuffPlacementTool::documentMouseDown (const juce::MouseEvent& e)
{
    auto* view = getDocument();
    const float scale = getViewScale();
    if (callback == nullptr || view == nullptr || scale <= 0.0f)
        return;
    const auto records = view->getPointerRecords();
    if (records.size() == 2)
    {
        gestureInProgress = true;
        SxTool::documentMouseDown (e);
        return;
    }
    if (records.size() != 1 || gestureInProgress)
        return;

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
    float d[4] {}, dc = 0, dk = 0, dDelete = 0, dDuplicate = 0, dLockEdit = 0, dReset = 0;
    SxPoint V[4];
    bool cornerNear = false;
    for (auto* item : items)
    {
        item->updateCorners();
        if (! item->selected)
            continue;
        itemAtPress = placementOf (*item);
        for (int k = 0; k < 4; ++k)
        {
            V[k] = toView (item->corners[k]);
            d[k] = distance (mouseView, V[k]);
        }
        const auto C = toView (item->center);
        const float a = (float) item->orientation;
        const float r = scale * item->size.height / 2.0f + 25.0f;
        const SxPoint K { C.x + r * std::sin (a), C.y + r * std::cos (a) };
        dc = distance (mouseView, C);
        dk = distance (mouseView, K);
        dDelete = distance (mouseView, getTopEdgeButtonPosition (item, 0));
        dLockEdit = distance (mouseView, getTopEdgeButtonPosition (item, 1));
        dDuplicate = distance (mouseView, getTopEdgeButtonPosition (item, 2));
        dReset = distance (mouseView, getTopEdgeButtonPosition (item, 4));
        cornerNear = d[0] < reach || d[1] < reach || d[2] < reach || d[3] < reach;
        const bool buttonNear = dDelete < reach || dLockEdit < reach || dDuplicate < reach || dReset < reach;
        if (cornerNear || buttonNear || hitTestPlacement (*item, P) || (dk < reach && ! uniformCornerDrag))
        {
            q = item;
            break;
        }
    }

    bool selectByClick = q == nullptr;
    if (q != nullptr)
    {
        float m = std::min ({ 5000.0f, d[0], d[2], d[1], d[3], dDelete });
        if (distance (V[0], V[3]) < 50.0f)
            m = juce::jmin (m, dc);
        if (! uniformCornerDrag)
            m = juce::jmin (m, dk);
        const bool knobNear = dk < reach && ! uniformCornerDrag;
        const bool large = isTopEdgeLargeEnough (q);
        if (! q->isCurrentlyLocked && (cornerNear || knobNear)
            && (m == d[0] || m == d[2] || m == d[1] || m == d[3] || (knobNear && m == dk)))
        {
            dragMode = funStuffDragKnob;
            pointerStartAngle = (float) std::atan2 (P.x - q->center.x, P.y - q->center.y);
            pointerLastDistance = distance (P, q->center);
            itemStartOrientation = (float) q->orientation;
            grabbedHandle = d[0] < reach ? 0 : d[2] < reach ? 2 : d[3] < reach ? 3 : d[1] < reach ? 1 : 4;
        }
        else if (q->showDeleteButton && dDelete < reach && dDelete == m)
            dragMode = funStuffDragDeleteButton;
        else if (q->showEditButton && dLockEdit < reach && large)
            dragMode = funStuffDragEditButton;
        else if (q->showDuplicateButton && dDuplicate < reach && large)
            dragMode = funStuffDragDuplicateButton;
        else if (q->showLockButton && dLockEdit < reach && large)
            dragMode = funStuffDragLockButton;
        else if (q->isCurrentlyLocked)
            selectByClick = true;
        else if (dReset < reach && q->showResetButton)
            dragMode = funStuffDragResetButton;
        else if (hitTestPlacement (*q, P))
        {
            dragMode = funStuffDragMove;
            pressPoint = { P.x - q->center.x, P.y - q->center.y };
        }
        else
            selectByClick = true;
        if (! selectByClick)
            activeItem = q;
    }

    if (selectByClick)
    {
        dragMode = funStuffDragNothing;
        SxFunItem* found = nullptr;
        for (int pass = 0; pass < 2 && found == nullptr; ++pass)
            for (int i = (int) items.size(); --i >= 0;)
            {
                auto* item = items[(size_t) i];
                item->updateCorners();
                if (item->isCurrentlyLocked == (pass == 1) && ! item->isDegenerate() && hitTestPlacement (*item, P))
                {
                    found = item;
                    break;
                }
            }
        selectFunItem (found);
        activeItem = isListed (getFunItems(), found) ? found : nullptr;
        repaintDocument();
        return;
    }

    if (activeItem != nullptr)
        beginItemReports (activeItem);
    if (activeItem != nullptr && (dragMode == funStuffDragMove || dragMode == funStuffDragKnob) && wantsLive())
        renderWholeImage (true);
}

void SxFunStuffPlacementTool::documentMouseDrag (const juce::MouseEvent& e)
{
    auto* view = getDocument();
    const float scale = getViewScale();
    if (callback == nullptr || view == nullptr || scale <= 0.0f)
        return;
    const auto records = view->getPointerRecords();
    if (records.size() == 2)
    {
        SxTool::documentMouseDrag (e);
        return;
    }
    recheckItems();
    if (records.size() != 1 || gestureInProgress || getFunItems().empty() || dragMode == funStuffDragNothing
        || activeItem == nullptr)
        return;

    const auto P = toImage (e.position);
    if (! std::isfinite (P.x) || ! std::isfinite (P.y))
        return;
    auto* item = activeItem;
    item->updateCorners();
    const auto before = getPlacementBounds (*item);
    const bool shift = e.mods.isShiftDown();

    if (dragMode == funStuffDragMove)
    {
        const SxPoint c { P.x - pressPoint.x, P.y - pressPoint.y };
        auto* image = view->getImage();
        const float w = image != nullptr ? (float) image->getWidth() : 0.0f;
        const float h = image != nullptr ? (float) image->getHeight() : 0.0f;
        if (c.x > 0.0f && c.x <= w && c.y > 0.0f && c.y <= h)
            item->center = c;
        item->updateCorners();
    }
    else if (dragMode == funStuffDragKnob)
    {
        const float angle = (float) std::atan2 (P.x - item->center.x, P.y - item->center.y);
        if (uniformCornerDrag)
        {
            const float dist = distance (P, item->center);
            float ratio = pointerLastDistance > 0.0f ? dist / pointerLastDistance : 1.0f;
            if (! std::isfinite (ratio))
                ratio = 1.0f;
            const float larger = juce::jmax (item->size.width, item->size.height) * ratio;
            if (ratio < 1.0f && (larger < (float) (3 * (int) (reach / scale)) || larger < 1.0f))
                ratio = 1.0f;
            item->size = { item->size.width * ratio, item->size.height * ratio };
            if (! shift)
                item->orientation = itemStartOrientation - (pointerStartAngle - angle);
            pointerLastDistance = dist;
        }
        else if (grabbedHandle >= 0 && grabbedHandle <= 3)
            dragTransformHandle (*item, grabbedHandle, P, shift, { 15.0f, 15.0f });
        else
            item->orientation = itemStartOrientation - (pointerStartAngle - angle);
        item->updateCorners();
    }

    auto after = getPlacementBounds (*item);
    auto area = after.isUnset() ? before : unite (before, after);
    area = grown (area, (uniformCornerDrag ? 25.0f : 75.0f) / scale);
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
    source->selected = false;
    auto* copy = source->createEmpty();
    copy->copyFrom (*source);
    copy->selected = true;
    copy->center = { copy->center.x + 30.0f, copy->center.y + 30.0f };
    copy->updateCorners();
    items->push_back (copy);
    selectedIndex = (int) items->size() - 1;
    callback->itemSelected (this, copy);
    const auto bounds = getPlacementBounds (*copy);
    callback->itemChanged (this, copy, placementOf (*copy), bounds, true);
    if (auto* main = GenericAppComponent::getInstance())
    {
        main->renderArea (bounds, false);
        main->pushUndoState();
    }
    recheckItems();
    repaintDocument();
}

void SxFunStuffPlacementTool::documentMouseUp (const juce::MouseEvent& e)
{
    auto* view = getDocument();
    if (callback == nullptr || view == nullptr)
        return;
    const auto records = view->getPointerRecords();
    if (records.size() == 1)
    {
        SxTool::documentMouseUp (e);
        return;
    }
    recheckItems();
    if (! records.empty() || gestureInProgress)
    {
        if (records.empty())
            gestureInProgress = false;
        dragMode = funStuffDragNothing;
        return;
    }

    const bool click = e.mouseWasClicked();
    auto* item = activeItem;
    switch (dragMode)
    {
        case funStuffDragDeleteButton:
            if (click && item != nullptr)
                callback->deleteFunItem (item);
            recheckItems();
            return;
        case funStuffDragEditButton:
            if (click && item != nullptr)
                item->openEditMenu();
            return;
        case funStuffDragResetButton:
            if (click && item != nullptr)
                callback->resetItem (item);
            recheckItems();
            return;
        case funStuffDragDuplicateButton:
            if (click)
                duplicateActiveItem();
            return;
        case funStuffDragLockButton:
            if (click && item != nullptr)
            {
                item->toggleLock();
                repaintDocument();
            }
            return;
        case funStuffDragKnob:
            if (item != nullptr)
            {
                reportItemChange (callback, item, getPlacementBounds (*item), true);
                renderWholeImage (false);
            }
            break;
        case funStuffDragMove:
            if (item != nullptr)
            {
                if (distance (item->center, itemAtPress.center) < 10.0f && click)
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
    pressPoint = P;
    auto* previous = hoveredItem;
    SxFunItem* found = nullptr;
    for (int pass = 0; pass < 2 && found == nullptr; ++pass)
        for (int i = (int) items.size(); --i >= 0;)
        {
            auto* item = items[(size_t) i];
            item->updateCorners();
            if (item->isCurrentlyLocked == (pass == 1) && ! item->isDegenerate() && hitTestPlacement (*item, P))
            {
                found = item;
                break;
            }
        }
    hoveredItem = found;
    if (found == previous)
        return;
    SxKernelRect area = previous != nullptr ? getPlacementBounds (*previous) : SxKernelRect();
    if (found != nullptr)
        area = unite (area, getPlacementBounds (*found));
    repaintImageArea (grown (area, getViewScale() * 5.0f));
}
