#pragma once
#include "ui/kit/base/SxComponent.h"

class SxCheckboxImageButton;

/** A checkbox (190 x 31) with a caption. After each user toggle it tells its
    client (which reads getToggleState and tells checkboxes apart by name);
    setToggleState never notifies. */
class SxCheckbox : public SxComponent,
                   public juce::Button::Listener
{
public:
    SxCheckbox (const juce::String& name, const juce::String& title, SxControlChangedCallback* client);

    bool getToggleState() const;
    void setToggleState (bool checked);

    void updateComponent() override {}
    void buttonClicked (juce::Button* b) override;

    SxCheckboxImageButton* getBox() const noexcept { return box; }
    juce::Label* getCaptionLabel() const noexcept { return captionLabel; }

    /** The box picture: unchecked adds a turquoise outline; checked recolours
        every pixel from turquoise (dark) to white (bright). */
    static juce::Image makeBoxImage (const juce::Image& source, bool checked);

protected:
    juce::Image uncheckedImage, checkedImage;
    SxCheckboxImageButton* box = nullptr;
    SxControlChangedCallback* client = nullptr;
    juce::Label* captionLabel = nullptr;

private:
    void setBoxImages (bool checked);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxCheckbox)
};
