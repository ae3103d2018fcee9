#pragma once

namespace juce { class String; }
class SxNamingDialog;

/** Receives the name entered in a naming dialog; the dialog is deleted right
    after the call. Never deleted through this interface. */
class SxNamingDialogCallback
{
public:
    virtual void namingDialogFinished (const juce::String& name, SxNamingDialog* dialog) {}

protected:
    ~SxNamingDialogCallback() = default;
};
