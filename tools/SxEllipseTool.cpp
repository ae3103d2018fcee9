/*
 * Draws a list of ellipses over the document and lets the user select, move, turn and resize them.
 * The list belongs to ellipseCallback and is fetched anew by each method, while the tool keeps
 * just an index, a drag mode and a snapshot for the current gesture. A press chooses the ellipse
 * and the mode, drags write straight into the list and repaint, and the release calls
 * ellipsesChanged if the geometry differs from the snapshot. Positions are stored in image pixels,
 * but handles are hit and drawn in view pixels, so a usable view is checked before converting.
 */
#include "tools/SxEllipseTool.h"

#include "document/GenericAppDocument.h"

#include <algorithm>
#include <cmath>

namespace
{
bool isFinite (const SxDetailEllipse& e) noexcept
{
    return std::isfinite (e.center.x) && std::isfinite (e.center.y) && std::isfinite (e.radiusX)
           && std::isfinite (e.radiusY) && std::isfinite (e.angle);
}

// Compares exactly and leaves the selection out, so selecting an ellipse does not count as a
// change of its shape.
bool sameGeometry (const SxDetailEllipse& a, const SxDetailEllipse& b) noexcept
{
    return a.center.x == b.center.x && a.center.y == b.center.y && a.radiusX == b.radiusX && a.radiusY == b.radiusY
           && a.angle == b.angle;
}
} // namespace

SxEllipseTool::SxEllipseTool (const juce::String& name, const juce::Image& normal, const juce::Image& over, const juce::Image& active)
    : SxTool (name, normal, over, active)
{
}

void SxEllipseTool::addEllipse (const SxDetailEllipse& item)
{
    if (ellipseCallback == nullptr)
        return;
    auto& list = ellipseCallback->getEllipses();
    // A full list ignores the new item: the selection stays as it was and no callback is made.
    if ((int) list.size() >= maximumCount)
        return;

    for (auto& e : list)
        e.selected = false;
    list.push_back (item);
    list.back().selected = true;
    updateEllipseRotation (list.back());
    editedIndex = -1; // the press that chose it no longer names the same item
    ellipseCallback->ellipsesChanged();
}

void SxEllipseTool::removeSelectedEllipses (bool force)
{
    if (ellipseCallback == nullptr)
        return;
    auto& list = ellipseCallback->getEllipses();
    // Without force, a list with a single ellipse is left alone.
    if (list.empty() || (! force && list.size() < 2))
        return;

    list.erase (std::remove_if (list.begin(), list.end(), [] (const SxDetailEllipse& e) { return e.selected; }),
                list.end());
    // Keeps an ellipse selected after a removal, so that handles remain to work with.
    if (! list.empty())
        list.front().selected = true;
    editedIndex = -1;
    ellipseCallback->ellipsesChanged();
}

void SxEllipseTool::setToolActive (bool shouldBeActive)
{
    // Compared before the base call so that it sees the former state; activating an already active
    // tool leaves hidden handles hidden.
    if (shouldBeActive != isToolActive())
        handlesHidden = false;
    SxTool::setToolActive (shouldBeActive);
}

//==============================================================================
bool SxEllipseTool::hasUsableView() const
{
    auto* view = getDocument();
    if (view == nullptr || ! view->hasImage())
        return false;
    const float scale = view->getScale();
    if (! std::isfinite (scale) || scale <= 0.0f)
        return false;
    // Written as "greater than" so that an empty or NaN rectangle counts as unusable.
    const auto r = view->getImageViewRect();
    return r.right > r.left && r.bottom > r.top;
}

// Neither conversion checks the document pointer, so hasUsableView must have returned true first.
juce::Point<float> SxEllipseTool::toView (SxPoint p) const
{
    const auto v = getDocument()->imageToViewPosition ({ p.x, p.y, 1.0f, 0.0f });
    return { v.x, v.y };
}

SxPoint SxEllipseTool::toImage (juce::Point<float> p) const
{
    const auto i = getDocument()->viewToImagePosition (SxPositionRecord { p.x, p.y, 1.0f, 0.0f });
    return { i.x, i.y };
}

int SxEllipseTool::countPointers() const
{
    auto* view = getDocument();
    return view != nullptr ? (int) view->getPointerRecords().size() : 0;
}

// Looks the item up by index on each call, because the owner may change or reallocate its list
// during a drag. Null means the index no longer names a selected ellipse; the pointer holds only
// until the list next changes.
SxDetailEllipse* SxEllipseTool::getEditedEllipse() const
{
    if (ellipseCallback == nullptr || editedIndex < 0)
        return nullptr;
    auto& list = ellipseCallback->getEllipses();
    if (editedIndex >= (int) list.size() || ! list[(size_t) editedIndex].selected)
        return nullptr;
    return &list[(size_t) editedIndex];
}

//==============================================================================
void SxEllipseTool::paintOverlay (juce::Graphics& g, juce::Rectangle<float>)
{
    // Hiding the handles hides the outlines too.
    if (handlesHidden || ellipseCallback == nullptr || ! hasUsableView())
        return;
    auto& list = ellipseCallback->getEllipses();

    const juce::PathStrokeType outer (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    const juce::PathStrokeType inner (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    // The wider grey stroke goes under the white one and shows as a half-pixel rim on either side.
    for (const auto& item : list)
    {
        if (! isFinite (item))
            continue;
        // The outline is built unturned through the handles, then turned
        // about the centre, so it follows the view's scale on both axes.
        auto flat = item;
        flat.angle = 0.0;
        updateEllipseRotation (flat);
        const auto c = toView (flat.center);
        float left = c.x, right = c.x, top = c.y, bottom = c.y;
        for (int k = 0; k < 4; ++k)
        {
            const auto h = toView (getEllipseHandlePoint (flat, k));
            left = std::min (left, h.x);
            right = std::max (right, h.x);
            top = std::min (top, h.y);
            bottom = std::max (bottom, h.y);
        }
        juce::Path outline;
        outline.addEllipse (left, top, right - left, bottom - top);
        outline.applyTransform (juce::AffineTransform::rotation ((float) item.angle, c.x, c.y));
        g.setColour (juce::Colour ((juce::uint8) 128, (juce::uint8) 128, (juce::uint8) 128, (juce::uint8) 150));
        g.strokePath (outline, outer);
        g.setColour (juce::Colour ((juce::uint8) 255, (juce::uint8) 255, (juce::uint8) 255, (juce::uint8) 150));
        g.strokePath (outline, inner);
    }

    // A second pass, so that handles lie on top of the outlines of all ellipses.
    for (const auto& item : list)
    {
        if (! item.selected || ! isFinite (item))
            continue;
        auto turned = item;
        updateEllipseRotation (turned);
        juce::Point<float> points[5];
        for (int k = 0; k < 4; ++k)
            points[k] = toView (getEllipseHandlePoint (turned, k));
        points[4] = toView (turned.center);
        for (const auto& p : points)
        {
            g.setColour (juce::Colour (128, 128, 128));
            g.fillEllipse (p.x - 8.0f, p.y - 8.0f, 16.0f, 16.0f);
            g.setColour (juce::Colours::white);
            g.fillEllipse (p.x - 7.0f, p.y - 7.0f, 14.0f, 14.0f);
        }
    }
}

//==============================================================================
void SxEllipseTool::documentMouseDown (const juce::MouseEvent& e)
{
    const int pointers = countPointers();
    if (pointers == 2)
    {
        // Stays set until the last pointer is lifted, so the finger left over from a two-finger
        // gesture cannot start dragging an ellipse.
        twoPointerGesture = true;
        return;
    }
    if (pointers != 1 || twoPointerGesture || ellipseCallback == nullptr || ! hasUsableView())
        return;
    auto& list = ellipseCallback->getEllipses();
    if (list.empty())
        return;

    mousePressed = true;
    mouseDownPosition = e.position;
    dragMode = DragMode::none;
    editedIndex = -1;

    const auto press = toImage (e.position);
    // Selected ellipses are tried first, so a handle that overlaps another ellipse still wins over
    // selecting that one.
    for (size_t i = 0; i < list.size(); ++i)
    {
        auto& item = list[i];
        dragMode = DragMode::none;
        if (! item.selected || ! isFinite (item))
            continue;

        updateEllipseRotation (item);
        // The state before the gesture, against which documentMouseUp decides whether anything
        // changed.
        snapshot = item;
        const juce::Point<float> points[5] = { toView (getEllipseHandlePoint (item, 0)),
                                               toView (getEllipseHandlePoint (item, 1)),
                                               toView (getEllipseHandlePoint (item, 2)),
                                               toView (getEllipseHandlePoint (item, 3)), toView (item.center) };
        // Strictly nearer only: a tie keeps the earlier of handles 0..3, centre.
        int nearest = -1;
        // Starting at the reach rather than at infinity leaves nearest at -1 when every handle is
        // too far away.
        float best = handleReach;
        for (int k = 0; k < 5; ++k)
        {
            const float d = points[k].getDistanceFrom (e.position);
            if (d < best)
            {
                best = d;
                nearest = k;
            }
        }
        // The cast needs handle0 to handle3 to have the values 0 to 3; index 4 is the centre. Away
        // from the handles, a press inside the ellipse moves it.
        if (nearest >= 0)
            dragMode = nearest == 4 ? DragMode::move : (DragMode) nearest;
        else
            dragMode = isPointInEllipse (item, press) ? DragMode::move : DragMode::none;

        // Keeps the grabbed spot under the pointer. With the centre at (100, 80) and a press at
        // (110, 85) the offset is (-10, -5), so a pointer at (130, 95) puts the centre at (120,
        // 90).
        moveOffset = { item.center.x - press.x, item.center.y - press.y };
        if (dragMode != DragMode::none)
        {
            editedIndex = (int) i;
            return;
        }
    }

    // No selected ellipse took the press: the first one under it is selected.
    for (size_t i = 0; i < list.size(); ++i)
    {
        auto& item = list[i];
        if (! isFinite (item))
            continue;
        updateEllipseRotation (item);
        if (! isPointInEllipse (item, press))
            continue;
        // When another ellipse loses its selection, the press counts as a selection change: drags
        // then only repaint, and a click does not toggle the handles.
        for (size_t j = 0; j < list.size(); ++j)
            if (j != i && list[j].selected)
            {
                list[j].selected = false;
                dragMode = DragMode::selectionChanged;
            }
        item.selected = true;
        snapshot = item;
        editedIndex = (int) i;
        return;
    }
}

void SxEllipseTool::documentMouseDrag (const juce::MouseEvent& e)
{
    // A second pointer stops the drag, and a press that documentMouseDown turned down never starts
    // one.
    if (countPointers() != 1 || twoPointerGesture || ! mousePressed || ! hasUsableView())
        return;
    if (dragMode == DragMode::none || dragMode == DragMode::selectionChanged)
    {
        repaintDocument();
        return;
    }
    auto* item = getEditedEllipse();
    // The ellipse was removed or deselected during the drag; with the mode cleared, the rest of
    // the gesture edits nothing.
    if (item == nullptr)
    {
        dragMode = DragMode::none;
        repaintDocument();
        return;
    }

    const auto c = toView (item->center);
    // x comes first, so the angle is 0 straight below the centre and pi / 2 to its right. It is
    // taken in view pixels, where paintOverlay turns the outline, while the radius is measured in
    // image pixels.
    const double a = std::atan2 ((double) (e.position.x - c.x), (double) (e.position.y - c.y));
    const auto pointer = toImage (e.position);
    const float d = distanceBetweenPoints (pointer, item->center);
    const bool keepRatio = e.mods.isShiftDown();

    switch (dragMode)
    {
        case DragMode::handle0:
        case DragMode::handle2:
        {
            // Handle 0 sits below the centre at angle 0 and handle 2 above it. Dragging handle 0
            // diagonally down to the right gives a = pi / 4 and an angle of -pi / 4; handle 2
            // straight above gives a = pi and an angle of 0.
            item->angle = dragMode == DragMode::handle0 ? -a : juce::MathConstants<double>::pi - a;
            // Nearer than this the pointer still turns the ellipse, but the radius keeps its last
            // value.
            if (d > minimumRadius)
            {
                const float old = item->radiusY;
                item->radiusY = d;
                // Scales the other radius by the same factor: with radii 60 and 40, dragging this
                // one from 40 to 50 makes the other 75. A zero radius has no ratio to keep.
                if (keepRatio && old > 0.0f)
                    item->radiusX *= d / old;
            }
            break;
        }
        case DragMode::handle1:
        case DragMode::handle3:
        {
            const double halfPi = juce::MathConstants<double>::halfPi;
            // Handle 1 lies to the right of the centre at angle 0, handle 3 to the left. Angles
            // are not wrapped: handle 3 level with the centre has a = -pi / 2 and gives 2 pi,
            // which sameGeometry tells apart from 0.
            item->angle = dragMode == DragMode::handle1 ? halfPi - a : halfPi - a + juce::MathConstants<double>::pi;
            if (d > minimumRadius)
            {
                const float old = item->radiusX;
                item->radiusX = d;
                if (keepRatio && old > 0.0f)
                    item->radiusY *= d / old;
            }
            break;
        }
        case DragMode::move:
            item->center = { pointer.x + moveOffset.x, pointer.y + moveOffset.y };
            mouseDownPosition = e.position;
            break;
        case DragMode::none:
        case DragMode::selectionChanged:
            break;
    }
    // The angle may have changed, so the rotation is refreshed before the item is used again.
    updateEllipseRotation (*item);
    repaintDocument();
}

void SxEllipseTool::documentMouseUp (const juce::MouseEvent& e)
{
    const int pointers = countPointers();
    // Counts on the view having dropped the lifted pointer from its records by now.
    if (pointers == 0 && ! twoPointerGesture && mousePressed)
    {
        const bool click = ! e.mouseWasDraggedSinceMouseDown();
        // A click that hit no ellipse toggles the overlay; a drag or a press on an ellipse brings
        // it back.
        if (dragMode == DragMode::none && click)
            handlesHidden = ! handlesHidden;
        else
            handlesHidden = false;

        repaintDocument();
        if (dragMode != DragMode::none && dragMode != DragMode::selectionChanged)
        {
            auto* item = getEditedEllipse();
            // Reported once per gesture, and not at all when the ellipse ends exactly where it
            // began.
            if (item != nullptr && ! sameGeometry (*item, snapshot) && ellipseCallback != nullptr)
                ellipseCallback->ellipsesChanged();
            mouseDownPosition = {};
        }
    }
    if (pointers == 0)
        twoPointerGesture = false;
    mousePressed = false;
}
