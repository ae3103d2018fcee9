/*
 * Shows the wait dialog and blocks in its modal loop until something served by that loop, such as
 * a timer or the close button's handler, calls stopModal. showWindow creates the dialog and must
 * come before runModal, which returns at once without one. closeWindow ends the loop if needed and
 * destroys the dialog; the destructor calls it too.
 */
#include "plugin/LaunchWaitWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sx::plugin
{
class LaunchWaitWindow::Dialog final : public juce::DialogWindow
{
public:
    Dialog() : juce::DialogWindow ("Prismal Rimfold", juce::Colour (0xff2b2b2b), false, true)
    {
        auto* content = new Content();
        // The window takes ownership of the content and, through true, sizes itself to it, so
        // centring has to come after this call.
        setContentOwned (content, true);
        setUsingNativeTitleBar (false);
        setResizable (false, false);
        setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);
        centreWithSize (getWidth(), getHeight());
    }

    // Does not hide or delete anything itself; the onClose handler decides what a press means.
    // Escape takes the same path.
    void closeButtonPressed() override
    {
        if (onClose)
            onClose();
    }

    bool escapeKeyPressed() override
    {
        closeButtonPressed();
        return true;
    }

    std::function<void()> onClose;

private:
    struct Content final : juce::Component
    {
        Content()
        {
            label.setText ("Waiting for Prismal Rimfold...", juce::dontSendNotification);
            label.setJustificationType (juce::Justification::centred);
            label.setColour (juce::Label::textColourId, juce::Colours::white);
            addAndMakeVisible (label);
            addAndMakeVisible (bar);
            setSize (360, 110);
        }
        void resized() override
        {
            // The content of 360 x 110 shrinks to 320 x 78; label 30, gap 10 and bar 22 use 62 of
            // that height.
            auto r = getLocalBounds().reduced (20, 16);
            label.setBounds (r.removeFromTop (30));
            r.removeFromTop (10);
            bar.setBounds (r.removeFromTop (22));
        }
        // Must stay declared before bar, which keeps a reference to it.
        double progress = -1.0; // indeterminate: the bar animates on its own
        juce::Label label;
        juce::ProgressBar bar { progress };
    };
};

LaunchWaitWindow::LaunchWaitWindow() = default;
LaunchWaitWindow::~LaunchWaitWindow()
{
    closeWindow();
}

void LaunchWaitWindow::showWindow (std::function<void()> closePressed)
{
    dialog = std::make_unique<Dialog>();
    // Set before the window is visible, so that no press can find the handler missing.
    dialog->onClose = std::move (closePressed);
    dialog->setVisible (true);
    dialog->toFront (true);
}

void LaunchWaitWindow::runModal()
{
    if (dialog != nullptr)
        dialog->runModalLoop();
}

void LaunchWaitWindow::stopModal()
{
    // The false counts the dialog as modal even when another modal component, such as an alert, is
    // in front of it.
    if (dialog != nullptr && dialog->isCurrentlyModal (false))
        dialog->exitModalState (1);
}

void LaunchWaitWindow::closeWindow()
{
    if (dialog != nullptr)
    {
        // The modal loop is told to end before the dialog is deleted.
        stopModal();
        dialog->setVisible (false);
        dialog.reset();
    }
}

void LaunchWaitWindow::showAlert (const std::string& title, const std::string& text)
{
    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, juce::String::fromUTF8 (title.c_str()),
                                       juce::String::fromUTF8 (text.c_str()), "OK", dialog.get());
}

bool LaunchWaitWindow::confirm (const std::string& title, const std::string& text, const std::string& yes,
                                const std::string& no)
{
    // The null last argument is the callback; without one the call blocks and returns the answer
    // itself.
    return juce::AlertWindow::showOkCancelBox (
        juce::MessageBoxIconType::InfoIcon, juce::String::fromUTF8 (title.c_str()),
        juce::String::fromUTF8 (text.c_str()), juce::String::fromUTF8 (yes.c_str()),
        juce::String::fromUTF8 (no.c_str()), dialog.get(), nullptr);
}
} // namespace sx::plugin
