#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/** The spinning wheel of the progress overlay: sixteen steps of 22.5 degrees
    on a 50 ms timer (a turn in 0.8 s). Paused, it keeps its timer and its
    rotation and shows the paused picture. */
class ActivityIndicator : public juce::Component,
                          public juce::Timer
{
public:
    ActivityIndicator();
    ~ActivityIndicator() override;

    void start();
    void stop();
    void setPaused (bool shouldBePaused);
    bool isPaused() const noexcept { return paused; }
    int getStep() const noexcept { return step; }

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    juce::Image spinnerImage, pausedImage;
    int step = 0;
    bool paused = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActivityIndicator)
};
