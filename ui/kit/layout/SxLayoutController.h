#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <set>
#include <vector>

#include "ui/kit/animation/EaseComponentAnimator.h"

class SxSlider;

/** Places an ordered list of rows one under the other with per-row spacing,
    and fades rows in and out while the rows below slide into place.

    Rows are listed, not owned, until the first full layout makes them
    children; the controller deletes the children it has when destroyed.
    Every row, fade and list entry is held through a SafePointer, so a row
    that its owner deletes (even while a fade runs) simply drops out. */
class SxLayoutController : public juce::Component,
                           public juce::MultiTimer
{
public:
    enum TimerIds
    {
        slideBeforeShowTimerId = 105,
        fadeInTimerId = 106,
        slideAfterHideTimerId = 110,
        clearQueueTimerId = 120
    };

    static constexpr int defaultRowHeight = 45;

    explicit SxLayoutController (int rowGap);
    ~SxLayoutController() override;

    virtual void appendRow (juce::Component* row);
    virtual void addRow (juce::Component* row, bool keepBounds);
    virtual void removeRow (juce::Component* row);
    virtual void addSizedRow (juce::Component* row, bool keepBounds);
    virtual void addTwoColumnRow (juce::Component* left, juce::Component* right, bool keepBounds);
    virtual void addThreeColumnRow (juce::Component* first, juce::Component* second, juce::Component* third, bool keepBounds);
    virtual void insertRowAfter (juce::Component* row, juce::Component* existingRow, bool keepBounds);
    virtual void insertRowBefore (juce::Component* row, juce::Component* existingRow, bool keepBounds);
    virtual void insertRowAtTop (juce::Component* row, bool keepBounds);
    /** Empties the rows and spacings; deletes nothing. */
    virtual void clearRows();
    virtual void setSpaceBefore (juce::Component* row, int pixels);
    virtual void setSpaceAfter (juce::Component* row, int pixels);
    /** The first row whose name contains text and that is a slider. A
        template so that the kit's slider type is needed only by callers. */
    template <typename Slider = SxSlider>
    Slider* findSliderByName (const juce::String& text) const
    {
        for (auto& r : rows)
            if (r != nullptr && r->getName().contains (text))
                if (auto* s = dynamic_cast<Slider*> (r.getComponent()))
                    return s;
        return nullptr;
    }
    /** The first row whose name contains text (empty text: the first row). */
    virtual juce::Component* findRowByName (const juce::String& text) const;
    /** Full layout; returns and stores the total height. */
    virtual int layoutRows();
    /** Height only; rows queued for hiding count nothing when skipQueuedHides. */
    virtual int computeHeight (bool skipQueuedHides);

    /** Queues a fade of component (null is ignored). */
    void queueFade (juce::Component* component, bool show);
    /** Starts the fade sequence of the queued entries. */
    void startFade (int durationMs, bool relayoutIfNothingQueued);
    void clearFadeQueue();
    /** Moves every row that takes space to its place (durationMs <= 5: at once). */
    void animateLayout (int durationMs, int easingType);

    void timerCallback (int timerId) override;

    int getNumRows() const noexcept { return (int) rows.size(); }
    juce::Component* getRow (int index) const;
    int getTotalHeight() const noexcept { return totalHeight; }
    bool isQueuedForHiding (const juce::Component* c) const;
    int getFadeQueueSize() const noexcept { return (int) fadeQueue.size(); }

    int topOffset = 0;
    int rowGap = 0;
    int totalHeight = 0;
    int fadeDurationMs = 300;
    EaseComponentAnimator animator;

private:
    using Ref = juce::Component::SafePointer<juce::Component>;
    struct FadeEntry
    {
        Ref component;
        bool show = false;
    };

    static bool contains (const std::vector<Ref>& list, const juce::Component* c);
    void purgeDeleted();
    int indexOfRow (const juce::Component* row) const;
    void insertRow (int index, juce::Component* row, bool keepBounds);
    int getSpaceBefore (const juce::Component* row) const;
    int getSpaceAfter (const juce::Component* row) const;
    bool keepsOwnBounds (const juce::Component* row) const;
    bool takesSpaceInAnimatedLayout (juce::Component* row) const;
    int stepMs() const noexcept;

    std::vector<Ref> rows;
    std::map<const juce::Component*, int> spaceBefore, spaceAfter;
    std::set<const juce::Component*> keepOwnBounds;
    std::vector<FadeEntry> fadeQueue;
    std::vector<Ref> showingList, hidingList, queuedHides;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxLayoutController)
};
