/*
 * Runs a panel that slides in from the right of its parent and deletes itself after sliding out.
 * slideIn builds the frame, content holder and close button, then starts a chain of timers: one
 * begins the animation, the next swaps the animated position for a bounds expression. Closing and
 * clicking outside both slide the panel out, but with different timers, so that finish can tell
 * the callback which one happened. The finished flag limits this to one report.
 */
#include "ui/kit/layout/SxSlideInComponent.h"

#include "core/GenericAppComponent.h"
#include "ui/kit/tabs/SxMainTabController.h"
#include "ui/kit/layout/SxPanelComponent.h"
#include "ui/kit/buttons/SxThreeImageButton.h"

SxSlideInComponent::SxSlideInComponent (const juce::String& name, SxSlideInComponentCallback* cb)
    : callback (cb)
{
    setName (name);
}

SxSlideInComponent::~SxSlideInComponent()
{
    // Passing false leaves the component where it is instead of jumping to its final position.
    animator.cancelAllAnimations (false);
    for (auto id : { slideInTimer, landedTimer, dismissedTimer, closedTimer })
        stopTimer (id);
    deleteAllChildren();
}

void SxSlideInComponent::slideIn (const juce::String& title, juce::Component* content,
                                  const juce::String& closeText, bool onMainTabController)
{
    // Starts one full parent width to the right, out of view: in a parent 800 wide it spans 800 to
    // 1600.
    setBounds ("parent.width, 0, left + parent.width, top+parent.height");

    auto* app = GenericAppComponent::getInstance();
    juce::Component* parent = nullptr;
    if (app != nullptr)
        parent = onMainTabController ? static_cast<juce::Component*> (app->getMainTabController())
                                     : app->getEffectControlComponent();
    if (parent != nullptr)
        sx::addAndMakeVisible (*parent, this, -1);

    // The frame goes in first so the content holder and close button lie above it. The title is
    // set before buildFrame, which creates the label from it.
    panel = new SxPanelComponent (false, true);
    addAndMakeVisible (panel, -1);
    panel->setBounds ("0, 0, left + parent.width, top + parent.height");
    panel->setTitle (title);
    panel->buildFrame();

    insideComponent = new SxComponent ("PanelInsideComponent");
    addAndMakeVisible (insideComponent, -1);
    // The last two values are right and bottom edges, not sizes: at a height of 400 the holder
    // runs from 33 to 367.
    insideComponent->setBounds ("0, 33, parent.width, parent.height - 33");
    if (content != nullptr)
        insideComponent->addAndMakeVisible (content, -1);

    auto* closeButton = new SxThreeImageButton ("closeButton", closeText, 0);
    addAndMakeVisible (closeButton, -1);
    sx::setBounds (*closeButton, "(parent.width / 2) - (100 / 2), parent.height - 30, left + 100, top + 23");
    closeButton->addListener (this);

    startTimer (slideInTimer, 100);

    if (app != nullptr)
        app->showModalOverlay (this, false);
}

void SxSlideInComponent::slideOut (int reportTimerId)
{
    // A slide-in or landing still pending would pull the panel back in.
    stopTimer (slideInTimer);
    stopTimer (landedTimer);
    // The animation removes the positioner, so the landed expression no longer pulls it back.
    animator.animateComponent (this, { getWidth() + 1, 0, getWidth(), getHeight() }, 1.0f, 500, false,
                               EasingType::backOut, 0.5, 0.5);
    // Fires 50 ms after the 500 ms animation should end, so the report and deletion do not cut it
    // short. The id passed in decides between closed and dismissed.
    startTimer (reportTimerId, 550);
}

void SxSlideInComponent::close()
{
    if (! finished)
        slideOut (closedTimer);
}

void SxSlideInComponent::inputAttemptWhenModal()
{
    if (! finished)
        slideOut (dismissedTimer);
}

void SxSlideInComponent::buttonClicked (juce::Button* button)
{
    if (button != nullptr && button->getName() == "closeButton")
        close();
}

void SxSlideInComponent::finish (bool closed)
{
    // The first report wins; the other pending one never fires.
    finished = true;
    stopTimer (dismissedTimer);
    stopTimer (closedTimer);

    if (callback != nullptr)
    {
        if (closed)
            callback->slideInComponentClosed (this);
        else
            callback->slideInComponentDismissed (this);
    }

    if (auto* app = GenericAppComponent::getInstance())
        app->dismissModalOverlay (this);

    // Deletion is deferred because the callers up to timerCallback still have to return through
    // this object.
    sx::deleteAsync (this);
}

void SxSlideInComponent::timerCallback (int timerId)
{
    stopTimer (timerId);

    switch (timerId)
    {
        case slideInTimer:
            animator.animateComponent (this, { 0, 0, getWidth(), getHeight() }, 1.0f, 300, false,
                                       EasingType::backOut, 0.5, 0.5);
            // Leaves 50 ms after the 300 ms slide before the expression takes over the position.
            startTimer (landedTimer, 350);
            break;

        case landedTimer:
        {
            auto* app = GenericAppComponent::getInstance();
            auto* area = app != nullptr ? app->getEffectControlComponent() : nullptr;
            // The width goes into the expression as a fixed number: with parent and area both 800
            // wide, left is 800 - 800 = 0. Without an area the component's own width is used.
            const int width = area != nullptr ? area->getWidth() : getWidth();
            setBounds ("parent.width - " + sx::number (width) + ", 0, left + parent.width, top+parent.height");
            break;
        }

        case dismissedTimer:
            if (! finished)
                finish (false);
            break;

        case closedTimer:
            if (! finished)
                finish (true);
            break;

        default:
            break;
    }
}
