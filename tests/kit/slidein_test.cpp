/*
 * Tests the life of an SxSlideInComponent: it is placed just right of the effect area, slides in,
 * lands, and ends by a close or by outside input, each with its own callback. The steps hang on
 * the panel's timers, which the tests mostly fire through timerCallback, in the order
 * slideInTimer, landedTimer, then closedTimer or dismissedTimer. A replaced animator clock decides
 * how far a slide has got. After its report the panel is deleted through the message loop, so
 * tests pump before they expect a SafePointer to be null.
 */
#include "tests/kit/KitTestSupport.h"
#include "ui/kit/layout/SxPanelComponent.h"
#include "ui/kit/layout/SxSlideInComponent.h"
#include "ui/kit/layout/SxSlideInComponentDocumentActive.h"
#include "ui/kit/buttons/SxThreeImageButton.h"

using sx::test::KitTest;

namespace
{
struct Owner : SxSlideInComponentCallback
{
    void slideInComponentClosed (SxSlideInComponent* s) override { closed.add (s); }
    void slideInComponentDismissed (SxSlideInComponent* s) override { dismissed.add (s); }
    juce::Array<SxSlideInComponent*> closed, dismissed;
};

class SlideInTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        // Set on the class, not on one animator, and it captures this fixture, so TearDown must
        // take it out again.
        EaseComponentAnimator::setClock ([this] { return clockNow; });
        area.setBounds (900, 0, 300, 800);
        app->addAndMakeVisible (area);
        app->effectControlComponent = &area;
        document.setBounds (0, 0, 900, 800);
        app->addAndMakeVisible (document);
        app->documentComponent = &document;
    }
    void TearDown() override
    {
        // The app holds plain pointers to fixture members, so they are cleared before the base
        // TearDown runs.
        app->effectControlComponent = nullptr;
        app->documentComponent = nullptr;
        KitTest::TearDown();
        EaseComponentAnimator::setClock (nullptr);
    }

    /** Moves the clock to ms and steps the panel's animator there itself. No
        messages are pumped: a busy machine may not run the animator's timer
        within a pump, or may run the panel's own report timers in one. */
    void advanceTo (juce::uint32 ms, SxSlideInComponent& s)
    {
        clockNow = ms;
        s.getAnimator().timerCallback();
    }

    template <class Panel = SxSlideInComponent>
    juce::Component::SafePointer<SxSlideInComponent> openLanded (juce::Component* content = nullptr,
                                                                  const juce::String& closeText = "Done")
    {
        // Brings the panel to rest: the first timer starts the slide, 400 ms cover the whole of
        // it, and the second timer marks it as landed.
        auto* s = new Panel ("maskSlideinComponent", &owner);
        s->slideIn ("Source Wizard", content, closeText, false);
        s->timerCallback (SxSlideInComponent::slideInTimer);
        advanceTo (clockNow + 400, *s);
        s->timerCallback (SxSlideInComponent::landedTimer);
        return s;
    }

    // Looks at direct children only, and gives null when none has the name or the match is not a
    // button.
    static juce::Button* closeButtonOf (juce::Component& c)
    {
        for (auto* child : c.getChildren())
            if (child->getName() == "closeButton")
                return dynamic_cast<juce::Button*> (child);
        return nullptr;
    }

    juce::uint32 clockNow = 1000;
    juce::Component area, document;
    Owner owner;
};
} // namespace

TEST_F (SlideInTest, SlidesInOverTheEffectArea)
{
    auto* content = new juce::Component ("content");
    auto* s = new SxSlideInComponent ("maskSlideinComponent", &owner);
    s->slideIn ("Source Wizard", content, "Apply", false);
    EXPECT_EQ (s->getParentComponent(), &area);
    // x = 300 is the area's width in the area's own coordinates, so the panel starts out of sight.
    EXPECT_EQ (s->getBounds(), juce::Rectangle<int> (300, 0, 300, 800)); // just beyond the right side
    EXPECT_TRUE (s->isCurrentlyModal (false));
    EXPECT_EQ (content->getParentComponent(), s->getInsideComponent());
    // 33 px each stay free at the top and bottom: 800 - 66 = 734.
    EXPECT_EQ (s->getInsideComponent()->getBounds(), juce::Rectangle<int> (0, 33, 300, 734));
    EXPECT_EQ (s->getPanel()->getTitle(), "Source Wizard");

    auto* button = dynamic_cast<SxThreeImageButton*> (closeButtonOf (*s));
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (100, 770, 100, 23));
    ASSERT_NE (button->getCaptionLabel(), nullptr);
    EXPECT_EQ (button->getCaptionLabel()->getText(), "Apply");
    EXPECT_EQ (s->getTimerInterval (SxSlideInComponent::slideInTimer), 100);

    s->timerCallback (SxSlideInComponent::slideInTimer);
    EXPECT_EQ (s->getTimerInterval (SxSlideInComponent::landedTimer), 350);
    // 400 ms after the clock's start at 1000, so the slide is complete.
    advanceTo (1400, *s);
    EXPECT_EQ (s->getX(), 0);
    s->timerCallback (SxSlideInComponent::landedTimer);
    area.setSize (320, 700); // landed: follows the area
    EXPECT_EQ (s->getBounds(), juce::Rectangle<int> (20, 0, 320, 700));
    area.setSize (300, 800);
    EXPECT_EQ (s->getBounds(), juce::Rectangle<int> (0, 0, 300, 800));

    const auto image = sx::test::snapshot (*s);
    juce::PNGImageFormat png;
    juce::FileOutputStream out (juce::File ("/tmp/i/slidein.png"));
    // The picture is optional: if the file cannot be opened, the test goes on. A JUCE
    // FileOutputStream appends to an existing file, hence the rewind and truncate.
    if (out.openedOk()) { out.setPosition (0); out.truncate(); png.writeImageToStream (image, out); }

    // "Apply" is still the close button. Its click comes through the message
    // loop, and on a busy machine that pumping can outlast the 550 ms delay of
    // the report, so the panel may have closed already.
    juce::Component::SafePointer<SxSlideInComponent> safe (s);
    button->triggerClick();
    pump();
    // Either the report is still pending and is fired here by hand, or it came during the pump;
    // both ways must end in exactly one report.
    if (safe != nullptr && safe->isTimerRunning (SxSlideInComponent::closedTimer))
    {
        EXPECT_TRUE (owner.closed.isEmpty());
        advanceTo (2000, *s);
        EXPECT_GT (s->getX(), 300);
        s->timerCallback (SxSlideInComponent::closedTimer);
    }
    EXPECT_EQ (owner.closed.size(), 1);
    if (safe != nullptr)
    {
        EXPECT_FALSE (safe->isCurrentlyModal (false));
    }
    pump();
    EXPECT_EQ (safe, nullptr);
}

TEST_F (SlideInTest, DoubleCloseReportsOnce)
{
    auto s = openLanded();
    s->close();
    s->close(); // restarts the same timer
    EXPECT_TRUE (s->isTimerRunning (SxSlideInComponent::closedTimer));
    s->inputAttemptWhenModal(); // an outside click while sliding out adds timer 200
    EXPECT_TRUE (s->isTimerRunning (SxSlideInComponent::dismissedTimer));

    // The first report cancels the other pending timer, so a panel reports closed or dismissed,
    // not both.
    s->timerCallback (SxSlideInComponent::closedTimer);
    EXPECT_FALSE (s->isTimerRunning (SxSlideInComponent::dismissedTimer));
    s->timerCallback (SxSlideInComponent::dismissedTimer); // even if it fired, nothing more
    s->close();
    EXPECT_EQ (owner.closed.size(), 1);
    EXPECT_TRUE (owner.dismissed.isEmpty());
    pump();
    EXPECT_EQ (s, nullptr);
}

TEST_F (SlideInTest, OutsideInputDismisses)
{
    auto s = openLanded();
    // JUCE calls this when the user clicks outside a modal component.
    s->inputAttemptWhenModal();
    EXPECT_EQ (s->getTimerInterval (SxSlideInComponent::dismissedTimer), 550);
    advanceTo (clockNow + 600, *s);
    s->timerCallback (SxSlideInComponent::dismissedTimer);
    EXPECT_EQ (owner.dismissed.size(), 1);
    EXPECT_TRUE (owner.closed.isEmpty());
    EXPECT_TRUE (app->dismissedOverlays.contains (s.getComponent()));
    pump();
    EXPECT_EQ (s, nullptr);
}

TEST_F (SlideInTest, CloseBeforeLandingIsNotPulledBack)
{
    auto* s = new SxSlideInComponent ("panel", &owner);
    juce::Component::SafePointer<SxSlideInComponent> safe (s);
    s->slideIn ("Title", nullptr, "Done", false);
    // Closing before the first timer has fired must stop the slide-in timers, or a late one would
    // move the panel back into view.
    s->close();
    EXPECT_FALSE (s->isTimerRunning (SxSlideInComponent::slideInTimer));
    EXPECT_FALSE (s->isTimerRunning (SxSlideInComponent::landedTimer));
    s->timerCallback (SxSlideInComponent::closedTimer);
    EXPECT_EQ (owner.closed.size(), 1);
    pump();
    EXPECT_EQ (safe, nullptr);
}

TEST_F (SlideInTest, DocumentActiveLetsOnlyTheDocumentThrough)
{
    juce::Component elsewhere;
    auto plain = openLanded();
    // JUCE asks the modal component this to decide whether a component outside it may still get
    // input.
    EXPECT_FALSE (plain->canModalEventBeSentToComponent (&document));
    // Deleted directly, without a close, so this panel is gone before the next one opens.
    delete plain.getComponent();

    auto active = openLanded<SxSlideInComponentDocumentActive>();
    EXPECT_TRUE (active->canModalEventBeSentToComponent (&document));
    EXPECT_FALSE (active->canModalEventBeSentToComponent (&elsewhere));
    EXPECT_FALSE (active->canModalEventBeSentToComponent (&area));
    delete active.getComponent();
}
