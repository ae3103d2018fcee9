#pragma once
#include <juce_gui_extra/juce_gui_extra.h>

/** Draws the kit's sliders: a thin two-colour track, the round thumb picture
    and the value box. One instance serves every slider and the colour
    selector; it is created on first use and lives for the process. */
class SxSliderLookAndFeel : public juce::LookAndFeel_V2
{
public:
    SxSliderLookAndFeel();
    ~SxSliderLookAndFeel() override;

    /** The process-wide instance, created on the first call and never destroyed. */
    static SxSliderLookAndFeel& getSharedSliderLookAndFeel();

    /** The 38 x 38 thumb picture, drawn at half size. */
    static juce::Image getThumbImage();

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                     juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    int getSliderPopupPlacement (juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE (SxSliderLookAndFeel)
};
