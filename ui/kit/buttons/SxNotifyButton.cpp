/*
 * Lays a badge picture over the toolbar button and a number label over the badge, both hidden
 * until setNumber gets a value above 0. Neither overlay takes the mouse, so clicks still reach the
 * button beneath.
 */
#include "ui/kit/buttons/SxNotifyButton.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/base/SxComponentExtension.h"

SxNotifyButton::SxNotifyButton (const juce::String& name, const juce::Image& icon, const juce::String& tooltip)
    : SxMainMenuButton (name, icon, tooltip)
{
    badge = std::make_unique<juce::ImageComponent> ("");
    badge->setImage (SxKitArtwork::get ("notificationBadge.png"), juce::RectanglePlacement::stretchToFit);
    sx::addAndMakeVisible (*this, badge.get(), -1);
    // The badge is 16 x 16, so on a 51 x 30 button its top left corner lies at 35, 14.
    sx::setBounds (*badge, "parent.width - 16, parent.height - 16, left + 16, top + 16");
    badge->setInterceptsMouseClicks (false, false);
    badge->setVisible (false);

    numberLabel = std::make_unique<juce::Label> ("numberLabel", "0");
    numberLabel->setFont (juce::Font (13.0f));
    numberLabel->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    numberLabel->setBorderSize ({});
    sx::addAndMakeVisible (*badge, numberLabel.get(), -1);
    sx::setBounds (*numberLabel, "0,0,left+parent.width, top+parent.height");
    numberLabel->setMinimumHorizontalScale (0.65f);
    numberLabel->setInterceptsMouseClicks (false, false);
    numberLabel->setJustificationType (juce::Justification::centred);
    numberLabel->setVisible (false);
}

SxNotifyButton::~SxNotifyButton()
{
    numberLabel.reset();
    badge.reset();
}

void SxNotifyButton::setNumber (int n)
{
    // 12 is stored as 9, and -3 as 0, which hides both badge and label; the label never has to fit
    // more than one digit.
    number = juce::jlimit (0, 9, n);
    numberLabel->setText (juce::String (number), juce::dontSendNotification);
    badge->setVisible (number != 0);
    numberLabel->setVisible (number != 0);
    repaint();
}
