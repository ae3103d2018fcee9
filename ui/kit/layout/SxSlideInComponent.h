#pragma once
#include "ui/kit/animation/EaseComponentAnimator.h"
#include "ui/kit/base/SxComponent.h"

class SxPanelComponent;

/** A framed panel that slides in from the right over the main component's
    effect-control area (or its main tab controller), holds one content
    component and stays modal until its close button is pressed or input
    arrives outside it; it then slides out, tells its owner once (closed or
    dismissed), leaves the modal state and deletes itself. */
class SxSlideInComponent : public SxComponent,
                           public juce::Button::Listener,
                           public juce::MultiTimer
{
public:
    enum TimerIds { slideInTimer = 50, landedTimer = 51, dismissedTimer = 200, closedTimer = 201 };

    SxSlideInComponent (const juce::String& name, SxSlideInComponentCallback* callback);
    ~SxSlideInComponent() override;

    void inputAttemptWhenModal() override;

    void timerCallback (int timerId) override;
    void buttonClicked (juce::Button* button) override;
    /** Builds the panel off-screen to the right, makes it modal and starts
        sliding it in. content may be null and becomes a child of the panel. */
    virtual void slideIn (const juce::String& title, juce::Component* content, const juce::String& closeText,
                          bool onMainTabController);
    /** Slides out and reports closed afterwards. */
    virtual void close();

    EaseComponentAnimator& getAnimator() noexcept { return animator; }
    SxPanelComponent* getPanel() const noexcept { return panel; }
    SxComponent* getInsideComponent() const noexcept { return insideComponent; }

private:
    void slideOut (int reportTimerId);
    void finish (bool closed);

    EaseComponentAnimator animator;
    SxSlideInComponentCallback* callback = nullptr;
    SxPanelComponent* panel = nullptr;
    SxComponent* insideComponent = nullptr;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxSlideInComponent)
};
