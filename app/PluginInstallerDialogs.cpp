#include "app/PluginInstallerDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

int PluginInstallerDialogs::alert (const juce::String& message, const juce::String& text, const juce::StringArray& buttons)
{
    juce::AlertWindow window (message, text, juce::MessageBoxIconType::InfoIcon);
    for (int i = 0; i < buttons.size(); ++i)
    {
        // The first button answers Return; the last one (Done, Cancel, OK) Escape.
        const bool first = i == 0, last = i == buttons.size() - 1;
        window.addButton (buttons[i], i + 1, first ? juce::KeyPress (juce::KeyPress::returnKey) : juce::KeyPress(),
                          last ? juce::KeyPress (juce::KeyPress::escapeKey) : juce::KeyPress());
    }
    return window.runModalLoop() - 1;
}

std::optional<juce::File> PluginInstallerDialogs::chooseFolder (const juce::String& title, const juce::String& message,
                                                               const juce::File& start, const juce::String& prompt)
{
    juce::WildcardFileFilter filter ("*", "*", "Folders");
    // Save mode: the box then offers "New Folder".
    juce::FileBrowserComponent browser (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectDirectories,
                                        start.isDirectory() ? start : juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                        &filter, nullptr);
    juce::FileChooserDialogBox box (title, message, browser, false,
                                    juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::AlertWindow::backgroundColourId));
    // The framework names its button after the action; the panel asks for its own word.
    std::function<void (juce::Component&)> rename = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                if (button->getButtonText() == browser.getActionVerb())
                    button->setButtonText (prompt);
            rename (*child);
        }
    };
    rename (box);
    if (! box.show())
        return std::nullopt;
    // A typed name that does not exist yet is a folder to create.
    const auto chosen = browser.getSelectedFile (0);
    return chosen.existsAsFile() ? browser.getRoot() : chosen;
}
