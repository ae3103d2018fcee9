#pragma once
#include <vector>

#include "ui/kit/animation/EaseComponentAnimator.h"
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/layout/SxLayoutController.h"
#include "ui/kit/layout/SxScroller.h"

/** A layout controller inside a vertical scroller: forwards the row
    operations, sizes the scrolled content to the rows' total height, and
    refreshes every control added through it with one updateComponent call.
    Owns the scroller, which owns the inside component, the controller and so
    the rows. */
class SxLayoutComponent : public SxComponent
{
public:
    SxLayoutComponent (int fullWidth, int scrollable);
    ~SxLayoutComponent() override;

    void updateComponent() override;
    virtual void updateContentSize();
    virtual void animateRows (int durationMs, bool relayoutIfNothingQueued);
    virtual void rebuild (int rowGap, int topOffset);
    virtual void layoutRows();
    /** Recomputes the height (queued hides excluded) and the content size;
        returns the controller's total height. */
    virtual int refresh();
    virtual void addRow (juce::Component* row, bool keepBounds);
    virtual void removeRow (juce::Component* row);
    virtual void addSizedRow (juce::Component* row, bool keepBounds);
    virtual void addTwoColumnRow (juce::Component* left, juce::Component* right, bool keepBounds);
    virtual void insertRowAfter (juce::Component* row, juce::Component* existingRow, bool keepBounds);
    virtual void insertRowBefore (juce::Component* row, juce::Component* existingRow, bool keepBounds);
    virtual void insertRowAtTop (juce::Component* row, bool keepBounds);
    virtual void clearRows();
    virtual void setSpaceBefore (juce::Component* row, int pixels);
    virtual void setSpaceAfter (juce::Component* row, int pixels);

    using SxComponent::addAndMakeVisible;
    void addAndMakeVisible (juce::Component* child, int zOrder = -1) override;

    int getNumUpdaters() const noexcept { return (int) updaters.size(); }

    bool fullWidth = false;
    bool scrollable = false;
    EaseComponentAnimator animator;
    SxLayoutController* controller = nullptr;
    SxScroller* scroller = nullptr;
    SxComponent* insideComponent = nullptr;

private:
    struct Updater
    {
        juce::Component::SafePointer<juce::Component> component;
        SxUpdateComponent* part = nullptr;
    };
    void collect (juce::Component* c);
    void forget (juce::Component* c);

    // Held with their components, so a control deleted by its owner is skipped.
    std::vector<Updater> updaters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxLayoutComponent)
};
