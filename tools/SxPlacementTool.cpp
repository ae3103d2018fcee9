/*
 * Lets the user select, move, turn, resize and nudge placements over the document view, and draws
 * their frames, knobs and buttons. A press settles dragMode, each drag step edits the placements
 * in place and asks for a render or repaint, and the release reports the result together with the
 * state at the press. The placements come from the callback and are fetched again for each event;
 * pointers kept between events, for hover and nudge, are pruned against that list before use.
 * Arrow keys take their own path, where many steps gather into one nudge that commitNudge closes.
 */
#include "tools/SxPlacementTool.h"

#include "core/GenericAppComponent.h"
#include "core/SxPlacementHandles.h"
#include "document/GenericAppDocument.h"
#include "tools/PlacementToolMath.h"
#include "ui/kit/base/SxKitArtwork.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace
{
using namespace sx::placement;

// Reaches in view pixels. The delete button is tested at this reach before the corner knobs and
// again at knobReach after them, so a press near its middle wins over a knob that overlaps it.
constexpr float deleteFirstReach = 7.5f;
constexpr float groupDeleteFirstReach = 7.0f;
constexpr float buttonOffset = 24.0f;

// The placement last selected before an empty press cleared the selection,
// shared by every placement tool (message thread only).
std::optional<int> rememberedIndex;

// Direction of length 1 between two points. Coincident points, NaN or an overflowing length give a
// default SxPoint instead of a division by zero; the negated comparison is what catches NaN.
SxPoint unit (SxPoint from, SxPoint to)
{
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float length = std::sqrt (dx * dx + dy * dy);
    if (! (length > 0.0f) || ! std::isfinite (length))
        return {};
    return { dx / length, dy / length };
}

// Searches from the end and gives -1 when p is absent, which selectedIndex also uses for "none".
int indexIn (const std::vector<SxPlacement*>& list, const SxPlacement* p)
{
    for (int i = (int) list.size(); --i >= 0;)
        if (list[(size_t) i] == p)
            return i;
    return -1;
}

// Compares exactly, with no tolerance, so a press and release that moved nothing is not reported
// as a change. Fields other than centre, size and orientation do not count.
bool geometryDiffers (const SxTransform& a, const SxTransform& b)
{
    return a.center.x != b.center.x || a.center.y != b.center.y || a.size.width != b.size.width
           || a.size.height != b.size.height || a.orientation != b.orientation;
}

// The press code stores the corner numbers 0 to 3 in dragMode as they are, so the corner
// enumerators must keep those values, and each of these three groups must stay contiguous for the
// range tests to hold.
bool isCorner (int mode) { return mode >= placementDragCorner0 && mode <= placementDragCorner3; }
bool isEdge (int mode) { return mode >= placementDragTopEdge && mode <= placementDragLeftEdge; }
bool isButton (int mode) { return mode >= placementDragEditButton && mode <= placementDragDuplicateButton; }

// The grey square is one pixel larger on each side than the white one, which leaves a border that
// shows on a white picture.
void drawKnob (juce::Graphics& g, SxPoint at)
{
    g.setColour (juce::Colour (128, 128, 128));
    g.fillRect (juce::Rectangle<float> (at.x - 6.0f, at.y - 6.0f, 12.0f, 12.0f));
    g.setColour (juce::Colours::white);
    g.fillRect (juce::Rectangle<float> (at.x - 5.0f, at.y - 5.0f, 10.0f, 10.0f));
}
} // namespace

//==============================================================================
SxPlacementTool::SxPlacementTool (const juce::String& name, const juce::Image& normal, const juce::Image& over,
                                  const juce::Image& active)
    : SxTool (name, normal, over, active)
{
}

SxPlacementTool::~SxPlacementTool()
{
    // The owner may already be going: a pending nudge is dropped, not reported.
    stopTimer (nudgeTimer);
}

// Kinds are 0 delete, 1 edit and 2 duplicate, the same numbers getButtonPosition takes. The
// pictures are fetched once, at the first call; another kind gives an invalid image, which
// paintItemButtons skips.
juce::Image SxPlacementTool::getButtonImage (int kind)
{
    static const std::array<juce::Image, 3> images { SxKitArtwork::get ("placementDeleteButton.png"),
                                                     SxKitArtwork::get ("placementEditButton.png"),
                                                     SxKitArtwork::get ("placementDuplicateButton.png") };
    return kind >= 0 && kind < 3 ? images[(size_t) kind] : juce::Image();
}

//==============================================================================
std::vector<SxPlacement*> SxPlacementTool::getPlacementList()
{
    if (callback == nullptr)
        return {};
    auto list = callback->getPlacements (this);
    // Null entries go here, so the loops elsewhere follow the pointers unchecked. Indices such as
    // selectedIndex count in this filtered list, not in the one the callback returned.
    list.erase (std::remove (list.begin(), list.end(), nullptr), list.end());
    return list;
}

// 0 means there is no usable scale. Callers must test for it before they divide by the result, as
// the mouse and key handlers do.
float SxPlacementTool::getViewScale() const
{
    auto* view = getDocument();
    if (view == nullptr)
        return 0.0f;
    const float s = view->getScale();
    return std::isfinite (s) && s > 0.0f ? s : 0.0f;
}

SxPoint SxPlacementTool::toView (SxPoint p) const
{
    auto* view = getDocument();
    if (view == nullptr)
        return p;
    const auto r = view->imageToViewPosition ({ p.x, p.y, 1.0f, 0.0f });
    return { r.x, r.y };
}

SxPoint SxPlacementTool::toImage (juce::Point<float> p) const
{
    auto* view = getDocument();
    if (view == nullptr)
        return { p.x, p.y };
    const auto r = view->viewToImagePosition (SxPositionRecord { p.x, p.y, 1.0f, 0.0f });
    return { r.x, r.y };
}

// The selection lives in the placements' own selected flags, and this is a snapshot of it in list
// order. Fetch it again after anything that calls selectPlacement.
std::vector<SxPlacement*> SxPlacementTool::getSelectedPlacements()
{
    std::vector<SxPlacement*> selected;
    for (auto* p : getPlacementList())
        if (p->selected)
            selected.push_back (p);
    return selected;
}

SxKernelRect SxPlacementTool::getPlacementsBounds (const std::vector<SxPlacement*>& placements)
{
    return boundsOf (placements);
}

void SxPlacementTool::rebuildSelectionBox (bool centredForSelectAll)
{
    SxKernelRect r;
    for (auto* p : getSelectedPlacements())
    {
        // Corners are derived data: they must be brought up to date before the degenerate test and
        // the bounds are read.
        p->updateCorners();
        if (! p->isDegenerate())
            r = unite (r, getPlacementBounds (*p));
    }
    // Edges are inclusive, hence the added 1: left 10, right 109, top 20 and bottom 69 give a size
    // of 100 x 50. The centre is (59.5, 44.5), or (59, 44) when centred for select-all.
    selectionBox.size = { std::trunc (r.right - r.left + 1.0f), std::trunc (r.bottom - r.top + 1.0f) };
    const float shift = centredForSelectAll ? 1.0f : 0.0f;
    selectionBox.center = { (r.left + r.right - shift) / 2.0f, (r.top + r.bottom - shift) / 2.0f };
    // A rebuilt box is upright again, even if the group was turned before; the placements keep
    // their own orientations.
    selectionBox.orientation = 0.0;
    selectionBox.updateCorners();
}

void SxPlacementTool::refreshSelection()
{
    rebuildSelectionBox();
    if (auto* main = GenericAppComponent::getInstance())
        if (auto* source = main->getSourceImage())
            main->renderArea (SxKernelRect::ofSize (source->getWidth(), source->getHeight()), false);
}

// Without toggle the item becomes the sole selection, with toggle it flips while the others keep
// their state, and null clears everything. The callback hears of it each time, and receives the
// item even when the toggle has just deselected it.
void SxPlacementTool::selectPlacement (SxPlacement* item, bool toggle)
{
    // A nudge belongs to the selection it began with, so it is reported before the flags change.
    commitNudge();
    const auto list = getPlacementList();
    selectionBox = SxPlacement();
    if (item != nullptr)
    {
        if (! toggle)
            for (auto* p : list)
            {
                p->updateCorners();
                p->selected = false;
            }
        item->selected = toggle ? ! item->selected : true;
        const int index = indexIn (list, item);
        // An item that is not in the list leaves the previous index in place.
        if (index >= 0)
            selectedIndex = index;
        rebuildSelectionBox();
    }
    else
    {
        // Clearing does not touch selectedIndex; pressEmpty and plainGroupPress set it to -1
        // themselves.
        for (auto* p : list)
            p->selected = false;
    }
    if (callback != nullptr)
        callback->selectionChanged (this, item);
}

// Stores a bare pointer without taking ownership, so the observer must stay alive for as long as
// the tool can make drag or nudge steps. Adding one twice has it told twice.
void SxPlacementTool::addPlacementObserver (SxPlacementObserver* observer)
{
    if (observer == nullptr)
        return;
    placementObservers.push_back (observer);
    observer->tool = this;
}

// The callers do not use the result: the step is already applied and stands. Returning true just
// keeps the observers further down the list from being told.
bool SxPlacementTool::observersVetoStep (SxPlacement* p, const SxTransform& before)
{
    for (auto* o : placementObservers)
        if (o->placementStepped (p, before))
            return true;
    return false;
}

bool SxPlacementTool::observersVetoGroup (const std::vector<SxPlacement*>& selected,
                                          const std::vector<SxTransform>& before)
{
    // Passes the box as it is now and as it was after the previous step, so dragGroup must not
    // advance selectionBoxAtPrevious before this call.
    for (auto* o : placementObservers)
        if (o->groupStepped (selected, before, selectionBox, selectionBoxAtPrevious))
            return true;
    return false;
}

// Falls back to a plain repaint when rendering is off or there is no main component, so the
// overlay still follows the pointer.
void SxPlacementTool::renderOrRepaint (const SxKernelRect& area, bool render)
{
    auto* main = GenericAppComponent::getInstance();
    if (render && main != nullptr)
        main->renderArea (area, true);
    else
        repaintImageArea (area);
}

void SxPlacementTool::repaintImageArea (const SxKernelRect& area)
{
    auto* view = getDocument();
    if (view == nullptr || area.isUnset())
        return;
    const auto r = view->imageToViewRect (area.left, area.top, area.right - area.left, area.bottom - area.top);
    // Converting a NaN or infinite float to int is undefined, so such a rectangle is dropped
    // before the casts below.
    if (! std::isfinite (r.getX()) || ! std::isfinite (r.getY()) || ! std::isfinite (r.getWidth())
        || ! std::isfinite (r.getHeight()))
        return;
    view->repaint ((int) r.getX(), (int) r.getY(), (int) r.getWidth() + 1, (int) r.getHeight() + 1);
}

// Gives the handle numbers dragTransformHandle works with: 4 top, 5 bottom, 6 left, 7 right. A
// mode that is no edge also yields 6, so callers check isEdge first.
int SxPlacementTool::edgeHandleKindOf (int mode)
{
    switch (mode)
    {
        case placementDragTopEdge:
            return 4;
        case placementDragBottomEdge:
            return 5;
        case placementDragRightEdge:
            return 7;
        default:
            return 6;
    }
}

// True means this tool should handle the press. Two pointers go to SxTool instead and set
// gestureUnderWay, which keeps the pointer left over after a pinch from grabbing a placement;
// documentMouseUp clears the flag.
bool SxPlacementTool::takesSinglePointerPress (const juce::MouseEvent& e, bool& gestureUnderWay)
{
    auto* view = getDocument();
    if (view == nullptr)
        return false;
    const auto records = view->getPointerRecords();
    if (records.size() == 2)
    {
        gestureUnderWay = true;
        SxTool::documentMouseDown (e);
        return false;
    }
    return records.size() == 1 && ! gestureUnderWay;
}

// While one pointer record remains, the release goes to SxTool and the caller stops, leaving
// dragMode and the gesture flag as they are. In the other cases the caller finishes the gesture,
// using the count in pointersLeft.
bool SxPlacementTool::takesRelease (const juce::MouseEvent& e, int& pointersLeft)
{
    auto* view = getDocument();
    if (view == nullptr)
        return false;
    pointersLeft = (int) view->getPointerRecords().size();
    if (pointersLeft != 1)
        return true;
    SxTool::documentMouseUp (e);
    return false;
}

// Mirrors takesSinglePointerPress: two pointers drag through SxTool, and a single one is refused
// while the gesture flag is still set.
bool SxPlacementTool::takesSinglePointerDrag (const juce::MouseEvent& e, bool gestureUnderWay)
{
    auto* view = getDocument();
    if (view == nullptr)
        return false;
    const auto records = view->getPointerRecords();
    if (records.size() == 2)
    {
        SxTool::documentMouseDrag (e);
        return false;
    }
    return records.size() == 1 && ! gestureUnderWay;
}

// Takes image positions and converts them here, so the marquee stays on the same part of the
// picture when the view changes. The added 1 makes both ends inclusive: 10 to 19 is drawn 10
// pixels wide.
void SxPlacementTool::paintMarquee (juce::Graphics& g, SxPoint a, SxPoint b)
{
    const auto s = spanned (toView (a), toView (b));
    auto frame = [&g] (const SxKernelRect& r, juce::Colour c) {
        g.setColour (c);
        g.drawRect ((int) r.left, (int) r.top, (int) (r.right - r.left + 1.0f), (int) (r.bottom - r.top + 1.0f), 1);
    };
    g.setColour (juce::Colour ((juce::uint8) 255, 255, 255, (juce::uint8) 85));
    g.fillRect ((int) s.left, (int) s.top, (int) (s.right - s.left + 1.0f), (int) (s.bottom - s.top + 1.0f));
    // Dark, white and dark rings, each one pixel further out, keep the frame visible on light and
    // dark pictures alike.
    frame (s, juce::Colour ((juce::uint8) 0, 0, 0, (juce::uint8) 55));
    frame ({ s.left - 1.0f, s.top - 1.0f, s.right + 1.0f, s.bottom + 1.0f }, juce::Colours::white);
    frame ({ s.left - 2.0f, s.top - 2.0f, s.right + 2.0f, s.bottom + 2.0f },
           juce::Colour ((juce::uint8) 0, 0, 0, (juce::uint8) 55));
}

//==============================================================================
void SxPlacementTool::setToolActive (bool active)
{
    // The nudge is reported before the base class switches the tool off.
    if (! active)
        commitNudge();
    SxTool::setToolActive (active);
    // Selected flags may have changed while the tool was inactive, so the old box cannot be relied
    // on.
    if (active)
        rebuildSelectionBox();
}

void SxPlacementTool::timerCallback (int timerId)
{
    // A JUCE timer repeats until it is stopped; stopping it first makes this a single delayed
    // commit.
    stopTimer (timerId);
    if (timerId == nudgeTimer)
        commitNudge();
}

void SxPlacementTool::commitPendingEdit()
{
    commitNudge();
}

// Must run before hoveredPlacement or nudgedPlacements is followed, since the owner may have
// removed placements since the last event.
void SxPlacementTool::forgetRemovedPlacements (const std::vector<SxPlacement*>& list)
{
    if (hoveredPlacement != nullptr && ! isListed (list, hoveredPlacement))
        hoveredPlacement = nullptr;
    // Runs backwards so that erasing does not shift entries still to be checked. Both vectors lose
    // the same index, because entry i of one is the start state of entry i of the other.
    for (size_t i = nudgedPlacements.size(); i-- > 0;)
        if (! isListed (list, nudgedPlacements[i]))
        {
            nudgedPlacements.erase (nudgedPlacements.begin() + (long) i);
            if (i < nudgeStartStates.size())
                nudgeStartStates.erase (nudgeStartStates.begin() + (long) i);
        }
}

// Closes a nudge: all its key steps become one final placementChanged, with the state from before
// the first step. It does nothing when no nudge is open, so any action that changes the selection
// can call it first.
void SxPlacementTool::commitNudge()
{
    if (! nudgeActive)
        return;
    stopTimer (nudgeTimer);
    // Cleared before the callback runs, so a callback that leads back here returns at once instead
    // of reporting twice.
    nudgeActive = false;
    forgetRemovedPlacements (getPlacementList());
    if (callback != nullptr && ! nudgedPlacements.empty() && ! nudgeStartStates.empty())
    {
        // The first remaining placement stands for the whole nudged group; the others take part
        // through the rendered area.
        callback->placementChanged (this, nudgedPlacements[0], placementOf (nudgeStartStates[0]), true);
        if (auto* main = GenericAppComponent::getInstance())
            main->renderArea (getPlacementsBounds (nudgedPlacements), false);
    }
    nudgedPlacements.clear();
    nudgeStartStates.clear();
}

//==============================================================================
SxPoint SxPlacementTool::getButtonPosition (SxPlacement* item, int kind)
{
    if (item == nullptr)
        return {};
    SxPoint v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = toView (item->corners[i]);
    // Buttons sit around the middle of the top edge, between corners 0 and 2; u runs along that
    // edge and d down into the item. With the edge from (100, 100) to (200, 100) in the view, edit
    // is at (126, 100), delete at (174, 100) and duplicate at (150, 124). The offsets are view
    // pixels, so zooming does not spread the buttons.
    const auto m = midpointOf (v[0], v[2]);
    const auto u = unit (v[0], v[2]);
    const auto d = unit (v[2], v[3]);
    switch (kind)
    {
        case 2: return { m.x + buttonOffset * d.x, m.y + buttonOffset * d.y };
        case 1: return { m.x - buttonOffset * u.x, m.y - buttonOffset * u.y };
        case 0:
        {
            const int flags = (showEditButton ? 1 : 0) + (showDeleteButton ? 1 : 0) + (showDuplicateButton ? 1 : 0);
            // With a single button enabled, delete moves to the middle, outside the edge: (150,
            // 76) in the same example.
            if (flags == 1)
                return { m.x - buttonOffset * d.x, m.y - buttonOffset * d.y };
            return { m.x + buttonOffset * u.x, m.y + buttonOffset * u.y };
        }
        default: return m;
    }
}

// Reads the stored corners as they are, so updateCorners must have run since the placement last
// changed.
void SxPlacementTool::toViewCorners (const SxPlacement& p, SxPoint (&v)[4]) const
{
    for (int k = 0; k < 4; ++k)
        v[k] = toView (p.corners[k]);
}

// On false the array is left unfilled and must not be drawn from.
bool SxPlacementTool::toViewOutline (SxPlacement& p, SxPoint (&v)[4]) const
{
    p.updateCorners();
    if (p.isDegenerate())
        return false;
    toViewCorners (p, v);
    return true;
}

void SxPlacementTool::cornerDistances (const SxPlacement& p, SxPoint (&v)[4], float (&d)[4]) const
{
    toViewCorners (p, v);
    for (int k = 0; k < 4; ++k)
        d[k] = distanceBetweenPoints (mouseView, v[k]);
}

// Knobs and buttons reach beyond the outline, so each is tested besides the body. A button that is
// not shown does not count as a hit.
bool SxPlacementTool::hitsSingleSelection (SxPlacement& p, SxPoint P, SxPoint deleteAt, SxPoint editAt,
                                           SxPoint duplicateAt)
{
    return isNearCornerKnob (p) || (edgeHandlesEnabled && isNearEdgeKnob (p))
           || (showDeleteButton && isNearPointer (deleteAt)) || (showEditButton && isNearPointer (editAt))
           || (showDuplicateButton && isNearPointer (duplicateAt)) || hitTestPlacement (p, P);
}

void SxPlacementTool::repaintHoverChange (const SxPlacement* previous, const SxPlacement* now)
{
    // Moving about inside one placement causes no repaint.
    if (previous == now)
        return;
    // Covers both the placement that loses the outline and the one that gains it.
    SxKernelRect area = previous != nullptr ? getPlacementBounds (*previous) : SxKernelRect();
    if (now != nullptr)
        area = unite (area, getPlacementBounds (*now));
    repaintImageArea (grown (area, getViewScale() * 5.0f));
}

// Sets mouseView and P for each press, whether or not a marquee starts, and the caller goes on to
// use both. The anchor is written just when this returns true.
bool SxPlacementTool::pressStartsMarquee (const juce::MouseEvent& e, SxPoint& anchor, SxPoint& P)
{
    mouseView = { e.position.x, e.position.y };
    P = toImage (e.position);
    // hitTestTool reads mouseView for the knobs, so it must come after the assignment above.
    if (! marqueeSelectionEnabled || hitTestTool (P))
        return false;
    dragMode = placementDragMarquee;
    marqueeCorner = anchor = P;
    return true;
}

// Works in view pixels, so knobs are equally easy to grab at any zoom. mouseView must hold the
// current pointer position.
bool SxPlacementTool::isNearPointer (SxPoint viewPoint) const
{
    return distanceBetweenPoints (mouseView, viewPoint) < knobReach;
}

bool SxPlacementTool::isNearCornerKnob (SxPlacement& p)
{
    p.updateCorners();
    for (auto& c : p.corners)
        if (isNearPointer (toView (c)))
            return true;
    return false;
}

bool SxPlacementTool::isNearEdgeKnob (const SxPlacement& p) const
{
    for (int k = 4; k < 8; ++k)
        if (isNearPointer (toView (getPlacementHandlePoint (p, k))))
            return true;
    return false;
}

// Tells whether a press would meet a placement, knob or button; if not, a marquee may start. P
// must be the image position of mouseView, since bodies are tested with P and knobs with
// mouseView.
bool SxPlacementTool::hitTestTool (const SxPoint& P)
{
    if (anyItemAt (getPlacementList(), P))
        return true;
    const auto selected = getSelectedPlacements();
    if (selected.size() >= 2)
    {
        if (isNearCornerKnob (selectionBox))
            return true;
        if (isNearPointer (getButtonPosition (&selectionBox, 0)) || hitTestPlacement (selectionBox, P))
            return true;
        return groupAsItem && isNearEdgeKnob (selectionBox);
    }
    if (selected.size() == 1)
    {
        auto* p = selected[0];
        p->updateCorners();
        if (p->isDegenerate())
            return false;
        return hitsSingleSelection (*p, P, getButtonPosition (p, 0), getButtonPosition (p, 1),
                                    getButtonPosition (p, 2));
    }
    return false;
}

//==============================================================================
void SxPlacementTool::selectTopmostAt (const std::vector<SxPlacement*>& list, SxPoint P, bool deselectWhenNone)
{
    // Walks from the end of the list, so where placements overlap the later one is picked.
    // Degenerate ones cannot be hit.
    for (int i = (int) list.size(); --i >= 0;)
    {
        auto* p = list[(size_t) i];
        p->updateCorners();
        if (! p->isDegenerate() && hitTestPlacement (*p, P))
        {
            selectPlacement (p, false);
            itemAtPress = itemAtPrevious = *p;
            repaintDocument();
            return;
        }
    }
    if (deselectWhenNone && deselectOnEmptyClick)
        pressEmpty (list);
}

// For a press that missed the group's box and handles: it ends the group by selecting the one
// placement under the pointer, or clears the selection. dragMode stays unset, so the same press
// cannot go on to move what it selected.
void SxPlacementTool::plainGroupPress (const std::vector<SxPlacement*>& list, SxPoint P)
{
    for (int i = (int) list.size(); --i >= 0;)
    {
        auto* p = list[(size_t) i];
        p->updateCorners();
        if (! p->isDegenerate() && hitTestPlacement (*p, P))
        {
            selectPlacement (p, false);
            repaintDocument();
            return;
        }
    }
    if (deselectOnEmptyClick)
    {
        selectedIndex = -1;
        selectPlacement (nullptr, false);
        repaintDocument();
    }
}

// Empty presses alternate. With index 2 selected, the first one remembers 2 and clears the
// selection; the next one selects list entry 2 again, or entry 0 if the list has become too short.
void SxPlacementTool::pressEmpty (const std::vector<SxPlacement*>& list)
{
    // Guarantees a value for the dereference below, even when the very first press comes with
    // nothing selected; the -1 stored then is mapped to 0.
    if (! rememberedIndex.has_value())
        rememberedIndex = selectedIndex;
    if (selectedIndex >= 0)
    {
        rememberedIndex = selectedIndex;
        selectedIndex = -1;
        selectPlacement (nullptr, false);
    }
    else if (! list.empty())
    {
        // The remembered index may come from another tool or a longer list, hence the range check.
        int index = *rememberedIndex;
        if (index < 0 || index >= (int) list.size())
            index = 0;
        selectPlacement (list[(size_t) index], false);
        selectedIndex = index;
    }
    repaintDocument();
}

void SxPlacementTool::pressGroup (const std::vector<SxPlacement*>& list, SxPoint P, SxPoint mouse)
{
    selectionBox.updateCorners();
    // The box at the press stays fixed for the whole gesture, for edge drags and the final report,
    // while the previous one advances with each drag step.
    selectionBoxAtPress = selectionBoxAtPrevious = selectionBox;
    SxPoint c[4];
    float d[4];
    for (int k = 0; k < 4; ++k)
    {
        c[k] = toView (selectionBox.corners[k]);
        d[k] = distanceBetweenPoints (mouse, c[k]);
    }
    const float dc = distanceBetweenPoints (mouse, toView (selectionBox.center));
    const float dx = distanceBetweenPoints (mouse, getButtonPosition (&selectionBox, 0));
    // top, bottom, left, right
    const float de[4] = { distanceBetweenPoints (mouse, midpointOf (c[0], c[2])),
                          distanceBetweenPoints (mouse, midpointOf (c[1], c[3])),
                          distanceBetweenPoints (mouse, midpointOf (c[0], c[1])),
                          distanceBetweenPoints (mouse, midpointOf (c[2], c[3])) };
    const bool onBox = hitTestPlacement (selectionBox, P);
    const float nearestCorner = *std::min_element (d, d + 4);
    const float nearestEdge = *std::min_element (de, de + 4);

    // With no knob, button or body in reach the press is not meant for the group.
    if (dx >= knobReach && nearestCorner >= knobReach && nearestEdge >= knobReach && ! onBox)
    {
        plainGroupPress (list, P);
        return;
    }
    if (dx < groupDeleteFirstReach)
    {
        dragMode = placementDragDeleteButton;
        return;
    }
    // A small box: the centre competes with the corners.
    const bool small = distanceBetweenPoints (c[0], c[3]) < 50.0f;
    // In a box whose diagonal is under 50 view pixels the knobs crowd together. A press nearer the
    // centre than any corner then falls through to the tests below, so the box can still be moved.
    // A 30 x 30 box (diagonal about 42) is small in this sense, a 40 x 40 one (about 57) is not.
    if (nearestCorner < knobReach && ! (small && dc < nearestCorner))
    {
        // atan2 gets x before y, so the angle is measured from the downward axis. dragGroup must
        // measure the same way, because it works with the difference of the two.
        startAngle = (float) std::atan2 (P.x - selectionBox.center.x, P.y - selectionBox.center.y);
        lastDistance = distanceBetweenPoints (P, selectionBox.center);
        startOrientation = (float) selectionBox.orientation;
        // With several corners in reach this fixed order decides, not the distance. dragGroup
        // treats all four alike, so the choice does not alter the drag.
        dragMode = d[0] < knobReach ? 0 : d[2] < knobReach ? 2 : d[3] < knobReach ? 3 : 1;
        return;
    }
    if (edgeHandlesEnabled && groupAsItem && nearestEdge < knobReach)
    {
        // Must stay in the order of de: top, bottom, left, right.
        const int modes[4] = { placementDragTopEdge, placementDragBottomEdge, placementDragLeftEdge,
                               placementDragRightEdge };
        for (int k = 0; k < 4; ++k)
            if (de[k] < knobReach)
            {
                dragMode = modes[k];
                return;
            }
    }
    if (dx < knobReach)
        dragMode = placementDragDeleteButton;
    else if (onBox)
        dragMode = placementDragMove;
    else
        plainGroupPress (list, P);
}

// Picks dragMode from what the press touches on the selected placement, and the first match wins.
// The centre comes first, so an item so small that its knobs overlap can still be moved; the body
// comes last, because knobs and buttons may lie over it. If nothing matches, the press is treated
// as a new selection.
void SxPlacementTool::pressSingle (const std::vector<SxPlacement*>& list, SxPoint P, SxPoint mouse)
{
    for (int i = (int) list.size(); --i >= 0;)
    {
        auto* p = list[(size_t) i];
        p->updateCorners();
        if (! p->selected || p->isDegenerate())
            continue;
        // The first copy is the "before" state for the release, the second for each drag step.
        itemAtPress = itemAtPrevious = *p;
        SxPoint v[4];
        toViewCorners (*p, v);
        const auto C = toView (p->center);
        auto within = [&mouse] (SxPoint q, float reach) { return distanceBetweenPoints (mouse, q) < reach; };
        const SxPoint edges[4] = { midpointOf (v[0], v[2]), midpointOf (v[1], v[3]), midpointOf (v[0], v[1]),
                                   midpointOf (v[2], v[3]) };
        const auto deleteAt = getButtonPosition (p, 0), editAt = getButtonPosition (p, 1),
                   duplicateAt = getButtonPosition (p, 2);

        int mode = placementDragNone;
        if (within (C, knobReach))
            mode = placementDragMove;
        else if (showDeleteButton && within (deleteAt, deleteFirstReach))
            mode = placementDragDeleteButton;
        else if (within (v[0], knobReach))
            mode = 0;
        else if (within (v[2], knobReach))
            mode = 2;
        else if (within (v[3], knobReach))
            mode = 3;
        else if (within (v[1], knobReach))
            mode = 1;
        if (mode == placementDragNone && edgeHandlesEnabled)
        {
            const int modes[4] = { placementDragTopEdge, placementDragBottomEdge, placementDragLeftEdge,
                                   placementDragRightEdge };
            for (int k = 0; k < 4 && mode == placementDragNone; ++k)
                if (within (edges[k], knobReach))
                    mode = modes[k];
        }
        if (mode == placementDragNone)
        {
            if (showDeleteButton && within (deleteAt, knobReach))
                mode = placementDragDeleteButton;
            else if (showEditButton && within (editAt, knobReach))
                mode = placementDragEditButton;
            else if (showDuplicateButton && within (duplicateAt, knobReach))
                mode = placementDragDuplicateButton;
            else if (hitTestPlacement (*p, P))
                mode = placementDragMove;
        }
        startOrientation = (float) p->orientation;
        startAngle = (float) std::atan2 (mouse.x - C.x, mouse.y - C.y);
        // Keeps the grabbed spot under the pointer. With the centre at (200, 100) and a press at
        // (210, 105) the offset is (-10, -5), so a drag to (250, 105) puts the centre at (240,
        // 100).
        moveOffset = { p->center.x - P.x, p->center.y - P.y };
        lastDistance = distanceBetweenPoints (P, p->center);
        if (mode != placementDragNone)
        {
            dragMode = mode;
            selectedIndex = i;
            return;
        }
    }
    // A press on an unselected placement only selects it.
    selectTopmostAt (list, P, true);
}

// Settles once what the press means: marquee, toggle, group or single placement. The drag and
// release handlers then follow dragMode and the number of selected placements.
void SxPlacementTool::documentMouseDown (const juce::MouseEvent& e)
{
    if (callback == nullptr || getViewScale() <= 0.0f || ! takesSinglePointerPress (e, gestureActive))
        return;

    // A new gesture first finishes a nudge still waiting for its commit.
    commitNudge();
    // The press functions set a mode just when something is grabbed, so a mode left from before
    // would turn a plain selecting press into a drag.
    dragMode = placementDragNone;
    const auto list = getPlacementList();
    forgetRemovedPlacements (list);
    SxPoint P;
    const bool marquee = pressStartsMarquee (e, marqueeAnchor, P);
    lastMouseImage = P;
    if (marquee)
        return;

    const auto selected = getSelectedPlacements();
    // With nothing selected yet, a command press is handled like a plain one. Otherwise selected
    // placements are tried first, so one lying under an unselected placement can still be toggled
    // off; if none is hit, the last unselected one at P is added.
    if (allowMultiSelect && e.mods.isCommandDown() && ! selected.empty())
    {
        bool toggled = false;
        for (auto* p : list)
        {
            p->updateCorners();
            if (p->selected && ! p->isDegenerate() && hitTestPlacement (*p, P))
            {
                selectPlacement (p, true);
                toggled = true;
                break;
            }
        }
        for (int i = (int) list.size(); ! toggled && --i >= 0;)
        {
            auto* p = list[(size_t) i];
            p->updateCorners();
            if (! p->isDegenerate() && hitTestPlacement (*p, P))
            {
                selectPlacement (p, true);
                repaintDocument();
                toggled = true;
            }
        }
    }
    else if (allowMultiSelect && selected.size() >= 2)
    {
        pressGroup (list, P, mouseView);
    }
    else
    {
        pressSingle (list, P, mouseView);
    }

    marqueeAnchor = lastMouseImage;
    // Taken after the press has changed the selection. dragGroup pairs these copies with the
    // selected placements by index, so selection and list order must hold still during the drag.
    selectionAtPress.clear();
    for (auto* p : getSelectedPlacements())
        selectionAtPress.push_back (*p);
}

//==============================================================================
void SxPlacementTool::dragGroup (const std::vector<SxPlacement*>& selected, SxPoint P, bool constrain)
{
    // Applies one drag step to the box and to each selected placement. Unlike dragSingle it sends
    // no placementChanged; the callback hears of the group's change at the release.
    const float scale = getViewScale();
    // Gathered before anything moves, so the redrawn area also covers the places the placements
    // leave.
    SxKernelRect before = getPlacementBounds (selectionBox);
    std::vector<SxTransform> states;
    for (auto* p : selected)
    {
        before = unite (before, getPlacementBounds (*p));
        states.push_back (*p);
    }

    auto& box = selectionBox;
    if (isCorner (dragMode))
    {
        const float angle = (float) std::atan2 (P.x - box.center.x, P.y - box.center.y);
        const float distance = distanceBetweenPoints (P, box.center);
        // The ratio covers this step alone, as lastDistance advances each time, whereas the
        // orientation below is worked out from the press. A start orientation of 0.2 and a pointer
        // angle going from 1.0 to 1.5 give 0.2 - (1.0 - 1.5) = 0.7.
        const float ratio = cornerRatio (distance, lastDistance, box.size, scale);
        box.orientation = startOrientation - (startAngle - angle);
        if (! constrain)
            box.size = { box.size.width * ratio, box.size.height * ratio };
        // Updated even while Shift holds the size, so letting go of Shift does not make the group
        // jump in size.
        lastDistance = distance;
        box.updateCorners();
        for (auto* p : selected)
        {
            // Each placement has an orientation of its own, so it receives the box's turn in this
            // step, not the box's angle.
            p->orientation += box.orientation - selectionBoxAtPrevious.orientation;
            if (! constrain)
                p->size = { p->size.width * ratio, p->size.height * ratio };
            keepPlaceInBox (*p, selectionBoxAtPrevious, box);
            p->updateCorners();
        }
    }
    else if (dragMode == placementDragMove)
    {
        // Moves by the distance since the last step, so lastMouseImage has to advance at the end
        // of this branch.
        const SxPoint delta { P.x - lastMouseImage.x, P.y - lastMouseImage.y };
        for (auto* p : selected)
        {
            p->center = { p->center.x + delta.x, p->center.y + delta.y };
            p->updateCorners();
        }
        box.center = { box.center.x + delta.x, box.center.y + delta.y };
        box.updateCorners();
        lastMouseImage = P;
    }
    else if (isEdge (dragMode))
    {
        const auto minimum = callback != nullptr ? callback->getMinimumPlacementSize() : SxSize { 50.0f, 50.0f };
        dragTransformHandle (box, edgeHandleKindOf (dragMode), P, constrain, minimum);
        box.updateCorners();
        selectionBoxAtPrevious.updateCorners();
        for (size_t i = 0; i < selected.size() && i < selectionAtPress.size(); ++i)
        {
            // Refits a copy of the state at the press against the box at the press, not the result
            // of the last step, so rounding does not build up over a long drag.
            auto moved = placementOf (selectionAtPress[i]);
            moved.updateCorners();
            refitPlacementToFrame (moved, box, selectionBoxAtPress);
            selected[i]->center = moved.center;
            selected[i]->size = moved.size;
            selected[i]->orientation = moved.orientation;
            selected[i]->updateCorners();
        }
    }
    else
    {
        return; // a press that moves nothing renders nothing
    }

    observersVetoGroup (selected, states);
    SxKernelRect area = unite (before, getPlacementBounds (box));
    for (auto* p : selected)
        area = unite (area, getPlacementBounds (*p));
    // Dividing by the scale turns 95 view pixels into image units, 190 at a scale of 0.5. The
    // margin takes in knobs and buttons drawn outside the bounds.
    area = grown (area, 95.0f / scale);
    renderOrRepaint (area, callback == nullptr || callback->wantsLiveRender (this));
    // Must come last: the corner branch and the observers still need the box of the step before.
    selectionBoxAtPrevious = selectionBox;
}

void SxPlacementTool::dragSingle (const std::vector<SxPlacement*>& list, const std::vector<SxPlacement*>& selected,
                                  SxPoint P, bool constrain)
{
    // -1 means the press picked no placement, so there is nothing to drag.
    if (selectedIndex == -1)
        return;
    if (dragMode == placementDragNone)
    {
        repaintDocument();
        return;
    }
    const float scale = getViewScale();
    auto* p = selected[0];
    // Looked up again in case the list order has changed since the press.
    selectedIndex = indexIn (list, p);
    p->updateCorners();
    const auto before = getPlacementBounds (*p);
    const SxTransform prior = *p;

    if (isCorner (dragMode))
    {
        const float angle = (float) std::atan2 (P.x - p->center.x, P.y - p->center.y);
        const float distance = distanceBetweenPoints (P, p->center);
        const float ratio = cornerRatio (distance, lastDistance, p->size, scale);
        // Shift keeps the size and lets a corner drag turn the placement without scaling it.
        if (! constrain)
            p->size = { p->size.width * ratio, p->size.height * ratio };
        p->orientation = startOrientation - (startAngle - angle);
        observersVetoStep (p, prior);
        lastDistance = distance;
    }
    else if (dragMode == placementDragMove)
    {
        // Set from the pointer and the offset at the press rather than by adding steps, so no
        // error accumulates.
        p->center = { P.x + moveOffset.x, P.y + moveOffset.y };
        observersVetoStep (p, prior);
    }
    else if (isEdge (dragMode))
    {
        const auto minimum = callback != nullptr ? callback->getMinimumPlacementSize() : SxSize { 50.0f, 50.0f };
        dragTransformHandle (*p, edgeHandleKindOf (dragMode), P, constrain, minimum);
        observersVetoStep (p, prior);
    }
    p->updateCorners();
    // Button modes move nothing here; their action waits for the release.
    if (isButton (dragMode) || ! (isCorner (dragMode) || isEdge (dragMode) || dragMode == placementDragMove))
        return;

    const auto area = grown (unite (before, getPlacementBounds (*p)), 50.0f / scale);
    // Reports this one step, with the state after the previous step as "before" and false for "not
    // final". itemAtPrevious must advance after the call, or the callback would get the new state
    // twice.
    if (callback != nullptr)
        callback->placementChanged (this, p, itemAtPrevious, false);
    itemAtPrevious = *p;
    if (callback == nullptr || callback->wantsLiveRender (this))
        if (auto* main = GenericAppComponent::getInstance())
            main->renderArea (area, true);
    repaintImageArea (area);
}

void SxPlacementTool::documentMouseDrag (const juce::MouseEvent& e)
{
    const float scale = getViewScale();
    if (callback == nullptr || scale <= 0.0f || ! takesSinglePointerDrag (e, gestureActive))
        return;

    const auto P = toImage (e.position);
    // Keeps NaN and infinity out of the placements, where they would spread into corners, bounds
    // and rendered areas.
    if (! std::isfinite (P.x) || ! std::isfinite (P.y))
        return;
    const auto list = getPlacementList();
    const auto selected = getSelectedPlacements();
    if (dragMode == placementDragMarquee)
    {
        // The old marquee's area is taken before the corner moves and repainted with the new one,
        // so a shrinking marquee leaves no traces.
        const auto old = grown (spanned (marqueeAnchor, marqueeCorner), 50.0f / scale);
        marqueeCorner = P;
        const auto now = grown (spanned (marqueeAnchor, P), 50.0f / scale);
        repaintImageArea (unite (old, now));
        return;
    }
    if (selected.empty())
        return;
    const bool constrain = e.mods.isShiftDown();
    if (selected.size() >= 2)
        dragGroup (selected, P, constrain);
    else
        dragSingle (list, selected, P, constrain);
}

//==============================================================================
void SxPlacementTool::releaseMarquee (const std::vector<SxPlacement*>& list, bool add)
{
    const auto s = spanned (marqueeAnchor, marqueeCorner);
    // Cut to whole image pixels: a span from 10.7 to 50.2 is tested as 10 to 50.
    const SxKernelRect r { std::trunc (s.left), std::trunc (s.top), std::trunc (s.right), std::trunc (s.bottom) };
    commitNudge();
    for (auto* p : list)
    {
        p->updateCorners();
        const bool hit = ! p->isDegenerate() && placementIntersectsRect (*p, r);
        // With add, placements outside the marquee stay selected; otherwise the marquee replaces
        // the selection, and an empty one clears it.
        if (add)
            p->selected = p->selected || hit;
        else
            p->selected = hit;
    }
    rebuildSelectionBox();
    const auto selected = getSelectedPlacements();
    // A placement is named when exactly one is selected; null stands for none as well as for
    // several.
    if (callback != nullptr)
        callback->selectionChanged (this, selected.size() == 1 ? selected[0] : nullptr);
    repaintDocument();
}

// Turns the finished gesture into its one final report. A gesture that involved two pointers
// reports nothing here and merely has its state reset.
void SxPlacementTool::documentMouseUp (const juce::MouseEvent& e)
{
    int pointers = 0;
    if (callback == nullptr || ! takesRelease (e, pointers))
        return;
    if (pointers == 0 && ! gestureActive)
    {
        const auto list = getPlacementList();
        const auto selected = getSelectedPlacements();
        auto* main = GenericAppComponent::getInstance();
        if (dragMode == placementDragNone)
        {
            repaintDocument();
        }
        else if (dragMode == placementDragMarquee)
        {
            releaseMarquee (list, e.mods.isCommandDown());
        }
        else if (selected.size() <= 1)
        {
            if (selected.empty())
            {
                repaintDocument();
            }
            else
            {
                auto* p = selected[0];
                selectedIndex = indexIn (list, p);
                // Buttons act at the release, by the mode chosen at the press; the pointer's
                // position at the release is not looked at.
                if (dragMode == placementDragEditButton)
                    callback->editPlacement (this, p);
                else if (dragMode == placementDragDeleteButton)
                    callback->deletePlacement (this, p);
                else if (dragMode == placementDragDuplicateButton)
                    callback->duplicatePlacement (this, p);
                else
                {
                    repaintDocument();
                    p->updateCorners();
                    // A click without movement sends no change, though the area is still rendered
                    // once more.
                    if (geometryDiffers (*p, itemAtPress))
                        callback->placementChanged (this, p, itemAtPress, true);
                    // Where the preview renders went: the place at the press too.
                    if (main != nullptr)
                        main->renderArea (unite (getPlacementBounds (itemAtPress), getPlacementBounds (*p)), false);
                    mouseView = {};
                }
            }
        }
        else
        {
            repaintDocument();
            if (dragMode == placementDragDeleteButton)
                callback->deletePlacement (this, nullptr);
            else if (! isButton (dragMode))
            {
                selectionBox.updateCorners();
                // The callback receives the tool's own box here, not a placement from its list,
                // with the box at the press as the old state.
                if (geometryDiffers (selectionBox, selectionBoxAtPress))
                    callback->placementChanged (this, &selectionBox, selectionBoxAtPress, true);
                if (main != nullptr)
                    main->renderArea (unite (getPlacementBounds (selectionBoxAtPress), getPlacementBounds (selectionBox)),
                                      false);
                mouseView = {};
            }
        }
    }
    dragMode = placementDragNone;
    // Kept while other pointers are still down, so they cannot start to drag a placement halfway
    // through a gesture.
    if (pointers == 0)
        gestureActive = false;
}

void SxPlacementTool::documentMouseMove (const juce::MouseEvent& e)
{
    const float scale = getViewScale();
    if (callback == nullptr || scale <= 0.0f)
        return;
    const auto list = getPlacementList();
    // The previous hover is followed further down for its bounds, so a removed one has to be
    // dropped first. With an empty list this also ends the hover before the early return.
    forgetRemovedPlacements (list);
    if (list.empty())
        return;
    const auto P = toImage (e.position);
    auto* previous = hoveredPlacement;
    hoveredPlacement = nullptr;
    for (int i = (int) list.size(); --i >= 0;)
    {
        auto* p = list[(size_t) i];
        p->updateCorners();
        if (! p->isDegenerate() && hitTestPlacement (*p, P))
        {
            hoveredPlacement = p;
            break;
        }
    }
    repaintHoverChange (previous, hoveredPlacement);
}

//==============================================================================
bool SxPlacementTool::documentKeyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        if (callback != nullptr)
            callback->deleteSelectedPlacements (this);
        return false;
    }
    if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code) == 'a' && key.getModifiers().isCommandDown()
        && allowMultiSelect)
    {
        const auto list = getPlacementList();
        if (callback == nullptr || list.empty())
            return false;
        commitNudge();
        // Selects degenerate placements too, although the box built next leaves them out.
        for (auto* p : list)
            p->selected = true;
        rebuildSelectionBox (true);
        callback->selectionChanged (this, nullptr);
        repaintDocument();
        return false;
    }

    SxPoint direction;
    if (code == juce::KeyPress::rightKey)
        direction = { 1.0f, 0.0f };
    else if (code == juce::KeyPress::leftKey)
        direction = { -1.0f, 0.0f };
    else if (code == juce::KeyPress::upKey)
        direction = { 0.0f, -1.0f };
    else if (code == juce::KeyPress::downKey)
        direction = { 0.0f, 1.0f };
    else
        return false;

    const auto selected = getSelectedPlacements();
    // The arrow key still counts as handled when nothing is selected.
    if (selected.empty())
        return true;
    // The first 20 steps move by 1 image unit and later ones by 5, so 22 repeats travel 20 + 10 =
    // 30. Letting go of the key resets the count.
    const float step = nudgeRepeatCount > 19 ? 5.0f : 1.0f;
    ++nudgeRepeatCount;
    forgetRemovedPlacements (getPlacementList());
    // Start states are taken once, at the first step; later steps add to the same nudge, so the
    // commit can report the place before all of them.
    if (! nudgeActive || nudgedPlacements.empty())
    {
        nudgedPlacements = selected;
        nudgeStartStates.clear();
        for (auto* p : selected)
            nudgeStartStates.push_back (*p);
    }
    const auto before = getPlacementsBounds (nudgedPlacements);
    for (auto* p : nudgedPlacements)
    {
        const SxTransform prior = *p;
        p->center = { p->center.x + step * direction.x, p->center.y + step * direction.y };
        p->updateCorners();
        observersVetoStep (p, prior);
    }
    const float scale = getViewScale();
    // With no usable scale the margin is left out rather than dividing by zero.
    const auto area = scale > 0.0f ? grown (unite (before, getPlacementsBounds (nudgedPlacements)), 95.0f / scale)
                                   : unite (before, getPlacementsBounds (nudgedPlacements));
    // Each step is reported against the start of the nudge, whereas a drag step is reported
    // against the step before it.
    if (callback != nullptr)
        callback->placementChanged (this, nudgedPlacements[0], placementOf (nudgeStartStates[0]), false);
    if (auto* main = GenericAppComponent::getInstance())
        main->renderArea (area, true);
    // A key pressed during the wait carries the nudge on, so the pending commit is called off
    // until the next key release.
    stopTimer (nudgeTimer);
    nudgeActive = true;
    return true;
}

// A key release starts a one-second wait before the nudge is committed, so several taps in quick
// succession become one change. Without an open nudge the event is left unhandled.
bool SxPlacementTool::documentKeyStateChanged (bool isKeyDown)
{
    if (isKeyDown || ! nudgeActive)
        return false;
    nudgeRepeatCount = 0;
    stopTimer (nudgeTimer);
    startTimer (nudgeTimer, 1000);
    return true;
}

//==============================================================================
void SxPlacementTool::paintPlacementFrame (juce::Graphics& g, const juce::Rectangle<float>& area, SxPlacement* item,
                                           bool withKnobs, float opacity)
{
    SxPoint v[4];
    // toViewOutline stands last because it follows the pointer and fills v for the drawing below.
    if (item == nullptr || ! item->selected || ! toViewOutline (*item, v))
        return;
    const auto outline = outlinePath (v);
    // A dark line of 3 pixels under a white one of 2 leaves a thin dark rim. The opacity must lie
    // between 0 and 1, as a larger product would wrap in the cast to uint8; 0.65 gives the white
    // line an alpha of 165.
    g.setColour (juce::Colour ((juce::uint8) 0, 0, 0, (juce::uint8) (int) (100.0f * opacity)));
    g.strokePath (outline, juce::PathStrokeType (3.0f));
    g.setColour (juce::Colour ((juce::uint8) 255, 255, 255, (juce::uint8) (int) (255.0f * opacity)));
    g.strokePath (outline, juce::PathStrokeType (2.0f));
    if (! withKnobs)
        return;
    for (auto& corner : v)
        drawKnob (g, corner);
    drawKnob (g, toView (item->center));
    paintEdgeHandles (g, area, item);
}

void SxPlacementTool::paintEdgeHandles (juce::Graphics& g, const juce::Rectangle<float>&, SxPlacement* item)
{
    if (! edgeHandlesEnabled || item == nullptr)
        return;
    for (int k = 4; k < 8; ++k)
        drawKnob (g, toView (getPlacementHandlePoint (*item, k)));
}

void SxPlacementTool::paintRotateHandle (juce::Graphics& g, const juce::Rectangle<float>&, SxPlacement* item)
{
    if (item == nullptr)
        return;
    item->updateCorners();
    const float a = (float) item->orientation;
    // The knob sits 25 view pixels beyond half the item's height: a height of 100 at a scale of 2
    // gives a radius of 125.
    const float r = getViewScale() * item->size.height / 2.0f + 25.0f;
    const auto c = toView (item->center);
    // Sine for x and cosine for y match the swapped atan2 of the drag code, so an orientation of 0
    // puts the knob straight below the centre.
    const SxPoint knob { c.x + r * std::sin (a), c.y + r * std::cos (a) };
    g.setColour (juce::Colours::white);
    g.drawLine (c.x, c.y, knob.x, knob.y, 2.0f);
    drawKnob (g, knob);
}

void SxPlacementTool::paintItemButtons (juce::Graphics& g, const juce::Rectangle<float>&, SxPlacement* item)
{
    if (item == nullptr)
        return;
    // Edit and duplicate are drawn for a single placement and left out for a group, where just the
    // delete button remains.
    const bool single = getSelectedPlacements().size() == 1;
    auto draw = [&g] (const juce::Image& image, SxPoint at) {
        // 11 pixels before the point and 23 in all centre the picture on the pixel at that point,
        // at the same size for each zoom.
        if (image.isValid())
            g.drawImage (image, juce::Rectangle<float> (at.x - 11.0f, at.y - 11.0f, 23.0f, 23.0f));
    };
    if (showDeleteButton)
        draw (getButtonImage (0), getButtonPosition (item, 0));
    if (showEditButton && single)
        draw (getButtonImage (1), getButtonPosition (item, 1));
    if (showDuplicateButton && single)
        draw (getButtonImage (2), getButtonPosition (item, 2));
}

void SxPlacementTool::paintOverlay (juce::Graphics& g, juce::Rectangle<float> area)
{
    if (callback == nullptr)
        return;
    const auto list = getPlacementList();
    // Painting follows hoveredPlacement further down, so removed placements are dropped before
    // that.
    forgetRemovedPlacements (list);
    if (list.empty())
        return;
    const auto selected = getSelectedPlacements();
    if (selected.size() <= 1)
    {
        for (auto* p : selected)
        {
            paintPlacementFrame (g, area, p, true, 1.0f);
            if (! p->isDegenerate())
                paintItemButtons (g, area, p);
        }
    }
    else
    {
        if (outlineEachSelected)
        {
            juce::Graphics::ScopedSaveState state (g);
            for (auto* p : selected)
                paintPlacementFrame (g, area, p, false, 0.65f);
        }
        selectionBox.updateCorners();
        // Drawn here rather than by paintPlacementFrame, which would add the edge handles; a group
        // that does not act as one item cannot be resized by its edges.
        if (! groupAsItem)
        {
            SxPoint v[4];
            toViewCorners (selectionBox, v);
            const auto outline = outlinePath (v);
            g.setColour (juce::Colour ((juce::uint8) 40, 40, 40, (juce::uint8) 100));
            g.strokePath (outline, juce::PathStrokeType (3.0f));
            g.setColour (juce::Colour ((juce::uint8) 255, 255, 255, (juce::uint8) 225));
            g.strokePath (outline, juce::PathStrokeType (1.0f));
            for (auto& corner : v)
                drawKnob (g, corner);
            drawKnob (g, toView (selectionBox.center));
            paintItemButtons (g, area, &selectionBox);
        }
        else
        {
            // paintPlacementFrame draws nothing for an unselected item, and selectPlacement
            // replaces the box with a fresh one, so the flag is set before each paint.
            selectionBox.selected = true;
            paintPlacementFrame (g, area, &selectionBox, true, 1.0f);
            paintItemButtons (g, area, &selectionBox);
        }
    }

    // A selected placement already has its frame, so the hover outline is kept for the others.
    if (hoverOutlineEnabled && hoveredPlacement != nullptr && ! hoveredPlacement->selected
        && ! hoveredPlacement->isDegenerate())
    {
        SxPoint v[4];
        toViewCorners (*hoveredPlacement, v);
        g.setColour (juce::Colour ((juce::uint8) 255, 255, 255, (juce::uint8) 150));
        g.strokePath (outlinePath (v), juce::PathStrokeType (1.1f));
    }

    if (dragMode == placementDragMarquee)
        paintMarquee (g, marqueeAnchor, marqueeCorner);

    // Comes last so that the callback paints above the tool's own frames; with an empty list this
    // point is not reached.
    callback->paintPlacementExtras (this, g, getDocument());
}
