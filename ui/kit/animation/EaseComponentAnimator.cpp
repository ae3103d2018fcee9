/*
 * Moves and fades components in eased steps driven by a 10 ms timer. An animate call finds or
 * creates the component's task, resets it with start and goal values and starts the timer; each
 * tick advances the tasks and drops the finished ones. A task drives either the component or a
 * snapshot proxy standing in for it. Since a step can run code that cancels animations or deletes
 * the animator, tasks are only marked as removed during a tick, and a shared alive flag is checked
 * before members are touched again.
 */
#include "ui/kit/animation/EaseComponentAnimator.h"
#include "ui/kit/base/SxComponentExtension.h"
#include <cmath>

namespace
{
// One clock shared by all animators. It stays empty until setClock() fills it, and now() then uses
// JUCE's millisecond counter.
EaseComponentAnimator::Clock& clockFunction()
{
    static EaseComponentAnimator::Clock clock;
    return clock;
}
} // namespace

//==============================================================================
EaseComponentAnimatorAnimationTask::ProxyComponent::ProxyComponent (juce::Component& c)
{
    // Taken before reset() hides the component, so the picture shows it as it last looked.
    image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);

    setBounds (c.getBounds());
    setTransform (c.getTransform());
    setAlpha (c.getAlpha());
    setInterceptsMouseClicks (false, false);

    // The same parent keeps the copied bounds valid. A component that is itself a desktop window
    // gets a second window with the same style, which leaves key presses alone.
    if (auto* parent = c.getParentComponent())
        sx::addAndMakeVisible (*parent, this, -1);
    else if (c.isOnDesktop() && c.getPeer() != nullptr)
        addToDesktop (c.getPeer()->getStyleFlags() | juce::ComponentPeer::windowIgnoresKeyPresses);

    setVisible (true);
    // Directly behind the component, so siblings that covered it cover the proxy as well.
    toBehind (&c);
}

void EaseComponentAnimatorAnimationTask::ProxyComponent::paint (juce::Graphics& g)
{
    // The fade comes from the proxy's own component alpha, so the picture is drawn opaque and
    // stretched to the current size.
    g.setOpacity (1.0f);
    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, 0, image.getWidth(), image.getHeight());
}

//==============================================================================
EaseComponentAnimatorAnimationTask::EaseComponentAnimatorAnimationTask (juce::Component* c) : component (c) {}

EaseComponentAnimatorAnimationTask::~EaseComponentAnimatorAnimationTask()
{
    deleteProxy();
}

void EaseComponentAnimatorAnimationTask::deleteProxy()
{
    // The proxy's parent may already have deleted it; the safe pointer then reads null.
    std::unique_ptr<ProxyComponent> doomed (proxy.getComponent());
    // Cleared before the proxy is deleted at the end of the scope, so code run by the deletion
    // finds no proxy here.
    proxy = nullptr;
}

// The proxy while there is one, otherwise the component itself; null once the component has been
// deleted.
juce::Component* EaseComponentAnimatorAnimationTask::getTarget() const
{
    if (auto* p = proxy.getComponent())
        return p;
    return component.get();
}

// Starts the animation, or restarts it from the component's current bounds and alpha. The two
// speed arguments are not used.
void EaseComponentAnimatorAnimationTask::reset (const juce::Rectangle<int>& finalBounds, float finalAlpha,
                                                int milliseconds, bool useProxyComponent, int easing,
                                                double, double)
{
    auto* c = component.get();
    msElapsed = 0;
    // At least 1, because advanceClock() divides by it.
    msTotal = juce::jmax (1, milliseconds);
    destination = finalBounds;
    destAlpha = finalAlpha;
    easingType = easing;

    if (c == nullptr)
    {
        isMoving = isChangingAlpha = false;
        deleteProxy();
        return;
    }

    isMoving = finalBounds != c->getBounds();
    isChangingAlpha = (double) finalAlpha != (double) c->getAlpha();
    // The four edges are kept instead of a position and size, because advance() eases each edge
    // separately.
    left = c->getX();
    top = c->getY();
    right = c->getRight();
    bottom = c->getBottom();
    startAlpha = c->getAlpha();

    deleteProxy();

    if (useProxyComponent)
        proxy = new ProxyComponent (*c);

    // With a proxy the real component is hidden until moveToFinalPosition(); without one it must
    // be visible to be seen moving.
    c->setVisible (! useProxyComponent);
}

// Adds the elapsed time and returns false once the animation is over, with the component already
// at its goal. With msTotal 200 and ticks of 10 ms, the 19th tick gives 0.95 and goes on, the 20th
// gives 1.0 and ends. A negative progress, from a clock that ran backwards, ends it too.
bool EaseComponentAnimatorAnimationTask::advanceClock (int elapsedMs)
{
    if (getTarget() == nullptr)
    {
        moveToFinalPosition();
        return false;
    }

    msElapsed += elapsedMs;
    const double progress = (double) msElapsed / (double) msTotal;

    if (progress < 0.0 || progress >= 1.0)
    {
        moveToFinalPosition();
        return false;
    }

    return true;
}

// Applies one step and returns whether the task goes on. Null bounds mean that the position is not
// animated; with no alpha change either, the task ends on its first step.
bool EaseComponentAnimatorAnimationTask::applyStep (juce::Component* target, const juce::Rectangle<int>* stepBounds)
{
    bool moved = false;

    if (stepBounds != nullptr)
    {
        if (*stepBounds != destination)
        {
            target->setBounds (*stepBounds);
            // The rounded bounds can reach the goal before the time is up, and with no fade left
            // there is nothing more to do.
            moved = true;
        }
        else if (! isChangingAlpha)
        {
            moveToFinalPosition();
            return false;
        }
    }

    if (isChangingAlpha)
    {
        // The bounds change above may have deleted the target.
        if (auto* again = getTarget())
            again->setAlpha (easeValue (easingType, (float) msElapsed, (float) startAlpha,
                                        (float) (destAlpha - startAlpha), (float) msTotal));
        return true;
    }

    if (moved)
        return true;

    moveToFinalPosition();
    return false;
}

bool EaseComponentAnimatorAnimationTask::advance (int elapsedMs)
{
    if (! advanceClock (elapsedMs))
        return false;

    auto* target = getTarget();

    if (! isMoving)
        return applyStep (target, nullptr);

    const auto t = (float) msElapsed;
    const auto d = (float) msTotal;
    const auto newBottom = easeValue (easingType, t, (float) bottom, (float) (destination.getBottom() - bottom), d);
    const auto newTop    = easeValue (easingType, t, (float) top,    (float) (destination.getY() - top), d);
    const auto newRight  = easeValue (easingType, t, (float) right,  (float) (destination.getRight() - right), d);
    const auto newLeft   = easeValue (easingType, t, (float) left,   (float) (destination.getX() - left), d);

    // Left and top lose their fraction while right and bottom round up, so for positive positions
    // the whole-pixel box covers the exact one: left 10.6 and right 50.2 give x = 10 and width 51
    // - 10 = 41.
    const int x = (int) newLeft;
    const int y = (int) newTop;
    const juce::Rectangle<int> r (x, y, (int) std::ceil (newRight) - x, (int) std::ceil (newBottom) - y);
    return applyStep (target, &r);
}

void EaseComponentAnimatorAnimationTask::moveToFinalPosition()
{
    // Setting alpha or bounds can run code that deletes the component, so the pointer is checked
    // again before each use.
    juce::Component::SafePointer<juce::Component> c (component.get());

    if (c == nullptr)
        return;

    c->setAlpha ((float) destAlpha);

    if (c != nullptr)
        c->setBounds (destination);

    // Only a proxy run hid the component. It comes back unless it was faded out to 0.
    if (c != nullptr && proxy != nullptr)
        c->setVisible (destAlpha > 0.0);
}

//==============================================================================
EaseComponentAnimator::EaseComponentAnimator() = default;

EaseComponentAnimator::~EaseComponentAnimator()
{
    // The timer stops first, then the flag tells any call still on the stack, through its own
    // copy, that the animator is gone.
    stopTimer();
    *alive = false;

    while (! tasks.empty())
        tasks.pop_back();
}

// Replaces the time source for all animators; an empty clock brings back JUCE's counter.
void EaseComponentAnimator::setClock (Clock clock)
{
    clockFunction() = std::move (clock);
}

juce::uint32 EaseComponentAnimator::now()
{
    if (auto& clock = clockFunction())
        return clock();
    return juce::Time::getMillisecondCounter();
}

std::shared_ptr<EaseComponentAnimatorAnimationTask> EaseComponentAnimator::findSharedTaskFor (juce::Component* c) const
{
    // Skips removed tasks, so a component whose animation was cancelled during a tick gets a fresh
    // task and not one about to be erased.
    for (auto i = tasks.size(); i-- > 0;)
        if (! tasks[i]->removed && tasks[i]->component.get() == c)
            return tasks[i];
    return {};
}

EaseComponentAnimatorAnimationTask* EaseComponentAnimator::findTaskFor (juce::Component* c) const
{
    return findSharedTaskFor (c).get();
}

void EaseComponentAnimator::addTask (std::shared_ptr<EaseComponentAnimatorAnimationTask> task)
{
    tasks.push_back (std::move (task));
    sendChangeMessage();
}

void EaseComponentAnimator::startTimerIfNeeded()
{
    // lastTime is set only when the timer was idle. Resetting it on a running timer would take
    // elapsed time away from the other tasks.
    if (! isTimerRunning())
    {
        lastTime = now();
        startTimer (10);
    }
}

// Animates from the component's current state to the given bounds and alpha. A component already
// being animated has its task reset in place, so it does not get a second one competing for its
// bounds.
void EaseComponentAnimator::animateComponent (juce::Component* c, const juce::Rectangle<int>& finalBounds,
                                              float finalAlpha, int milliseconds, bool useProxyComponent,
                                              int easing, double startSpeed, double endSpeed)
{
    if (c == nullptr)
        return;

    sx::setPositioner (*c, nullptr);

    auto task = findSharedTaskFor (c);

    if (task == nullptr)
    {
        task = std::make_shared<EaseComponentAnimatorAnimationTask> (c);
        addTask (task);
    }

    // reset() changes visibility, which can run code that deletes this animator. The copied flag
    // outlives it and says whether members may still be used.
    auto stillAlive = alive;
    task->reset (finalBounds, finalAlpha, milliseconds, useProxyComponent, easing, startSpeed, endSpeed);

    if (*stillAlive)
        startTimerIfNeeded();
}

// Takes the goal of a running move, not the position reached so far: a fade that begins at x = 40
// of a move to x = 100 still ends at 100.
static juce::Rectangle<int> targetBoundsFor (const EaseComponentAnimatorAnimationTask* task, juce::Component& c)
{
    return task != nullptr ? task->destination : c.getBounds();
}

// Hides the component at once and lets a proxy fade in its place. The task leaves the component's
// alpha at 0, so fadeIn(), not just setVisible(), brings it back. If it is not showing or the time
// is 0, it is simply hidden.
void EaseComponentAnimator::fadeOut (juce::Component* c, int milliseconds)
{
    if (c == nullptr)
        return;

    if (c->isShowing() && milliseconds > 0)
        animateComponent (c, targetBoundsFor (findTaskFor (c), *c), 0.0f, milliseconds, true, sineOut, 1.0, 1.0);

    c->setVisible (false);
}

void EaseComponentAnimator::fadeIn (juce::Component* c, int milliseconds)
{
    if (c == nullptr || (c->isVisible() && c->getAlpha() == 1.0f))
        return;

    // Made transparent before it becomes visible, so it does not flash at its old alpha.
    c->setAlpha (0.0f);
    c->setVisible (true);
    animateComponent (c, targetBoundsFor (findTaskFor (c), *c), 1.0f, milliseconds, false, sineIn, 1.0, 1.0);
}

void EaseComponentAnimator::cancelAllAnimations (bool moveComponentsToFinalPositions)
{
    if (tasks.empty())
        return;

    auto stillAlive = alive;

    if (moveComponentsToFinalPositions)
    {
        // A copy, because moving a component can run code that adds or cancels tasks. The shared
        // pointers also keep the tasks alive meanwhile.
        auto snapshot = tasks;

        for (auto i = snapshot.size(); i-- > 0;)
        {
            if (! snapshot[i]->removed)
                snapshot[i]->moveToFinalPosition();
            if (! *stillAlive)
                return;
        }
    }

    // timerCallback() is walking the list by index, so tasks are marked here and erased at the end
    // of the tick.
    if (ticking)
    {
        for (auto& t : tasks)
            t->removed = true;
    }
    else
    {
        while (! tasks.empty())
            tasks.pop_back();
        tasks.shrink_to_fit();
    }

    sendChangeMessage();
}

void EaseComponentAnimator::cancelAnimation (juce::Component* c, bool moveComponentToFinalPosition)
{
    auto task = findSharedTaskFor (c);

    if (task == nullptr)
        return;

    auto stillAlive = alive;

    if (moveComponentToFinalPosition)
    {
        task->moveToFinalPosition();
        // The move may have run code that deleted the animator or cancelled this same task; then
        // there is nothing left to remove.
        if (! *stillAlive || task->removed)
            return;
    }

    removeTask (task.get());
    sendChangeMessage();
}

void EaseComponentAnimator::removeTask (EaseComponentAnimatorAnimationTask* task)
{
    // During a tick the task may be the one being advanced: mark it, and the
    // tick erases it when it is safe.
    if (ticking)
    {
        task->removed = true;
        return;
    }

    for (auto i = tasks.size(); i-- > 0;)
        if (tasks[i].get() == task)
        {
            tasks.erase (tasks.begin() + (std::ptrdiff_t) i);
            return;
        }
}

// The null check matters: a task whose component was deleted also holds null, and the search would
// match it.
bool EaseComponentAnimator::isAnimating (juce::Component* c) const
{
    return c != nullptr && findTaskFor (c) != nullptr;
}

bool EaseComponentAnimator::isAnimating() const noexcept
{
    for (auto& t : tasks)
        if (! t->removed)
            return true;
    return false;
}

// Advances the tasks by the time since the last tick, newest first. Removal is only marked during
// the loop, so indices stay valid, and a task added by a step lands behind the current index and
// gets its first step on the next tick.
void EaseComponentAnimator::timerCallback()
{
    if (ticking)
        return; // a step ran a nested message loop

    const auto nowMs = now();

    if (lastTime == 0)
        lastTime = nowMs;

    const auto elapsed = (int) (nowMs - lastTime);
    auto stillAlive = alive;
    ticking = true;

    for (auto i = tasks.size(); i-- > 0;)
    {
        auto task = tasks[i]; // kept alive through the step

        if (task->removed)
            continue;

        const bool running = task->advance (elapsed);

        if (! *stillAlive)
            return; // the animator was deleted by a change the step made

        // A task cancelled during its own step is already marked and its change already announced.
        if (! running && ! task->removed)
        {
            task->removed = true;
            sendChangeMessage();
        }
    }

    // Cleared before the clean-up, so calls made while tasks are being deleted change the list
    // directly.
    ticking = false;

    // Finished and cancelled tasks leave the list first; deleting them (and
    // their proxies) may call back into the animator.
    std::vector<std::shared_ptr<EaseComponentAnimatorAnimationTask>> finished;

    for (auto it = tasks.begin(); it != tasks.end();)
    {
        if ((*it)->removed)
        {
            finished.push_back (std::move (*it));
            it = tasks.erase (it);
        }
        else
        {
            ++it;
        }
    }

    lastTime = nowMs;

    // Stopped before the finished tasks are deleted: if a deletion starts a new animation,
    // startTimerIfNeeded() restarts the timer and nothing stops it afterwards. The loop below uses
    // only the local list, so it holds even if the animator goes.
    if (tasks.empty())
        stopTimer();

    while (! finished.empty()) // newest first
        finished.pop_back();
}

//==============================================================================
EaseComponentAnimatorLinkedBottomToTopComponentAnimationTask::EaseComponentAnimatorLinkedBottomToTopComponentAnimationTask (
    juce::Component* c, juce::Component* linked)
    : EaseComponentAnimatorAnimationTask (c), linkedComponent (linked)
{
}

// Eases left, top and right, but reads the bottom from the linked component's top on each tick, so
// the two stay joined while the linked one moves. With the top at 100, a linked top of 300 gives
// height 200, and 280 gives 180.
bool EaseComponentAnimatorLinkedBottomToTopComponentAnimationTask::advance (int elapsedMs)
{
    if (! advanceClock (elapsedMs))
        return false;

    auto* target = getTarget();

    if (! isMoving)
        return applyStep (target, nullptr);

    const auto t = (float) msElapsed;
    const auto d = (float) msTotal;
    const auto newTop   = easeValue (easingType, t, (float) top,   (float) (destination.getY() - top), d);
    const auto newRight = easeValue (easingType, t, (float) right, (float) (destination.getRight() - right), d);
    const auto newLeft  = easeValue (easingType, t, (float) left,  (float) (destination.getX() - left), d);
    // Without its linked component the bottom stays where the target is.
    const auto newBottom = linkedComponent != nullptr ? (float) linkedComponent->getY()
                                                      : (float) target->getBottom();

    const int x = (int) newLeft;
    const int y = (int) newTop;
    const juce::Rectangle<int> r (x, y, (int) newRight - x, (int) newBottom - y);
    // Ends early only if the followed bottom matches the goal's too; otherwise the clock ends the
    // run.
    return applyStep (target, &r);
}

void EaseComponentAnimatorLinkedBottomToTopComponentAnimationTask::moveToFinalPosition()
{
    juce::Component::SafePointer<juce::Component> c (component.get());

    if (c == nullptr)
        return;

    c->setAlpha ((float) destAlpha);

    // Read again at the end, so the final height fits the linked component and not the requested
    // bounds: a goal with y = 40 and height 100 and a linked top of 120 gives height 80.
    const int bottomEdge = linkedComponent != nullptr ? linkedComponent->getY() : destination.getBottom();

    if (c != nullptr)
        c->setBounds (destination.getX(), destination.getY(), destination.getWidth(), bottomEdge - destination.getY());

    if (c != nullptr && proxy != nullptr)
        c->setVisible (destAlpha > 0.0);
}

// Works like animateComponent(), but a new task follows the linked component with its bottom edge.
void EaseComponentAnimatorLinkedBottomToTopComponent::animateComponentLinked (
    juce::Component* c, const juce::Rectangle<int>& finalBounds, float finalAlpha, int milliseconds,
    bool useProxyComponent, int easing, double startSpeed, double endSpeed, juce::Component* linked)
{
    linkedComponent = linked;

    if (c == nullptr)
        return;

    auto task = findSharedTaskFor (c);

    if (task == nullptr)
    {
        task = std::make_shared<EaseComponentAnimatorLinkedBottomToTopComponentAnimationTask> (c, linkedComponent.getComponent());
        addTask (task);
    }

    auto stillAlive = alive;
    task->reset (finalBounds, finalAlpha, milliseconds, useProxyComponent, easing, startSpeed, endSpeed);

    if (*stillAlive)
        startTimerIfNeeded();
}
