#pragma once
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

class SxNamingDialog;

/** Carries a naming dialog's result to its callback from the message queue,
    so the callback never runs inside the dialog's own handlers; deletes the
    dialog after the call. */
class SxNameDialogPassMessage : public juce::CallbackMessage
{
public:
    SxNameDialogPassMessage (SxNamingDialog* dialog, const juce::String& name);

    void messageCallback() override;

    juce::Component::SafePointer<SxNamingDialog> dialog;
    juce::String name;
};
