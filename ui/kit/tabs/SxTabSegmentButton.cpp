/*
 * Creates an image button from three pictures, ready to be placed; the caller owns the result.
 */
#include "ui/kit/tabs/SxTabSegmentButton.h"

SxTabSegmentButton::SxTabSegmentButton() : juce::ImageButton (juce::String()) {}

SxTabSegmentButton::~SxTabSegmentButton()
{
    normalImage = {};
    pressedImage = {};
    selectedImage = {};
    text.clear();
}

SxTabSegmentButton* SxTabSegmentButton::create (const juce::Image& normal, const juce::Image& pressed,
                                                const juce::Image& selected)
{
    auto* b = new SxTabSegmentButton();
    b->setSize (normal.getWidth() / 2, normal.getHeight() / 2);
    // The first false keeps the size just set, so a 60 by 40 picture stays at 30 by 20. The
    // selected picture is only stored below, so showing it is left to the button's user.
    b->setImages (false, true, true, normal, 1.0f, juce::Colours::transparentBlack, normal, 1.0f,
                  juce::Colours::transparentBlack, pressed, 1.0f, juce::Colours::transparentBlack, 0.0f);
    b->normalImage = normal;
    b->pressedImage = pressed;
    b->selectedImage = selected;
    return b;
}
