/*
 * Turns drags, wheel turns and scroll-to requests into view positions. A press stops running
 * motion and records where it began, each drag event moves the view and measures speed, and a fast
 * enough release starts a glide. The glide and the eased scroll-to each run on their own timer,
 * which timerCallback stops on entry and restarts while there is motion left. The drag position,
 * speed and direction are shared between the mouse handlers and the glide.
 */
#include "ui/kit/layout/SxScroller.h"

#include <cmath>

#include "ui/kit/animation/Easing.h"

SxScroller::SxScroller (const juce::String& name)
    : juce::Viewport (juce::String()),
      lookAndFeel (std::make_unique<SxScrollerLookAndFeel>())
{
    setName (name);
    setLookAndFeel (lookAndFeel.get());
    // The kit's own drag scrolling replaces the viewport's touch dragging.
    setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
}

SxScroller::~SxScroller()
{
    stopTimer (momentumTimerId);
    stopTimer (scrollToTimerId);
    // Only the children of the content are deleted here; the content component itself is left to
    // the viewport.
    if (auto* content = getViewedComponent())
        content->deleteAllChildren();
    // The look-and-feel member is destroyed after this body, so the component must let go of it
    // first.
    setLookAndFeel (nullptr);
}

// Returns the content's position, which is the negated view position. With content 500 wide and
// 200 visible, a view x of 400 gives max(-300, -400) = -300. Content smaller than the view stays
// at 0.
juce::Point<int> SxScroller::clampedContentPosition (juce::Point<int> pos) const
{
    // Mirrors the viewport's own clamping of a view position.
    auto* content = getViewedComponent();
    if (content == nullptr)
        return {};
    return { juce::jmax (juce::jmin (0, getMaximumVisibleWidth() - content->getWidth()), juce::jmin (0, -pos.x)),
             juce::jmax (juce::jmin (0, getMaximumVisibleHeight() - content->getHeight()), juce::jmin (0, -pos.y)) };
}

bool SxScroller::animateScrollTo (juce::Point<int> target, bool keepX, bool keepY)
{
    stopTimer (momentumTimerId);
    const auto view = getViewPosition();

    if (! keepX)
    {
        scrollStart.x = (float) view.x;
        scrollDelta.x = (float) (target.x - view.x);
    }
    if (! keepY)
    {
        scrollStart.y = (float) view.y;
        scrollDelta.y = (float) (target.y - view.y);
    }

    // Clamped positions are compared so that a target beyond the edge starts no animation when the
    // view is already there: with a limit of 300, views 300 and 400 both clamp to -300.
    const juce::Point<int> end ((int) ((float) view.x + scrollDelta.x), (int) ((float) view.y + scrollDelta.y));
    if (clampedContentPosition (view) == clampedContentPosition (end))
        return false;

    // Zero marks a clock not yet read; the first tick fills it in, so the duration counts from
    // that tick and not from this call.
    scrollStartTime = 0;
    scrollElapsed = 0;
    scrollDuration = scrollToDurationMs;
    startTimer (scrollToTimerId, tickMs);
    return true;
}

void SxScroller::mouseDown (const juce::MouseEvent& e)
{
    if (! dragToScroll)
        return;

    stopTimer (momentumTimerId);
    stopTimer (scrollToTimerId);
    setViewPosition (getViewPosition());

    dragMoved = false;
    // Taken relative to the scroller, because the content moves under the pointer while it is
    // dragged.
    lastDragPosition = e.getEventRelativeTo (this).getPosition();
    lastEventTime = e.eventTime.toMilliseconds();
}

void SxScroller::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragToScroll)
        return;

    dragMoved = false;
    const auto p = e.getEventRelativeTo (this).getPosition();
    if (! lastDragPosition.has_value())
        return;

    // A pointer moving left gives a positive dx, which raises the view position and makes the
    // content follow the pointer.
    const int dx = lastDragPosition->x - p.x;
    const int dy = lastDragPosition->y - p.y;
    const int d = horizontal ? dx : dy;
    momentumDirection = d < 0 ? -1 : 1;

    const auto now = e.eventTime.toMilliseconds();
    auto dt = now - lastEventTime;
    lastEventTime = now;
    // Two events can carry the same millisecond; one is used to avoid dividing by zero.
    if (dt == 0)
        dt = 1;
    // Speed is in pixels per millisecond without a sign, which momentumDirection holds: 12 pixels
    // in 16 ms give 0.75.
    momentumSpeed = std::abs ((float) d / (float) dt);

    const auto view = getViewPosition();
    if (horizontal)
    {
        // Below the threshold the last position is left alone, so the first real move catches up:
        // pressed at 100, nothing moves at 95, and at 90 the view shifts by 10.
        if (std::abs (e.getDistanceFromDragStartX()) > dragThreshold)
        {
            setViewPosition (view.x + dx, view.y);
            lastDragPosition->x = p.x;
            dragMoved = true;
        }
    }
    else if (std::abs (e.getDistanceFromDragStartY()) > dragThreshold)
    {
        setViewPosition (view.x, view.y + dy);
        lastDragPosition->y = p.y;
        dragMoved = true;
    }

    // The child under the pointer must not take this release as a click.
    if (e.eventComponent != this && dragMoved)
    {
        // The old child setting is read before it is switched off, so mouseExit is sent on the
        // first moving event of a drag and not repeated on later ones.
        bool self = false, children = false;
        getInterceptsMouseClicks (self, children);
        setInterceptsMouseClicks (false, false);
        // A button judges the release by its state after the last drag event,
        // which it has already had; tell it the pointer has left.
        if (children && e.eventComponent != nullptr)
            e.eventComponent->mouseExit (e.getEventRelativeTo (e.eventComponent));
    }
}

void SxScroller::mouseUp (const juce::MouseEvent& e)
{
    if (! dragToScroll)
        return;

    // Undoes the switch-off in mouseDrag, and must run even if the last drag event did not move
    // the view.
    if (e.eventComponent != this)
        setInterceptsMouseClicks (true, true);

    if (dragMoved)
    {
        lastDragPosition = e.getEventRelativeTo (this).getPosition();
        if (momentumSpeed > minimumGlideSpeed)
            startTimer (momentumTimerId, tickMs);
    }
}

void SxScroller::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! wheelScrollsHorizontally)
    {
        juce::Viewport::mouseWheelMove (e, wheel);
        return;
    }

    auto* content = getViewedComponent();
    if (e.eventComponent != this || ! dragToScroll || content == nullptr)
        return;

    // The stronger wheel axis wins, so a vertical wheel also scrolls sideways.
    float w = std::abs (wheel.deltaY) > std::abs (wheel.deltaX) ? wheel.deltaY : wheel.deltaX;
    if (w == 0.0f)
        return;

    // A delta of 0.1 becomes 22.4 and then a step of 22. Tiny deltas are raised to one whole
    // pixel, since rounding could otherwise turn them into no movement.
    w = w * 14.0f * 16.0f;
    if (w > 0.0f && w < 1.0f)
        w = 1.0f;
    else if (w < 0.0f && w > -1.0f)
        w = -1.0f;
    const int step = (int) std::nearbyint (w);

    const auto view = getViewPosition();
    // The inner maximum keeps the range valid when the content is narrower than the view; x is
    // then 0.
    const int x = juce::jlimit (0, juce::jmax (0, content->getWidth() - getViewWidth()), view.x - step);

    stopTimer (momentumTimerId);
    stopTimer (scrollToTimerId);
    setViewPosition (x, view.y);
}

void SxScroller::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    if (callback != nullptr)
        callback->scrollerVisibleAreaChanged (this, newVisibleArea);
}

void SxScroller::timerCallback (int timerId)
{
    stopTimer (timerId);

    if (timerId == momentumTimerId)
    {
        // Speed drops by 7 percent per tick, but by at least 0.005, so it reaches zero instead of
        // shrinking endlessly. From 1.0 it falls to 0.93, and a view at 100 moves by 27.9 to 127.
        float dec = (float) (0.07 * (double) momentumSpeed);
        if (dec <= 0.005f)
            dec = 0.005f;
        momentumSpeed = juce::jmax (0.0f, momentumSpeed - dec);

        float step = momentumSpeed * (float) tickMs;
        if (momentumDirection < 0)
            step = -step;

        const auto view = getViewPosition();
        if (horizontal)
            setViewPosition ((int) ((float) view.x + step), view.y);
        else
            setViewPosition (view.x, (int) ((float) view.y + step));

        if (momentumSpeed > 0.0f)
            startTimer (momentumTimerId, tickMs);
    }
    else if (timerId == scrollToTimerId)
    {
        const auto now = millisecondClock();
        if (scrollStartTime == 0)
            scrollStartTime = now;
        // Capped at the duration so the last tick evaluates the easing exactly at its end, even
        // when the timer fires late.
        scrollElapsed = juce::jmin ((juce::int32) (now - scrollStartTime), scrollDuration);

        auto axis = [this] (float start, float delta) {
            if (delta == 0.0f)
                return (int) start;
            return (int) easeValue (sineOut, (float) scrollElapsed, start, delta, (float) scrollDuration);
        };
        setViewPosition (axis (scrollStart.x, scrollDelta.x), axis (scrollStart.y, scrollDelta.y));
        repaint();

        if (scrollElapsed < scrollDuration)
            startTimer (scrollToTimerId, tickMs);
    }
}
