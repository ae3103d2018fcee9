#pragma once
// The installer's alerts and folder panels on screen: modal framework alerts
// with the given buttons, and the framework's folder chooser.
#include "app/PluginInstaller.h"

class PluginInstallerDialogs : public PluginInstallerUi
{
public:
    int alert (const juce::String& message, const juce::String& text, const juce::StringArray& buttons) override;
    std::optional<juce::File> chooseFolder (const juce::String& title, const juce::String& message,
                                            const juce::File& start, const juce::String& prompt) override;
};
