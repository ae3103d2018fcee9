#pragma once
#include "ui/kit/controls/SxSlider.h"

class SxImageComponent;

/** A slider row for the range -1 to 1: a left caption, an optional right
    caption and a centre mark behind the track. */
class SxNegativeToOneLabelSlider : public SxSlider
{
public:
    SxNegativeToOneLabelSlider (const juce::String& name, juce::Component* popupParent, const juce::String& leftTitle,
                                const juce::String& rightTitle);
    ~SxNegativeToOneLabelSlider() override;

    /** The 2 x 35 centre-mark picture. */
    static juce::Image getCentreMarkImage();

    juce::Label* getLeftLabel() const noexcept { return leftLabel; }
    juce::Label* getRightLabel() const noexcept { return rightLabel; }
    SxImageComponent* getCentreMark() const noexcept { return centreMark; }

private:
    juce::Label* leftLabel = nullptr;  ///< child
    juce::Label* rightLabel = nullptr; ///< child, null without a right title
    SxImageComponent* centreMark = nullptr; ///< child

    JUCE_DECLARE_NON_COPYABLE (SxNegativeToOneLabelSlider)
};
