#pragma once
#include "ui/kit/animation/EaseComponentAnimator.h"
#include "ui/kit/base/SxComponent.h"

/** A one-button notice ("OK") that slides down from the top edge of the main
    component, stays modal until its button is pressed, slides back up,
    reports itself to its client and deletes itself. The id is its name.
    Shown by constructing it on the heap; nobody keeps a pointer to it. */
class SxAlertComponent : public SxComponent,
                         public juce::Button::Listener,
                         public juce::MultiTimer,
                         public SxControlChangedCallback
{
public:
    enum TimerIds { landedTimer = 1, reportTimer = 2, deleteTimer = 3 };

    SxAlertComponent (const juce::String& id, const juce::String& title, const juce::String& text,
                      SxControlChangedCallback* client);
    ~SxAlertComponent() override;

    void timerCallback (int timerId) override;
    void buttonClicked (juce::Button* button) override;

    EaseComponentAnimator& getAnimator() noexcept { return animator; }

    /** The resting place's expression and the slide-in distance, shared with
        the apply-or-quit question. */
    static const char* restingExpression;
    static void addToMainComponent (SxComponent& alert);
    static void slideIn (SxComponent& alert, EaseComponentAnimator& animator);
    static void slideOut (SxComponent& alert, EaseComponentAnimator& animator);

private:
    EaseComponentAnimator animator;
    SxControlChangedCallback* client = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxAlertComponent)
};
