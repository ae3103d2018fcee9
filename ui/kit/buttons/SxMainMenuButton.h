#pragma once
#include "ui/kit/buttons/SxImageButton.h"

class SxImageComponent;

/** A toolbar button (51 x 30) with an icon shown at half its pixel size.
    In press-and-hold mode it reports mouse down, mouse up and leaving while
    held to the main component's controlChanged. */
class SxMainMenuButton : public SxImageButton
{
public:
    SxMainMenuButton (const juce::String& name, const juce::Image& icon, const juce::String& tooltip);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    SxImageComponent* getIconComponent() const noexcept { return iconComponent; }

    /** Set directly by the owner. */
    bool pressAndHold = false;
    bool held = false;

private:
    void report();

    SxImageComponent* iconComponent = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxMainMenuButton)
};
