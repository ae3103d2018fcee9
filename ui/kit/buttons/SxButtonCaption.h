#pragma once
#include "ui/kit/base/SxComponentExtension.h"
#include <juce_gui_basics/juce_gui_basics.h>

namespace sx
{
/** The centred 12-point caption that the kit's drawn buttons lay over their
    whole area; added to button (which deletes it) and passing clicks through. */
inline juce::Label* addButtonCaption (juce::Component& button, const juce::String& name, const juce::String& text)
{
    auto* label = new juce::Label (name + "label", text);
    label->setFont (juce::Font (12.0f));
    label->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    sx::addAndMakeVisible (button, label, -1);
    sx::setBounds (*label, "0, 0, left + parent.width, top + parent.height");
    label->setJustificationType (juce::Justification::centred);
    label->setInterceptsMouseClicks (false, false);
    return label;
}
} // namespace sx
