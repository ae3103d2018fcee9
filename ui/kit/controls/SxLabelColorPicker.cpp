/*
 * Ties a caption and a colour chip to a colour word held elsewhere, by raw pointer, so that word
 * must outlive the row. updateComponent carries the word to the picker, and colorChanged carries a
 * pick back to it. With a null pointer nothing is stored and owner hears nothing.
 */
#include "ui/kit/controls/SxLabelColorPicker.h"

#include "ui/kit/controls/SxColorPicker.h"

SxLabelColorPicker::SxLabelColorPicker (const juce::String& name, const juce::String& title, juce::uint32* colour,
                                        bool isTall)
    : SxComponent (name), tall (isTall), colorPointer (colour)
{
    setBounds (tall ? "0, 0, left + parent.width, top + 60" : "0, 0, left + parent.width, top + 35");

    label = new juce::Label ("SxLabelColorPickerLabel", title);
    label->setFont (juce::Font (12.0f));
    label->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    addAndMakeVisible (label, -1);
    // The four terms are left, top, right, bottom. In a tall row 300 wide the caption ends at 240
    // and the chip starts at 249.
    sx::setBounds (*label, tall ? "parent.width - 50 - 10 - 150, (parent.height / 2) - 5, left + 150, top + 23"
                                : "parent.width - (23  - 1) - 5 - 190, 0, left + 190, top + 23");
    label->setJustificationType (juce::Justification::right);
    label->setInterceptsMouseClicks (false, false);

    picker = new SxColorPicker (name + "Color", juce::Colours::white, juce::Colours::white);
    addAndMakeVisible (picker, -1);
    sx::setBounds (*picker, tall ? "parent.width - 50 - 1, 10, left + 50, top + 50"
                                 : "parent.width - 23 - 1, 0, left + 23, top + 23");
    picker->callback = this;
    if (colorPointer != nullptr)
        picker->setColor (*colorPointer);
}

void SxLabelColorPicker::updateComponent()
{
    if (colorPointer != nullptr)
        picker->setColor (*colorPointer);
    picker->repaint();
}

void SxLabelColorPicker::colorChanged (juce::Component*, juce::uint32 colorWord)
{
    // Picking the stored colour again ends here, so owner hears only of real changes.
    if (colorPointer == nullptr || *colorPointer == colorWord)
        return;

    *colorPointer = colorWord;
    // The word is already new here, so owner can read it during the call.
    if (owner != nullptr)
        owner->controlChanged (this);
    updateComponent();
}
