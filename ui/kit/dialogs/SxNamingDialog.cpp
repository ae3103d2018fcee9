#include "ui/kit/dialogs/SxNamingDialog.h"

#include "core/GenericAppComponent.h"
#include "ui/kit/dialogs/SxNameDialogPassMessage.h"
#include "ui/kit/buttons/SxRoundRectangleButton.h"
#include "ui/kit/animation/SxTopEdgeSlide.h"

const char* SxNamingDialog::allowedCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_- ";

SxNamingDialog::SxNamingDialog (const juce::String& name, SxNamingDialogCallback* cb, const juce::String& prompt)
    : callback (cb)
{
    jassert (callback != nullptr);
    setName (name);

    if (auto* app = GenericAppComponent::getInstance())
        sx::addAndMakeVisible (*app, this, -1);
    setBounds ("(parent.width / 2) - (width / 2), -151, left+400, top+150");

    setTitle ({});
    buildFrame();

    auto* promptLabel = new juce::Label ("savePresetLabel", prompt);
    promptLabel->setFont (juce::Font (12.0f));
    promptLabel->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    addAndMakeVisible (promptLabel, -1);
    promptLabel->setSize (190, 23);
    promptLabel->setCentreRelative (0.5f, 0.3f);
    promptLabel->setJustificationType (juce::Justification::centred);
    promptLabel->setInterceptsMouseClicks (false, false);

    nameEditor = new juce::TextEditor ("presetNameBox");
    addAndMakeVisible (nameEditor, -1);
    sx::setBounds (*nameEditor, "parent.width / 2 - (width / 2), 60, left+220, top+25");
    nameEditor->setEscapeAndReturnKeysConsumed (false);
    nameEditor->setInputRestrictions (maxNameLength, allowedCharacters);
    nameEditor->setWantsKeyboardFocus (true);

    const int buttonY = nameEditor->getBottom() + 12;

    addOkCancelButtons (this, buttonY, okButton, cancelButton);

    // The dialog keeps the bounds it lands on; it does not follow later resizes.
    SxTopEdgeSlide::slideIn (*this, animator, 450, 0.0, 0.0);

    if (auto* app = GenericAppComponent::getInstance())
        app->showModalOverlay (this, true);

    if (nameEditor->isShowing())
        nameEditor->grabKeyboardFocus();
}

SxNamingDialog::~SxNamingDialog()
{
    animator.removeChangeListener (this);
    deleteAllChildren();
}

bool SxNamingDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        if (cancelButton != nullptr)
            buttonClicked (cancelButton);
        return true;
    }

    if (key == juce::KeyPress::returnKey)
    {
        if (okButton != nullptr)
            buttonClicked (okButton);
        return true;
    }

    return false;
}

void SxNamingDialog::buttonClicked (juce::Button* button)
{
    // Clicks during the slide-in, and any click after the first, change nothing.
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

void SxNamingDialog::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The first message may be the one announcing the slide-out task; only the
    // end of the slide-out counts.
    if (finished || animator.isAnimating (this))
        return;

    finished = true;
    animator.removeChangeListener (this);

    const bool accepted = clickedButton != nullptr && clickedButton->getName() == "savePresetDoneButton";

    if (accepted)
    {
        const auto name = nameEditor != nullptr ? nameEditor->getText() : juce::String();
        // Emptied now, deleted by the message once the callback has run.
        deleteAllChildren();
        nameEditor = nullptr;
        okButton = cancelButton = nullptr;
        clickedButton = nullptr;
        (new SxNameDialogPassMessage (this, name))->post();
    }
    else
    {
        sx::deleteAsync (this);
    }
}
