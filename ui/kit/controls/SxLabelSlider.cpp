/*
 * Adds a caption to the base class's slider and fixes the row's height, 34 or 44 pixels, by mode.
 */
#include "ui/kit/controls/SxLabelSlider.h"

#include "ui/kit/base/SxLabel.h"

SxLabelSlider::SxLabelSlider (const juce::String& name, juce::Component* popupParent, const juce::String& title,
                              int mode)
    : SxSlider (name, popupParent), labelMode (mode)
{
    setBounds (labelMode == 1 ? "0, 0, left + parent.width, top + 34" : "0, 0, left + parent.width, top + 44");

    label = new SxLabel ("SxLabelSliderLabel", title);
    addAndMakeVisible (label, -1);
    sx::styleSliderCaption (*label);
    label->setSize (190, 23);
    label->setTopLeftPosition (0, labelMode == 1 ? 5 : 0);

    // Mode 1 starts the slider where the measured text ends: a 60 pixel caption gives 60 to 60 +
    // width - 60, the full remainder.
    if (labelMode == 1)
        sx::setBounds (*sliderBase, juce::String (label->getTextWidth()) + ", 2, left + parent.width - left, top + 34");
    else
        sx::setBounds (*sliderBase, "5, 10, left + parent.width - 5, top + 34");
}

SxLabelSlider::~SxLabelSlider() = default;
