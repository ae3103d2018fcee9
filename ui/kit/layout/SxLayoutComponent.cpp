/*
 * Wraps a row controller in a scroller and keeps the scrolled content as large as the rows need.
 * Row calls pass through to the controller, and components that can be refreshed are noted on the
 * way so that updateComponent reaches them. Adding a row only lists it: layoutRows must follow to
 * place it, and it then refreshes the content size. animateRows instead fades and slides rows
 * already placed, shrinking the content slowly or growing it at once. rebuild throws the whole
 * structure away and starts with an empty one.
 */
#include "ui/kit/layout/SxLayoutComponent.h"

#include <algorithm>

SxLayoutComponent::SxLayoutComponent (int full, int canScroll)
    : SxComponent (juce::String()),
      fullWidth (full != 0),
      scrollable (canScroll != 0)
{
    // A virtual call from a constructor runs this class's version, so a subclass's override of
    // rebuild is not used here.
    rebuild (10, 10);
}

SxLayoutComponent::~SxLayoutComponent()
{
    animator.cancelAllAnimations (false);
}

void SxLayoutComponent::collect (juce::Component* c)
{
    // The cast decides: a null pointer or a component without the update interface is not
    // registered. The SafePointer guards part, which points into the same object and dies with it.
    if (auto* part = dynamic_cast<SxUpdateComponent*> (c))
        updaters.push_back ({ juce::Component::SafePointer<juce::Component> (c), part });
}

void SxLayoutComponent::forget (juce::Component* c)
{
    updaters.erase (std::remove_if (updaters.begin(), updaters.end(),
                                    [c] (const Updater& u) { return u.component.getComponent() == c; }),
                    updaters.end());
}

void SxLayoutComponent::updateComponent()
{
    updaters.erase (std::remove_if (updaters.begin(), updaters.end(), [] (const Updater& u) { return u.component == nullptr; }),
                    updaters.end());
    // A copy: an update may add or remove rows.
    auto list = updaters;
    // Tested again for each entry, since an earlier update in this pass may have deleted a later
    // component.
    for (auto& u : list)
        if (u.component != nullptr)
            u.part->updateComponent();
}

void SxLayoutComponent::addAndMakeVisible (juce::Component* child, int zOrder)
{
    // The child goes directly onto this component, not among the rows, yet is refreshed with them.
    collect (child);
    SxComponent::addAndMakeVisible (child, zOrder);
}

void SxLayoutComponent::rebuild (int rowGap, int topOffset)
{
    // Stop the animator before deleting the components it may be moving. The controller goes next,
    // with the rows laid out in it, then the scroller with the inside component.
    animator.cancelAllAnimations (false);
    if (controller != nullptr)
    {
        controller->stopTimer (SxLayoutController::clearQueueTimerId);
        delete controller;
        controller = nullptr;
    }
    delete scroller;
    scroller = nullptr;
    insideComponent = nullptr;
    updaters.clear();

    scroller = new SxScroller ("SxLayoutComponentScroller");
    // The base version is called by name so that the scroller is not registered as something to
    // update.
    SxComponent::addAndMakeVisible (scroller, -1);
    sx::setBounds (*scroller, "0, 0, left + parent.width, top +parent.height");
    scroller->setScrollBarsShown (true, false);
    scroller->setScrollBarThickness (10);
    scroller->horizontal = false;
    if (! scrollable)
    {
        scroller->setScrollBarsShown (false, false);
        scroller->dragToScroll = false;
    }

    insideComponent = new SxComponent ("SxLayoutComponentScrollerInsideComponent");
    scroller->setViewedComponent (insideComponent, true);
    // With true the scroller also hears mouse events from nested children, so a drag that starts
    // on a row reaches it.
    insideComponent->addMouseListener (scroller, true);

    controller = new SxLayoutController (rowGap);
    controller->topOffset = topOffset;
    sx::addAndMakeVisible (*insideComponent, controller, -1);

    // With no rows the total height is just topOffset, so an offset of 10 gives content 15 high.
    refresh();
}

void SxLayoutComponent::layoutRows()
{
    if (controller == nullptr)
        return;
    controller->layoutRows();
    // Sizes the content from computeHeight, which replaces the total that the controller's own
    // layoutRows has just stored.
    refresh();
}

int SxLayoutComponent::refresh()
{
    if (controller == nullptr)
        return 0;
    controller->computeHeight (true);
    updateContentSize();
    return controller->totalHeight;
}

void SxLayoutComponent::updateContentSize()
{
    if (scroller == nullptr || insideComponent == nullptr || controller == nullptr)
        return;
    // A positioner left in place would apply its expression again and undo the sizes set below.
    sx::setPositioner (*insideComponent, nullptr);
    sx::setPositioner (*controller, nullptr);

    const int w = scroller->getWidth();
    const int h = controller->totalHeight + 5;
    if (fullWidth)
    {
        insideComponent->setSize (w, h);
        controller->setBounds (0, 0, w, h);
    }
    else
    {
        // Without fullWidth the rows are inset. At a scroller width of 300, the content is 292
        // wide and the controller runs from 5 to 276.
        insideComponent->setSize (w - 8, h);
        controller->setBounds (5, 0, insideComponent->getWidth() - 13, h);
    }
}

void SxLayoutComponent::animateRows (int durationMs, bool relayoutIfNothingQueued)
{
    // true sends components of an unfinished animation to their final bounds, so the heights
    // compared below are settled ones.
    animator.cancelAllAnimations (true);
    if (controller == nullptr)
        return;
    controller->startFade (durationMs, relayoutIfNothingQueued);
    if (scroller == nullptr || insideComponent == nullptr)
        return;

    // Hides queued for this fade are left out, so the target is the height after they have gone.
    controller->computeHeight (true);
    sx::setPositioner (*insideComponent, nullptr);
    sx::setPositioner (*controller, nullptr);

    const int target = controller->totalHeight + 5;
    // Growing content needs its full height now, or rows sliding down would be clipped.
    if (durationMs == 0 || insideComponent->getHeight() < target)
    {
        refresh();
        return;
    }

    // The content shrinks: keep the height until the rows have slid up.
    const int w = scroller->getWidth();
    if (fullWidth)
    {
        insideComponent->setSize (w, insideComponent->getHeight());
        controller->setBounds (0, 0, w, controller->getHeight());
    }
    else
    {
        insideComponent->setSize (w - 8, insideComponent->getHeight());
        controller->setBounds (5, 0, insideComponent->getWidth() - 13, controller->getHeight());
    }

    // Both shrink together, for 400 ms longer than the rows move: 300 gives 700. A total of 5 ms
    // or less, that is durationMs up to -395, is set at once.
    for (auto* c : { (juce::Component*) insideComponent, (juce::Component*) controller })
    {
        const auto bounds = c->getBounds().withHeight (target);
        if (durationMs <= -395)
            c->setBounds (bounds);
        else
            animator.animateComponent (c, bounds, 1.0f, durationMs + 400, false, backIn, 0.5, 0.5);
    }
}

void SxLayoutComponent::addRow (juce::Component* row, bool keepBounds)
{
    // Registered here because the controller knows nothing of updates.
    collect (row);
    if (controller != nullptr)
        controller->addRow (row, keepBounds);
}

void SxLayoutComponent::removeRow (juce::Component* row)
{
    // Dropped from the updates too, since the row may live on after leaving the layout.
    forget (row);
    if (controller != nullptr)
        controller->removeRow (row);
}

void SxLayoutComponent::addSizedRow (juce::Component* row, bool keepBounds)
{
    collect (row);
    if (controller != nullptr)
        controller->addSizedRow (row, keepBounds);
}

void SxLayoutComponent::addTwoColumnRow (juce::Component* left, juce::Component* right, bool keepBounds)
{
    // The columns are registered one by one, because the controller puts them inside a combined
    // component of its own making.
    collect (left);
    collect (right);
    if (controller != nullptr)
        controller->addTwoColumnRow (left, right, keepBounds);
}

void SxLayoutComponent::insertRowAfter (juce::Component* row, juce::Component* existingRow, bool keepBounds)
{
    collect (row);
    if (controller != nullptr)
        controller->insertRowAfter (row, existingRow, keepBounds);
}

void SxLayoutComponent::insertRowBefore (juce::Component* row, juce::Component* existingRow, bool keepBounds)
{
    collect (row);
    if (controller != nullptr)
        controller->insertRowBefore (row, existingRow, keepBounds);
}

void SxLayoutComponent::insertRowAtTop (juce::Component* row, bool keepBounds)
{
    collect (row);
    if (controller != nullptr)
        controller->insertRowAtTop (row, keepBounds);
}

void SxLayoutComponent::clearRows()
{
    if (controller != nullptr)
        controller->clearRows();
    // This also drops children registered through addAndMakeVisible, not just rows.
    updaters.clear();
}

void SxLayoutComponent::setSpaceBefore (juce::Component* row, int pixels)
{
    if (controller != nullptr)
        controller->setSpaceBefore (row, pixels);
}

void SxLayoutComponent::setSpaceAfter (juce::Component* row, int pixels)
{
    if (controller != nullptr)
        controller->setSpaceAfter (row, pixels);
}
