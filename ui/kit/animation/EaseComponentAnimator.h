#pragma once
#include "ui/kit/animation/Easing.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <vector>

/** One running animation of one component (owned by its animator). */
class EaseComponentAnimatorAnimationTask
{
public:
    /** A snapshot of the animated component that moves or fades in its place. */
    class ProxyComponent : public juce::Component
    {
    public:
        explicit ProxyComponent (juce::Component& c);
        void paint (juce::Graphics& g) override;

    private:
        juce::Image image;
        JUCE_DECLARE_NON_COPYABLE (ProxyComponent)
    };

    explicit EaseComponentAnimatorAnimationTask (juce::Component* c);
    virtual ~EaseComponentAnimatorAnimationTask();

    virtual void reset (const juce::Rectangle<int>& finalBounds, float finalAlpha, int milliseconds,
                        bool useProxyComponent, int easing, double startSpeed, double endSpeed);
    /** Returns false when the task has finished. */
    virtual bool advance (int elapsedMs);
    virtual void moveToFinalPosition();

    juce::WeakReference<juce::Component> component;
    /** The proxy is a child of the component's parent, which may delete it;
        the safe pointer notices that. */
    juce::Component::SafePointer<ProxyComponent> proxy;
    juce::Rectangle<int> destination;
    double destAlpha = 1.0;
    int msElapsed = 0, msTotal = 1;
    double left = 0, top = 0, right = 0, bottom = 0;
    double startAlpha = 1.0;
    bool isMoving = false, isChangingAlpha = false;
    int easingType = 0;
    /** Set when the task is finished or cancelled; its animator erases it
        when no step of it can still be running. */
    bool removed = false;

protected:
    void deleteProxy();
    juce::Component* getTarget() const;
    /** Adds the elapsed time; false (after finishing) once the task is over or its target gone. */
    bool advanceClock (int elapsedMs);
    /** Applies one step's bounds (none while not moving) and alpha; false when the task has finished. */
    bool applyStep (juce::Component* target, const juce::Rectangle<int>* stepBounds);

private:
    JUCE_DECLARE_NON_COPYABLE (EaseComponentAnimatorAnimationTask)
};

/** Moves and fades components toward target bounds and opacity along an
    easing curve, on a 10 ms timer. Sends a change message when a task is
    added or removed and after a cancellation. Message thread only. */
class EaseComponentAnimator : public juce::ChangeBroadcaster,
                              public juce::Timer
{
public:
    EaseComponentAnimator();
    /** Deletes the remaining tasks (and proxies); moves no component. */
    ~EaseComponentAnimator() override;

    /** Starts or restarts the animation of c (null: nothing). Removes c's
        positioner first. The speeds do not shape the motion. */
    virtual void animateComponent (juce::Component* c, const juce::Rectangle<int>& finalBounds,
                                   float finalAlpha, int milliseconds, bool useProxyComponent,
                                   int easing, double startSpeed, double endSpeed);

    void fadeOut (juce::Component* c, int milliseconds);
    void fadeIn (juce::Component* c, int milliseconds);
    void cancelAllAnimations (bool moveComponentsToFinalPositions);
    void cancelAnimation (juce::Component* c, bool moveComponentToFinalPosition);
    bool isAnimating (juce::Component* c) const;
    /** True while any task runs. */
    bool isAnimating() const noexcept;

    void timerCallback() override;

    /** The millisecond clock of every animator; tests install their own.
        A null function restores juce::Time::getMillisecondCounter. */
    using Clock = std::function<juce::uint32()>;
    static void setClock (Clock clock);
    static juce::uint32 now();

protected:
    EaseComponentAnimatorAnimationTask* findTaskFor (juce::Component* c) const;
    std::shared_ptr<EaseComponentAnimatorAnimationTask> findSharedTaskFor (juce::Component* c) const;
    void addTask (std::shared_ptr<EaseComponentAnimatorAnimationTask> task);
    void startTimerIfNeeded();
    void removeTask (EaseComponentAnimatorAnimationTask* task);

    // Shared so that a step running while a component callback cancels the
    // task, or deletes the animator, can finish on a live object.
    std::vector<std::shared_ptr<EaseComponentAnimatorAnimationTask>> tasks;
    juce::uint32 lastTime = 0;
    bool ticking = false;
    /** Cleared by the destructor, so a tick notices when a component change
        it made deleted the animator. */
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

private:
    JUCE_DECLARE_NON_COPYABLE (EaseComponentAnimator)
};

/** A task whose bottom edge follows the top edge of a linked component. */
class EaseComponentAnimatorLinkedBottomToTopComponentAnimationTask : public EaseComponentAnimatorAnimationTask
{
public:
    EaseComponentAnimatorLinkedBottomToTopComponentAnimationTask (juce::Component* c, juce::Component* linked);

    bool advance (int elapsedMs) override;
    void moveToFinalPosition() override;

    juce::Component::SafePointer<juce::Component> linkedComponent;
};

/** Animates a component whose bottom edge stays glued to the top of another
    (the main component's effect-control area). */
class EaseComponentAnimatorLinkedBottomToTopComponent : public EaseComponentAnimator
{
public:
    virtual void animateComponentLinked (juce::Component* c, const juce::Rectangle<int>& finalBounds,
                                         float finalAlpha, int milliseconds, bool useProxyComponent,
                                         int easing, double startSpeed, double endSpeed,
                                         juce::Component* linked);

    juce::Component::SafePointer<juce::Component> linkedComponent;
};
