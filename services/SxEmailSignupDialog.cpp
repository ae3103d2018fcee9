#include "services/SxEmailSignupDialog.h"

#include "core/GenericAppComponent.h"
#include "services/SxNewsletterSignup.h"
#include "ui/kit/animation/SxTopEdgeSlide.h"
#include "ui/kit/buttons/SxRoundRectangleButton.h"

SxEmailSignupDialog::SxEmailSignupDialog()
{
    setName ("EmailSignup");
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
    emailEditor->setEscapeAndReturnKeysConsumed (false);
    emailEditor->setWantsKeyboardFocus (true);

    const int buttonY = emailEditor->getBottom() + 12;
    addOkCancelButtons (this, buttonY, okButton, cancelButton);

    SxTopEdgeSlide::slideIn (*this, animator, 450, 0.0, 0.0);
    if (auto* app = GenericAppComponent::getInstance())
        app->showModalOverlay (this, true);
    if (emailEditor->isShowing())
        emailEditor->grabKeyboardFocus();
}

SxEmailSignupDialog::~SxEmailSignupDialog()
{
    animator.removeChangeListener (this);
    deleteAllChildren();
}

bool SxEmailSignupDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey || key == juce::KeyPress::returnKey)
    {
        if (auto* b = key == juce::KeyPress::escapeKey ? cancelButton : okButton)
            buttonClicked (b);
        return true;
    }
    return false;
}

void SxEmailSignupDialog::buttonClicked (juce::Button* button)
{
    // Presses during the slide-in, and any press after the first, do nothing.
    if (closing || animator.isAnimating (this))
        return;
    closing = true;
    SxTopEdgeSlide::slideOut (*this, animator, 400, 0.5, 0.5);
    juce::Component::unfocusAllComponents();
    clickedButton = button;
    animator.addChangeListener (this);
    if (auto* app = GenericAppComponent::getInstance())
        app->dismissModalOverlay (this);
}

void SxEmailSignupDialog::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (finished || animator.isAnimating (this))
        return;
    finished = true;
    animator.removeChangeListener (this);
    const bool accepted = clickedButton != nullptr && clickedButton->getName() == "savePresetDoneButton";
    const auto email = accepted && emailEditor != nullptr ? emailEditor->getText() : juce::String();
    deleteAllChildren();
    emailEditor = nullptr;
    okButton = cancelButton = nullptr;
    clickedButton = nullptr;
    juce::Component::SafePointer<SxEmailSignupDialog> self (this);
    juce::MessageManager::callAsync ([self, accepted, email] {
        if (accepted)
            SxNewsletterSignup::submit (email);
        delete self.getComponent();
    });
}
