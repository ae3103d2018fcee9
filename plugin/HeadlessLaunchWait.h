#pragma once
// The wait without a display: the same checks run in a plain message loop,
// alerts go to the log, and nobody can press the close button.
#include "plugin/LaunchWaitUi.h"

#include <vector>

namespace sx::plugin
{
class HeadlessLaunchWait final : public LaunchWaitUi
{
public:
    void showWindow (std::function<void()>) override {}
    void runModal() override;
    void stopModal() override { stopped = true; }
    void closeWindow() override {}
    void showAlert (const std::string& title, const std::string& text) override;
    bool confirm (const std::string&, const std::string&, const std::string&, const std::string&) override
    {
        return false;
    }
    bool isHeadless() const override { return true; }

    /** The alerts logged so far, "title: text". */
    const std::vector<std::string>& loggedAlerts() const { return alerts; }

private:
    bool stopped = false;
    std::vector<std::string> alerts;
};
} // namespace sx::plugin
