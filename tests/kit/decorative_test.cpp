/*
 * Checks the animated and picture-based parts of the kit: a turning activity wheel, a glow that
 * recolours a button for 240 ticks, and a tab button sized from its image. The tests call
 * timerCallback directly, so each call is exactly one tick and no test waits for real time. The
 * glow borrows the button's colours while it runs, so the tests note the originals first and
 * compare them after it stops or runs out.
 */
#include "tests/kit/KitTestSupport.h"
#include "ui/kit/dialogs/ActivityIndicator.h"
#include "ui/kit/base/SxGlobalRandomizeHintGlow.h"
#include "ui/kit/buttons/SxRoundRectangleButton.h"
#include "ui/kit/tabs/SxTabSegmentButton.h"

using sx::test::KitTest;

TEST_F (KitTest, ActivityIndicatorTurnsSixteenStepsAndPauses)
{
    juce::Component parent;
    parent.setSize (300, 300);
    ActivityIndicator wheel;
    parent.addAndMakeVisible (wheel);
    // The centre is at 100 + 65 / 2 = 132.5 in the parent's coordinates. The transform applies in
    // those coordinates, so a rotation about any other point would move the wheel across the
    // parent.
    wheel.setBounds (100, 100, 65, 65);
    wheel.start();
    EXPECT_TRUE (wheel.isTimerRunning());

    // Each tick applies the current step and then advances it. After the first tick the transform
    // is still that of step 0, and after two ticks the step is 2 while the transform shows step 1.
    wheel.timerCallback();
    EXPECT_TRUE (wheel.getTransform().isIdentity()); // step 0
    wheel.timerCallback();
    const auto turned = wheel.getTransform();
    EXPECT_FALSE (turned.isIdentity());
    // the centre stays put
    float cx = 132.5f, cy = 132.5f;
    turned.transformPoint (cx, cy);
    EXPECT_NEAR (cx, 132.5f, 1.0e-3f);
    EXPECT_NEAR (cy, 132.5f, 1.0e-3f);

    wheel.setPaused (true);
    // A tick during a pause changes neither the step nor the transform, so the wheel carries on
    // from the same position afterwards.
    wheel.timerCallback();
    EXPECT_EQ (wheel.getTransform(), turned);
    EXPECT_EQ (wheel.getStep(), 2);
    wheel.setPaused (false);

    // Two steps were taken before the pause; 14 more make 16, which wraps to 0. The transform lags
    // by one step, so it takes another tick to become the identity again.
    for (int i = 0; i < 14; ++i)
        wheel.timerCallback();
    EXPECT_EQ (wheel.getStep(), 0); // sixteen ticks: back to the start
    wheel.timerCallback();
    EXPECT_TRUE (wheel.getTransform().isIdentity());

    wheel.stop();
    EXPECT_FALSE (wheel.isTimerRunning());
}

TEST_F (KitTest, GlowAmountFollowsEnvelopeTimesPulse)
{
    struct Case { int tick; float amount; };
    // The values fit a triangular pulse of 50 ticks that peaks at 25, times an envelope that rises
    // over the first 20 ticks and falls over the last 40. Tick 10 gives 0.4 * 0.5 = 0.2, tick 19
    // gives 0.76 * 0.95 = 0.722, and tick 220 gives 0.8 * 0.5 = 0.4.
    const Case cases[] = { { 0, 0.0f },  { 10, 0.2f },  { 25, 1.0f },  { 50, 0.0f },  { 100, 0.0f }, { 150, 0.0f },
                           { 200, 0.0f }, { 220, 0.4f }, { 19, 0.722f }, { 75, 1.0f }, { 239, 0.011f } };

    for (const auto& tc : cases)
        EXPECT_NEAR (SxGlobalRandomizeHintGlow::glowAmount (tc.tick), tc.amount, 1.0e-5f) << "tick " << tc.tick;
}

namespace
{
// The caller owns the returned button and must hold it in a smart pointer or delete it.
SxRoundRectangleButton* makeTopBarButton()
{
    return new SxRoundRectangleButton ("randomizeButton", "Randomize", "", 1, 0xD4C34FFF, 0x818181FF, 0x272727FF,
                                       0x313131FF);
}
} // namespace

TEST_F (KitTest, GlowRecoloursTowardTheHintAndRestoresExactly)
{
    std::unique_ptr<SxRoundRectangleButton> button (makeTopBarButton());
    const auto fill = button->getNormalFillColour(), outline = button->getNormalOutlineColour();
    const juce::Colour hint (0xFFFF8800);
    // The glow finds its hint colour in this property of the button. The value is stored as a
    // 64-bit integer because 0xFFFF8800 is too large for a signed 32-bit one.
    button->getProperties().set ("randomizeHintFillColour", (juce::int64) hint.getARGB());

    SxGlobalRandomizeHintGlow glow;
    EXPECT_EQ (glow.getName(), "globalRandomizeHintGlow");
    glow.startGlow (button.get());
    EXPECT_EQ (button->getNormalFillColour(), fill);

    // Tick 25 is where the glow amount reaches exactly 1, so fill and outline must equal the hint
    // colour itself and not a mixture.
    for (int i = 0; i < 25; ++i)
        glow.timerCallback();
    EXPECT_EQ (glow.getTick(), 25);
    EXPECT_EQ (button->getNormalFillColour(), hint);
    EXPECT_EQ (button->getNormalOutlineColour(), hint);
    EXPECT_EQ (button->getCaptionLabel()->findColour (juce::Label::textColourId), juce::Colours::black);

    glow.stopGlow();
    EXPECT_EQ (button->getNormalFillColour(), fill);
    EXPECT_EQ (button->getNormalOutlineColour(), outline);
    EXPECT_EQ (button->getCaptionLabel()->findColour (juce::Label::textColourId), juce::Colour (250, 250, 250));
    EXPECT_EQ (glow.getTarget(), nullptr);
}

TEST_F (KitTest, GlowWithoutHintOnlyPulsesTheCaptionAndEndsAtTick240)
{
    std::unique_ptr<SxRoundRectangleButton> button (makeTopBarButton());
    const auto fill = button->getNormalFillColour();
    SxGlobalRandomizeHintGlow glow;
    glow.setVisible (true);
    glow.startGlow (button.get());

    for (int i = 0; i < 10; ++i)
        glow.timerCallback();
    EXPECT_EQ (button->getNormalFillColour(), fill);
    // At tick 10 the amount is 0.2, so the caption is a fifth of the way from its normal
    // near-white to red. The fill stays as it was because this button has no hint property.
    EXPECT_EQ (button->getCaptionLabel()->findColour (juce::Label::textColourId),
               juce::Colour (250, 250, 250).interpolatedWith (juce::Colour (255, 20, 20), 0.2f));

    // Brings the total to 239 ticks, the last at which the glow must still be visible. The next
    // one hides it, lets go of the target and restores the caption.
    for (int i = 10; i < 239; ++i)
        glow.timerCallback();
    EXPECT_TRUE (glow.isVisible());
    glow.timerCallback(); // the 240th
    EXPECT_FALSE (glow.isVisible());
    EXPECT_EQ (glow.getTarget(), nullptr);
    EXPECT_EQ (button->getCaptionLabel()->findColour (juce::Label::textColourId), juce::Colour (250, 250, 250));
}

TEST_F (KitTest, GlowSurvivesItsTargetAndIgnoresOtherComponents)
{
    SxGlobalRandomizeHintGlow glow;
    juce::Component plain;
    // A component that is not a suitable button is not kept as a target, yet the glow must still
    // count its 240 ticks without one.
    glow.startGlow (&plain);
    EXPECT_EQ (glow.getTarget(), nullptr);
    for (int i = 0; i < 240; ++i)
        glow.timerCallback();
    EXPECT_FALSE (glow.isVisible());

    auto* button = makeTopBarButton();
    glow.startGlow (button);
    glow.timerCallback();
    // The button is destroyed in the middle of a glow. Both the next tick and stopGlow, which
    // would normally restore its colours, must cope with the target being gone.
    delete button; // the glow holds it weakly
    glow.timerCallback();
    glow.stopGlow();
    EXPECT_EQ (glow.getTarget(), nullptr);
}

TEST_F (KitTest, TabSegmentButtonIsHalfItsPicture)
{
    juce::Image normal (juce::Image::ARGB, 80, 60, true), pressed (juce::Image::ARGB, 80, 60, true),
        selected (juce::Image::ARGB, 80, 60, true);
    std::unique_ptr<SxTabSegmentButton> b (SxTabSegmentButton::create (normal, pressed, selected));
    EXPECT_EQ (b->getWidth(), 40);
    EXPECT_EQ (b->getHeight(), 30);
    // Comparing two juce::Image objects tests whether they share the same pixel data, so these
    // checks show that the button holds the given pictures and not redrawn copies.
    EXPECT_EQ (b->getNormalImage(), normal);
    EXPECT_EQ (b->getDownImage(), pressed);
    EXPECT_EQ (b->selectedImage, selected);
    EXPECT_TRUE (b->getName().isEmpty());
}
