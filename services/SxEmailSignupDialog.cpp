/*
 * Builds its widgets and slides in from the constructor; when the slide out ends, the address is
 * copied, the widgets are freed, and a later message submits it and deletes the dialog.
 */
#include "services/SxEmailSignupDialog.h"

#include "core/GenericAppComponent.h"
#include "services/SxNewsletterSignup.h"

SxEmailSignupDialog::SxEmailSignupDialog()
{
    setName ("EmailSignup");
    // The parent comes first because the bounds below are computed from parent.width; at y -201
    // with a height of 200 the dialog starts wholly out of sight.
    if (auto* app = GenericAppComponent::getInstance())
        sx::addAndMakeVisible (*app, this, -1);
    setBounds ("(parent.width / 2) - (width / 2), -201, left+300, top+200");
    setTitle ({});
    buildFrame();

    auto* text = new juce::TextEditor ("savePresetLabel");
    text->setMultiLine (true, true);
    text->setReturnKeyStartsNewLine (false);
    text->setReadOnly (true);
    text->setCaretVisible (false);
    text->setScrollbarsShown (false);
    text->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    text->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    text->setFont (juce::Font (14.0f));
    text->setText ("Fill in email address to sign up for Korvolab Newsletters and new product announcements. "
                   "(You can opt-out at any time)");
    addAndMakeVisible (text, -1);
    sx::setBounds (*text, "20, 35, left+245, top+55");

    emailEditor = new juce::TextEditor ("presetNameBox");
    addAndMakeVisible (emailEditor, -1);
    sx::setBounds (*emailEditor, "parent.width / 2 - (width / 2), 100, left+150, top+25");
    // Return and Escape pass through the editor so the dialog can act on them.
    emailEditor->setEscapeAndReturnKeysConsumed (false);
    emailEditor->setWantsKeyboardFocus (true);

    addOkCancelButtons (emailEditor->getBottom() + 12);
    slideInWithFocus (*emailEditor);
}

void SxEmailSignupDialog::slideOutFinished (bool accepted)
{
    const auto email = accepted && emailEditor != nullptr ? emailEditor->getText() : juce::String();
    deleteDialogChildren();
    emailEditor = nullptr;
    juce::Component::SafePointer<SxEmailSignupDialog> self (this);
    // The deletion waits because this object's own code is still running. The address is captured
    // by value, so it is sent even if the dialog has gone by then.
    juce::MessageManager::callAsync ([self, accepted, email] {
        if (accepted)
            SxNewsletterSignup::submit (email);
        delete self.getComponent();
    });
}
