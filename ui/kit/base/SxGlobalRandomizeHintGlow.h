#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

class SxRoundRectangleButton;

/** Makes a rounded button pulse toward a hint colour for twelve seconds
    (240 ticks of 50 ms) to draw the eye to it. The component draws nothing;
    the effect is on the target, which it does not own. */
class SxGlobalRandomizeHintGlow : public juce::Component,
                                  public juce::Timer
{
public:
    SxGlobalRandomizeHintGlow();
    ~SxGlobalRandomizeHintGlow() override;

    /** Only an SxRoundRectangleButton is recoloured. */
    void startGlow (juce::Component* c);
    void updateGlowColours();
    void stopGlow();

    void paint (juce::Graphics&) override {}
    void timerCallback() override;

    int getTick() const noexcept { return tick; }
    SxRoundRectangleButton* getTarget() const noexcept { return target.getComponent(); }

    /** Envelope times pulse for tick n, 0..1. */
    static float glowAmount (int n);

private:
    int tick = 0;
    juce::Colour savedFillColour, savedOutlineColour;
    // The button may be deleted while it glows.
    juce::Component::SafePointer<SxRoundRectangleButton> target;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxGlobalRandomizeHintGlow)
};
