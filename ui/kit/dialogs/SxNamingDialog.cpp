/*
 * Builds the naming dialog above the main component's top edge, slides it in and, once it has slid
 * out, hands over the result. An accepted name travels in a posted message that calls the callback
 * and then deletes the dialog; a cancelled dialog is deleted asynchronously without a call.
 */
#include "ui/kit/dialogs/SxNamingDialog.h"

#include "core/GenericAppComponent.h"
#include "ui/kit/dialogs/SxNameDialogPassMessage.h"

const char* SxNamingDialog::allowedCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_- ";

SxNamingDialog::SxNamingDialog (const juce::String& name, SxNamingDialogCallback* cb, const juce::String& prompt)
    : callback (cb)
{
    jassert (callback != nullptr);
    setName (name);

    if (auto* app = GenericAppComponent::getInstance())
        sx::addAndMakeVisible (*app, this, -1);
    // A top of -151 and a height of 150 put the bottom edge at -1, just out of sight.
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
    // Lets Escape and Return pass from the editor to the dialog.
    nameEditor->setEscapeAndReturnKeysConsumed (false);
    nameEditor->setInputRestrictions (maxNameLength, allowedCharacters);
    nameEditor->setWantsKeyboardFocus (true);

    // Needs the editor's bounds set first: 60 + 25 + 12 puts the buttons at 97.
    addOkCancelButtons (nameEditor->getBottom() + 12);
    slideInWithFocus (*nameEditor);
}

void SxNamingDialog::slideOutFinished (bool accepted)
{
    if (accepted)
    {
        // Copied out before the children go, since the editor is one of them.
        const auto name = nameEditor != nullptr ? nameEditor->getText() : juce::String();
        // Emptied now, deleted by the message once the callback has run.
        deleteDialogChildren();
        nameEditor = nullptr;
        (new SxNameDialogPassMessage (this, name))->post();
    }
    else
    {
        sx::deleteAsync (this);
    }
}
