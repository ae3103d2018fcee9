#pragma once
#include "ui/kit/controls/SxColorPickerCallback.h"
#include "ui/kit/base/SxComponent.h"

class SxColorPicker;

/** A caption row with a colour chip at its right (tall: a larger chip),
    bound to an owner's colour word like SxColorPickerStandAlone. Owns its
    caption and picker. */
class SxLabelColorPicker : public SxComponent,
                           public SxColorPickerCallback
{
public:
    SxLabelColorPicker (const juce::String& name, const juce::String& title, juce::uint32* colorPointer, bool tall);

    void updateComponent() override;
    void colorChanged (juce::Component* picker, juce::uint32 colorWord) override;

    SxColorPicker* getPicker() const noexcept { return picker; }
    juce::Label* getLabel() const noexcept { return label; }

    SxControlChangedCallback* owner = nullptr;
    const bool tall;

private:
    SxColorPicker* picker = nullptr;
    juce::Label* label = nullptr;
    juce::uint32* colorPointer = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxLabelColorPicker)
};
