#pragma once
// The launch-and-wait window: a JUCE dialog with an indeterminate progress
// bar, centred on the screen, with only a close button; alerts are JUCE's.
#include "plugin/LaunchWaitUi.h"

#include <memory>

namespace sx::plugin
{
class LaunchWaitWindow final : public LaunchWaitUi
{
public:
    LaunchWaitWindow();
    ~LaunchWaitWindow() override;

    void showWindow (std::function<void()> closePressed) override;
    void runModal() override;
    void stopModal() override;
    void closeWindow() override;
    void showAlert (const std::string& title, const std::string& text) override;
    bool confirm (const std::string& title, const std::string& text, const std::string& yes,
                  const std::string& no) override;
    bool isHeadless() const override { return false; }

    /** The dialog while it is up (for tests), else null. */
    class Dialog;
    Dialog* getDialog() const { return dialog.get(); }

private:
    std::unique_ptr<Dialog> dialog;
};
} // namespace sx::plugin
