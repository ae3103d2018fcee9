/*
 * Checks how rows are stacked, found, faded and slid by SxLayoutController, and how
 * SxLayoutComponent wraps that in scrollable content. Time is simulated: the tests replace the
 * animators' clock, advance it by hand and tick the animator, and they call the controller's timer
 * callbacks directly in the order a fade goes through them. Rows are plain heap components; a test
 * deletes the ones it has taken out or wants to lose midway and leaves the others with the
 * controller. The clock is shared by all animators, so whoever sets it must reset it before the
 * captured variable goes away.
 */
#include <gtest/gtest.h>

#include "ui/kit/animation/EaseComponentAnimator.h"
#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/layout/SxLayoutComponent.h"
#include "ui/kit/layout/SxLayoutController.h"

namespace
{
// The caller gets a raw pointer. The width of 100 is just a start value, as a row added without
// kept bounds takes the controller's width at layout.
juce::Component* makeRow (const juce::String& name, int height)
{
    auto* c = new juce::Component (name);
    c->setSize (100, height);
    return c;
}

/** A 300-wide controller as the layout component sets it up (gap 10, top 10). */
struct LayoutFixture : ::testing::Test
{
    LayoutFixture()
    {
        // From here on time stands still unless runAnimations moves it, which makes every
        // animation step repeatable.
        EaseComponentAnimator::setClock ([this] { return now; });
        controller.topOffset = 10;
        controller.setSize (300, 1000);
    }
    // The clock lambda captures this, so it has to be removed before the fixture is gone. The
    // controller member is destroyed after this body, with the clock already reset.
    ~LayoutFixture() override { EaseComponentAnimator::setClock (nullptr); }

    /** Advances the animators' clock and ticks the controller's animator. */
    void runAnimations (int ms)
    {
        // Time moves in steps of 10, so ms is rounded up: 320 gives 32 ticks, and 25 would give 3
        // ticks and 30 ms.
        for (int t = 0; t < ms; t += 10)
        {
            now += 10;
            controller.animator.timerCallback();
        }
    }

    juce::uint32 now = 1000;
    SxLayoutController controller { 10 };
};

// A row that is also an update target; it counts the calls so that a test can tell a missed update
// from a doubled one.
struct Counter : juce::Component, SxUpdateComponent
{
    void updateComponent() override { ++updates; }
    int updates = 0;
};
} // namespace

TEST_F (LayoutFixture, RowsStackWithGapAndTopOffset)
{
    auto* a = makeRow ("a", 30);
    auto* b = makeRow ("b", 40);
    controller.addRow (a, false);
    controller.addRow (b, false);

    // 10 on top + 30 + gap 10 + 40 = 90; this layout adds no gap after the last row.
    EXPECT_EQ (controller.layoutRows(), 90);
    EXPECT_EQ (a->getBounds(), juce::Rectangle<int> (0, 10, 300, 30));
    EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (0, 50, 300, 40));
    // The right edge is stored relative to the parent, which is why the row follows when the
    // controller is resized below.
    EXPECT_EQ (sx::getBoundsExpression (*b), "0, 50, left + parent.width, top + 40");

    // Full-width rows follow the controller's width.
    controller.setSize (200, 1000);
    EXPECT_EQ (b->getWidth(), 200);

    // The animated layout also counts the gap after the last row.
    controller.animateLayout (0, backIn);
    // The same rows plus the trailing gap: 10 + 30 + 10 + 40 + 10 = 100.
    EXPECT_EQ (controller.getTotalHeight(), 100);
}

TEST_F (LayoutFixture, SpacingsInvisibleAndEmptyRows)
{
    auto* a = makeRow ("a", 30);
    auto* hidden = makeRow ("hidden", 40);
    auto* empty = makeRow ("empty", 0);
    auto* last = makeRow ("last", 20);
    for (auto* r : { a, hidden, empty, last })
        controller.addRow (r, false);
    // Alpha 0 is enough to count as hidden; the row is still visible in JUCE's sense.
    hidden->setAlpha (0.0f);
    controller.setSpaceBefore (empty, 3);
    controller.setSpaceAfter (empty, 7);

    controller.layoutRows();
    EXPECT_EQ (hidden->getY(), 50);
    // Row a ends at 40, so the next place is 50. The hidden row is put there without using up
    // space, and the empty row follows at 50 + 3 = 53. Its height of 0 is replaced by 45.
    EXPECT_EQ (empty->getBounds(), juce::Rectangle<int> (0, 53, 300, 45));  // takes the hidden row's place
    // That is 115: the row's end at 98, its space after of 7, then the normal gap of 10.
    EXPECT_EQ (last->getY(), 53 + 45 + 7 + 10);
    EXPECT_EQ (controller.getTotalHeight(), 115 + 20);
}

TEST_F (LayoutFixture, KeptBoundsRowMovesOnlyVertically)
{
    auto* first = makeRow ("first", 30);
    auto* kept = new juce::Component ("kept");
    // The row becomes a child first, because its bounds expression refers to the parent's width.
    controller.addChildComponent (kept);
    sx::setBounds (*kept, "0, 10, left + parent.width - (parent.width / 3 * 2) + 5, top + 34");
    controller.addRow (first, false);
    controller.addRow (kept, true);

    controller.layoutRows();
    // With a parent width of 300 the right edge is 300 - 200 + 5 = 105. The top moves from 10 to
    // 50, and the bottom follows since it is given as top + 34.
    EXPECT_EQ (kept->getBounds(), juce::Rectangle<int> (0, 50, 105, 34));
    // Only the second part of the text is replaced. The doubled spaces belong to the expected
    // result, so the comparison is sensitive to how the parts are joined again.
    EXPECT_EQ (sx::getBoundsExpression (*kept), "0, 50,  left + parent.width - (parent.width / 3 * 2) + 5,  top + 34");
}

TEST_F (LayoutFixture, InsertFindAndRemoveRows)
{
    auto* a = makeRow ("alphaRow", 10);
    auto* b = makeRow ("betaSliderRow", 10);
    auto* c = makeRow ("c", 10);
    auto* d = makeRow ("d", 10);
    controller.addRow (a, false);
    controller.addRow (b, false);
    controller.insertRowBefore (c, b, false);   // existing at index 1: goes to 0
    // The order is now c, a, b; the next insertion makes it c, a, b, d.
    EXPECT_EQ (controller.getRow (0), c);
    controller.insertRowAfter (d, nullptr, false);   // not a row: appended
    EXPECT_EQ (controller.getRow (3), d);

    EXPECT_EQ (controller.findRowByName (""), c);
    // The name is matched by a part of it: "Slider" is found inside "betaSliderRow".
    EXPECT_EQ (controller.findRowByName ("Slider"), b);
    EXPECT_EQ (controller.findRowByName ("zzz"), nullptr);

    controller.removeRow (c);
    // Removing a row that is no longer listed has no effect: the count goes from 4 to 3 and stays
    // there.
    controller.removeRow (c);
    EXPECT_EQ (controller.getNumRows(), 3);
    controller.layoutRows();
    delete c;   // never laid out: the owner's
}

TEST_F (LayoutFixture, QueueingOnlyWhatChanges)
{
    auto* a = makeRow ("a", 30);
    controller.addRow (a, false);
    controller.layoutRows();

    controller.queueFade (a, true);   // already visible and opaque
    controller.queueFade (nullptr, false);
    EXPECT_EQ (controller.getFadeQueueSize(), 0);

    // With an empty queue and false as second argument no step of the fade is scheduled.
    controller.startFade (300, false);
    for (int id : { 105, 106, 110, 120 })
        EXPECT_FALSE (controller.isTimerRunning (id)) << id;

    // The second argument asks for the slide even though nothing is queued.
    controller.startFade (300, true);
    EXPECT_EQ (controller.getTimerInterval (SxLayoutController::slideAfterHideTimerId), 50);
}

TEST_F (LayoutFixture, FadeTimelineTable)
{
    // The first delay is the duration minus 50. The step is the duration minus 250 for 300 and
    // 1000, but the full duration for 299, so the first two cases sit on either side of that
    // change.
    struct Case { int duration; int firstDelay; int step; };
    for (auto c : { Case { 300, 250, 50 }, Case { 299, 249, 299 }, Case { 1000, 950, 750 } })
    {
        SCOPED_TRACE (c.duration);
        // All three rounds share the fixture's controller, so each one starts by dropping the rows
        // of the round before.
        controller.clearRows();
        auto* top = makeRow ("top", 30);
        auto* goes = makeRow ("goes", 30);
        auto* comes = makeRow ("comes", 30);
        for (auto* r : { top, goes, comes })
            controller.addRow (r, false);
        controller.layoutRows();
        // Hidden only after the layout, so it starts from its own place: the rows stand at 10, 50
        // and 90.
        comes->setVisible (false);

        controller.queueFade (goes, false);
        controller.queueFade (comes, true);
        controller.startFade (c.duration, false);

        EXPECT_FALSE (goes->isVisible());   // its snapshot fades instead
        EXPECT_EQ (comes->getAlpha(), 0.0f);
        EXPECT_EQ (controller.getTimerInterval (105), c.firstDelay);
        EXPECT_TRUE (controller.isQueuedForHiding (goes));

        // The timers form a chain: 105 slides the rows and starts 106, 106 fades in and starts
        // 120, and 120 empties the queue. Calling them out of order would test a sequence that a
        // real fade doesn't have.
        controller.timerCallback (105);   // rows slide
        EXPECT_EQ (controller.getTimerInterval (106), c.step);
        // The extra 20 ms carries the clock past the end, so the final value is checked and not
        // one just before it.
        runAnimations (c.duration + 20);
        EXPECT_EQ (comes->getY(), 50);    // moved up into the freed place

        controller.timerCallback (106);   // fade in
        EXPECT_TRUE (comes->isVisible());
        EXPECT_EQ (controller.getTimerInterval (120), c.step);
        runAnimations (c.duration + 20);
        EXPECT_EQ (comes->getAlpha(), 1.0f);

        controller.timerCallback (120);
        EXPECT_EQ (controller.getFadeQueueSize(), 0);
        EXPECT_FALSE (controller.isQueuedForHiding (goes));

        // JUCE's removeAllChildren only detaches the children, so the rows are deleted by hand
        // afterwards.
        controller.removeAllChildren();
        for (auto* r : { top, goes, comes })
            delete r;
    }
}

TEST_F (LayoutFixture, HideOnlyAndImmediateFades)
{
    auto* a = makeRow ("a", 30);
    auto* b = makeRow ("b", 30);
    auto* c = makeRow ("c", 30);
    for (auto* r : { a, b, c })
        controller.addRow (r, false);
    controller.layoutRows();

    controller.queueFade (b, false);
    controller.startFade (300, false);
    // Without a row to fade in, the chain starting at 105 is skipped and timer 110 alone slides
    // the rest up.
    EXPECT_FALSE (controller.isTimerRunning (105));
    EXPECT_EQ (controller.getTimerInterval (110), 55);
    controller.timerCallback (110);
    runAnimations (400);
    // Row c moves from 90 to 50, the place that b has left.
    EXPECT_EQ (c->getY(), 50);

    // Duration 0: alphas change at once and rows jump.
    controller.queueFade (b, true);
    controller.startFade (0, false);
    EXPECT_EQ (b->getAlpha(), 1.0f);
    for (int id : { 105, 106, 110, 120 })
        EXPECT_FALSE (controller.isTimerRunning (id)) << id;
}

TEST_F (LayoutFixture, DeletingRowsWhileAFadeRunsIsSafe)
{
    // On screen, so the fading row is shown by a snapshot proxy.
    controller.addToDesktop (0);
    controller.setVisible (true);
    auto* a = makeRow ("a", 30);
    auto* goes = makeRow ("goes", 30);
    auto* comes = makeRow ("comes", 30);
    auto* after = makeRow ("after", 30);
    for (auto* r : { a, goes, comes, after })
        controller.addRow (r, false);
    controller.layoutRows();
    comes->setVisible (false);

    controller.queueFade (goes, false);
    controller.queueFade (comes, true);
    controller.startFade (300, false);
    // Stops 100 ms into a fade of 300, so the animations still refer to the rows deleted next.
    runAnimations (100);

    // Deleted without removeRow, so the controller has to notice by itself before its next timer
    // step.
    delete goes;
    delete comes;
    controller.timerCallback (105);
    runAnimations (100);
    // A third row goes between the slide and the fade-in, so each later step meets a list that has
    // changed again.
    delete a;
    controller.timerCallback (106);
    controller.timerCallback (120);
    runAnimations (400);

    EXPECT_EQ (controller.getNumRows(), 1);
    controller.layoutRows();
    // The only row left moves to the top offset; the deleted ones leave no gaps.
    EXPECT_EQ (after->getY(), 10);

    // The controller itself may go while its animations still run.
    auto* nested = new SxLayoutController (10);
    nested->addToDesktop (0);
    nested->setVisible (true);
    nested->setSize (100, 200);
    auto* row = makeRow ("row", 20);
    nested->addRow (row, false);
    nested->addRow (makeRow ("other", 20), false);
    nested->layoutRows();
    nested->queueFade (row, false);
    nested->startFade (300, false);
    // Makes sure that an animation really runs; otherwise the deletion below would prove nothing.
    EXPECT_TRUE (nested->animator.isAnimating());
    delete nested;
}

TEST (LayoutComponent, ContentFollowsTheRowsAndUpdatesReachEveryControl)
{
    SxLayoutComponent layout (0, 1);
    layout.setSize (260, 100);
    auto* c1 = new Counter();
    c1->setSize (10, 60);
    auto* c2 = new Counter();
    c2->setSize (10, 60);
    auto* plain = makeRow ("plain", 30);
    layout.addRow (c1, false);
    layout.addRow (plain, false);
    layout.addRow (c2, false);
    layout.layoutRows();

    EXPECT_EQ (layout.scroller->getBounds(), juce::Rectangle<int> (0, 0, 260, 100));
    EXPECT_EQ (layout.controller->getTotalHeight(), 10 + 60 + 10 + 30 + 10 + 60);
    // The rows need 180, and the content adds 5 below them. The width is 8 less than the layout's
    // 260.
    EXPECT_EQ (layout.insideComponent->getBounds(), juce::Rectangle<int> (0, 0, 252, 185));
    // The controller starts 5 from the left and ends at 244, 8 before the content's right edge at
    // 252.
    EXPECT_EQ (layout.controller->getBounds(), juce::Rectangle<int> (5, 0, 239, 185));
    EXPECT_EQ (c2->getWidth(), 239);

    // The plain row is no SxUpdateComponent and is passed over; each Counter is reached once.
    layout.updateComponent();
    EXPECT_EQ (c1->updates, 1);
    EXPECT_EQ (c2->updates, 1);

    layout.removeRow (c1);
    delete c1;   // removed rows are their owners'
    delete c2;   // a control deleted behind the layout's back is skipped
    layout.updateComponent();
    // c1 left the list through removeRow, c2 was dropped when it was found to be deleted.
    EXPECT_EQ (layout.getNumUpdaters(), 0);

    SxLayoutComponent full (1, 0);
    full.setSize (200, 100);
    full.refresh();
    EXPECT_EQ (full.insideComponent->getBounds(), juce::Rectangle<int> (0, 0, 200, 15));
    EXPECT_FALSE (full.scroller->dragToScroll);
}

TEST (LayoutComponent, ShrinkingContentKeepsItsHeightUntilTheRowsHaveMoved)
{
    juce::uint32 now = 1;
    // The lambda refers to the local now, so the inner block destroys the layout and its animators
    // before the clock is reset.
    EaseComponentAnimator::setClock ([&now] { return now; });
    {
        SxLayoutComponent layout (1, 1);
        layout.setSize (200, 100);
        auto* a = makeRow ("a", 100);
        auto* b = makeRow ("b", 100);
        layout.addRow (a, false);
        layout.addRow (b, false);
        layout.layoutRows();
        // 10 + 100 + 10 + 100 = 220 for the rows, plus 5 below them.
        EXPECT_EQ (layout.insideComponent->getHeight(), 225);

        layout.controller->queueFade (b, false);
        layout.animateRows (300, false);
        // Shrinking at once would cut off rows that are still fading or sliding.
        EXPECT_EQ (layout.insideComponent->getHeight(), 225);
        // 80 ticks of 10 ms are 800 ms, well past the fade of 300 and the steps that follow it.
        for (int i = 0; i < 80; ++i)
        {
            now += 10;
            layout.animator.timerCallback();
        }
        // 10 + 100 + the trailing gap of 10 = 120, plus the same 5.
        EXPECT_EQ (layout.insideComponent->getHeight(), 125);
        EXPECT_EQ (layout.controller->getHeight(), 125);
    }
    EaseComponentAnimator::setClock (nullptr);
}

TEST_F (LayoutFixture, FindsTheFirstMatchingRowOfTheAskedType)
{
    struct Knob : juce::Component
    {
        using juce::Component::Component;
    };
    auto* plain = makeRow ("opacitySliderLabel", 10);
    auto* knob = new Knob ("opacitySlider");
    controller.addRow (plain, false);
    controller.addRow (knob, false);
    // The label's name contains "opacity" too and comes first, but it is not a Knob, so the search
    // goes on to the second row.
    EXPECT_EQ (controller.findSliderByName<Knob> ("opacity"), knob);
    EXPECT_EQ (controller.findSliderByName<Knob> ("size"), nullptr);
    controller.layoutRows();
}

TEST (LayoutComponent, LongContentScrollsByTheWheelOnlyWhenScrollable)
{
    SxLayoutComponent layout (0, 1);
    layout.setSize (260, 100);
    // The rows take 10 + 12 * 30 + 11 * 10 = 480, far more than the 100 in view.
    for (int i = 0; i < 12; ++i)
        layout.addRow (makeRow ("row" + juce::String (i), 30), false);
    layout.layoutRows();
    auto& scroller = *layout.scroller;
    EXPECT_TRUE (scroller.getVerticalScrollBar().isVisible());

    juce::MouseWheelDetails wheel {};
    // A negative delta scrolls towards the end of the content, so the view position must grow.
    wheel.deltaY = -0.5f;
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 50.0f, 50.0f }, {}, 0.0f, 0.0f,
                              0.0f, 0.0f, 0.0f, &scroller, &scroller, juce::Time(), { 50.0f, 50.0f }, juce::Time(), 1, false);
    scroller.mouseWheelMove (e, wheel);
    EXPECT_GT (scroller.getViewPositionY(), 0);

    // Without scrolling the content stays put.
    SxLayoutComponent fixed (0, 0);
    fixed.setSize (260, 100);
    for (int i = 0; i < 12; ++i)
        fixed.addRow (makeRow ("row" + juce::String (i), 30), false);
    fixed.layoutRows();
    fixed.scroller->mouseWheelMove (e.getEventRelativeTo (fixed.scroller), wheel);
    EXPECT_EQ (fixed.scroller->getViewPositionY(), 0);
}
