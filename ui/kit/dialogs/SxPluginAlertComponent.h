#pragma once
#include "ui/kit/animation/EaseComponentAnimator.h"
#include "ui/kit/base/SxComponent.h"

/** The apply-or-quit question ("Apply", "Quit", "Cancel") shown while a host
    application waits: slides down like a notice and reports the pressed
    button ("Apply" at once, "Quit" 300 ms later) or, for "Cancel", itself
    300 ms later before it deletes itself. After "Apply" or "Quit" it stays,
    out of sight, a child of the main component. */
class SxPluginAlertComponent : public SxComponent,
                               public juce::Button::Listener,
                               public juce::MultiTimer,
                               public SxControlChangedCallback
{
public:
    enum TimerIds { landedTimer = 1, reportTimer = 2, deleteTimer = 3, quitTimer = 20 };

    SxPluginAlertComponent (const juce::String& id, const juce::String& title, const juce::String& text,
                            SxControlChangedCallback* client);
    ~SxPluginAlertComponent() override;

    void timerCallback (int timerId) override;
    void buttonClicked (juce::Button* button) override;

    EaseComponentAnimator& getAnimator() noexcept { return animator; }

    juce::Button* applyButton = nullptr;
    juce::Button* quitButton = nullptr;
    juce::Button* cancelButton = nullptr;

private:
    EaseComponentAnimator animator;
    SxControlChangedCallback* client = nullptr;
    bool answered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxPluginAlertComponent)
};
