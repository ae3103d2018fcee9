#pragma once
#include "ui/kit/buttons/SxImageButton.h"

/** The checkbox's box: its image sits at the left edge, shrunk to 65 %. */
class SxCheckboxImageButton : public SxImageButton
{
public:
    explicit SxCheckboxImageButton (const juce::String& name);

    /** The fitted and shrunk image rectangle for the present size. */
    juce::Rectangle<int> getBoxImageBounds() const;

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxCheckboxImageButton)
};
