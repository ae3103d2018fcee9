/*
 * Checks how text expressions place components and how the kit's base components own, forward and
 * close. An expression is split into left, top, right and bottom, resolved against the parent, the
 * siblings and the component itself, and, if it is dynamic, kept alive by a positioner that
 * applies it again when something it refers to changes. The first half covers parsing, placement
 * and endless references; the second covers the helper functions, child deletion, delayed deletion
 * and modal boxes. Children of a kit component are created with new, because that parent deletes
 * them.
 */
#include "tests/kit/KitTestSupport.h"
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/base/SxInputCloseComponent.h"
#include "tests/support/TestMainWindow.h"

using sx::test::KitTest;

namespace
{
// One row of the table. The text gives left, top, right and bottom, while expected holds x, y,
// width and height: "1, 2, 3, 4" becomes (1, 2, 2, 2). Left and top are cut to whole numbers and
// right and bottom rounded up, so "10.5, 2.2, 20.1, 30" runs from 10 to 21 and is 11 wide.
struct ExpressionCase
{
    const char* expression;
    juce::Rectangle<int> expected;
    // Whether a positioner stays on the component afterwards. A name that cannot be resolved still
    // counts, because a sibling with that ID may be added later.
    bool dynamic;
};

// The parent is 400 x 300; the sibling "topBar" sits at (0, 0, 400, 30).
const ExpressionCase cases[] = {
    { "0, 0, left + parent.width, top + parent.height", { 0, 0, 400, 300 }, true },
    { "parent.width - 16, parent.height - 16, left + 16, top + 16", { 384, 284, 16, 16 }, true },
    { "10.5, 2.2, 20.1, 30", { 10, 2, 11, 28 }, false },
    { "  10 ,\t20 , 110 , 70 ", { 10, 20, 100, 50 }, false },
    { "0, topBar.bottom, parent.width, parent.height", { 0, 30, 400, 270 }, true },
    { "(parent.width - 100) / 2, 5, left + 100, top + 10 * 2", { 150, 5, 100, 20 }, true },
    { "", { 0, 0, 0, 0 }, false },
    { "5, 6", { 5, 6, 0, 0 }, false },                                 // missing right and bottom are 0
    { "5, 6, 50 +, 60", { 5, 6, 0, 54 }, false },                      // a bad coordinate is 0
    { "((, 1, 2, 3", { 0, 0, 0, 0 }, false },                          // unbalanced: one bad coordinate
    { "nobody.left + 7, 0, 40, 40", { 0, 0, 40, 40 }, true },          // unknown sibling: whole coordinate 0
    { "0, 0, parent.nothing, 10", { 0, 0, 0, 10 }, true },             // unknown symbol of the parent
    { "0, 0, 10 / 0, 10", { 0, 0, 0, 10 }, false },                    // not finite: 0
    { "10, 10, 5, 5", { 10, 10, 0, 0 }, false },                       // inverted: empty
    { "1, 2, 3, 4, 5", { 1, 2, 2, 2 }, false },                        // extra text is ignored
    { "1.5e2, .5, 2E2, 1e1 + 0.5", { 150, 0, 50, 11 }, true },          // exponents read ("e" counts as a symbol)
    { "0e5555555555, 1e-99999999999, 20, 1e999", { 0, 0, 20, 0 }, true }, // out of range: the coordinate is 0
    { "0e5555550e5555555555, 7, 20, 10", { 0, 7, 20, 3 }, false },        // a literal right after another: no number
};
} // namespace

TEST_F (KitTest, ExpressionTablePlacesComponentsInTheirParent)
{
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.expression);
        juce::Component parent;
        parent.setSize (400, 300);
        auto* topBar = new juce::Component();
        topBar->setComponentID ("topBar");
        parent.addAndMakeVisible (topBar);
        topBar->setBounds (0, 0, 400, 30);

        juce::Component child;
        parent.addAndMakeVisible (child);
        // Starts from bounds no row expects, so a row whose result is empty cannot pass merely
        // because nothing was applied.
        child.setBounds (77, 77, 7, 7);
        sx::setBounds (child, tc.expression);

        EXPECT_EQ (child.getBounds(), tc.expected);
        EXPECT_EQ (child.getPositioner() != nullptr, tc.dynamic);
        // The text comes back exactly as given, with its spaces and tabs, even where a coordinate
        // was malformed and resolved to 0.
        EXPECT_EQ (sx::getBoundsExpression (child), juce::String (tc.expression));
        parent.removeChildComponent (&child);
        delete topBar;
    }
}

// Uses expressions with no stable answer. The first reads its own x and adds 4 each time; the
// other two each start at the other's right edge, so every placement of one pushes the other 5
// further along.
TEST_F (KitTest, ExpressionsThatNeverSettleStopAtTheRoundLimit)
{
    juce::Component parent;
    parent.setSize (400, 300);
    juce::Component self, a, b;
    a.setComponentID ("a");
    b.setComponentID ("b");
    for (auto* c : { &self, &a, &b })
        parent.addAndMakeVisible (c);

    // Each placement moves the component, which asks for a new placement.
    sx::setBounds (self, "x + 4, 0, left + 10, 10");
    sx::setBounds (a, "b.right, 0, left + 5, top + 5");
    sx::setBounds (b, "a.right, 0, left + 5, top + 5");
    // Resizing the parent starts the chase once more, after the rounds that setting the
    // expressions already caused.
    parent.setSize (300, 200);

    for (auto* c : { &self, &a, &b })
    {
        // Reaching the limit must end the loop but keep the positioner. The wide range for x is
        // deliberate: only some movement and an end to it matter, not the number of rounds.
        EXPECT_NE (c->getPositioner(), nullptr);
        EXPECT_GT (c->getX(), 0);
        EXPECT_LT (c->getX(), 100000);
    }
    for (auto* c : { &self, &a, &b })
        parent.removeChildComponent (c);
}

TEST_F (KitTest, SplitKeepsNestedCommasAndAlwaysGivesFour)
{
    // The comma inside the parentheses does not separate coordinates, so there are two parts here,
    // trimmed of spaces. The list is filled up with empty strings to four, which lets callers read
    // every index without checking the size.
    auto parts = sx::splitBoundsExpression ("max(1, 2), 3");
    ASSERT_EQ (parts.size(), 4);
    EXPECT_EQ (parts[0], "max(1, 2)");
    EXPECT_EQ (parts[1], "3");
    EXPECT_EQ (parts[2], "");
    EXPECT_EQ (parts[3], "");
}

TEST_F (KitTest, ExpressionSetBeforeAddingFollowsTheParent)
{
    SxComponent parent ("parent");
    auto* child = new SxComponent ("child");
    // Without a parent the coordinates resolve to an empty rectangle, but the expression is
    // remembered. Adding the child applies it, with no second call to setBounds.
    child->setBounds ("0, 0, left + parent.width, top + parent.height");
    EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (0, 0, 0, 0));

    parent.setSize (200, 100);
    parent.addAndMakeVisible (child, -1);
    EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (0, 0, 200, 100));

    parent.setSize (640, 480);
    EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (0, 0, 640, 480));
}

TEST_F (KitTest, SiblingAddedLaterRePlacesTheComponent)
{
    SxComponent parent ("parent");
    parent.setSize (300, 300);
    auto* row = new SxComponent ("row");
    parent.addAndMakeVisible (row, -1);
    // The sibling does not exist yet, so top is 0. The fourth coordinate is left + 300, which
    // keeps the bottom at 300 wherever the top goes.
    sx::setBounds (*row, "0, presetControlComponent.top, parent.width, left + 300");
    EXPECT_EQ (row->getY(), 0);

    auto* panel = new SxComponent ("panel");
    // Expressions look siblings up by component ID, not by name, so the name "panel" plays no
    // part. The ID is set before the panel is added, so that the row can find it at that moment.
    panel->setComponentID ("presetControlComponent");
    panel->setBounds (0, 120, 300, 50);
    parent.addAndMakeVisible (panel, -1);
    EXPECT_EQ (row->getY(), 120);

    panel->setTopLeftPosition (0, 150);
    EXPECT_EQ (row->getY(), 150);

    // Deleting the sibling leaves the last place; a later layout resolves to 0.
    delete panel;
    parent.setSize (320, 300);
    EXPECT_EQ (row->getY(), 0);
    EXPECT_EQ (row->getWidth(), 320);
}

TEST_F (KitTest, SiblingReferenceTakesTheLastChildWithThatId)
{
    juce::Component parent;
    parent.setSize (300, 300);
    juce::Component first, second, child;
    first.setComponentID ("bar");
    second.setComponentID ("bar");
    parent.addAndMakeVisible (first);
    parent.addAndMakeVisible (second);
    first.setBounds (0, 10, 10, 10);
    second.setBounds (0, 40, 10, 10);
    parent.addAndMakeVisible (child);
    // The bottoms of the two bars are at 20 and 50, so a y of 50 shows that the later child was
    // taken. The rectangle is returned by the call; the child is not expected to move.
    EXPECT_EQ (sx::resolveBoundsExpression (child, "0, bar.bottom, 10, 100").getY(), 50);
}

TEST_F (KitTest, SameDynamicExpressionKeepsThePositionerAndConstantRemovesIt)
{
    juce::Component parent;
    parent.setSize (100, 100);
    juce::Component child;
    parent.addAndMakeVisible (child);

    sx::setBounds (child, "0, 0, left + parent.width, top + 20");
    // Kept only to compare identity: the same coordinates with other spacing must not replace the
    // positioner, though the stored text does change to the new spelling.
    auto* positioner = child.getPositioner();
    ASSERT_NE (positioner, nullptr);

    child.setBounds (5, 5, 5, 5); // listens to itself: re-applied at once
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (0, 0, 100, 20));

    sx::setBounds (child, "0,0,left+parent.width,top+20"); // same coordinates, other spacing
    EXPECT_EQ (child.getPositioner(), positioner);
    EXPECT_EQ (sx::getBoundsExpression (child), "0,0,left+parent.width,top+20");

    // A constant needs no updating, so the positioner goes, and resizing the parent afterwards
    // must leave the child alone.
    sx::setBounds (child, "1, 2, 3, 4");
    EXPECT_EQ (child.getPositioner(), nullptr);
    parent.setSize (500, 500);
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (1, 2, 2, 2));
}

namespace
{
// Counts the calls that arrive at the kit's virtual functions and passes them on. JUCE's own
// addAndMakeVisible and setSize are not virtual, so a call made through a plain juce::Component&
// would go past these overrides.
class CountingComponent : public SxComponent
{
public:
    using SxComponent::SxComponent;
    void addAndMakeVisible (juce::Component* child, int zOrder) override
    {
        ++adds;
        SxComponent::addAndMakeVisible (child, zOrder);
    }
    void setSize (int w, int h) override
    {
        ++sizes;
        SxComponent::setSize (w, h);
    }
    void setPositioner (juce::Component::Positioner* p) override
    {
        ++positioners;
        SxComponent::setPositioner (p);
    }
    int adds = 0, sizes = 0, positioners = 0;
};

// Counts destructions in an integer owned by the test. It holds a reference, so that integer must
// outlive each watcher.
class DeletionWatcher : public juce::Component
{
public:
    explicit DeletionWatcher (int& counter) : count (counter) {}
    ~DeletionWatcher() override { ++count; }
    int& count;
};
} // namespace

TEST_F (KitTest, HelpersReachTheKitOverridesAndIgnoreNullChildren)
{
    CountingComponent parent ("parent");
    sx::addAndMakeVisible (parent, nullptr, -1);
    EXPECT_EQ (parent.getNumChildComponents(), 0);

    auto* a = new juce::Component();
    auto* b = new juce::Component();
    auto* top = new juce::Component();
    top->setAlwaysOnTop (true);
    // The always-on-top child goes in first, so that adding a at -1, meaning in front, has
    // something it must stay below. Adding b at 0 then puts it at the very back, giving the order
    // b, a, top.
    sx::addAndMakeVisible (parent, top, -1);
    sx::addAndMakeVisible (parent, a, -1);
    sx::addAndMakeVisible (parent, b, 0);
    // Four calls were made but only three arrived: the null child is dropped before the override
    // is reached.
    EXPECT_EQ (parent.adds, 3);
    EXPECT_TRUE (a->isVisible());
    EXPECT_EQ (parent.getIndexOfChildComponent (b), 0);
    EXPECT_EQ (parent.getIndexOfChildComponent (a), 1); // below the always-on-top child
    EXPECT_EQ (parent.getIndexOfChildComponent (top), 2);

    sx::setSize (parent, 10, 20);
    EXPECT_EQ (parent.sizes, 1);
    EXPECT_EQ (parent.getWidth(), 10);

    sx::setBounds (parent, "0, 0, parent.width, 10");
    EXPECT_EQ (parent.positioners, 1);
}

TEST_F (KitTest, KitComponentDeletesEveryChildStillAttached)
{
    int deleted = 0;
    {
        SxComponent parent ("parent");
        parent.addAndMakeVisible (new DeletionWatcher (deleted), -1);
        auto* nested = new SxComponent ("nested");
        parent.addAndMakeVisible (nested, -1);
        nested->addAndMakeVisible (new DeletionWatcher (deleted), -1);
        // The base reference selects JUCE's own function, so the kit's version never hears of this
        // child. It must be deleted all the same, making three with the direct and the nested
        // watcher; the nested container itself is not counted.
        juce::Component& asPlain = parent;
        asPlain.addAndMakeVisible (new DeletionWatcher (deleted)); // added by other code
    }
    EXPECT_EQ (deleted, 3);
}

TEST_F (KitTest, DeleteAsyncDeletesLaterAndSurvivesEarlierDeletion)
{
    int deleted = 0;
    auto* c = new DeletionWatcher (deleted);
    sx::deleteAsync (c);
    EXPECT_EQ (deleted, 0);
    pump();
    EXPECT_EQ (deleted, 1);

    auto* d = new DeletionWatcher (deleted);
    // The deletion is still pending when the object is deleted directly. The pending request has
    // to notice this: the total after pump() is 2, and a second destruction would make it 3.
    sx::deleteAsync (d);
    delete d;
    pump();
    EXPECT_EQ (deleted, 2);
    sx::deleteAsync (nullptr);
}

namespace
{
// Keeps each sender in order, so a test can check both how often the listener was told and by
// whom.
struct InputRecorder : public SxModelInputCallback
{
    void modalInputAttempted (SxComponent* sender) override { senders.add (sender); }
    juce::Array<SxComponent*> senders;
};
} // namespace

TEST_F (KitTest, ModalInputIsSilentAndToldToTheListener)
{
    SxComponent modal ("modal");
    InputRecorder recorder;
    modal.inputAttemptWhenModal(); // no listener: nothing
    modal.setModelInputCallback (&recorder);
    modal.inputAttemptWhenModal();
    ASSERT_EQ (recorder.senders.size(), 1);
    EXPECT_EQ (recorder.senders[0], &modal);
}

TEST_F (KitTest, InputCloseComponentClosesOnOutsideInputAndDeletesItself)
{
    auto* box = new SxInputCloseComponent ("aboutBox");
    // The box deletes itself later, so a plain pointer would be left dangling; the SafePointer
    // turns null when that happens.
    juce::Component::SafePointer<juce::Component> safe (box);
    app->addAndMakeVisible (box);
    box->setBounds ("100, 100, left + 200, top + 100");
    ASSERT_EQ (app->shownOverlays.size(), 1);
    EXPECT_TRUE (box->isCurrentlyModal (false));

    auto* text = new juce::Label ("t", "Version");
    box->addAndMakeVisible (text, -1);

    InputRecorder recorder;
    box->setModelInputCallback (&recorder);
    // Called directly, in place of a click outside the box. Dismissal, the listener call, the end
    // of the modal state and hiding all happen within this call, while the deletion waits for the
    // message loop.
    box->inputAttemptWhenModal();
    EXPECT_EQ (app->dismissedOverlays.size(), 1);
    EXPECT_EQ (recorder.senders.size(), 1);
    EXPECT_FALSE (box->isCurrentlyModal (false));
    EXPECT_FALSE (box->isVisible());

    box->inputAttemptWhenModal(); // a second attempt before the deletion changes nothing
    EXPECT_EQ (app->dismissedOverlays.size(), 1);

    pump();
    EXPECT_EQ (safe.getComponent(), nullptr);
}

TEST_F (KitTest, InputCloseComponentOutsideClickUnderADisplay)
{
    // The mouse events below need a native window, which cannot be created on a machine without a
    // display. The test above covers the closing logic without one.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display";

    sx::test::TestMainWindow window (*app, true);
    EXPECT_EQ (app->getMainWindow(), &window);
    auto* box = new SxInputCloseComponent ("aboutBox");
    juce::Component::SafePointer<juce::Component> safe (box);
    app->addAndMakeVisible (box);
    box->setBounds ("100, 100, left + 200, top + 100");

    // A press on the main component outside the box goes to the modal box.
    auto* peer = app->getPeer();
    ASSERT_NE (peer, nullptr);
    // The point (20, 20) of the main component lies outside the box, which starts at (100, 100).
    // The peer expects window coordinates, so the point goes through screen coordinates first.
    const auto inPeer = peer->globalToLocal (app->localPointToGlobal (juce::Point<float> (20.0f, 20.0f)));
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer,
                            juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, juce::Time::currentTimeMillis());
    // Empty modifiers mean that no button is down any more, which makes this event the release for
    // the press above.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, {}, 1.0f, 0.0f,
                            juce::Time::currentTimeMillis());
    pump (50);
    EXPECT_EQ (safe.getComponent(), nullptr);
    EXPECT_EQ (app->dismissedOverlays.size(), 1);
}
