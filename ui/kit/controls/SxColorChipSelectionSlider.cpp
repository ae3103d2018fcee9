/*
 * Adds a caption and a colour chip to a slider row and ties the chip to a colour word that belongs
 * to someone else. updateComponent carries the word to the chip; colorChanged carries a picked
 * colour back to the word, tells the owner and refreshes the row. The word has to outlive this
 * component, as it is read and written through a plain pointer.
 */
#include "ui/kit/controls/SxColorChipSelectionSlider.h"

#include "ui/kit/controls/SxColorPicker.h"

SxColorChipSelectionSlider::SxColorChipSelectionSlider (const juce::String& name, juce::Component* popupParent,
                                                        const juce::String& title, juce::uint32* colour,
                                                        bool compact)
    : SxSlider (name, popupParent), colorPointer (colour)
{
    setBounds ("0, 0, left + parent.width, top + 44");

    label = new juce::Label ("SxLabelSliderLabel", title);
    addAndMakeVisible (label, -1);
    sx::styleSliderCaption (*label);
    label->setSize (190, 23);
    label->setTopLeftPosition (0, compact ? 5 : 0);

    // The third value is the right edge. In a parent 300 wide the compact slider runs from 60 to
    // 240, the other from 5 to 250, and the chip from 255 to 299 in both.
    sx::setBounds (*sliderBase, compact ? "60, 0, parent.width - 5 - 55, top + 34"
                                        : "5, 10, left + parent.width - 5 - 50, top + 34");

    picker = new SxColorPicker (name + "Color", juce::Colours::white, juce::Colours::white);
    addAndMakeVisible (picker, -1);
    sx::setBounds (*picker, compact ? "parent.width - 1 - 44, 6, left + 44, top + 23"
                                    : "parent.width - 1 - 44, 16, left + 44, top + 23");
    picker->callback = this;
    // Sky blue until the first updateComponent.
    picker->setColor (0xFACE87FFu);
}

SxColorChipSelectionSlider::~SxColorChipSelectionSlider()
{
    // The picker is not deleted here, so it is detached first and cannot call back into a row that
    // is being destroyed.
    if (picker != nullptr)
        picker->callback = nullptr;
}

void SxColorChipSelectionSlider::updateComponent()
{
    sliderBase->updateFromModel();
    // Without a colour word the chip keeps the colour it has.
    if (colorPointer != nullptr)
        picker->setColor (*colorPointer);
    picker->repaint();
}

void SxColorChipSelectionSlider::colorChanged (juce::Component*, juce::uint32 colorWord)
{
    // The word is written before the owner is told, so the owner reads the new colour. The refresh
    // comes last and shows whatever the word holds after the owner has reacted.
    if (colorPointer != nullptr)
        *colorPointer = colorWord;
    if (owner != nullptr)
        owner->controlChanged (this);
    updateComponent();
}
