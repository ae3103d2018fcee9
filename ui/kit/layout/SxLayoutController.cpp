/*
 * Stacks rows from top to bottom and animates the stack when rows appear or vanish. Rows are
 * listed first; layoutRows then makes them children and places them, while computeHeight only
 * measures. For an animated change, queueFade collects the shows and hides, and startFade runs
 * them through one-shot timers: hidden rows fade out, the others slide, new ones fade in, and the
 * queue is cleared. Rows are held by safe pointers, and purgeDeleted runs before lists are walked
 * so that deleted ones drop out. Once laid out, rows are children and are deleted with the
 * controller.
 */
#include "ui/kit/layout/SxLayoutController.h"

#include <algorithm>

#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/layout/SxLayoutComponent.h"
#include "ui/kit/layout/SxLayoutControllerCombinedComponent.h"

namespace
{
juce::String rowExpression (int y, int height)
{
    // The four parts are left, top, right and bottom, so y 10 and height 34 give "0, 10, left +
    // parent.width, top + 34": full width that follows the parent, fixed height.
    return "0, " + juce::String (y) + ", left + parent.width, top + " + juce::String (height);
}

bool isShownWithAlpha (const juce::Component& c)
{
    // Both tests count: a visible component at alpha 0 is treated as hidden throughout the fades.
    return c.isVisible() && c.getAlpha() > 0.0f;
}
} // namespace

SxLayoutController::SxLayoutController (int gap)
    : rowGap (gap)
{
}

SxLayoutController::~SxLayoutController()
{
    stopTimer (slideBeforeShowTimerId);
    stopTimer (fadeInTimerId);
    stopTimer (slideAfterHideTimerId);
    stopTimer (clearQueueTimerId);
    // Proxies live among the children deleted below.
    animator.cancelAllAnimations (false);
    deleteAllChildren();
}

//==============================================================================
bool SxLayoutController::contains (const std::vector<Ref>& list, const juce::Component* c)
{
    // The null test matters because references to deleted components read as null and would
    // otherwise match.
    return c != nullptr && std::any_of (list.begin(), list.end(), [c] (const Ref& r) { return r.getComponent() == c; });
}

void SxLayoutController::purgeDeleted()
{
    // After this, the code that follows may dereference list entries without testing them, as long
    // as nothing in between deletes a component.
    auto gone = [] (const Ref& r) { return r == nullptr; };
    rows.erase (std::remove_if (rows.begin(), rows.end(), gone), rows.end());
    showingList.erase (std::remove_if (showingList.begin(), showingList.end(), gone), showingList.end());
    hidingList.erase (std::remove_if (hidingList.begin(), hidingList.end(), gone), hidingList.end());
    queuedHides.erase (std::remove_if (queuedHides.begin(), queuedHides.end(), gone), queuedHides.end());
    fadeQueue.erase (std::remove_if (fadeQueue.begin(), fadeQueue.end(), [] (const FadeEntry& f) { return f.component == nullptr; }),
                     fadeQueue.end());
}

int SxLayoutController::indexOfRow (const juce::Component* row) const
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].getComponent() == row)
            return (int) i;
    return -1;
}

juce::Component* SxLayoutController::getRow (int index) const
{
    return juce::isPositiveAndBelow (index, (int) rows.size()) ? rows[(size_t) index].getComponent() : nullptr;
}

bool SxLayoutController::isQueuedForHiding (const juce::Component* c) const
{
    return contains (queuedHides, c);
}

int SxLayoutController::getSpaceBefore (const juce::Component* row) const
{
    auto it = spaceBefore.find (row);
    return it != spaceBefore.end() ? it->second : 0;
}

int SxLayoutController::getSpaceAfter (const juce::Component* row) const
{
    auto it = spaceAfter.find (row);
    return it != spaceAfter.end() ? it->second : 0;
}

bool SxLayoutController::keepsOwnBounds (const juce::Component* row) const
{
    return keepOwnBounds.count (row) != 0;
}

void SxLayoutController::insertRow (int index, juce::Component* row, bool keepBounds)
{
    // Null stops a debug build and is ignored in a release build. An index outside the list is
    // clamped, so a too large one appends.
    jassert (row != nullptr);
    if (row == nullptr)
        return;
    if (keepBounds)
        keepOwnBounds.insert (row);
    index = juce::jlimit (0, (int) rows.size(), index);
    rows.insert (rows.begin() + index, Ref (row));
}

//==============================================================================
void SxLayoutController::appendRow (juce::Component* row)
{
    insertRow ((int) rows.size(), row, false);
}

void SxLayoutController::addRow (juce::Component* row, bool keepBounds)
{
    insertRow ((int) rows.size(), row, keepBounds);
}

void SxLayoutController::removeRow (juce::Component* row)
{
    // The row is not deleted, and it stays a child until the next layoutRows detaches it. Space
    // set for it is kept.
    rows.erase (std::remove_if (rows.begin(), rows.end(), [row] (const Ref& r) { return r.getComponent() == row; }),
                rows.end());
}

void SxLayoutController::addSizedRow (juce::Component* row, bool keepBounds)
{
    if (row == nullptr)
        return;
    // The positioner goes first, or its expression could overrule the sizes. A row without height
    // gets the default one; the width is the controller's at this moment.
    sx::setPositioner (*row, nullptr);
    if (row->getHeight() == 0)
        sx::setSize (*row, row->getWidth(), defaultRowHeight);
    sx::setSize (*row, getWidth(), row->getHeight());
    addRow (row, keepBounds);
}

void SxLayoutController::addTwoColumnRow (juce::Component* left, juce::Component* right, bool keepBounds)
{
    // If either is missing nothing is added, and the other one stays with the caller.
    if (left == nullptr || right == nullptr)
        return;
    const int hl = left->getHeight();
    const int hr = right->getHeight();

    auto* combined = new SxLayoutControllerCombinedComponent();
    // The width is provisional, since layoutRows stretches the row and the columns follow through
    // their expressions. The height is that of the taller column: 20 and 34 give 34.
    combined->setSize (253, juce::jmax (hl, hr));
    sx::addAndMakeVisible (*combined, left, -1);
    sx::setBounds (*left, "0, 0, left + (parent.width/2) - 5, top + " + juce::String (hl));
    sx::addAndMakeVisible (*combined, right, -1);
    // Here "left" is the column's own left edge, so it cancels out and the right edge is the
    // parent's width. In a 300 wide row the columns span 0 to 145 and 155 to 300.
    sx::setBounds (*right, "(parent.width/2) + 5, 0, left + parent.width - left, top + " + juce::String (hr));
    addRow (combined, keepBounds);
}

void SxLayoutController::addThreeColumnRow (juce::Component* first, juce::Component* second, juce::Component* third,
                                            bool keepBounds)
{
    if (first == nullptr || second == nullptr || third == nullptr)
        return;
    auto* combined = new SxLayoutControllerCombinedComponent();
    // Heights are read before the expressions below give the parts a height of 34.
    combined->setSize (253, juce::jmax (first->getHeight(), second->getHeight(), third->getHeight()));
    sx::addAndMakeVisible (*combined, first, -1);
    sx::addAndMakeVisible (*combined, second, -1);
    sx::addAndMakeVisible (*combined, third, -1);
    // In a 300 wide row the parts span 0 to 105, 105 to 200 and 200 to 300, all from y 10 to 44.
    sx::setBounds (*first, "0, 10, left + parent.width - (parent.width / 3 * 2) + 5, top + 34");
    sx::setBounds (*second, "5 + (parent.width / 3), 10, left + parent.width - 5 - (parent.width / 3 * 2), top +\t34");
    sx::setBounds (*third, "(parent.width / 3 * 2), 10, left + parent.width - (parent.width / 3 * 2), top + 34");
    addRow (combined, keepBounds);
}

void SxLayoutController::insertRowAfter (juce::Component* row, juce::Component* existingRow, bool keepBounds)
{
    // An unknown existing row gives -1, and the new row is then appended.
    const int i = indexOfRow (existingRow);
    insertRow (i < 0 ? (int) rows.size() : i + 1, row, keepBounds);
}

void SxLayoutController::insertRowBefore (juce::Component* row, juce::Component* existingRow, bool keepBounds)
{
    const int i = indexOfRow (existingRow);
    if (i < 0)
        insertRow ((int) rows.size(), row, keepBounds);
    else
        insertRow (i <= 1 ? 0 : i, row, keepBounds);
}

void SxLayoutController::insertRowAtTop (juce::Component* row, bool keepBounds)
{
    insertRow (0, row, keepBounds);
}

void SxLayoutController::clearRows()
{
    // Forgets the rows without deleting them; they stay children until the next layoutRows.
    rows.clear();
    spaceBefore.clear();
    spaceAfter.clear();
}

void SxLayoutController::setSpaceBefore (juce::Component* row, int pixels)
{
    // Keyed by pointer, so the row need not be listed yet. A second call replaces the value, which
    // counts from the next layout on.
    spaceBefore[row] = pixels;
}

void SxLayoutController::setSpaceAfter (juce::Component* row, int pixels)
{
    spaceAfter[row] = pixels;
}

juce::Component* SxLayoutController::findRowByName (const juce::String& text) const
{
    // A case-sensitive part of the name is enough, and the first match from the top wins.
    for (auto& r : rows)
        if (r != nullptr && r->getName().contains (text))
            return r.getComponent();
    return nullptr;
}

//==============================================================================
int SxLayoutController::layoutRows()
{
    purgeDeleted();
    // Detaches without deleting. Adding the rows again below restores their order and leaves
    // removed ones out.
    removeAllChildren();
    totalHeight = 0;
    // Called for its effect on nested layouts, which refresh their content size; the total it
    // stores is replaced at the end.
    computeHeight (true);

    int y = topOffset;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto* row = rows[i].getComponent();
        // With an offset and a gap of 10, rows 34 and 20 high land at 10 and 54, for a total of
        // 74. If the first is transparent, going back to y0 puts the second at 10 and the total is
        // 30.
        const int y0 = y;
        sx::addAndMakeVisible (*this, row, -1);

        y = y0 + getSpaceBefore (row);
        row->setTopLeftPosition (0, y);

        // A row that keeps its own bounds but has no stored expression is treated like an ordinary
        // one.
        const auto stored = sx::getBoundsExpression (*row);
        if (! keepsOwnBounds (row) || stored.isEmpty())
        {
            sx::setPositioner (*row, nullptr);
            if (row->getHeight() == 0)
                sx::setSize (*row, row->getWidth(), defaultRowHeight);
            sx::setBounds (*row, rowExpression (y, row->getHeight()));
        }
        else
        {
            juce::StringArray parts;
            parts.addTokens (stored, ",", juce::StringRef());
            // Only the top is replaced: at y 45, "10, 0, left + 80, top + 20" becomes "10, 45,
            // left + 80, top + 20". An expression that does not split into four parts, such as one
            // with a comma inside a function, stays as it is.
            if (parts.size() == 4)
                sx::setBounds (*row, parts[0] + ", " + juce::String (y) + ", " + parts[2] + ", " + parts[3]);
        }

        y += row->getHeight();
        if (i + 1 < rows.size())
            y += getSpaceAfter (row) + rowGap;

        // An invisible row takes no space.
        if (row->getAlpha() == 0.0f)
            y = y0;
    }

    totalHeight = y;
    return totalHeight;
}

int SxLayoutController::computeHeight (bool skipQueuedHides)
{
    purgeDeleted();
    int h = topOffset;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto* row = rows[i].getComponent();
        // A skipped row adds neither height, space nor gap. Alpha is not looked at, so a
        // transparent row counts unless its hide is queued.
        if (skipQueuedHides && contains (queuedHides, row))
            continue;

        int rowHeight = row->getHeight();
        if (auto* layout = dynamic_cast<SxLayoutComponent*> (row))
        {
            // A nested layout with rows is measured afresh, which also resizes its content; an
            // empty one counts with its present height.
            if (layout->controller != nullptr && layout->controller->getNumRows() > 0)
                rowHeight = layout->refresh();
        }
        else if (auto* nested = dynamic_cast<SxLayoutController*> (row))
        {
            rowHeight = nested->computeHeight (true);
        }

        h += getSpaceBefore (row) + rowHeight;
        // Space and gap go between rows, so the last one in the list adds none after it.
        if (i + 1 < rows.size())
            h += getSpaceAfter (row) + rowGap;
    }
    totalHeight = h;
    return h;
}

//==============================================================================
void SxLayoutController::queueFade (juce::Component* component, bool show)
{
    if (component == nullptr)
        return;
    // Noted even if the component is already hidden, so that computeHeight leaves it out. The fade
    // queue takes only real changes of state; nothing moves before startFade.
    if (! show)
        queuedHides.push_back (Ref (component));
    if (show != isShownWithAlpha (*component))
        fadeQueue.push_back ({ Ref (component), show });
}

int SxLayoutController::stepMs() const noexcept
{
    // From 300 ms on, stages overlap: 400 gives a step of 150, so the next stage starts while the
    // present one still runs. Below that they follow one another, 299 giving 299.
    return fadeDurationMs < 300 ? fadeDurationMs : fadeDurationMs - 250;
}

void SxLayoutController::startFade (int durationMs, bool relayoutIfNothingQueued)
{
    // A new start breaks off the timers of an unfinished one. Entries still in the queue are
    // handled again along with the new ones.
    stopTimer (slideBeforeShowTimerId);
    stopTimer (fadeInTimerId);
    stopTimer (slideAfterHideTimerId);
    stopTimer (clearQueueTimerId);
    fadeDurationMs = durationMs;
    const int step = stepMs();
    purgeDeleted();

    if (fadeQueue.empty())
    {
        // With an empty queue the rows can still be slid into place, for instance after one was
        // removed. The delay is at least 1 ms.
        if (relayoutIfNothingQueued)
            startTimer (slideAfterHideTimerId, juce::jmax (1, step));
        return;
    }

    showingList.clear();
    hidingList.clear();
    // Sorted by the state now, not the one at queueing time: an entry that already has the wanted
    // state joins neither list.
    for (auto& f : fadeQueue)
    {
        auto* c = f.component.getComponent();
        if (! isShownWithAlpha (*c) && f.show)
        {
            showingList.push_back (f.component);
            // A component that was invisible at full alpha must start its fade from nothing.
            c->setAlpha (0.0f);
        }
        else if (isShownWithAlpha (*c) && ! f.show)
        {
            hidingList.push_back (f.component);
        }
    }

    if (durationMs > 5)
    {
        int nextDelay = 1;
        if (! hidingList.empty())
        {
            for (auto& f : fadeQueue)
                if (! f.show)
                    animator.fadeOut (f.component.getComponent(), durationMs);
            // Rows begin to move 50 ms before the fade-out ends: 400 gives 350. Short durations
            // give zero or less here, which the limit below turns into 1.
            nextDelay = durationMs - 50;
        }
        if (! showingList.empty())
            startTimer (slideBeforeShowTimerId, juce::jmax (1, nextDelay));
        else
            startTimer (slideAfterHideTimerId, juce::jmax (1, step + 5));
    }
    else
    {
        // At 5 ms or less no timers are used: alphas are set first, then the rows jump to their
        // places.
        for (auto& f : fadeQueue)
            f.component->setAlpha (f.show ? 1.0f : 0.0f);
        animateLayout (0, backIn);
    }
}

void SxLayoutController::clearFadeQueue()
{
    fadeQueue.clear();
    queuedHides.clear();
}

void SxLayoutController::timerCallback (int timerId)
{
    // Timers repeat until stopped, so this makes each stage run once.
    stopTimer (timerId);
    // Components may have been deleted since the previous stage, and the loops below do not test
    // for that.
    purgeDeleted();
    const int step = juce::jmax (1, stepMs());

    switch (timerId)
    {
        // Room is made before the new rows fade in, so they do not appear on top of others.
        case slideBeforeShowTimerId:
            animateLayout (fadeDurationMs, backOut);
            startTimer (fadeInTimerId, step);
            break;

        case fadeInTimerId:
            for (auto& f : fadeQueue)
            {
                if (! f.show)
                    continue;
                if (fadeDurationMs <= 0)
                    f.component->setAlpha (1.0f);
                else
                    animator.fadeIn (f.component.getComponent(), fadeDurationMs);
            }
            startTimer (clearQueueTimerId, step);
            break;

        case slideAfterHideTimerId:
            animateLayout (fadeDurationMs, backIn);
            startTimer (clearQueueTimerId, step);
            break;

        case clearQueueTimerId:
            clearFadeQueue();
            break;

        default:
            break;
    }
}

//==============================================================================
bool SxLayoutController::takesSpaceInAnimatedLayout (juce::Component* row) const
{
    // A combined row is judged by its columns. If one shows, the row keeps its space unless a
    // column is being hidden and none is being shown; if none shows, a column must be on its way
    // in. Two visible columns with one of them hiding therefore give up the row.
    if (dynamic_cast<SxLayoutControllerCombinedComponent*> (row) != nullptr)
    {
        bool anyShowing = false, anyInShowing = false, anyInHiding = false;
        for (auto* child : row->getChildren())
        {
            anyShowing = anyShowing || isShownWithAlpha (*child);
            anyInShowing = anyInShowing || contains (showingList, child);
            anyInHiding = anyInHiding || contains (hidingList, child);
        }
        const bool combinedTakesSpace = anyShowing ? ! (anyInHiding && ! anyInShowing) : anyInShowing;
        if (! combinedTakesSpace)
            return false;
    }

    // Asked first, because startFade has set these rows to alpha 0 and the alpha test below would
    // reject them.
    if (contains (showingList, row))
        return true;
    if (row->isVisible())
        return row->getAlpha() > 0.0f && ! contains (hidingList, row);
    return false;
}

void SxLayoutController::animateLayout (int durationMs, int easingType)
{
    // Refreshes nested layouts before the rows are measured; the total is replaced below.
    computeHeight (true);
    int y = topOffset;

    for (auto& ref : rows)
    {
        auto* row = ref.getComponent();
        // Such a row keeps its place while the others close up over it.
        if (row == nullptr || ! takesSpaceInAnimatedLayout (row))
            continue;

        const int e = y + getSpaceBefore (row);
        juce::Rectangle<int> target;
        if (! keepsOwnBounds (row) || sx::getBoundsExpression (*row).isEmpty())
        {
            // An expression still in force would pull the row back while the animator moves it.
            sx::setPositioner (*row, nullptr);
            if (row->getHeight() == 0)
                sx::setSize (*row, row->getWidth(), defaultRowHeight);
            target = { 0, e, getWidth(), row->getHeight() };
        }
        else
        {
            // Only the top moves; the row's own left edge, width and height stay.
            target = { row->getX(), e, row->getWidth(), row->getHeight() };
        }

        if (durationMs > 5)
            animator.animateComponent (row, target, row->getAlpha(), durationMs, false, easingType, 0.5, 0.5);
        else
            row->setBounds (target);

        y = e + target.getHeight() + getSpaceAfter (row) + rowGap;
    }

    // The last row's space and gap are included here: one row of 34 with offset and gap 10 gives
    // 54, where computeHeight gives 44.
    totalHeight = y;
}
