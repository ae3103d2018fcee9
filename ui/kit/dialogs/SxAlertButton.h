#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/** A 97 x 31 button of the alerts, drawn from the primary or secondary
    picture with the pressed picture under the mouse, and a caption label
    that lets clicks through. Owns its caption. */
class SxAlertButton : public juce::ImageButton
{
public:
    SxAlertButton (const juce::String& name, bool primary, const juce::String& captionName,
                   const juce::String& caption);
    ~SxAlertButton() override;

    juce::Label* getCaptionLabel() const noexcept { return captionLabel.get(); }

private:
    std::unique_ptr<juce::Label> captionLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxAlertButton)
};
