/*
 * Wraps one SxSliderBase, set up for fractions from 0 to 1, and passes binding, refresh, listening
 * and enabling on to it. A drag changes the bound float and reaches listeners when the mouse is
 * released; updateComponent goes the other way, from the float to the slider.
 */
#include "ui/kit/controls/SxSlider.h"

#include "core/GenericAppComponent.h"

SxSlider::SxSlider (const juce::String& name, juce::Component* popupParent) : SxComponent (juce::String())
{
    setName (name);

    sliderBase = new SxSliderBase (name);
    addAndMakeVisible (sliderBase, -1);
    sliderBase->setSize (getWidth(), getHeight());
    sx::setBounds (*sliderBase, "0, 0, left + parent.width - 5, top + 20");

    sliderBase->setRange (0.0, 1.0, 0.01);
    sliderBase->setScrollWheelEnabled (false);
    // Nothing is bound or listening yet; 0.5 is a resting position until updateComponent reads a
    // bound float.
    sliderBase->setValue (0.5, juce::dontSendNotification);
    sliderBase->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    sliderBase->setPopupDisplayEnabled (true, false,
                                        popupParent != nullptr
                                            ? popupParent
                                            : static_cast<juce::Component*> (GenericAppComponent::getInstance()));
    sliderBase->setChangeNotificationOnlyOnRelease (true);
    sliderBase->addListener (this);
}

SxSlider::~SxSlider()
{
    if (sliderBase != nullptr)
        sliderBase->removeListener (this);
}

void SxSlider::updateComponent()
{
    sliderBase->updateFromModel();
}

void SxSlider::addSliderListener (juce::Slider::Listener* listener)
{
    // The listener is attached to the inner slider, so its callback receives the SxSliderBase and
    // not this component. Null is ignored.
    if (listener != nullptr)
        sliderBase->addListener (listener);
}

void SxSlider::setControlEnabled (bool enabled)
{
    sliderBase->setControlEnabled (enabled);
}

void sx::styleSliderCaption (juce::Label& caption)
{
    caption.setFont (juce::Font (12.0f, juce::Font::plain));
    caption.setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    caption.setJustificationType (juce::Justification::left);
    caption.setInterceptsMouseClicks (false, false);
}
