#pragma once
// Asks for an e-mail address in a small dialog that slides down from the
// main component's top edge; "Ok" (or Return) sends the sign-up once the
// dialog has left, "Cancel" (or Escape) sends nothing. The dialog deletes
// itself: create it on the heap and keep no pointer.
#include "ui/kit/animation/EaseComponentAnimator.h"
#include "ui/kit/layout/SxDialogPanelComponent.h"

class SxRoundRectangleButton;

class SxEmailSignupDialog : public SxDialogPanelComponent,
                            public juce::Button::Listener,
                            public juce::ChangeListener
{
public:
    SxEmailSignupDialog();
    ~SxEmailSignupDialog() override;

    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    juce::TextEditor* getEmailEditor() const noexcept { return emailEditor; }
    SxRoundRectangleButton* getOkButton() const noexcept { return okButton; }
    EaseComponentAnimator& getAnimator() noexcept { return animator; }
    bool isClosing() const noexcept { return closing; }

private:
    EaseComponentAnimator animator;
    juce::TextEditor* emailEditor = nullptr;
    SxRoundRectangleButton* okButton = nullptr;
    SxRoundRectangleButton* cancelButton = nullptr;
    juce::Component::SafePointer<juce::Button> clickedButton;
    bool closing = false;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxEmailSignupDialog)
};
