#pragma once
#include "ui/kit/buttons/SxMainMenuButton.h"

/** A toolbar button with a number badge (0..9) in its bottom-right corner;
    the badge shows only for a number other than 0. */
class SxNotifyButton : public SxMainMenuButton
{
public:
    SxNotifyButton (const juce::String& name, const juce::Image& icon, const juce::String& tooltip);
    ~SxNotifyButton() override;

    /** Clamps to 0..9. */
    virtual void setNumber (int n);
    int getNumber() const noexcept { return number; }

    juce::ImageComponent* getBadge() const noexcept { return badge.get(); }
    juce::Label* getNumberLabel() const noexcept { return numberLabel.get(); }

private:
    int number = 0;
    // The label is a child of the badge, which does not delete its children,
    // so the button holds both (the label goes first).
    std::unique_ptr<juce::ImageComponent> badge;
    std::unique_ptr<juce::Label> numberLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxNotifyButton)
};
