#pragma once
#include "ui/kit/controls/SxColorPickerCallback.h"
#include "ui/kit/base/SxComponent.h"

class SxCheckbox;
class SxLabelColorPicker;

/** The content of the Preferences dialog: where saved photos go, whether
    tooltips show, the document's background colour, and the rebuild of the
    built-in presets. Reads the main component's user settings when built and
    writes and saves each change at once; the settings file is the record.
    The shell creates, names, shows and removes it; "Done" goes to the main
    component's controlChanged. */
class SxPreferenceComponent : public SxComponent,
                              public juce::Button::Listener,
                              public SxControlChangedCallback,
                              public SxColorPickerCallback
{
public:
    SxPreferenceComponent();
    ~SxPreferenceComponent() override;

    void buttonClicked (juce::Button* button) override;
    void controlChanged (juce::Component* sender) override;
    void colorChanged (juce::Component*, juce::uint32) override {}

    SxCheckbox* getUseImageLocationCheckbox() const noexcept { return useImageLocationCheckbox; }
    SxCheckbox* getUseSaveLocationCheckbox() const noexcept { return useSaveLocationCheckbox; }
    SxCheckbox* getShowTooltipsCheckbox() const noexcept { return showTooltipsCheckbox; }
    SxLabelColorPicker* getBackgroundColorChip() const noexcept { return backgroundColorChip; }
    juce::Button* getRebuildButton() const noexcept { return rebuildButton; }
    juce::Button* getDoneButton() const noexcept { return doneButton; }

    /** The bound background colour word (alpha in the lowest byte, then red, green, blue). */
    juce::uint32 backgroundColour = 0;

private:
    SxCheckbox* useImageLocationCheckbox = nullptr;
    SxCheckbox* useSaveLocationCheckbox = nullptr;
    SxCheckbox* showTooltipsCheckbox = nullptr;
    SxLabelColorPicker* backgroundColorChip = nullptr;
    juce::Button* rebuildButton = nullptr;
    juce::Button* doneButton = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxPreferenceComponent)
};
