#pragma once
#include "ui/kit/dialogs/SxSlidingDialog.h"

/** Asks for a preset or project name in a small dialog that slides down from
    the main component's top edge. The name field takes letters, digits,
    underscore, hyphen and space, at most 30 of them. "Ok" (or Return) tells
    the callback the name once the dialog has left the screen; "Cancel" (or
    Escape) tells it nothing. Either way the dialog deletes itself: create it
    on the heap and keep no pointer. */
class SxNamingDialog : public SxSlidingDialog
{
public:
    /** name is the caller's dialog name (the component name); callback must
        not be null and must outlive the dialog. */
    SxNamingDialog (const juce::String& name, SxNamingDialogCallback* callback, const juce::String& prompt);

    SxNamingDialogCallback* getCallback() const noexcept { return callback; }
    juce::TextEditor* getNameEditor() const noexcept { return nameEditor; }

    /** The characters the name field lets through. */
    static const char* allowedCharacters;
    static constexpr int maxNameLength = 30;

private:
    void slideOutFinished (bool accepted) override;

    SxNamingDialogCallback* callback = nullptr;
    juce::TextEditor* nameEditor = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxNamingDialog)
};
