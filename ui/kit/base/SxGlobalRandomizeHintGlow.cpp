/*
 * Pulses a rounded button by blending its resting colours toward a hint. startGlow records the
 * fill and outline and shows tick 0, each timer call moves the blend on by one tick, and the last
 * call stops the timer, has stopGlow restore the colours and hides the component.
 */
#include "ui/kit/base/SxGlobalRandomizeHintGlow.h"
#include "ui/kit/buttons/SxRoundRectangleButton.h"

namespace
{
const juce::Colour captionColour (250, 250, 250);
const juce::Identifier hintProperty ("randomizeHintFillColour");
} // namespace

SxGlobalRandomizeHintGlow::SxGlobalRandomizeHintGlow()
{
    setName ("globalRandomizeHintGlow");
    setInterceptsMouseClicks (false, false);
}

SxGlobalRandomizeHintGlow::~SxGlobalRandomizeHintGlow()
{
    stopTimer();
}

float SxGlobalRandomizeHintGlow::glowAmount (int n)
{
    float envelope;

    if (n <= 19)
        envelope = (float) n / 20.0f;
    else if (n <= 200)
        envelope = 1.0f;
    else
        envelope = (float) (240 - n) / 40.0f;

    // The second remainder keeps m within 0..49 even for a negative n.
    const int m = ((n % 50) + 50) % 50;
    const float pulse = m <= 25 ? (float) m / 25.0f : (float) (50 - m) / 25.0f;
    return juce::jlimit (0.0f, 1.0f, pulse * envelope);
}

void SxGlobalRandomizeHintGlow::startGlow (juce::Component* c)
{
    // Restore an earlier target first, because its saved colours are overwritten below.
    stopGlow();
    tick = 0;
    target = dynamic_cast<SxRoundRectangleButton*> (c);

    if (auto* t = target.getComponent())
    {
        savedFillColour = t->getNormalFillColour();
        savedOutlineColour = t->getNormalOutlineColour();
    }

    updateGlowColours();
}

void SxGlobalRandomizeHintGlow::updateGlowColours()
{
    auto* t = target.getComponent();

    if (t == nullptr || t->getCaptionLabel() == nullptr)
        return;

    const float amount = glowAmount (tick);
    auto* caption = t->getCaptionLabel();

    if (t->getProperties().contains (hintProperty))
    {
        // Reading the property as 64 bits and then narrowing keeps all 32 ARGB bits, whether the
        // number was stored signed or unsigned.
        const juce::Colour hint ((juce::uint32) (juce::int64) t->getProperties()[hintProperty]);
        t->setNormalFillColour (savedFillColour.interpolatedWith (hint, amount));
        t->setNormalOutlineColour (savedOutlineColour.interpolatedWith (hint, amount));
        caption->setColour (juce::Label::textColourId, captionColour.interpolatedWith (juce::Colours::black, amount));
        t->repaint();
    }
    else
    {
        caption->setColour (juce::Label::textColourId, captionColour.interpolatedWith (juce::Colour (255, 20, 20), amount));
    }

    caption->repaint();
}

void SxGlobalRandomizeHintGlow::timerCallback()
{
    // Calls 1 to 239 draw ticks 1 to 239; the 240th call ends the glow.
    const int before = tick++;

    if (before < 239)
    {
        updateGlowColours();
        repaint();
    }
    else
    {
        stopTimer();
        stopGlow();
        setVisible (false);
    }
}

void SxGlobalRandomizeHintGlow::stopGlow()
{
    auto* t = target.getComponent();

    if (t == nullptr || t->getCaptionLabel() == nullptr)
        return;

    t->getCaptionLabel()->setColour (juce::Label::textColourId, captionColour);
    t->setNormalFillColour (savedFillColour);
    t->setNormalOutlineColour (savedOutlineColour);
    t->repaint();
    t->getCaptionLabel()->repaint();
    // With no target, a second stop cannot overwrite colours the button was given since.
    target = nullptr;
}
