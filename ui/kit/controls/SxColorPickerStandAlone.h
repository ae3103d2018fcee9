#pragma once
#include "ui/kit/controls/SxColorPickerCallback.h"
#include "ui/kit/base/SxComponent.h"

class SxColorPicker;

/** A colour chip filling its component, bound to an owner's colour word: a
    changed colour is stored there and reported to owner. Owns its picker. */
class SxColorPickerStandAlone : public SxComponent,
                                public SxColorPickerCallback
{
public:
    /** name names the picker (name + "Color"); the title is not shown. */
    SxColorPickerStandAlone (const juce::String& name, const juce::String& title, juce::uint32* colorPointer);

    void updateComponent() override;
    void colorChanged (juce::Component* picker, juce::uint32 colorWord) override;

    SxColorPicker* getPicker() const noexcept { return picker; }

    SxControlChangedCallback* owner = nullptr;

private:
    SxColorPicker* picker = nullptr;
    juce::uint32* colorPointer = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxColorPickerStandAlone)
};
