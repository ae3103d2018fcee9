/*
 * Takes sliding alerts through their life on a hand-set clock: they slide in, take one click,
 * slide out, report to a client and, in most cases, delete themselves. The tests set the time,
 * step the animator and call the alert's timer callbacks directly instead of waiting for them. The
 * client records who reported and under what name, while a SafePointer turns null once an alert is
 * gone. The last test uses no clock: it paints a long message and measures the rows that hold ink.
 */
#include "tests/kit/KitTestSupport.h"
#include "ui/kit/dialogs/SxAlertButton.h"
#include "ui/kit/dialogs/SxAlertComponent.h"
#include "ui/kit/dialogs/SxAlertPaintComponent.h"
#include "ui/kit/dialogs/SxPluginAlertComponent.h"

using sx::test::KitTest;

namespace
{
struct Client : SxControlChangedCallback
{
    void controlChanged (juce::Component* sender) override
    {
        senders.add (sender);
        // The name is copied during the call, because the sender may be deleted before the test
        // reads it.
        names.add (sender->getName());
    }
    juce::Array<juce::Component*> senders;
    juce::StringArray names;
};

/** Alerts on a test clock: the slide only moves when the test says so. */
class AlertTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        // In place before a test builds an alert, so the first slide starts at 1000.
        EaseComponentAnimator::setClock ([this] { return clockNow; });
    }
    void TearDown() override
    {
        KitTest::TearDown();
        // Removed only after the base has taken app down, since that pumps messages and an
        // animator may still ask for the time. It must not stay set, as it captures this fixture.
        EaseComponentAnimator::setClock (nullptr);
    }

    /** Moves the clock to ms and steps the alert's animator there itself. No
        messages are pumped: a busy machine may not run the animator's timer
        within a pump, or may run the alert's own report and delete timers in
        one, which the tests run themselves. */
    void advanceTo (juce::uint32 ms, EaseComponentAnimator& animator)
    {
        clockNow = ms;
        animator.timerCallback();
    }

    static void writePng (juce::Component& c, const char* path)
    {
        const auto image = sx::test::snapshot (c);
        juce::PNGImageFormat png;
        juce::FileOutputStream out { juce::File (path) };
        // An existing file is opened at its end, so it is rewound and cut before writing. A file
        // that cannot be opened is skipped without failing the test.
        if (out.openedOk()) { out.setPosition (0); out.truncate(); png.writeImageToStream (image, out); }
    }

    juce::uint32 clockNow = 1000;
    Client client;
};

// Looks at direct children only, and the first match decides: null comes back if no child has the
// name or if that child is not a button.
juce::Button* findButton (juce::Component& c, const juce::String& name)
{
    for (auto* child : c.getChildren())
        if (child->getName() == name)
            return dynamic_cast<juce::Button*> (child);
    return nullptr;
}
} // namespace

TEST_F (AlertTest, NoticeTimeline)
{
    // The alert adds itself to app and later deletes itself, so the test holds only a SafePointer
    // and does not delete it.
    juce::Component::SafePointer<SxAlertComponent> alert (
        new SxAlertComponent ("ExceededLayers", "Too Many Layers",
                              "Cannot add this as it will exceed the maximum number of layers.", &client));
    EXPECT_EQ (alert->getParentComponent(), app.get());
    EXPECT_EQ (alert->getName(), "ExceededLayers");
    // It starts just out of sight: a top of -201 and a height of 200 put the bottom edge at -1.
    EXPECT_EQ (alert->getBounds(), juce::Rectangle<int> (300, -201, 600, 200));
    EXPECT_TRUE (alert->isCurrentlyModal (false));
    EXPECT_TRUE (app->getAlertSoundFlag());
    EXPECT_TRUE (alert->isTimerRunning (SxAlertComponent::landedTimer));

    auto* ok = findButton (*alert, "sxAlertDoneButton");
    ASSERT_NE (ok, nullptr);
    EXPECT_EQ (ok->getBounds(), juce::Rectangle<int> (251, 149, 97, 31));

    // Sliding in: a click is ignored.
    alert->buttonClicked (ok);
    // An accepted click would have started the report timer.
    EXPECT_FALSE (alert->isTimerRunning (SxAlertComponent::reportTimer));

    // 400 ms after the start at 1000 the slide is over, with the alert's top 25 pixels still above
    // the window's edge.
    advanceTo (1400, alert->getAnimator());
    EXPECT_EQ (alert->getY(), -25);
    alert->timerCallback (SxAlertComponent::landedTimer);
    EXPECT_FALSE (alert->isTimerRunning (SxAlertComponent::landedTimer));

    // At rest it follows the window's width.
    app->setSize (1000, 800);
    // Centred again: (1000 - 600) / 2 = 200. The resting height stays as it was.
    EXPECT_EQ (alert->getBounds(), juce::Rectangle<int> (200, -25, 600, 200));
    writePng (*alert, "/tmp/i/alert.png");

    alert->buttonClicked (ok);
    // Both timers count from the click, so the client hears at 300 ms, well before the alert
    // deletes itself at 600 ms.
    EXPECT_EQ (alert->getTimerInterval (SxAlertComponent::reportTimer), 300);
    EXPECT_EQ (alert->getTimerInterval (SxAlertComponent::deleteTimer), 600);
    alert->buttonClicked (ok); // a second click changes nothing
    EXPECT_TRUE (client.senders.isEmpty());

    advanceTo (1800, alert->getAnimator());
    // The slide out covers 247 pixels, to -272. With a height of 200 the bottom ends at -72, out
    // of sight.
    EXPECT_EQ (alert->getY(), -25 - 247);
    alert->timerCallback (SxAlertComponent::reportTimer);
    ASSERT_EQ (client.senders.size(), 1);
    EXPECT_EQ (client.senders[0], alert.getComponent());
    EXPECT_FALSE (alert->isCurrentlyModal (false));
    // Reporting ends the modal state but leaves the alert alive, so the client can still use the
    // sender it was given.
    EXPECT_NE (alert, nullptr);

    alert->timerCallback (SxAlertComponent::deleteTimer);
    pump();
    EXPECT_EQ (alert, nullptr);
    EXPECT_EQ (client.senders.size(), 1);
}

TEST_F (AlertTest, NoticeWithoutClientStillCloses)
{
    juce::Component::SafePointer<SxAlertComponent> alert (new SxAlertComponent ("id", "Title", "Text", nullptr));
    advanceTo (1400, alert->getAnimator());
    alert->buttonClicked (findButton (*alert, "sxAlertDoneButton"));
    // There is nobody to tell, so the report step must pass over the null client.
    alert->timerCallback (SxAlertComponent::reportTimer);
    alert->timerCallback (SxAlertComponent::deleteTimer);
    pump();
    EXPECT_EQ (alert, nullptr);
}

TEST_F (AlertTest, QuestionButtonsAndAnswers)
{
    // A reportTimer of 0 means the client is told during the click itself, without a timer.
    // deletes says whether the alert removes itself afterwards.
    struct Case { const char* button; int reportTimer; const char* reportedName; bool deletes; };
    // Apply and Quit report under the button's name, Cancel under the alert's own. Only Cancel
    // deletes the alert.
    const Case cases[] = {
        { "pluginQuitAlertApplyButton", 0, "pluginQuitAlertApplyButton", false },
        { "pluginQuitAlertQuitButton", SxPluginAlertComponent::quitTimer, "pluginQuitAlertQuitButton", false },
        { "pluginQuitAlertCancelButton", SxPluginAlertComponent::reportTimer, "pluginQuitAlert", true },
    };

    for (const auto& c : cases)
    {
        client.senders.clear();
        client.names.clear();
        // Set anew for each case, so that a cleared flag can only come from the answer given.
        app->setQuitRequested (true);
        // Gives each alert a fresh start time. The first one starts at 2000, lands at 2400 and is
        // out at 2800, so the next starts at 3800.
        clockNow += 1000;
        juce::Component::SafePointer<SxPluginAlertComponent> alert (new SxPluginAlertComponent (
            "pluginQuitAlert", "Quit or Apply?", "Plugin is active, would you like to Quit or Apply?", &client));

        EXPECT_EQ (alert->applyButton->getBounds(), juce::Rectangle<int> (473, 135, 97, 31));
        EXPECT_EQ (alert->quitButton->getBounds(), juce::Rectangle<int> (366, 135, 97, 31));
        EXPECT_EQ (alert->cancelButton->getBounds(), juce::Rectangle<int> (194, 135, 97, 31));

        auto* b = findButton (*alert, c.button);
        ASSERT_NE (b, nullptr);
        alert->buttonClicked (b); // still sliding in: ignored
        EXPECT_TRUE (client.senders.isEmpty());
        advanceTo (clockNow + 400, alert->getAnimator());
        // Landed: its own timer is run here, never later by a slow machine's
        // message loop in the middle of the slide-out.
        alert->timerCallback (SxPluginAlertComponent::landedTimer);
        if (juce::String (c.button) == "pluginQuitAlertApplyButton")
            writePng (*alert, "/tmp/i/question.png");

        alert->buttonClicked (b);
        EXPECT_FALSE (alert->isCurrentlyModal (false)) << c.button; // dismissed at the click
        alert->buttonClicked (b);                                     // a second click: nothing

        if (c.reportTimer == 0)
        {
            ASSERT_EQ (client.names.size(), 1);
        }
        else
        {
            // Quit and Cancel must not report at the click, only when their timer is run.
            EXPECT_TRUE (client.senders.isEmpty());
            EXPECT_EQ (alert->getTimerInterval (c.reportTimer), 300);
            alert->timerCallback (c.reportTimer);
            ASSERT_EQ (client.names.size(), 1);
        }
        EXPECT_EQ (client.names[0], c.reportedName);
        EXPECT_EQ (app->isQuitRequested(), ! c.deletes) << c.button; // "Cancel" calls the quit off

        advanceTo (clockNow + 400, alert->getAnimator());
        if (c.deletes)
        {
            alert->timerCallback (SxPluginAlertComponent::deleteTimer);
            pump();
            EXPECT_EQ (alert, nullptr);
        }
        else
        {
            EXPECT_FALSE (alert->isTimerRunning (SxPluginAlertComponent::deleteTimer));
            EXPECT_LT (alert->getBottom(), 0); // stays out of sight
            // After Apply or Quit the alert does not delete itself, so whoever made it has to.
            delete alert.getComponent();
        }
        // Still one report: neither the second click nor the deletion added another.
        EXPECT_EQ (client.names.size(), 1);
    }
}

TEST (AlertPaint, LongMessagesKeepToEightLines)
{
    SxMainLookAndFeel lookAndFeel;
    SxAlertPaintComponent message;
    // This test has no fixture to set a default look-and-feel, so the component is given one
    // directly.
    message.setLookAndFeel (&lookAndFeel);
    // Eight lines take about 8 * 17 = 136 pixels, so 400 leaves plenty of room for a ninth line to
    // show if one were painted.
    message.setSize (435, 400);
    juce::String text;
    for (int i = 0; i < 200; ++i)
        text << "message ";
    message.text = text;

    const auto image = sx::test::snapshot (message);
    int firstInkRow = -1, lastInkRow = 0;
    // The snapshot starts out transparent, so a pixel with some alpha was painted. Rows are
    // scanned from the top, which makes the first hit the top of the text and the last hit its
    // bottom.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                if (firstInkRow < 0)
                    firstInkRow = y;
                lastInkRow = y;
            }
    // Eight lines of a 17-point font, however much text there is.
    const auto lineHeight = lookAndFeel.getTypefaceForFont (juce::Font (17.0f)) != nullptr ? juce::Font (17.0f).getHeight() : 17.0f;
    // With a line height of 17 the ink must span more than 119 rows, which takes an eighth line,
    // and fewer than 138, which leaves no room for a ninth. A blank image gives 0 - (-1) = 1 and
    // fails here.
    EXPECT_GT (lastInkRow - firstInkRow, (int) (lineHeight * 7));
    EXPECT_LT (lastInkRow - firstInkRow, (int) (lineHeight * 8) + 2);
    message.setLookAndFeel (nullptr);
}
