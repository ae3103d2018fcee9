#pragma once
#include "ui/kit/base/SxControlChangedCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The kit's arrowed balloon that points at a target area and holds a content
    component (not owned; it becomes the box's child while shown).

    A box is dismissed once, by a click outside it while it is modal, by
    Escape, by being hidden by other means, or by its owner calling
    inputAttemptWhenModal: it leaves the modal state, hides and tells its
    client. It is never deleted by itself; its owner frees it (through
    sx::deleteAsync when inside the report). Placement follows the framework's
    scoring of candidate sides, restricted to below and above when
    verticalOnly is set, and overridable through updatePosition. */
class SxCallOutBox : public juce::Component,
                     public SxControlChangedCallback,
                     public juce::ComponentMovementWatcher
{
public:
    /** The sides a balloon may sit on, in the order they are tried. */
    enum Side { below = 0, rightOf, leftOf, above };

    /** The outcome of scoring candidate sides. */
    struct Placement
    {
        juce::Rectangle<int> bounds;
        juce::Point<float> arrowTip;
        Side side = below;
    };

    /** Space around the content (the framework's call-out border), arrow
        length and corner size of the balloon. */
    static constexpr int borderSize = 20;
    static constexpr float arrowSize = 16.0f;
    static constexpr float cornerSize = 9.0f;

    /** parent null: the box goes on the desktop. */
    SxCallOutBox (juce::Component& content, juce::Rectangle<int> targetArea, juce::Component* parent,
                  bool verticalOnly);
    ~SxCallOutBox() override;

    /** Places a box of content size contentSize, trying sides in order; the
        lowest score wins, an earlier side wins a tie. */
    static Placement choosePlacement (juce::Rectangle<int> contentSize, juce::Rectangle<int> targetArea,
                                      juce::Rectangle<int> availableArea, const juce::Array<Side>& sides);

    /** Places the box for these areas (kept for reposition). */
    virtual void updatePosition (const juce::Rectangle<int>& newTargetArea,
                                 const juce::Rectangle<int>& newAvailableArea);
    /** Places the box again for the kept areas. */
    void reposition();

    /** The dismissal (see the class comment); also the modal-input hook. */
    void inputAttemptWhenModal() override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool canModalEventBeSentToComponent (const juce::Component* target) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override;

    juce::Component& getContent() const noexcept { return content; }
    const juce::Path& getOutline() const noexcept { return outline; }
    juce::Point<float> getArrowTip() const noexcept { return arrowTip; }
    Side getSide() const noexcept { return side; }
    juce::Rectangle<int> getTargetArea() const noexcept { return targetArea; }
    juce::Rectangle<int> getAvailableArea() const noexcept { return availableArea; }
    bool isDismissed() const noexcept { return dismissed; }

    /** Told once when the box is dismissed, then cleared. */
    SxControlChangedCallback* client = nullptr;
    float backgroundAlpha = 1.0f;
    /** While modal, input may reach the main component's document view. */
    bool passDocumentInput = false;
    const bool verticalOnly;

protected:
    /** Applies a placement: bounds, arrow, outline. */
    void applyPlacement (const Placement& placement);
    /** Stores the areas and places the box on the best of sides (in order of preference). */
    void placeAgainst (const juce::Rectangle<int>& newTargetArea, const juce::Rectangle<int>& newAvailableArea,
                       const juce::Array<Side>& sides);

    juce::Component& content;
    /** Notices a content deleted by its owner while this box still exists. */
    juce::Component::SafePointer<juce::Component> contentWatch;
    juce::Rectangle<int> targetArea, availableArea;
    juce::Point<float> arrowTip;
    Side side = below;
    juce::Path outline;
    bool dismissed = false;

private:
    void refreshOutline();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxCallOutBox)
};
