/*
 * Turns presses, drags and releases on the document view into panBy, zoomToExactly and fitInWindow
 * calls. A press records an anchor (the pointer, or the midpoint and spread of two), each drag
 * step moves the view by the distance from that anchor and then advances it, and the release
 * handles a double click or a snap back before it clears the state. The order matters: a drag with
 * no anchor from a press does nothing.
 */
#include "tools/SxPanTool.h"

#include "document/GenericAppDocument.h"
#include "ui/kit/base/SxKitArtwork.h"

#include <cmath>

namespace
{
juce::Point<int> wholePosition (juce::Point<float> p)
{
    return { juce::roundToInt (p.x), juce::roundToInt (p.y) };
}

// Each coordinate halved as integers, toward zero.
juce::Point<int> midpoint (const SxPointerRecord& a, const SxPointerRecord& b)
{
    const auto p = wholePosition (a.position), q = wholePosition (b.position);
    return { (p.x + q.x) / 2, (p.y + q.y) / 2 };
}
} // namespace

SxPanTool::SxPanTool()
    : SxPanTool ("panTool", SxKitArtwork::get ("panToolNormal.png"), SxKitArtwork::get ("panToolOver.png"),
                 SxKitArtwork::get ("panToolActive.png"))
{
}

SxPanTool::SxPanTool (const juce::String& name, const juce::Image& normal, const juce::Image& over,
                      const juce::Image& active)
    : SxTool (name, normal, over, active)
{
    setTooltip ("Drag to move the picture; double-click to fit or look closer (space bar)");
}

float SxPanTool::getFitScale() const
{
    auto* view = getDocument();
    if (view == nullptr || view->getImage() == nullptr)
        return 0.0f;
    const float vw = (float) view->getWidth(), vh = (float) view->getHeight();
    const float iw = (float) view->getImage()->getWidth(), ih = (float) view->getImage()->getHeight();
    if (vw <= 0.0f || vh <= 0.0f || iw <= 0.0f || ih <= 0.0f)
        return 0.0f;
    // The tighter direction wins: a 1000 x 800 view and a 2000 x 1000 image give min (0.425, 0.68)
    // = 0.425.
    return juce::jmin (vw * fitFactor / iw, vh * fitFactor / ih);
}

void SxPanTool::reset()
{
    pinchDistance = 0.0f;
    lastPosition = {};
    dragging = false;
}

void SxPanTool::documentMouseDown (const juce::MouseEvent& e)
{
    lastPosition = {};
    auto* view = getDocument();
    if (view == nullptr)
        return;
    const auto records = view->getPointerRecords();
    if (records.size() == 2)
    {
        lastPosition = midpoint (records[0], records[1]);
        // Measured between the press points, so the first drag step scales by all the movement
        // since the press.
        pinchDistance = records[0].mouseDownPosition.getDistanceFrom (records[1].mouseDownPosition);
    }
    else if (records.size() == 1)
    {
        lastPosition = e.getPosition();
    }
}

void SxPanTool::documentMouseDrag (const juce::MouseEvent& e)
{
    auto* view = getDocument();
    if (view == nullptr || lastPosition.x == 0 || lastPosition.y == 0)
        return;
    const auto records = view->getPointerRecords();

    const auto travel = e.getPosition() - e.getMouseDownPosition();
    const int distance = (int) std::sqrt ((double) travel.x * travel.x + (double) travel.y * travel.y);
    // The distance is cut to whole pixels, so 8.9 still counts as 8 and does not pan. Once
    // dragging is set the threshold no longer applies, and the picture follows even back to the
    // press point.
    if ((distance > dragThreshold || dragging) && records.size() == 1)
    {
        dragging = true;
        // The first step carries the travel below the threshold too.
        auto offset = (e.getPosition() - lastPosition).toFloat();
        view->panBy (offset);
        lastPosition = e.getPosition();
        return;
    }

    // Both pointers send drags; acting on source 0 alone keeps a pinch step from being applied
    // twice.
    if (records.size() != 2 || e.source.getIndex() != 0)
        return;
    const float d = records[0].position.getDistanceFrom (records[1].position);
    if (pinchDistance > 0.0f)
    {
        // Set unsnapped: the view's stepped zoom would turn every small
        // pinch into a doubling.
        const float wanted = d / pinchDistance * view->getScale();
        if (std::isfinite (wanted))
            view->zoomToExactly (juce::jlimit (minPinchScale, maxPinchScale, wanted));
    }
    // Rebased at each step, because the next ratio multiplies the scale just set, not the one at
    // the press.
    pinchDistance = d;
    const auto m = midpoint (records[0], records[1]);
    auto offset = (m - lastPosition).toFloat();
    view->panBy (offset);
    lastPosition = m;
}

void SxPanTool::documentMouseUp (const juce::MouseEvent& e)
{
    auto* view = getDocument();
    const float fit = getFitScale();
    if (view != nullptr && fit > 0.0f)
    {
        const float scale = view->getScale();
        if (e.getNumberOfClicks() >= 2)
        {
            // Within 0.1 of the fit counts as fitted: with a fit of 0.4, a scale of 0.45 zooms to
            // 0.8, while 0.6 goes back to the fit.
            if (scale >= fit + 0.1f || scale <= fit - 0.1f)
                view->fitInWindow (true);
            else
                view->zoomAboutPoint (e.getPosition().toFloat(), true, 2.0f * fit);
        }
        else if (lastPosition.x != 0 && lastPosition.y != 0 && view->getPointerRecords().size() == 1
                 && fit >= scale)
        {
            // A pan that ends zoomed out at or below fit snaps back.
            view->fitInWindow (true);
        }
    }
    reset();
}
