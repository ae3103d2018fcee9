/*
 * Takes the naming dialog through slide-in, editing, closing and slide-out, and checks what its
 * callback receives and when. Time is a counter in the fixture: advance() moves it, calls the
 * animator's timer by hand and then pumps messages, which is when queued clicks and notifications
 * arrive. A test opens the dialog, lands it, closes it and advances past the slide-out, after
 * which the dialog deletes itself. Safe pointers show when that has happened, since the raw
 * pointer from open() is then dangling.
 */
#include "tests/kit/KitTestSupport.h"
#include "tests/support/TestMainWindow.h"
#include "ui/kit/dialogs/SxNamingDialog.h"
#include "ui/kit/buttons/SxRoundRectangleButton.h"

using sx::test::KitTest;

namespace
{
using DialogPtr = juce::Component::SafePointer<SxNamingDialog>;

// Records every report, and whether the dialog was still whole and off
// screen when it came.
struct Recorder : SxNamingDialogCallback
{
    // Name and position are copied here because the dialog is deleted after the call and cannot be
    // asked later.
    void namingDialogFinished (const juce::String& name, SxNamingDialog* dialog) override
    {
        names.add (name);
        dialogs.add (dialog);
        if (dialog != nullptr)
        {
            dialogName = dialog->getName();
            bottomWhenReported = dialog->getBottom();
        }
    }

    juce::StringArray names;
    // These pointers outlive the dialogs they point to, so tests may compare them but must not
    // dereference them.
    juce::Array<SxNamingDialog*> dialogs;
    juce::String dialogName;
    // Starts far below the edge, so the check for a bottom of at most 0 fails if no report with a
    // dialog ever arrives.
    int bottomWhenReported = 1000;
};

class NamingDialogTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        clockNow = 1000;
        // The clock is set on the class, not on one animator, and the lambda holds this fixture,
        // so TearDown has to take it out before the fixture is destroyed.
        EaseComponentAnimator::setClock ([this] { return clockNow; });
    }

    void TearDown() override
    {
        // Delivers leftover messages while the test clock and the main component still exist.
        pump (20);
        EaseComponentAnimator::setClock (nullptr);
        KitTest::TearDown();
    }

    // The caller gets no ownership. The dialog attaches itself to the main component, and it goes
    // away only by being closed and slid out.
    SxNamingDialog* open (const juce::String& prompt = "Save Preset")
    {
        return new SxNamingDialog ("PresetSaveDialog", &recorder, prompt);
    }

    // Runs the dialog's animation on the test clock, then lets posted messages through.
    void advance (SxNamingDialog* d, juce::uint32 ms)
    {
        // Moves in steps of 10 ms, so 390 means 39 timer calls. d is used at each step and must
        // stay alive until the loop ends; messages are delivered only by the pump after it. With a
        // null d just the clock and the messages move.
        for (juce::uint32 done = 0; done < ms; done += 10)
        {
            clockNow += 10;
            if (d != nullptr)
                d->getAnimator().timerCallback();
        }
        pump (5);
    }

    // Clicks and keys that close the dialog are ignored while it slides in, so tests call this
    // before closing it.
    void land (SxNamingDialog* d) { advance (d, 460); }

    static void type (juce::TextEditor& editor, juce::juce_wchar c)
    {
        // Goes straight to the editor, so neither a native window nor keyboard focus is needed.
        // The third argument is the character that gets inserted.
        editor.keyPressed (juce::KeyPress (c, {}, c));
    }

    juce::uint32 clockNow = 0;
    Recorder recorder;
};
} // namespace

TEST_F (NamingDialogTest, LaysOutAboveTheEdgeAndLandsWithTheTitleBarHidden)
{
    auto* d = open();
    DialogPtr safe (d);
    EXPECT_EQ (d->getParentComponent(), app.get());
    EXPECT_EQ (d->getName(), "PresetSaveDialog");
    // The bottom starts at -151 + 150 = -1, just above the window's edge. Landing at y -25 leaves
    // the top 25 pixels hidden and the bottom at 125.
    EXPECT_EQ (d->getBounds(), juce::Rectangle<int> (400, -151, 400, 150));
    // Passing false accepts the dialog as modal even if another modal component is in front of it.
    EXPECT_TRUE (d->isCurrentlyModal (false));
    ASSERT_EQ (app->shownOverlays.size(), 1);
    EXPECT_EQ (app->shownOverlays[0], d);
    EXPECT_TRUE (app->getAlertSoundFlag());

    EXPECT_EQ (d->getNameEditor()->getName(), "presetNameBox");
    // The field is centred: (400 - 220) / 2 = 90. The buttons below form a centred pair, from 124
    // to 195 and from 205 to 276, with 124 pixels free on either side.
    EXPECT_EQ (d->getNameEditor()->getBounds(), juce::Rectangle<int> (90, 60, 220, 25));
    EXPECT_EQ (d->getCancelButton()->getBounds(), juce::Rectangle<int> (124, 97, 71, 22));
    EXPECT_EQ (d->getOkButton()->getBounds(), juce::Rectangle<int> (205, 97, 71, 22));
    EXPECT_TRUE (d->getNameEditor()->getText().isEmpty());

    land (d);
    EXPECT_EQ (d->getBounds(), juce::Rectangle<int> (400, -25, 400, 150));

    // It stays where it landed when the window changes size.
    app->setSize (1000, 800);
    // A recentred dialog would be at (1000 - 400) / 2 = 300.
    EXPECT_EQ (d->getX(), 400);

    // The dialog has to be closed through its own route, as nothing in the fixture deletes one
    // that is left open.
    d->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    advance (d, 420);
    EXPECT_EQ (safe.getComponent(), nullptr);
}

TEST_F (NamingDialogTest, NameFieldKeepsOnlyLettersDigitsUnderscoreHyphenAndSpace)
{
    auto* d = open();
    auto& editor = *d->getNameEditor();

    struct Case { juce::juce_wchar typed; bool kept; };
    const Case cases[] = {
        { 'a', true }, { 'Z', true }, { '7', true }, { '_', true }, { '-', true }, { ' ', true },
        { '/', false }, { '.', false }, { '\\', false }, { ':', false }, { '*', false },
        { 0xe9, false },  // é
        { 0xdf, false },  // ß
        { 0x4e2d, false }, // a CJK ideograph
    };

    for (const auto& c : cases)
    {
        // Each character starts from an empty field, so a kept one cannot hide a later refusal and
        // the length limit is not reached.
        editor.clear();
        type (editor, c.typed);
        EXPECT_EQ (editor.getText(), c.kept ? juce::String::charToString (c.typed) : juce::String())
            << "character " << (int) c.typed;
    }

    // A pasted text loses what is not allowed.
    editor.clear();
    editor.insertTextAtCaret ("../My preset.v2/é");
    // Both leading dots, the slashes, the dot before v2 and the accented letter vanish, and what
    // remains is joined without gaps.
    EXPECT_EQ (editor.getText(), "My presetv2");

    // The 31st character is refused, typed or pasted.
    editor.clear();
    for (int i = 0; i < 31; ++i)
        type (editor, 'x');
    EXPECT_EQ (editor.getText().length(), 30);
    editor.clear();
    // Forty characters are pasted and the first 30 stay, so a paste that is too long is cut rather
    // than refused as a whole.
    editor.insertTextAtCaret (juce::String::repeatedString ("ab", 20));
    EXPECT_EQ (editor.getText(), juce::String::repeatedString ("ab", 15));

    // Editing works during the slide-in, but Escape does not, so the dialog lands before it is
    // closed.
    land (d);
    d->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    advance (d, 420);
}

TEST_F (NamingDialogTest, OkReportsTheNameOnlyAfterTheSlideOutThenTheDialogIsDeleted)
{
    auto* d = open();
    DialogPtr safe (d);
    land (d);
    d->getNameEditor()->insertTextAtCaret ("Warm Sepia");

    // Another listener makes the animator announce the slide-out task too;
    // that announcement must not count as its end.
    struct Observer : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } observer;
    d->getAnimator().addChangeListener (&observer);

    d->getOkButton()->triggerClick();
    pump (5); // triggerClick is asynchronous
    // The modal state ends at once; the name waits for the slide-out.
    ASSERT_EQ (app->dismissedOverlays.size(), 1);
    EXPECT_EQ (app->dismissedOverlays[0], d);
    EXPECT_FALSE (d->isCurrentlyModal (false));
    EXPECT_TRUE (d->getAnimator().isAnimating (d));

    // Stops short of the end of the slide-out. The observer must have heard at least one
    // announcement by now while the recorder has heard nothing, which shows that the dialog tells
    // a start from an end.
    advance (d, 390);
    EXPECT_GE (observer.count, 1);
    EXPECT_TRUE (recorder.names.isEmpty());
    // Done while d is still valid: the next advance deletes the dialog, and the observer is a
    // local.
    d->getAnimator().removeChangeListener (&observer);

    advance (d, 20);
    ASSERT_EQ (recorder.names.size(), 1);
    EXPECT_EQ (recorder.names[0], "Warm Sepia");
    EXPECT_EQ (recorder.dialogs[0], d);
    EXPECT_EQ (recorder.dialogName, "PresetSaveDialog"); // still valid during the call
    EXPECT_LE (recorder.bottomWhenReported, 0);        // and off screen
    EXPECT_EQ (safe.getComponent(), nullptr);          // deleted right after it
}

TEST_F (NamingDialogTest, ReturnWithAnEmptyFieldReportsAnEmptyName)
{
    auto* d = open ("Save Project");
    land (d);
    // An empty name is not refused, so a callback has to expect an empty string as well as a
    // usable name.
    EXPECT_TRUE (d->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    advance (d, 420);
    ASSERT_EQ (recorder.names.size(), 1);
    EXPECT_EQ (recorder.names[0], juce::String());
}

TEST_F (NamingDialogTest, CancelAndEscapeCloseWithoutAReport)
{
    for (bool useEscape : { false, true })
    {
        // The second pass opens a new dialog after the first one is gone, so both ways of closing
        // start from the same state.
        auto* d = open();
        DialogPtr safe (d);
        land (d);
        d->getNameEditor()->insertTextAtCaret ("Unsaved");

        if (useEscape)
            EXPECT_TRUE (d->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        else
            d->buttonClicked (d->getCancelButton());

        // 390 ms falls before the end of the slide-out and the further 30 ms go past it, which
        // pins the deletion to the end of the animation and not to the click.
        advance (d, 390);
        EXPECT_NE (safe.getComponent(), nullptr) << "deleted before the slide-out ended";
        advance (d, 30);
        EXPECT_EQ (safe.getComponent(), nullptr);
    }
    EXPECT_TRUE (recorder.names.isEmpty());
    // One dismissal for each pass: the overlay is released even though no name is reported.
    EXPECT_EQ (app->dismissedOverlays.size(), 2);
}

TEST_F (NamingDialogTest, ClicksDuringTheSlideInAndSecondClicksAreIgnored)
{
    auto* d = open();
    DialogPtr safe (d);
    d->getNameEditor()->insertTextAtCaret ("First");

    // Still sliding in: nothing happens.
    advance (d, 200);
    d->buttonClicked (d->getOkButton());
    d->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (app->dismissedOverlays.isEmpty());
    EXPECT_TRUE (d->isCurrentlyModal (false));

    // 200 + 260 reaches the same 460 ms that land() uses, so this Ok is the first one accepted.
    advance (d, 260);
    d->buttonClicked (d->getOkButton());
    advance (d, 100);
    // A second Ok, Return, and a Cancel during the slide-out change nothing.
    d->buttonClicked (d->getOkButton());
    d->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    d->buttonClicked (d->getCancelButton());
    advance (d, 400);

    EXPECT_EQ (recorder.names, juce::StringArray ("First"));
    EXPECT_EQ (app->dismissedOverlays.size(), 1);
    EXPECT_EQ (safe.getComponent(), nullptr);
    // The dialog is gone, so null is passed; the extra time would bring out a late second report.
    advance (nullptr, 50);
    EXPECT_EQ (recorder.names.size(), 1);
}

TEST_F (NamingDialogTest, TypedKeysThroughARealWindow)
{
    sx::test::TestMainWindow window (*app, true);
    window.setBounds (0, 0, 1200, 800);
    // Gives the native window time to appear before focus is asked for.
    pump (50);

    juce::Component document;
    app->addAndMakeVisible (document);
    document.setBounds (0, 100, 1200, 700);
    document.setWantsKeyboardFocus (true);
    // Names the component that should receive the focus when the dialog closes, which the end of
    // the test checks.
    app->documentComponent = &document;

    auto* d = open();
    land (d);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    // The field has the focus without a click, so the keys below reach it through the window's
    // normal route.
    EXPECT_TRUE (d->getNameEditor()->hasKeyboardFocus (false));

    // Sent to the peer, each key goes to the focused component first and then up through its
    // parents. The slash and the dot are filtered on the way in, leaving ok1.
    for (auto c : juce::String ("ok/.1"))
        peer->handleKeyPress (juce::KeyPress (c, {}, c));
    EXPECT_EQ (d->getNameEditor()->getText(), "ok1");

    // Return passes the editor and closes the dialog as "Ok".
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    advance (d, 420);
    EXPECT_EQ (recorder.names, juce::StringArray ("ok1"));
    EXPECT_TRUE (document.hasKeyboardFocus (false)); // the document view has it back

    // document is a local, so the main component must drop both its child and its pointer before
    // the test returns.
    app->removeChildComponent (&document);
    app->documentComponent = nullptr;
}
