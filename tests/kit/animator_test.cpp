/*
 * Runs whole animations on a clock the tests control, so positions and alpha values can be worked
 * out beforehand. The fixture holds an 800 by 600 parent with one child and no window; tickAfter
 * moves the clock and calls timerCallback directly, so no real timer has to fire. A test starts an
 * animation, ticks to chosen moments and compares the component with the curve's value there.
 * Later tests bring in the harder moments: a component deleted or a task cancelled midway, the
 * animator destroyed inside its own tick, and a bottom edge tied to another component.
 */
#include "tests/kit/KitTestSupport.h"
#include "ui/kit/animation/EaseComponentAnimator.h"
#include "ui/kit/base/SxComponent.h"

using sx::test::KitTest;

namespace
{
// Every animator reads this clock; a test moves it and ticks by hand.
class AnimatorTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        clockNow = 1000;
        // The clock is set on the class, not on one animator, so it must be installed before a
        // test creates its own. The lambda reads clockNow through this at each call, which is why
        // changing the field is enough to move time.
        EaseComponentAnimator::setClock ([this] { return clockNow; });
        parent.setSize (800, 600);
        parent.addAndMakeVisible (child);
        child.setBounds (0, 0, 100, 50);
    }

    void TearDown() override
    {
        // The installed lambda holds a pointer to this fixture and would outlive it, so it has to
        // be taken out before the fixture is destroyed.
        EaseComponentAnimator::setClock (nullptr);
        KitTest::TearDown();
    }

    // Runs exactly one step, synchronously. With ms at 0 the step sees the same time as the call
    // before it, which the zero duration test relies on.
    void tickAfter (EaseComponentAnimator& a, juce::uint32 ms)
    {
        clockNow += ms;
        a.timerCallback();
    }

    juce::uint32 clockNow = 0;
    juce::Component parent;
    juce::Component child;
};

// Counts change messages. JUCE delivers them through the message queue and merges pending ones, so
// the count stays behind until pump() runs and only a lower bound can be expected.
struct ChangeCounter : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

TEST_F (AnimatorTest, MovesAlongTheCurveAndEndsAtTheTarget)
{
    EaseComponentAnimator a;
    // Stretches the child to (0, 0, 800, 50) and gives it a positioner. The animation therefore
    // starts from a width of 800, not from the 100 set by the fixture.
    sx::setBounds (child, "0, 0, left + parent.width, top + 50");
    a.animateComponent (&child, { 200, 10, 100, 50 }, 1.0f, 100, false, quadIn, 0.5, 0.5);
    EXPECT_EQ (child.getPositioner(), nullptr); // the expression no longer fights the animation
    EXPECT_TRUE (a.isAnimating (&child));
    EXPECT_TRUE (a.isTimerRunning());

    tickAfter (a, 50);
    // quadIn at half time: a quarter of the way from (0, 0, 800, 50); x
    // truncated, right and bottom rounded up
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (50, 2, 675 - 50, 53 - 2));

    // At 99 ms quadIn stands at 0.99 squared, about 0.98, so the left edge is at 196 of 200 and
    // the task has to be alive still. The last millisecond ends it and stops the timer in the same
    // tick.
    tickAfter (a, 49);
    EXPECT_TRUE (a.isAnimating (&child));
    tickAfter (a, 1);
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (200, 10, 100, 50));
    EXPECT_FALSE (a.isAnimating (&child));
    EXPECT_FALSE (a.isTimerRunning());
}

TEST_F (AnimatorTest, FadesAlphaWithoutMoving)
{
    EaseComponentAnimator a;
    child.setAlpha (1.0f);
    // The target equals the current bounds, so alpha alone changes. Halfway, sineOut is sin (pi /
    // 4), about 0.707, which leaves an alpha of about 0.293 on the way from 1 to 0.
    a.animateComponent (&child, child.getBounds(), 0.0f, 200, false, sineOut, 1.0, 1.0);
    tickAfter (a, 100);
    EXPECT_NEAR (child.getAlpha(), 1.0f - std::sin (juce::MathConstants<float>::pi / 4.0f), 0.01f);
    tickAfter (a, 100);
    EXPECT_EQ (child.getAlpha(), 0.0f);
    EXPECT_TRUE (child.isVisible()); // no proxy: the component stays shown
    EXPECT_FALSE (a.isAnimating());
}

TEST_F (AnimatorTest, ZeroDurationFinishesAtTheFirstTickOneMillisecondLater)
{
    // Durations of 0 and 1 must behave alike: a tick in the starting millisecond leaves the task
    // running, and the next millisecond completes it. The bounds are reset in each round because
    // the previous one left the child at the target.
    for (int ms : { 0, 1 })
    {
        SCOPED_TRACE (ms);
        EaseComponentAnimator a;
        child.setBounds (0, 0, 100, 50);
        a.animateComponent (&child, { 10, 10, 20, 20 }, 0.5f, ms, false, backOut, 0.5, 0.5);
        tickAfter (a, 0);
        EXPECT_TRUE (a.isAnimating (&child));
        tickAfter (a, 1);
        EXPECT_FALSE (a.isAnimating (&child));
        EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (10, 10, 20, 20));
        EXPECT_NEAR (child.getAlpha(), 0.5f, 1.0f / 255.0f); // JUCE keeps alpha in a byte
    }
}

TEST_F (AnimatorTest, ReachingTheTargetEarlyFinishesThatTick)
{
    EaseComponentAnimator a;
    // backOut passes 59 of the 50 -> 60 bottom by 30 % of the time; rounded
    // up, the rectangle is the target there.
    a.animateComponent (&child, { 0, 0, 100, 60 }, 1.0f, 1000, false, backOut, 0.5, 0.5);
    // At a tenth of the time backOut is at about 0.41, so the bottom edge is near 54.1 and rounds
    // up to 55, still short of 60. At 300 ms the curve gives about 0.91, or 59.07, which rounds up
    // to the target with 700 ms left.
    tickAfter (a, 100);
    EXPECT_TRUE (a.isAnimating (&child));
    tickAfter (a, 200);
    EXPECT_FALSE (a.isAnimating (&child));
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (0, 0, 100, 60));
}

TEST_F (AnimatorTest, AnimatingAgainKeepsOneTaskAndTheLastTargetWins)
{
    EaseComponentAnimator a;
    ChangeCounter changes;
    a.addChangeListener (&changes);
    // Halfway, sineIn is 1 - cos (pi / 4), about 0.293, so midway has an x of 117 on the way to
    // 400.
    a.animateComponent (&child, { 400, 0, 100, 50 }, 1.0f, 100, false, sineIn, 0.5, 0.5);
    tickAfter (a, 50);
    const auto midway = child.getBounds();

    // The new call replaces the running task: it starts from the present bounds and counts its 40
    // ms from now. With x going from 117 to 0, three quarters of the way leaves 29.25, cut to 29,
    // while y has done 225 of 300.
    a.animateComponent (&child, { 0, 300, 100, 50 }, 1.0f, 40, false, quadOut, 0.5, 0.5);
    tickAfter (a, 20);
    // quadOut at half time: three quarters from where the second call found it
    EXPECT_EQ (child.getX(), (int) (midway.getX() * 0.25f));
    EXPECT_EQ (child.getY(), 225);
    tickAfter (a, 20);
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (0, 300, 100, 50));

    pump();
    EXPECT_GE (changes.count, 1); // added and removed (coalesced into the queue)
    a.removeChangeListener (&changes);
}

TEST_F (AnimatorTest, UnknownCurveHeadsForZeroThenLandsOnTheTarget)
{
    EaseComponentAnimator a;
    child.setBounds (50, 50, 100, 50);
    // No curve has the number 18, so the step at 50 ms puts all four edges at 0. The final step
    // does not depend on the curve and still sets the exact target.
    a.animateComponent (&child, { 10, 10, 20, 20 }, 1.0f, 100, false, 18, 0.5, 0.5);
    tickAfter (a, 50);
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (0, 0, 0, 0));
    tickAfter (a, 50);
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (10, 10, 20, 20));
}

TEST_F (AnimatorTest, ProxyMovesASnapshotWhileTheComponentHides)
{
    EaseComponentAnimator a;
    const int before = parent.getNumChildComponents();
    // With a proxy, a snapshot component joins the parent and moves in place of the child, which
    // is hidden and keeps its old bounds until the end. The snapshot must not take mouse clicks,
    // since it stands where other components may be.
    a.animateComponent (&child, { 300, 0, 100, 50 }, 1.0f, 100, true, sineInOut, 0.5, 0.5);
    EXPECT_FALSE (child.isVisible());
    ASSERT_EQ (parent.getNumChildComponents(), before + 1);
    auto* proxy = parent.getChildComponent (parent.getIndexOfChildComponent (&child) - 1); // just behind
    ASSERT_NE (proxy, nullptr);
    bool self = true, children = true;
    proxy->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    tickAfter (a, 50);
    EXPECT_EQ (proxy->getX(), 150);
    EXPECT_EQ (child.getX(), 0); // the real component waits

    tickAfter (a, 50);
    EXPECT_EQ (child.getX(), 300);
    EXPECT_TRUE (child.isVisible());
    EXPECT_EQ (parent.getNumChildComponents(), before); // the proxy went with its task
}

TEST_F (AnimatorTest, FadeOutAndFadeInShortcuts)
{
    EaseComponentAnimator a;
    child.setVisible (true);
    a.fadeOut (&child, 200); // not showing (no window): hidden at once, nothing to animate
    EXPECT_FALSE (child.isVisible());
    EXPECT_FALSE (a.isAnimating (&child));

    child.setVisible (true);
    child.setAlpha (1.0f);
    a.fadeIn (&child, 200); // visible and opaque already
    EXPECT_FALSE (a.isAnimating (&child));

    // A hidden component is shown at alpha 0 first and then animated up to 1. If the alpha were
    // left at 1, it would appear at full strength before fading.
    child.setVisible (false);
    a.fadeIn (&child, 200);
    EXPECT_TRUE (child.isVisible());
    EXPECT_EQ (child.getAlpha(), 0.0f);
    EXPECT_TRUE (a.isAnimating (&child));
    tickAfter (a, 200);
    EXPECT_EQ (child.getAlpha(), 1.0f);

    // A null component is accepted by all three calls and must not leave a task behind.
    a.fadeOut (nullptr, 10);
    a.fadeIn (nullptr, 10);
    a.animateComponent (nullptr, {}, 1.0f, 10, false, 0, 0, 0);
    EXPECT_FALSE (a.isAnimating());
}

TEST_F (AnimatorTest, CancelMovesToTheTargetOnlyWhenAsked)
{
    EaseComponentAnimator a;
    a.animateComponent (&child, { 300, 0, 100, 50 }, 1.0f, 100, false, sineIn, 0.5, 0.5);
    tickAfter (a, 50);
    const auto where = child.getBounds();
    // Passing false drops the task and leaves the child where the last step put it, at an x of 87
    // of 300.
    a.cancelAnimation (&child, false);
    EXPECT_EQ (child.getBounds(), where);
    EXPECT_FALSE (a.isAnimating (&child));

    a.animateComponent (&child, { 300, 0, 100, 50 }, 1.0f, 100, true, sineIn, 0.5, 0.5);
    a.cancelAnimation (&child, false);
    EXPECT_FALSE (child.isVisible()); // a proxied component stays hidden

    // The child is still hidden from the cancelled proxy run when this one starts. Cancelling with
    // true must both move it to x 500 and show it again, while the unproxied one just lands on its
    // target.
    a.animateComponent (&child, { 500, 0, 100, 50 }, 1.0f, 100, true, sineIn, 0.5, 0.5);
    juce::Component other;
    parent.addAndMakeVisible (other);
    a.animateComponent (&other, { 0, 400, 10, 10 }, 1.0f, 100, false, sineIn, 0.5, 0.5);
    a.cancelAllAnimations (true);
    EXPECT_EQ (child.getX(), 500);
    EXPECT_TRUE (child.isVisible());
    EXPECT_EQ (other.getY(), 400);
    EXPECT_FALSE (a.isAnimating());
    tickAfter (a, 10); // the empty list stops the timer
    EXPECT_FALSE (a.isTimerRunning());
}

TEST_F (AnimatorTest, DeletingTheComponentMidAnimation)
{
    EaseComponentAnimator a;
    // Counted before the two components are added, so that the last check finds a proxy left in
    // the parent.
    const int before = parent.getNumChildComponents();

    auto* plain = new juce::Component();
    parent.addAndMakeVisible (plain);
    a.animateComponent (plain, { 300, 0, 10, 10 }, 1.0f, 100, false, sineIn, 0.5, 0.5);
    auto* proxied = new juce::Component();
    parent.addAndMakeVisible (proxied);
    proxied->setBounds (0, 0, 10, 10);
    a.animateComponent (proxied, { 300, 0, 10, 10 }, 1.0f, 100, true, sineIn, 0.5, 0.5);

    delete plain;
    delete proxied;
    tickAfter (a, 10);
    // Without a proxy the task ends at once; the snapshot goes on moving.
    EXPECT_TRUE (a.isAnimating());
    // This reaches the full 100 ms, so the orphaned snapshot finishes its run and leaves the
    // parent together with its task.
    tickAfter (a, 90);
    EXPECT_FALSE (a.isAnimating());
    EXPECT_EQ (parent.getNumChildComponents(), before);
}

TEST_F (AnimatorTest, ParentDeletingItsChildrenTakesTheProxyWithoutHarm)
{
    EaseComponentAnimator a;
    // The kit's component deletes whatever is still attached to it, which includes the proxy the
    // animator added. The ticks after the reset must therefore notice that both the component and
    // the snapshot are gone and end the task.
    auto kitParent = std::make_unique<SxComponent> ("panel");
    kitParent->setSize (400, 400);
    auto* c = new juce::Component();
    kitParent->addAndMakeVisible (c, -1);
    c->setBounds (0, 0, 50, 50);
    a.animateComponent (c, { 200, 0, 50, 50 }, 1.0f, 100, true, backOut, 0.5, 0.5);
    EXPECT_EQ (kitParent->getNumChildComponents(), 2);

    kitParent.reset(); // deletes the component and the proxy
    tickAfter (a, 50);
    tickAfter (a, 50);
    EXPECT_FALSE (a.isAnimating());
}

namespace
{
// Reacts to its own animation steps the way owners sometimes do.
class Reactor : public juce::Component
{
public:
    std::function<void()> onMove;
    void moved() override
    {
        if (onMove)
            onMove();
    }
};
} // namespace

TEST_F (AnimatorTest, CancellingOrDeletingFromInsideAStepIsSafe)
{
    {
        EaseComponentAnimator a;
        Reactor r;
        parent.addAndMakeVisible (r);
        // The task disappears while its own step is applying the new bounds. The alpha goes to 0
        // as well in this animation, so the step has more than the position to deal with.
        r.onMove = [&] { a.cancelAnimation (&r, false); };
        a.animateComponent (&r, { 300, 0, 10, 10 }, 0.0f, 100, false, sineIn, 0.5, 0.5);
        tickAfter (a, 50);
        EXPECT_FALSE (a.isAnimating());
        r.onMove = nullptr;
        tickAfter (a, 50);
        EXPECT_FALSE (a.isTimerRunning());
    }
    {
        auto a = std::make_unique<EaseComponentAnimator>();
        Reactor r;
        parent.addAndMakeVisible (r);
        juce::Component second;
        parent.addAndMakeVisible (second);
        // A second task gives the animator more than one entry in its list when it is destroyed
        // from within the tick, so the loop must not go on to another entry afterwards.
        a->animateComponent (&second, { 0, 300, 10, 10 }, 1.0f, 100, false, sineIn, 0.5, 0.5);
        r.onMove = [&] { a.reset(); };
        a->animateComponent (&r, { 300, 0, 10, 10 }, 1.0f, 100, false, sineIn, 0.5, 0.5);
        clockNow += 50;
        // The callback empties the unique_ptr while timerCallback is still on the stack, so the
        // call is made through a plain pointer. That pointer must not be used again afterwards.
        auto* raw = a.get();
        raw->timerCallback(); // deletes the animator halfway through its tick
        EXPECT_EQ (a, nullptr);
        r.onMove = nullptr;
    }
}

TEST_F (AnimatorTest, LinkedBottomFollowsTheLinkedComponent)
{
    EaseComponentAnimatorLinkedBottomToTopComponent a;
    juce::Component linked;
    parent.addAndMakeVisible (linked);
    linked.setBounds (0, 400, 800, 200);
    child.setBounds (0, 100, 200, 300);

    // The bottom edge is taken from the top of linked at each step, while the top edge follows the
    // curve: sineOut at half time brings it from 100 to about 29.
    a.animateComponentLinked (&child, { 0, 0, 200, 400 }, 1.0f, 100, false, sineOut, 0.5, 0.5, &linked);
    tickAfter (a, 50);
    EXPECT_EQ (child.getBottom(), 400);
    const int top = child.getY();
    EXPECT_LT (top, 100);

    linked.setTopLeftPosition (0, 450);
    tickAfter (a, 10);
    EXPECT_EQ (child.getBottom(), 450);

    // The linked component's top also wins over the requested rectangle at the end: the target had
    // its bottom at 400, but the child finishes at 450 and is 50 taller.
    tickAfter (a, 40);
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (0, 0, 200, 450));
    EXPECT_FALSE (a.isAnimating());
}
