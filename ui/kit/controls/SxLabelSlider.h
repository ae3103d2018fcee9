#pragma once
#include "ui/kit/controls/SxSlider.h"

class SxLabel;

/** A slider row with a caption above it (mode 0) or at its left (mode 1). */
class SxLabelSlider : public SxSlider
{
public:
    SxLabelSlider (const juce::String& name, juce::Component* popupParent, const juce::String& title,
                   int labelMode = 0);
    ~SxLabelSlider() override;

    SxLabel* getLabel() const noexcept { return label; }
    int getLabelMode() const noexcept { return labelMode; }

private:
    SxLabel* label = nullptr; ///< child
    int labelMode = 0;

    JUCE_DECLARE_NON_COPYABLE (SxLabelSlider)
};
