/*
 * Binds a colour chip to a colour word held elsewhere. The word is the one source of truth:
 * updateComponent copies it to the chip, and colorChanged writes the chip's new word back. The
 * pointer may be null, but otherwise must stay valid as long as this component.
 */
#include "ui/kit/controls/SxColorPickerStandAlone.h"

#include "ui/kit/controls/SxColorPicker.h"

SxColorPickerStandAlone::SxColorPickerStandAlone (const juce::String& name, const juce::String&,
                                                  juce::uint32* colour)
    : colorPointer (colour)
{
    setBounds ("0, 0, left + parent.width, top + parent.height");
    picker = new SxColorPicker (name + "Color", juce::Colours::white, juce::Colours::white);
    addAndMakeVisible (picker, -1);
    sx::setBounds (*picker, "0, 0, left + parent.width, top + parent.height");
    picker->callback = this;
    if (colorPointer != nullptr)
        picker->setColor (*colorPointer);
}

void SxColorPickerStandAlone::updateComponent()
{
    if (colorPointer != nullptr)
        picker->setColor (*colorPointer);
    picker->repaint();
}

void SxColorPickerStandAlone::colorChanged (juce::Component*, juce::uint32 colorWord)
{
    // An unchanged word is not reported.
    if (colorPointer == nullptr || *colorPointer == colorWord)
        return;

    *colorPointer = colorWord;
    // The word is stored before the owner is told, so the owner reads the new value. The update
    // afterwards shows whatever the owner left there, and cannot loop because setColor sends no
    // notification.
    if (owner != nullptr)
        owner->controlChanged (this);
    updateComponent();
}
