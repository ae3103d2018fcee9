#pragma once
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/base/SxImageComponent.h"

#include <functional>

class SxLabel;

/** The short-lived bubble that floats a clicked tab's text above its button.
    The bubble lives on the main component; this object is never added to a
    parent. Its owner frees it (with the bubble) when told it has faded out,
    or on its own shutdown. */
class SxTabTextAnimationComponent : public SxComponent,
                                    public juce::MultiTimer
{
public:
    SxTabTextAnimationComponent();
    ~SxTabTextAnimationComponent() override;

    void timerCallback (int timerId) override;
    virtual void setText (const juce::String& text);
    /** Fades in over ms, stays displayMs, then hides. */
    virtual void show (int ms);
    /** Fades out over ms, then calls onFaded, after the timer callback has returned. */
    virtual void hide (int ms);
    /** Centres the bubble above target, kept inside the main component. */
    virtual void placeAbove (juce::Component* target, int yOffset);

    SxImageComponent* getBubble() const noexcept { return bubble.getComponent(); }
    SxLabel* getMessageLabel() const noexcept { return messageLabel; }

    static constexpr int showTimerId = 101;
    static constexpr int freeTimerId = 103;

    int displayMs = 1000;
    std::function<void()> onFaded;
    juce::ComponentAnimator animator;

private:
    juce::Component::SafePointer<SxImageComponent> bubble;
    SxLabel* messageLabel = nullptr; ///< child of the bubble

    JUCE_DECLARE_NON_COPYABLE (SxTabTextAnimationComponent)
};
