#pragma once
// Asks for an e-mail address in a small dialog that slides down from the
// main component's top edge; "Ok" (or Return) sends the sign-up once the
// dialog has left, "Cancel" (or Escape) sends nothing. The dialog deletes
// itself: create it on the heap and keep no pointer.
#include "ui/kit/dialogs/SxSlidingDialog.h"

class SxEmailSignupDialog : public SxSlidingDialog
{
public:
    SxEmailSignupDialog();

    juce::TextEditor* getEmailEditor() const noexcept { return emailEditor; }

private:
    void slideOutFinished (bool accepted) override;

    juce::TextEditor* emailEditor = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxEmailSignupDialog)
};
