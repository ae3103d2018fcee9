#pragma once
// The small geometry every placement tool shares: how far a knob reaches,
// the rectangles a step renders, the corner-drag ratio and the marquee's
// span. Points are image pixels unless a name says view.
#include "core/SxKernelRect.h"
#include "core/SxPlacement.h"
#include "core/SxPlacementHandles.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sx::placement
{
/** Distance in view pixels at which a knob or button is taken. */
constexpr float knobReach = 15.0f;

/** A placement carrying only t's geometry (a stored start state). */
inline SxPlacement placementOf (const SxTransform& t)
{
    SxPlacement p;
    static_cast<SxTransform&> (p) = t;
    return p;
}

template <class Item>
bool isListed (const std::vector<Item*>& items, const Item* item)
{
    return item != nullptr && std::find (items.begin(), items.end(), item) != items.end();
}

inline SxPoint midpointOf (SxPoint a, SxPoint b)
{
    return { (a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f };
}

/** The union; the unset rectangle stands for nothing. */
inline SxKernelRect unite (const SxKernelRect& a, const SxKernelRect& b)
{
    if (a.isUnset())
        return b;
    if (b.isUnset())
        return a;
    return { juce::jmin (a.left, b.left), juce::jmin (a.top, b.top), juce::jmax (a.right, b.right),
             juce::jmax (a.bottom, b.bottom) };
}

/** r grown by margin on every side; nothing and the all-zero rectangle stay. */
inline SxKernelRect grown (SxKernelRect r, float margin)
{
    if (r.isUnset() || r.isAllZero() || ! std::isfinite (margin))
        return r;
    return { r.left - margin, r.top - margin, r.right + margin, r.bottom + margin };
}

inline SxKernelRect spanned (SxPoint a, SxPoint b)
{
    return { juce::jmin (a.x, b.x), juce::jmin (a.y, b.y), juce::jmax (a.x, b.x), juce::jmax (a.y, b.y) };
}

/** Union of the items' bounds; (0, 0, 0, 0) for none. */
template <class Item>
SxKernelRect boundsOf (const std::vector<Item*>& items)
{
    if (items.empty())
        return { 0.0f, 0.0f, 0.0f, 0.0f };
    SxKernelRect r;
    for (auto* item : items)
        r = unite (r, getPlacementBounds (*item));
    return r;
}

/** True when some item (its corners brought up to date) lies under P. */
template <class Item>
bool anyItemAt (const std::vector<Item*>& items, SxPoint P)
{
    for (auto* item : items)
    {
        item->updateCorners();
        if (! item->isDegenerate() && hitTestPlacement (*item, P))
            return true;
    }
    return false;
}

/** Moves item's centre so that it keeps its place in the box as the box goes
    from "from" to "to"; a collapsed box has no places. */
inline void keepPlaceInBox (SxPlacement& item, const SxPlacement& from, const SxPlacement& to)
{
    if (from.isDegenerate() || to.isDegenerate())
        return;
    float x = item.center.x, y = item.center.y;
    placementToLocal (from, x, y);
    placementFromLocal (to, x, y);
    if (std::isfinite (x) && std::isfinite (y))
        item.center = { x, y };
}

/** A corner drag's size ratio; 1 when the larger side would fall below three
    knob reaches (or to nothing), and when there is no previous distance. */
inline float cornerRatio (float distance, float lastDistance, SxSize size, float viewScale)
{
    if (! (lastDistance > 0.0f))
        return 1.0f;
    const float ratio = distance / lastDistance;
    if (! std::isfinite (ratio))
        return 1.0f;
    const float smallest = (float) (3 * (int) (knobReach / viewScale));
    const float larger = juce::jmax (size.width, size.height) * ratio;
    if (ratio < 1.0f && (larger < smallest || larger < 1.0f))
        return 1.0f;
    return ratio;
}

/** One step of a corner drag that scales p about its centre by the change
    of the pointer's distance and, unless keepTurn, turns it by the pointer's
    angle since the press. Returns the step's ratio. */
inline float scaleAndTurnAboutCentre (SxPlacement& p, SxPoint P, float& lastDistance, float startOrientation,
                                      float startAngle, bool keepTurn, float viewScale)
{
    const float angle = (float) std::atan2 (P.x - p.center.x, P.y - p.center.y);
    const float dist = distanceBetweenPoints (P, p.center);
    const float ratio = cornerRatio (dist, lastDistance, p.size, viewScale);
    p.size = { p.size.width * ratio, p.size.height * ratio };
    if (! keepTurn)
        p.orientation = startOrientation - (startAngle - angle);
    lastDistance = dist;
    return ratio;
}

/** The outline corner 0 - 2 - 3 - 1 of four view points. */
inline juce::Path outlinePath (const SxPoint (&v)[4])
{
    juce::Path path;
    path.startNewSubPath (v[0].x, v[0].y);
    path.lineTo (v[2].x, v[2].y);
    path.lineTo (v[3].x, v[3].y);
    path.lineTo (v[1].x, v[1].y);
    path.closeSubPath();
    return path;
}
} // namespace sx::placement
