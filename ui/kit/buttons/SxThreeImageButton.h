#pragma once
#include "ui/kit/base/SxUpdateComponent.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** A pill-shaped turquoise button drawn from three image slices, with a
    caption. The normal look is the outline, or the filled look while enabled
    when filledWhenEnabled is set; selected shows the filled look at full
    opacity. Owns its children. */
class SxThreeImageButton : public juce::Button,
                           public SxUpdateComponent
{
public:
    SxThreeImageButton (const juce::String& name, const juce::String& caption, int filledWhenEnabled);
    ~SxThreeImageButton() override;

    virtual juce::Label* getCaptionLabel() { return captionLabel; }

    void updateComponent() override {}
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    void enablementChanged() override;

    /** Set directly by the owner (who repaints). */
    bool selected = false;

protected:
    void chooseNormalSlices();

    juce::Image normalLeft, normalMiddle, normalRight;
    juce::Image highlightLeft, highlightMiddle, highlightRight;
    bool filledWhenEnabled = false;
    juce::String caption;
    juce::Label* captionLabel = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxThreeImageButton)
};
