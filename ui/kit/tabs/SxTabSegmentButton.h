#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/** The image button of tab bars and effect panels. Its pictures are drawn at
    double resolution; build it with SxTabSegmentButton::create. */
class SxTabSegmentButton : public juce::ImageButton
{
public:
    SxTabSegmentButton();
    ~SxTabSegmentButton() override;

    /** Sized to half the normal picture, framework images set (normal for the
        normal and hover states, pressed for down; no overlays), and the three
        pictures kept in the fields. */
    static SxTabSegmentButton* create (const juce::Image& normal, const juce::Image& pressed,
                                       const juce::Image& selected);

    juce::Image normalImage, pressedImage, selectedImage;
    /** Shown by a tab bar in its message bubble. */
    juce::String text;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxTabSegmentButton)
};
