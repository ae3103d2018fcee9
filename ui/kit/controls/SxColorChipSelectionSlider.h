#pragma once
#include "ui/kit/controls/SxColorPickerCallback.h"
#include "ui/kit/controls/SxSlider.h"

class SxColorPicker;

/** A slider row with a colour chip beside it; the chip edits a colour word of
    the owner, who hears of it through controlChanged when owner is set. */
class SxColorChipSelectionSlider : public SxSlider,
                                   public SxColorPickerCallback
{
public:
    SxColorChipSelectionSlider (const juce::String& name, juce::Component* popupParent, const juce::String& title,
                                juce::uint32* colorPointer, bool compact);
    ~SxColorChipSelectionSlider() override;

    void updateComponent() override;
    void colorChanged (juce::Component* picker, juce::uint32 colorWord) override;

    juce::Label* getLabel() const noexcept { return label; }
    SxColorPicker* getPicker() const noexcept { return picker; }

    SxControlChangedCallback* owner = nullptr; ///< not owned
    juce::uint32* colorPointer = nullptr;      ///< the owner's colour word

private:
    juce::Label* label = nullptr;     ///< child
    SxColorPicker* picker = nullptr;  ///< child

    JUCE_DECLARE_NON_COPYABLE (SxColorChipSelectionSlider)
};
