/*
 * Puts the balloon box and the tip tour through their paces, from pure geometry up to events sent
 * through a native window. The placement table calls a static function and needs no component; the
 * box tests open a box as a modal overlay on the app component and dismiss it by calling its
 * handlers directly. The tour tests move a controller along by dismissing its current box and then
 * firing its timer by hand. A recording client keeps the sender of each report, so that a double
 * report shows up as a count of two. The controller deletes itself at the end of a tour, so the
 * tests hold it through a SafePointer.
 */
#include "tests/kit/KitTestSupport.h"
#include "tests/support/TestMainWindow.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "ui/kit/dialogs/SxPopupWizardController.h"
#include "ui/kit/dialogs/SxWizardCallOutBox.h"

#include <memory>

using sx::test::KitTest;

namespace
{
struct Client : SxControlChangedCallback
{
    // Appends without looking for duplicates, so size() is the number of reports, even when one
    // box reports twice.
    void controlChanged (juce::Component* sender) override { senders.add (sender); }
    juce::Array<juce::Component*> senders;
};

using Side = SxCallOutBox::Side;
} // namespace

// Which side wins, for a 100 x 60 content in an 800 x 600 area.
TEST (CallOutPlacement, ScoringTable)
{
    const juce::Rectangle<int> content (100, 60), available (0, 0, 800, 600);
    // The order is the preference: when sides score the same, the earlier one wins. That is why
    // below is expected both with room everywhere and with room nowhere.
    const juce::Array<Side> all { Side::below, Side::rightOf, Side::leftOf, Side::above };
    const juce::Array<Side> vertical { Side::below, Side::above };
    const juce::Array<Side> sideways { Side::rightOf, Side::leftOf };

    struct Case { juce::Rectangle<int> target; juce::Array<Side> sides; Side expected; };
    // In the second row the target ends at y 590, which leaves 10 of 600 pixels under it for a
    // content 60 high, while 560 lie above it. In the third row a content 100 wide centred under x
    // 30 would start at -20, so a place beside the target wins.
    const Case cases[] = {
        { { 350, 100, 100, 30 }, all, Side::below },       // room everywhere: below wins the tie
        { { 350, 560, 100, 30 }, all, Side::above },       // no room below
        { { 10, 300, 40, 30 }, all, Side::rightOf },       // at the left edge: beside it, to the right
        { { 750, 300, 40, 30 }, all, Side::leftOf },       // at the right edge
        { { 10, 300, 40, 30 }, vertical, Side::below },    // nowhere fits: the first side wins the tie
        { { 350, 560, 100, 30 }, vertical, Side::above },
        { { 0, 0, 800, 600 }, all, Side::below },          // nothing fits anywhere
        { { 350, 100, 100, 30 }, sideways, Side::rightOf },
        { { 750, 100, 40, 30 }, sideways, Side::leftOf },
    };

    for (const auto& c : cases)
    {
        const auto p = SxCallOutBox::choosePlacement (content, c.target, available, c.sides);
        // EXPECT goes on after a failure, so the target is printed to tell which row it was.
        EXPECT_EQ (p.side, c.expected) << c.target.toString();
        EXPECT_EQ (p.bounds.getWidth(), 100 + 2 * SxCallOutBox::borderSize);
        EXPECT_EQ (p.bounds.getHeight(), 60 + 2 * SxCallOutBox::borderSize);
        // Holds even for the rows where nothing fits: the choice must come from the list that was
        // passed in.
        EXPECT_TRUE (c.sides.contains (p.side));
    }

    // Below: the arrow points at the middle of the target's bottom edge, box centred under it.
    const auto p = SxCallOutBox::choosePlacement (content, { 350, 100, 100, 30 }, available, all);
    // x is 350 + 100 / 2 = 400 and y is 100 + 30 = 130.
    EXPECT_EQ (p.arrowTip, juce::Point<float> (400.0f, 130.0f));
    EXPECT_EQ (p.bounds.getCentreX(), 400);
    // The tip does not touch the top of the bounds. It lies borderSize - arrowSize inside them, so
    // the box starts that much above y 130.
    EXPECT_EQ (p.bounds.getY(), 130 - (SxCallOutBox::borderSize - (int) SxCallOutBox::arrowSize));
}

class CallOutBoxTest : public KitTest
{
protected:
    juce::Component content;
    Client client;

    // The content needs its size before the box is built, because the constructor already chooses
    // the side from it. The app gets a raw pointer and the caller keeps ownership, so resetting
    // the returned pointer is what destroys the box.
    std::unique_ptr<SxCallOutBox> openBox (bool vertical = false)
    {
        content.setSize (120, 80);
        auto box = std::make_unique<SxCallOutBox> (content, juce::Rectangle<int> (500, 100, 60, 30), app.get(), vertical);
        box->client = &client;
        app->showModalOverlay (box.get(), false);
        return box;
    }
};

TEST_F (CallOutBoxTest, ConstructionAddsContentAndShows)
{
    auto box = openBox();
    EXPECT_EQ (box->getParentComponent(), app.get());
    EXPECT_EQ (content.getParentComponent(), box.get());
    EXPECT_TRUE (box->isVisible());
    EXPECT_TRUE (box->isCurrentlyModal (false));
    EXPECT_FALSE (box->isDismissed());
    EXPECT_FALSE (box->getOutline().isEmpty());
    // The position is relative to the box, so the content starts one border in from its top left
    // corner.
    EXPECT_EQ (content.getPosition(), juce::Point<int> (SxCallOutBox::borderSize, SxCallOutBox::borderSize));

    box.reset();
    EXPECT_EQ (content.getParentComponent(), nullptr); // the content is not the box's to delete
}

TEST_F (CallOutBoxTest, EachDismissalRouteReportsOnce)
{
    // Content and client are shared by the three rounds. Each box is destroyed at the end of its
    // round, which frees the content for the next one.
    for (int route = 0; route < 3; ++route)
    {
        // Both records are emptied per round, otherwise the count of one below would include
        // earlier boxes.
        client.senders.clear();
        app->resetRecord();
        auto box = openBox();

        if (route == 0)
            box->inputAttemptWhenModal(); // what the framework calls for an outside click
        else if (route == 1)
            EXPECT_TRUE (box->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        else
            box->setVisible (false); // hidden by other means

        EXPECT_FALSE (box->isVisible()) << route;
        EXPECT_FALSE (box->isCurrentlyModal (false)) << route;
        EXPECT_TRUE (box->isDismissed()) << route;
        // ASSERT here, so that the next line compares a real entry and not the null that Array
        // returns for an index out of range.
        ASSERT_EQ (client.senders.size(), 1) << route;
        EXPECT_EQ (client.senders[0], box.get());
        EXPECT_TRUE (app->dismissedOverlays.contains (box.get()));

        // A second click, Escape or hide reports nothing more.
        box->inputAttemptWhenModal();
        box->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        box->setVisible (false);
        EXPECT_EQ (client.senders.size(), 1) << route;
    }
}

TEST_F (CallOutBoxTest, OtherKeysAreNotConsumed)
{
    auto box = openBox();
    // Returning false leaves the key free for other handlers; only a consumed key returns true, as
    // Escape does above.
    EXPECT_FALSE (box->keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (box->isDismissed());
}

TEST_F (CallOutBoxTest, QuitInProgressKeepsTheBoxOpenUntilCleared)
{
    auto box = openBox();
    // With the flag up, both the outside click and Escape must leave the box visible, modal and
    // unreported. The same box can then still be dismissed later, with its one report intact.
    app->setQuitRequested (true);
    box->inputAttemptWhenModal();
    box->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (box->isVisible());
    EXPECT_TRUE (box->isCurrentlyModal (false));
    EXPECT_TRUE (client.senders.isEmpty());

    // "Cancel" on the quit question clears the flag: the box closes again.
    app->setQuitRequested (false);
    box->inputAttemptWhenModal();
    EXPECT_FALSE (box->isVisible());
    EXPECT_EQ (client.senders.size(), 1);
}

TEST_F (CallOutBoxTest, DocumentInputPassesOnlyWhenAsked)
{
    juce::Component document, other, documentChild;
    // The child shows that the test covers whatever lies inside the document view, not just the
    // view itself.
    document.addChildComponent (documentChild);
    app->documentComponent = &document;

    auto box = openBox();
    EXPECT_FALSE (box->canModalEventBeSentToComponent (&document));
    box->passDocumentInput = true;
    EXPECT_TRUE (box->canModalEventBeSentToComponent (&document));
    EXPECT_TRUE (box->canModalEventBeSentToComponent (&documentChild));
    EXPECT_FALSE (box->canModalEventBeSentToComponent (&other));
    EXPECT_FALSE (box->canModalEventBeSentToComponent (nullptr));
    // The document is a local and app outlives it, so the pointer is cleared before the document
    // goes.
    app->documentComponent = nullptr;
}

TEST_F (CallOutBoxTest, VerticalOnlyNeverSitsBeside)
{
    // A target at the left edge, full height: beside it there is all the room.
    content.setSize (120, 80);
    // The side is known right after construction, so neither box has to be shown. Centred on the
    // target's middle at x 20, a content 120 wide would start at -40, which is why the free box
    // below goes to the right and this one has to be told not to.
    SxCallOutBox box (content, { 0, 380, 40, 40 }, app.get(), true);
    EXPECT_TRUE (box.getSide() == Side::below || box.getSide() == Side::above);
    SxCallOutBox free (content, { 0, 380, 40, 40 }, app.get(), false);
    EXPECT_EQ (free.getSide(), Side::rightOf);
}

TEST_F (CallOutBoxTest, PaintsTheDarkBalloon)
{
    auto box = openBox();
    const auto image = sx::test::snapshot (*box);
    // The content is a plain component that paints nothing, so the middle pixel shows the box's
    // own fill. The corner pixel lies outside the balloon's outline and stays transparent.
    const auto centre = image.getPixelAt (box->getWidth() / 2, box->getHeight() / 2);
    EXPECT_EQ (centre.getRed(), 58);
    EXPECT_EQ (centre.getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    juce::PNGImageFormat png;
    juce::FileOutputStream out (juce::File ("/tmp/i/callout.png"));
    // FileOutputStream opens an existing file at its end, so the stream is rewound and cut before
    // writing. If the file cannot be opened the picture is skipped and the test result is
    // unaffected.
    if (out.openedOk()) { out.setPosition (0); out.truncate(); png.writeImageToStream (image, out); }
}

//==============================================================================
class TourTest : public KitTest
{
protected:
    void SetUp() override
    {
        // Has to come first, since app is used right below. One test also calls SetUp again after
        // destroying app, and relies on this to get a new one.
        KitTest::SetUp();
        for (auto* t : { &first, &second })
        {
            t->setBounds (t == &first ? 100 : 600, 300, 80, 30);
            app->addAndMakeVisible (*t);
        }
        // A false left in the settings by an earlier test or run would make an unforced start
        // return null.
        app->getUserSettings()->removeValue (SxPopupWizardController::settingsKey ("TOUR"));
    }

    std::vector<SxPopupWizardStep> steps()
    {
        // The last field sets the placement: false puts the tip beside its target, true puts it
        // above or below.
        return { { "First tip", &first, false }, { "Second tip, a little longer than the first", &second, true } };
    }

    // Plays an outside click on the current tip. The box is freed by the time the message loop has
    // run, so a caller who wants to watch the returned pointer must put it in a SafePointer before
    // pumping.
    static SxWizardCallOutBox* dismissCurrent (SxPopupWizardController* c)
    {
        auto* box = c->getCurrentBox();
        box->inputAttemptWhenModal();
        return box;
    }

    juce::Component first, second;
};

TEST_F (TourTest, ShowsEveryTipThenEnds)
{
    juce::Component::SafePointer<SxPopupWizardController> tour (SxPopupWizardController::start ("TOUR", steps(), false));
    ASSERT_NE (tour, nullptr);
    // The fallback is true, so reading false proves that a value was stored. It is stored at the
    // start of the tour, before a single tip has been dismissed.
    EXPECT_FALSE (app->getUserSettings()->getBoolValue ("SxPopupWizardControllerTOUR", true));

    auto* box = tour->getCurrentBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (tour->getCurrentStep(), 0);
    EXPECT_EQ (box->getParentComponent(), app.get());
    EXPECT_TRUE (box->isCurrentlyModal (false));
    // This link drives the tour: the dismissed box reports to its client, and the controller then
    // starts the timer for the next tip.
    EXPECT_EQ (box->client, tour.getComponent());
    // Not vertical: right or left of the target, never above or below.
    EXPECT_TRUE (box->getSide() == SxCallOutBox::rightOf || box->getSide() == SxCallOutBox::leftOf);

    juce::Component::SafePointer<juce::Component> firstBox (dismissCurrent (tour));
    // The next tip does not follow at once. The tests call timerCallback themselves instead of
    // waiting out the 300 ms.
    EXPECT_TRUE (tour->isTimerRunning());
    EXPECT_EQ (tour->getTimerInterval(), 300);
    pump();
    EXPECT_EQ (firstBox, nullptr); // dismissed boxes are freed

    // On a busy machine that pumping can outlast the 300 ms: the next tip may show already.
    if (tour->isTimerRunning())
        tour->timerCallback();
    ASSERT_NE (tour, nullptr);
    EXPECT_EQ (tour->getCurrentStep(), 1);
    // This local hides the fixture's target of the same name for the rest of the test.
    auto* second = tour->getCurrentBox();
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (second->getSide() == SxCallOutBox::below || second->getSide() == SxCallOutBox::above);

    // A click on an old box (or a stray report) does not advance the tour.
    tour->controlChanged (app.get());
    // A report from the current box would have started the timer, so a stopped timer shows that
    // the controller checked the sender.
    EXPECT_FALSE (tour->isTimerRunning());

    dismissCurrent (tour);
    tour->timerCallback(); // past the last tip: the controller deletes itself
    EXPECT_EQ (tour, nullptr);
    pump();
}

TEST_F (TourTest, ShownOnceUnlessForced)
{
    // Stands for a tour that has already been shown.
    app->getUserSettings()->setValue ("SxPopupWizardControllerTOUR", false);
    EXPECT_EQ (SxPopupWizardController::start ("TOUR", steps(), false), nullptr);
    EXPECT_FALSE (app->getUserSettings()->getBoolValue ("SxPopupWizardControllerTOUR", true));
    EXPECT_TRUE (app->shownOverlays.isEmpty());

    // The setting is in the file at once (another settings object reads it back).
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // Reads the file through a second object. If the value were still only in memory, the fallback
    // true would come back and the check would fail.
    juce::PropertiesFile reread (app->getUserSettings()->getFile(), options);
    EXPECT_FALSE (reread.getBoolValue ("SxPopupWizardControllerTOUR", true));

    // Forcing overrides the stored false. The tour has two tips, so it takes two dismissals, each
    // followed by a timer call, to bring it to its end.
    juce::Component::SafePointer<SxPopupWizardController> forced (SxPopupWizardController::start ("TOUR", steps(), true));
    ASSERT_NE (forced, nullptr);
    dismissCurrent (forced);
    forced->timerCallback();
    dismissCurrent (forced);
    forced->timerCallback();
    EXPECT_EQ (forced, nullptr);
    pump();
}

TEST_F (TourTest, AbandonedAfterTheFirstTipIsNotShownAgain)
{
    // Starting stores the setting straight away, so the second, unforced start below is refused
    // although the first tip is still open and nobody has dismissed it.
    juce::Component::SafePointer<SxPopupWizardController> tour (SxPopupWizardController::start ("TOUR", steps(), false));
    ASSERT_NE (tour, nullptr);
    // The user walks away; the tour is offered again on the next reset.
    EXPECT_EQ (SxPopupWizardController::start ("TOUR", steps(), false), nullptr);

    // Finish the first one so it frees itself.
    dismissCurrent (tour);
    tour->timerCallback();
    dismissCurrent (tour);
    tour->timerCallback();
    pump();
}

TEST_F (TourTest, TheTourEndsWithTheMainComponentItShowsOver)
{
    for (const bool betweenTips : { false, true })
    {
        SCOPED_TRACE (betweenTips ? "between two tips" : "while a tip shows");
        // The round before destroyed app, so the fixture is set up again, which also adds the two
        // targets to the new app.
        if (app == nullptr)
            SetUp();
        juce::Component::SafePointer<SxPopupWizardController> tour (
            SxPopupWizardController::start ("TOUR", steps(), true));
        ASSERT_NE (tour, nullptr);
        juce::Component::SafePointer<juce::Component> box (tour->getCurrentBox());
        // Here the content belongs to the tour and not to the test, so it is watched too: it has
        // to go along with its box.
        juce::Component::SafePointer<juce::Component> content (&tour->getCurrentBox()->getContent());
        if (betweenTips)
        {
            // Now no tip is open and just the timer is pending, so the controller has to notice
            // the end of app without help from a box.
            dismissCurrent (tour);
            EXPECT_TRUE (tour->isTimerRunning());
        }
        app.reset();
        // The controller is gone as soon as app is; the box and its content are checked after the
        // message loop has run.
        EXPECT_EQ (tour, nullptr);
        pump();
        EXPECT_EQ (box, nullptr);
        EXPECT_EQ (content, nullptr);
    }
}

TEST_F (TourTest, NoStepsOrAGoneTargetEndAtOnce)
{
    EXPECT_EQ (SxPopupWizardController::start ("TOUR", {}, true), nullptr);

    // The step is made while its target is alive and the target is deleted before the start. The
    // step must therefore notice the deletion; a plain pointer would be left dangling.
    auto gone = std::make_unique<juce::Component>();
    std::vector<SxPopupWizardStep> s { { "Gone", gone.get(), false } };
    gone.reset();
    EXPECT_EQ (SxPopupWizardController::start ("TOUR", s, true), nullptr);
}

TEST_F (TourTest, TipBoxFitsItsText)
{
    juce::Component::SafePointer<SxPopupWizardController> tour (
        SxPopupWizardController::start ("TOUR", { { "Hi", &first, false } }, true));
    ASSERT_NE (tour, nullptr);
    // The reference points into the current box, so it may be used only up to the dismissal below.
    auto& shortContent = tour->getCurrentBox()->getContent();
    EXPECT_LT (shortContent.getWidth(), 40);
    EXPECT_LT (shortContent.getHeight(), 30);

    const auto image = sx::test::snapshot (*tour->getCurrentBox());
    juce::PNGImageFormat png;
    juce::FileOutputStream out (juce::File ("/tmp/i/tip.png"));
    if (out.openedOk()) { out.setPosition (0); out.truncate(); png.writeImageToStream (image, out); }
    // A tour of one tip ends after one dismissal and one timer call, which leaves the name free
    // for the next start.
    dismissCurrent (tour);
    tour->timerCallback();
    pump();

    juce::String longText;
    for (int i = 0; i < 40; ++i)
        longText << "word ";
    tour = SxPopupWizardController::start ("TOUR", { { longText, &first, false } }, true);
    ASSERT_NE (tour, nullptr);
    auto& longContent = tour->getCurrentBox()->getContent();
    // Forty times five characters do not fit on one line of this width. The two limits together
    // show that the text fills most of the allowed 255 pixels before it wraps.
    EXPECT_LE (longContent.getWidth(), 255);
    EXPECT_GT (longContent.getWidth(), 200);
    EXPECT_GT (longContent.getHeight(), 40); // wrapped onto several lines

    const auto image2 = sx::test::snapshot (*tour->getCurrentBox());
    // A second stream, because the first one still has its own file open.
    juce::FileOutputStream out2 (juce::File ("/tmp/i/tiplong.png"));
    if (out2.openedOk()) { out2.setPosition (0); out2.truncate(); png.writeImageToStream (image2, out2); }
    dismissCurrent (tour);
    tour->timerCallback();
    pump();
}

//==============================================================================
// Through a real window: the framework routes blocked clicks and keys to the box.
namespace
{
// Counts the presses that really arrive, which tells a click that was let through from one that
// was merely ignored.
struct ClickCounter : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    int downs = 0;
};
} // namespace

class CallOutWindowTest : public CallOutBoxTest
{
protected:
    void SetUp() override
    {
        CallOutBoxTest::SetUp();
        // GTEST_SKIP leaves SetUp here and skips the test body, but TearDown still runs, so that
        // one has to cope with a window that was never made.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "needs a display";
        document.setBounds (0, 0, 400, 400);
        // Far from the document, so a click near the corner of one cannot land on the other.
        other.setBounds (800, 500, 300, 200);
        app->addAndMakeVisible (document);
        app->addAndMakeVisible (other);
        app->documentComponent = &document;
        window = std::make_unique<sx::test::TestMainWindow> (*app, true);
        window->setTopLeftPosition (0, 0);
        pump (50);
    }
    void TearDown() override
    {
        // The document is a member of this class and is destroyed before the base class's members,
        // so app must let go of it first. The window goes next, before the base class tears down
        // the app it shows.
        if (app != nullptr)
            app->documentComponent = nullptr;
        window.reset();
        CallOutBoxTest::TearDown();
    }

    void clickAt (juce::Component& c, juce::Point<int> local)
    {
        auto* peer = window->getPeer();
        // A failed ASSERT returns from this helper alone; the calling test goes on.
        ASSERT_NE (peer, nullptr);
        // The peer expects positions relative to its own component, so the point is converted from
        // the clicked component's coordinates.
        const auto pos = peer->getComponent().getLocalPoint (&c, local).toFloat();
        const auto t = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos,
                                juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, t);
        // The release carries no button modifier, which is how the framework sees that the button
        // went up.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, juce::ModifierKeys(), 1.0f,
                                0.0f, t + 1);
        pump (20);
    }

    std::unique_ptr<sx::test::TestMainWindow> window;
    ClickCounter document, other;
};

TEST_F (CallOutWindowTest, OutsideClickDismissesOnceInsideDoesNot)
{
    auto box = openBox();
    clickAt (*box, { box->getWidth() / 2, box->getHeight() / 2 });
    EXPECT_TRUE (box->isVisible());
    EXPECT_TRUE (client.senders.isEmpty());

    clickAt (other, { 10, 10 });
    EXPECT_FALSE (box->isVisible());
    EXPECT_EQ (client.senders.size(), 1);
    clickAt (other, { 10, 10 });
    EXPECT_EQ (client.senders.size(), 1);
}

TEST_F (CallOutWindowTest, DocumentClicksPassWhenAsked)
{
    auto box = openBox();
    box->passDocumentInput = true;
    clickAt (document, { 10, 10 });
    // That the box stays open would also be true of a swallowed click; the count proves that the
    // document received it.
    EXPECT_EQ (document.downs, 1);
    EXPECT_TRUE (box->isVisible());
    EXPECT_TRUE (client.senders.isEmpty());

    clickAt (other, { 10, 10 });
    EXPECT_FALSE (box->isVisible());
    EXPECT_EQ (client.senders.size(), 1);
}

TEST_F (CallOutWindowTest, EscapeReachesTheModalBox)
{
    auto box = openBox();
    // The key goes to the window's peer and not to the box, so the box gets it through the
    // framework's modal handling.
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (box->isVisible());
    EXPECT_EQ (client.senders.size(), 1);
}
