/*
 * Tests how SxScroller turns drags, glides, animated jumps and wheel moves into view positions,
 * and when it keeps clicks from its content. The fixture's helpers build a press, drags and a
 * release on a child, in that order, and share the press point and the last time stamp. The
 * fixture tests run no message loop, so a started timer only shows as running and the test steps
 * it through timerCallback. The final test sends its events through a desktop window's peer, to
 * see whether a button gets its click.
 */
#include <gtest/gtest.h>

#include "tests/kit/KitTestEvents.h"
#include "ui/kit/animation/Easing.h"
#include "ui/kit/layout/SxScroller.h"

using kittest::mouseAt;

namespace
{
/** Whether clicks reach the scroller's children (the content's buttons). */
bool takesClicks (const juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return children;
}

/** A 100 x 50 scroller over a 1000 x 500 content with one child covering it. */
struct ScrollerFixture : ::testing::Test
{
    ScrollerFixture()
    {
        scroller.setBounds (0, 0, 100, 50);
        // Without bars the whole 100 x 50 shows content, so the furthest view position is 1000 -
        // 100 = 900 across and 500 - 50 = 450 down.
        scroller.setScrollBarsShown (false, false);
        auto* content = new juce::Component();
        content->setBounds (0, 0, 1000, 500);
        child = new juce::Component();
        child->setBounds (0, 0, 1000, 500);
        content->addAndMakeVisible (child);
        scroller.setViewedComponent (content, true);
        // True includes nested children, so the scroller also hears presses that land on the
        // child.
        content->addMouseListener (&scroller, true);
    }

    /** An event on the child at a point given in the scroller's coordinates. */
    juce::MouseEvent childEvent (juce::Point<float> p, juce::int64 t)
    {
        // The child moves with the content, so points are converted at the current scroll
        // position: with the view at 9, scroller x 41 is child x 50. The press point is converted
        // anew for the same reason.
        auto toChild = [this] (juce::Point<float> q) { return child->getLocalPoint (&scroller, q); };
        return mouseAt (*child, toChild (p), t, toChild (down));
    }

    /** Presses on the child at downX, then drags to each x in turn. */
    void dragChild (float downX, std::initializer_list<float> xs, juce::int64 step = 10)
    {
        down = { downX, 25.0f };
        lastTime = 1000;
        scroller.mouseDown (childEvent (down, lastTime));
        for (auto x : xs)
        {
            lastTime += step;
            scroller.mouseDrag (childEvent ({ x, 25.0f }, lastTime));
        }
    }

    // Continues the press begun by dragChild, 10 ms after the last event, with the press point
    // unchanged.
    void dragTo (float x)
    {
        lastTime += 10;
        scroller.mouseDrag (childEvent ({ x, 25.0f }, lastTime));
    }

    void releaseChild (float x) { scroller.mouseUp (childEvent ({ x, 25.0f }, lastTime)); }

    SxScroller scroller { "testScroller" };
    juce::Component* child = nullptr;
    juce::Point<float> down;
    juce::int64 lastTime = 0;
};
} // namespace

TEST_F (ScrollerFixture, DragScrollsOnlyBeyondEightPixelsAndThenCoversTheWholeDistance)
{
    dragChild (50.0f, { 42.0f });
    EXPECT_EQ (scroller.getViewPositionX(), 0);
    EXPECT_FALSE (scroller.dragMoved);
    EXPECT_TRUE (takesClicks (scroller));

    // The view moves by the full 9 px from the press, not by the 1 px since the last event.
    dragTo (41.0f);
    EXPECT_EQ (scroller.getViewPositionX(), 9);
    EXPECT_TRUE (scroller.dragMoved);
    // A scrolled drag keeps the child from taking the release as a click.
    EXPECT_FALSE (takesClicks (scroller));

    releaseChild (41.0f);
    EXPECT_TRUE (takesClicks (scroller));
}

TEST_F (ScrollerFixture, EqualTimeStampsCountAsOneMillisecond)
{
    // The last step is 10 px in 0 ms; counted as 1 ms it gives 10 px/ms and avoids a division by
    // zero. Dragging left moves the view right, hence direction 1.
    dragChild (50.0f, { 30.0f, 20.0f }, 0);
    EXPECT_FLOAT_EQ (scroller.momentumSpeed, 10.0f);
    EXPECT_EQ (scroller.momentumDirection, 1);
}

TEST_F (ScrollerFixture, VerticalScrollerIgnoresHorizontalDrags)
{
    scroller.horizontal = false;
    dragChild (50.0f, { 10.0f });
    EXPECT_EQ (scroller.getViewPosition(), juce::Point<int> (0, 0));
    lastTime += 10;
    // Now 20 px above the press at y 25, so the view goes down by 20, while the 40 px to the left
    // still count for nothing.
    scroller.mouseDrag (childEvent ({ 10.0f, 5.0f }, lastTime));
    EXPECT_EQ (scroller.getViewPosition(), juce::Point<int> (0, 20));
}

TEST_F (ScrollerFixture, GlideStartsOnlyAboveTheMinimumSpeedAndSlowsEachTick)
{
    struct Case { float toX; juce::int64 dtMs; bool glides; };
    // 9 px over 200 ms = 0.045 px/ms; 20 px over 10 ms = 2 px/ms.
    for (auto c : { Case { 41.0f, 200, false }, Case { 30.0f, 10, true } })
    {
        SCOPED_TRACE (c.dtMs);
        scroller.setViewPosition (0, 0);
        dragChild (50.0f, { c.toX }, c.dtMs);
        releaseChild (c.toX);
        EXPECT_EQ (scroller.isTimerRunning (SxScroller::momentumTimerId), c.glides);
        // Leaves no timer running for the next case, whose check would otherwise see the old one.
        scroller.stopTimer (SxScroller::momentumTimerId);
    }

    // The speed is reduced before the first step: v = 2 -> 1.86, 55.8 px.
    const int before = scroller.getViewPositionX();
    scroller.momentumSpeed = 2.0f;
    scroller.momentumDirection = 1;
    scroller.timerCallback (SxScroller::momentumTimerId);
    // The decrement is 7 % of the speed: 2 - 0.14 = 1.86. A 30 ms tick then gives 55.8 px, of
    // which the int position keeps 55.
    EXPECT_FLOAT_EQ (scroller.momentumSpeed, 1.86f);
    EXPECT_EQ (scroller.getViewPositionX(), before + 55);
    // The loop above stopped this timer, so the callback itself has started it again for the next
    // step.
    EXPECT_TRUE (scroller.isTimerRunning (SxScroller::momentumTimerId));

    // Below 0.005 / 0.07 the fixed minimum decrement applies; the glide ends.
    scroller.momentumSpeed = 0.05f;
    int ticks = 0;
    // The tick limit keeps the test from hanging should the glide not end.
    while (scroller.isTimerRunning (SxScroller::momentumTimerId) && ticks < 1000)
    {
        scroller.timerCallback (SxScroller::momentumTimerId);
        ++ticks;
    }
    EXPECT_GE (ticks, 10);   // 0.05 / 0.005, give or take float rounding
    EXPECT_LE (ticks, 11);
    EXPECT_EQ (scroller.momentumSpeed, 0.0f);
}

TEST_F (ScrollerFixture, GlideIntoTheEndStaysAtTheEnd)
{
    // The end is at 900. The first step, 0.93 px/ms x 30 ms = 27.9 px, would overshoot the
    // remaining 10 px.
    scroller.setViewPosition (890, 0);
    scroller.momentumSpeed = 1.0f;
    scroller.momentumDirection = 1;
    scroller.startTimer (SxScroller::momentumTimerId, SxScroller::tickMs);
    while (scroller.isTimerRunning (SxScroller::momentumTimerId))
    {
        scroller.timerCallback (SxScroller::momentumTimerId);
        EXPECT_LE (scroller.getViewPositionX(), 900);
    }
    EXPECT_EQ (scroller.getViewPositionX(), 900);
}

TEST_F (ScrollerFixture, AnimatedScrollToFollowsSineOutOnTheTestClock)
{
    juce::uint32 now = 5000;
    // The lambda reads now by reference, so adding to now moves the animation on without waiting.
    scroller.millisecondClock = [&now] { return now; };

    // The view is already at the target, so nothing starts and the result is false.
    EXPECT_FALSE (scroller.animateScrollTo ({ 0, 0 }, false, false));
    EXPECT_FALSE (scroller.isTimerRunning (SxScroller::scrollToTimerId));

    ASSERT_TRUE (scroller.animateScrollTo ({ 400, 100 }, false, false));
    scroller.timerCallback (SxScroller::scrollToTimerId);
    EXPECT_EQ (scroller.getViewPosition(), juce::Point<int> (0, 0));

    now += 200;
    scroller.timerCallback (SxScroller::scrollToTimerId);
    // 200 of 400 ms: on the usual sine-out curve that is sin (45 degrees) = 0.707 of the way, so
    // 282 across and 70 down after the cut to int.
    EXPECT_EQ (scroller.getViewPositionX(), (int) easeValue (sineOut, 200.0f, 0.0f, 400.0f, 400.0f));
    EXPECT_EQ (scroller.getViewPositionY(), (int) easeValue (sineOut, 200.0f, 0.0f, 100.0f, 400.0f));
    EXPECT_TRUE (scroller.isTimerRunning (SxScroller::scrollToTimerId));

    // 700 ms in total is past the 400 ms duration; this step lands on the target itself and stops
    // the timer.
    now += 500;
    scroller.timerCallback (SxScroller::scrollToTimerId);
    EXPECT_EQ (scroller.getViewPosition(), juce::Point<int> (400, 100));
    EXPECT_FALSE (scroller.isTimerRunning (SxScroller::scrollToTimerId));

    // Beyond the end clamps to where the view already is.
    scroller.setViewPosition (900, 450);
    EXPECT_FALSE (scroller.animateScrollTo ({ 5000, 5000 }, false, false));

    // A mouse-down stops the animation.
    ASSERT_TRUE (scroller.animateScrollTo ({ 0, 0 }, false, true));
    scroller.mouseDown (mouseAt (*child, { 10.0f, 10.0f }, 0, { 10.0f, 10.0f }));
    EXPECT_FALSE (scroller.isTimerRunning (SxScroller::scrollToTimerId));
}

TEST_F (ScrollerFixture, HorizontalWheelModeTable)
{
    scroller.wheelScrollsHorizontally = true;
    struct Case { float dx, dy; int from, to; };
    // A positive delta moves the view towards the start. One unit is 224 px: 0.5 gives 112, so 200
    // goes to 88, and the clamp keeps results within 0 to 900.
    const Case cases[] = {
        { 0.001f, 0.0f, 50, 49 },    // at least one pixel
        { -0.001f, 0.0f, 50, 51 },
        { 0.1f, 0.1f, 100, 78 },     // equal magnitudes use deltaX: 0.1 x 224 = 22.4
        { 0.0f, 0.5f, 200, 88 },     // the larger delta wins
        { 1.0f, 0.0f, 100, 0 },      // clamped at the start
        { -10.0f, 0.0f, 100, 900 },  // clamped at the end
        { 0.0f, 0.0f, 77, 77 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dx) + ", " + juce::String (c.dy));
        scroller.setViewPosition (c.from, 0);
        scroller.mouseWheelMove (mouseAt (scroller, { 10.0f, 10.0f }, 0, {}), kittest::wheel (c.dx, c.dy));
        EXPECT_EQ (scroller.getViewPositionX(), c.to);
    }

    // Wheel events heard as a listener of a child are ignored.
    scroller.setViewPosition (50, 0);
    scroller.mouseWheelMove (mouseAt (*child, { 10.0f, 10.0f }, 0, {}), kittest::wheel (0.5f, 0.0f));
    EXPECT_EQ (scroller.getViewPositionX(), 50);

    // Content narrower than the view never moves.
    scroller.getViewedComponent()->setSize (80, 50);
    scroller.mouseWheelMove (mouseAt (scroller, { 10.0f, 10.0f }, 0, {}), kittest::wheel (-1.0f, 0.0f));
    EXPECT_EQ (scroller.getViewPositionX(), 0);
}

TEST (ScrollerLookAndFeel, ScrollBarsHaveNoSizeWithoutAnExplicitThickness)
{
    SxScrollerLookAndFeel lf;
    juce::ScrollBar bar (true);
    bar.setSize (10, 200);
    EXPECT_EQ (lf.getDefaultScrollbarWidth(), 0);
    EXPECT_EQ (lf.getMinimumScrollbarThumbSize (bar), 20);
    EXPECT_EQ (lf.getScrollbarButtonSize (bar), 12);

    SxScroller scroller ("s");
    scroller.setBounds (0, 0, 100, 100);
    auto* content = new juce::Component();
    // Ten times the view's height, so there is something to scroll, yet the bar's thickness stays
    // 0.
    content->setSize (100, 1000);
    scroller.setViewedComponent (content, true);
    EXPECT_EQ (scroller.getScrollBarThickness(), 0);
}

TEST (Scroller, DragsThroughTheWindowSuppressTheChildsClickOnlyOnceTheyScroll)
{
    juce::Component window;
    window.setBounds (50, 50, 200, 60);
    window.addToDesktop (0);
    window.setVisible (true);

    SxScroller scroller ("strip");
    window.addAndMakeVisible (scroller);
    scroller.setBounds (0, 0, 200, 60);
    scroller.setScrollBarsShown (false, true);
    scroller.setScrollBarThickness (0);
    auto* content = new juce::Component();
    content->setBounds (0, 0, 1000, 60);
    auto* button = new juce::TextButton ("segment");
    button->setBounds (0, 0, 1000, 60);
    content->addAndMakeVisible (button);
    scroller.setViewedComponent (content, true);
    content->addMouseListener (&scroller, true);
    int clicks = 0;
    button->onClick = [&clicks] { ++clicks; };

    // The pointer itself moves too: on X11 hover tests ask the server where it is.
    auto drag = [&window] (float fromX, float toX) {
        auto* peer = window.getPeer();
        const auto t = juce::Time::currentTimeMillis();
        const auto down = juce::ModifierKeys::leftButtonModifier;
        auto event = [&] (float x, juce::ModifierKeys mods, juce::int64 time) {
            // The native position is in screen coordinates, while the peer event below takes
            // window coordinates.
            juce::Desktop::setMousePosition (window.localPointToGlobal (juce::Point<float> (x, 30.0f)).roundToInt());
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { x, 30.0f }, mods, 0, 0, time);
        };
        event (fromX, {}, t);
        event (fromX, down, t + 1);
        // 9 px in 399 ms is about 0.02 px/ms, too slow to start a glide, so the view stays where
        // the drag left it.
        event (toX, down, t + 400);
        event (toX, {}, t + 401);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    };

    drag (100.0f, 92.0f);   // 8 px: a click
    EXPECT_EQ (scroller.getViewPositionX(), 0);
    EXPECT_EQ (clicks, 1);

    drag (100.0f, 91.0f);   // 9 px: scrolls, no click
    EXPECT_EQ (scroller.getViewPositionX(), 9);
    EXPECT_EQ (clicks, 1);

    // The distance counts from the new press, so 5 px is a click even though the view was already
    // scrolled.
    drag (100.0f, 95.0f);   // clicks are taken again afterwards
    EXPECT_EQ (clicks, 2);
}
