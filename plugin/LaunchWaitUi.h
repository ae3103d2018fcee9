#pragma once
// What the window controller needs of its window: a modal loop to run and
// stop, the close button, and informational alerts. LaunchWaitWindow is the
// JUCE form; HeadlessLaunchWait serves a host without a display.
#include <functional>
#include <string>

namespace sx::plugin
{
class LaunchWaitUi
{
public:
    virtual ~LaunchWaitUi() = default;

    /** Puts the window up, centred; closePressed runs when its close button is pressed. */
    virtual void showWindow (std::function<void()> closePressed) = 0;

    /** Runs the modal loop until stopModal. */
    virtual void runModal() = 0;
    virtual void stopModal() = 0;

    /** Takes the window down. */
    virtual void closeWindow() = 0;

    virtual void showAlert (const std::string& title, const std::string& text) = 0;

    /** A question with two buttons; true for the first. */
    virtual bool confirm (const std::string& title, const std::string& text, const std::string& yes,
                          const std::string& no) = 0;

    /** True when nobody can see or answer the window. */
    virtual bool isHeadless() const = 0;
};
} // namespace sx::plugin
