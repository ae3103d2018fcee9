// The preset panel's docked expansion: the placeholder, the expand tab, the
// animation, the expanded layouts and the stacking over the siblings.
#include "core/GenericAppComponent.h"
#include "panels/presets/PresetImageList.h"
#include "panels/presets/PresetManager.h"
#include "panels/presets/PresetSegmentController.h"
#include "panels/presets/SxExpandTabButton.h"
#include "ui/kit/base/ColorComponent.h"
#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "ui/kit/layout/SxScroller.h"

#include <cmath>

namespace
{
const char* const moreTip = "Show more presets";
const char* const fewerTip = "Show fewer presets";

juce::String str (int v)
{
    return juce::String (v);
}

/** The nearest sibling behind c other than skip, or null. */
juce::Component* siblingBehind (juce::Component& c, juce::Component* skip)
{
    auto* parent = c.getParentComponent();
    if (parent == nullptr)
        return nullptr;
    // A higher child index lies nearer the front, so the walk goes from c towards the back.
    // Leaving out skip keeps the panel and its tab from being remembered as each other's
    // neighbour.
    for (int i = parent->getIndexOfChildComponent (&c) - 1; i >= 0; --i)
        if (auto* s = parent->getChildComponent (i); s != skip)
            return s;
    return nullptr;
}
} // namespace

// Once docked, the placeholder holds the panel's place in the layout, so outside code should move
// or size the dock and not the panel.
juce::Component* PresetManager::getDisplayComponent()
{
    if (auto* d = dock.getComponent())
        return d;
    return this;
}

void PresetManager::createDock()
{
    auto* parent = getParentComponent();
    // Does nothing a second time, or before the panel has a parent to put the dock and the tab
    // into.
    if (dock != nullptr || parent == nullptr)
        return;

    auto* d = new juce::Component ("presetBarDock");
    d->setInterceptsMouseClicks (false, false);
    d->setBounds (getBounds());
    // The dock takes over the panel's place in the layout; the panel follows the dock.
    const auto expression = sx::getBoundsExpression (*this);
    // The expression is read first, since it moves to the dock. A positioner left on the panel
    // could pull it away from the bounds that layoutOverDock gives it.
    sx::setPositioner (*this, nullptr);
    parent->addChildComponent (d, -1);
    if (expression.isNotEmpty())
        sx::setBounds (*d, expression);
    // From here on, moving or sizing the dock reaches componentMovedOrResized, which makes the
    // panel follow.
    d->addComponentListener (this);
    dock = d;
    setComponentID ("presetManagerPanel");

    auto* tab = new SxExpandTabButton ("presetExpandTab");
    tab->pointsUp = true;
    tab->setTooltip (moreTip); // also before the panel has its list
    tab->setWantsKeyboardFocus (true);
    tab->addListener (this);
    // The tab is a sibling and not a child, because it sits above the panel's top edge, where a
    // child would be clipped. The panel holds it by a safe pointer and deletes it in destroyDock.
    sx::addAndMakeVisible (*parent, tab, -1);
    expandTab = tab;

    // For a panel that is already collapsed and at rest this only sets the tab's arrow and tooltip
    // and returns early, so the placing is left to the call below.
    setExpanded (false, false);
    layoutOverDock();
}

void PresetManager::destroyDock()
{
    // Stopped first, so that no tick or late preset load arrives once the dock is gone.
    for (int id : { (int) expandTimerId, (int) dockRelayoutTimerId, (int) pendingPresetTimerId })
        stopTimer (id);
    if (auto* d = dock.getComponent())
    {
        d->removeComponentListener (this);
        delete d;
    }
    delete expandTab.getComponent();
    dock = nullptr;
    expandTab = nullptr;
}

void PresetManager::hideExpandTab()
{
    // Brings the tab in front of its siblings without taking the focus. While the panel is raised,
    // raiseOverSiblings has already set the order and it is left alone.
    if (auto* tab = expandTab.getComponent(); tab != nullptr && ! raised)
        tab->toFront (false);
}

//==============================================================================
void PresetManager::setExpanded (bool expand, bool animate)
{
    if (dock == nullptr || imageList == nullptr)
        return;
    if (auto* tab = expandTab.getComponent())
    {
        tab->pointsUp = ! expand;
        tab->setTooltip (expand ? fewerTip : moreTip);
        tab->repaint();
    }
    // Asking for the present state again does nothing, with one exception: a call without
    // animation during a running one goes on, to jump straight to the end.
    if (expand == expanded && (animate || ! isTimerRunning (expandTimerId)))
        return;

    expanded = expand;
    double duration = collapseMs;
    if (expand)
    {
        // The grid is laid out before the panel grows, so it is uncovered as the panel moves.
        // Collapsing works the other way round: finishExpandAnimation restores the row once the
        // panel is small.
        if (! listExpanded)
            setListExpanded (true);
        raiseOverSiblings();
        duration = expandMs;
    }
    // Starts from where the panel is now, not from an end, so a change of direction doesn't jump:
    // a collapse at 0.6 runs from 0.6 to 0.
    progressAtStart = progress;
    animationStart = millisecondClock();
    animationDuration = duration;
    if (animate)
    {
        startTimer (expandTimerId, expandTickMs);
    }
    else
    {
        stopTimer (expandTimerId);
        finishExpandAnimation();
    }
}

void PresetManager::expandTick()
{
    const double t = juce::jlimit (0.0, 1.0, (millisecondClock() - animationStart) / animationDuration);
    const double target = expanded ? 1.0 : 0.0;
    // Fast at first, then slowing down. Halfway in time, 1 - 0.5³ = 0.875 of the distance is done;
    // an expansion that started at 0.4 is then at 0.4 + 0.6 * 0.875 = 0.925.
    progress = progressAtStart + (target - progressAtStart) * (1.0 - std::pow (1.0 - t, 3.0));
    layoutOverDock();
    if (t >= 1.0)
    {
        stopTimer (expandTimerId);
        finishExpandAnimation();
    }
}

void PresetManager::finishExpandAnimation()
{
    // Sets the exact end value, also for a change without animation, where no tick has moved the
    // progress.
    progress = expanded ? 1.0 : 0.0;
    layoutOverDock();
    if (expanded)
        return;
    if (listExpanded)
        setListExpanded (false);
    if (raised)
    {
        raised = false;
        // The panel goes back first and then the tab; each call passes the other one, so that
        // neither is used as a mark for the order.
        restoreStacking (*this, belowPanel.getComponent(), expandTab.getComponent());
        if (auto* tab = expandTab.getComponent())
            restoreStacking (*tab, belowTab.getComponent(), this);
    }
    // A preset clicked while the panel was open is loaded now that it is collapsed, after a short
    // delay.
    if (pendingPresetPath.isNotEmpty())
        startTimer (pendingPresetTimerId, pendingPresetDelayMs);
}

bool PresetManager::deferPresetWhileExpanded (const juce::String& path)
{
    // A preset already waiting is replaced, so the last click is the one loaded.
    if (dock == nullptr || ! (expanded || isTimerRunning (expandTimerId) || pendingPresetPath.isNotEmpty()))
        return false;
    // Returning true tells the caller that the load has been taken over; pendingPresetTimerId
    // carries it out later.
    pendingPresetPath = path;
    setExpanded (false, true);
    // A running collapse starts this timer itself when it ends. It is started here just for the
    // case in which nothing is moving and no wait has begun.
    if (! isTimerRunning (expandTimerId) && ! isTimerRunning (pendingPresetTimerId))
        startTimer (pendingPresetTimerId, pendingPresetDelayMs);
    return true;
}

//==============================================================================
void PresetManager::layoutOverDock()
{
    auto* d = dock.getComponent();
    if (d == nullptr)
        return;
    const auto b = d->getBounds();
    const int e = getExpandedHeight();
    // The extra height, added at the top so that the bottom edge stays put. With a dock at y 600
    // and 120 high, an expanded height of 420 and progress 0.5, f is 150: the panel runs from 450
    // to 720, and 720 is the dock's bottom too.
    const int f = juce::roundToInt ((e - b.getHeight()) * progress);
    setBounds (b.getX(), b.getY() - f, b.getWidth(), b.getHeight() + f);
    if (auto* tab = expandTab.getComponent())
    {
        tab->setBounds (getX() + getWidth() / 2 - expandTabWidth / 2, getY() - expandTabHeight, expandTabWidth,
                        expandTabHeight);
        auto* parent = d->getParentComponent();
        // Hidden once the dock lies at or below the parent's lower edge, where the tab would
        // otherwise stay behind alone.
        tab->setVisible (parent != nullptr && d->getY() < parent->getHeight());
    }
}

int PresetManager::getExpandedHeight()
{
    auto* d = dock.getComponent();
    if (d == nullptr || imageList == nullptr)
        return getHeight();

    // The panel is never made lower than its dock. The ceiling is the room from the dock's bottom
    // up to where the tab still fits.
    const int floor = d->getHeight();
    int ceiling = d->getBottom() - expandTabHeight;
    // The tab never rises above the document view's top.
    if (auto* main = GenericAppComponent::getInstance())
        if (auto* view = main->getDocumentComponent();
            view != nullptr && view->getParentComponent() == getParentComponent())
            ceiling -= view->getY();
    const int top = mainInside != nullptr ? mainInside->getY() : 0;
    const int bar = tiledBarHeight();
    // Before the first expansion the list still has its normal height.
    const int reference = listExpanded ? listHeight : imageList->getHeight();
    const int rowHeight = PresetImageList::gridRowHeight (reference);
    // Whole rows only, at least one and at most four. With ceiling 700, top 0, bar 30 and rows of
    // 110, 661 / 110 gives 6 rows; four are used, so the wanted height is 30 + 440 + 9 = 479.
    const int rowsThatFit = juce::jmax (1, (ceiling - top - bar - 9) / juce::jmax (rowHeight, 1));
    const int wanted = top + bar + rowHeight * juce::jmin (rowsThatFit, 4) + 9;
    // If the room is smaller than the dock, the upper limit is raised to the dock's height, which
    // keeps the range valid.
    return juce::jlimit (floor, juce::jmax (floor, ceiling), wanted);
}

PresetManager::TiledRows PresetManager::tiledRows (int n, int widest, int avail)
{
    TiledRows r;
    if (n < 1)
        return r;
    // A column is at least 150 wide. Ten tabs with a widest of 120 in 700 give 700 / 150 = 4 per
    // row and (10 + 3) / 4 = 3 rows. Less room than one column gives a single tab per row.
    const int cell = juce::jmax (widest, 150);
    r.perRow = avail < cell ? 1 : juce::jmin (n, juce::jmax (avail, 60) / cell);
    r.rows = (n + r.perRow - 1) / r.perRow;
    return r;
}

int PresetManager::tiledBarHeight() const
{
    // A hidden strip or an empty bar still counts as one row, so the list keeps its distance from
    // the top.
    if (scrollerParent == nullptr || ! scrollerParent->isVisible() || categoryBar == nullptr
        || categoryBar->getNumSegments() == 0)
        return tabHeight;
    return tabHeight
           * tiledRows (categoryBar->getNumSegments(), categoryBar->getMaxSegmentWidth(), scrollerParent->getWidth())
                 .rows;
}

//==============================================================================
void PresetManager::setListExpanded (bool on)
{
    if (imageList == nullptr)
        return;
    // The normal bounds are noted only on the way into the grid. A repeated call in grid mode, as
    // dockTimerCallback makes after a resize, would otherwise store the grid's bounds as the
    // normal ones.
    if (on && ! listExpanded)
    {
        listTop = imageList->getY();
        listHeight = imageList->getHeight();
    }
    listExpanded = on;
    imageList->gridMode = on;
    imageList->gridReferenceHeight = listHeight;
    // The list paints no background of its own, so it stays see-through in both modes.
    imageList->setOpaque (false);
    layoutCategoryBar();

    if (! on && categoryBar != nullptr && categoryScroller != nullptr && categoryBarContent != nullptr)
    {
        const int index = juce::jmax (0, categoryBar->getSelectedIndex());
        const int viewWidth = categoryScroller->getViewWidth();
        // Centres the selected tab, then keeps the view inside the content. A tab at 800, 100
        // wide, in a view of 600 gives 850 - 300 = 550; with content 1000 wide the limit is 400,
        // so 400 is used.
        const int x = categoryBar->getSegmentOffset (index) + categoryBar->getSegmentWidth (index) / 2 - viewWidth / 2;
        categoryScroller->setViewPosition (
            juce::jlimit (0, juce::jmax (0, categoryBarContent->getWidth() - viewWidth), x), 0);
        updateArrowButtons();
    }

    layoutImageList();
    // Reloaded once mode, reference height and bounds are set; the scroll to the selection comes
    // after it, when the entries are in place.
    imageList->reload();
    imageList->scrollToSelected();
    panelWidthAtToggle = getWidth();
    repaint();
}

void PresetManager::layoutImageList()
{
    if (imageList == nullptr)
        return;
    if (! listExpanded)
    {
        sx::setBounds (*imageList, "0, " + str (listTop) + ", left + parent.width, top + " + str (listHeight));
        return;
    }
    const int bar = tiledBarHeight();
    const int top = mainInside != nullptr ? mainInside->getY() : 0;
    // Uses the final expanded height and not the current one, so the list needn't be laid out
    // again at each animation tick. It is at least as high as in the single row.
    const int h = juce::jmax (listHeight, getExpandedHeight() - bar - top);
    sx::setBounds (*imageList, "0, " + str (bar) + ", left + parent.width, top + " + str (h));
}

void PresetManager::relayoutIfListExpanded()
{
    if (! listExpanded)
        return;
    layoutImageList();
    layoutOverDock();
}

void PresetManager::layoutCategoryBar()
{
    if (listExpanded)
        layoutCategoryBarTiled();
    else
        layoutCategoryBarSingleRow();
}

void PresetManager::setHeightKeepingMargins (juce::Component& c, int height)
{
    auto* parent = c.getParentComponent();
    if (parent == nullptr || c.getHeight() == height)
        return;
    // The right margin is written relative to the parent's width, so the component still stretches
    // later: a right edge at 850 in a parent of 1000 becomes "parent.width - 150".
    const int right = parent->getWidth() - c.getRight();
    sx::setBounds (c, str (c.getX()) + ", " + str (c.getY()) + ", parent.width - " + str (right) + ", top + "
                          + str (height));
}

void PresetManager::layoutCategoryBarTiled()
{
    if (categoryBar == nullptr || categoryScroller == nullptr || scrollerParent == nullptr
        || categoryBarContent == nullptr)
        return;
    const int n = categoryBar->getNumSegments();
    const int rows = scrollerParent->isVisible()
                         ? tiledRows (n, categoryBar->getMaxSegmentWidth(), scrollerParent->getWidth()).rows
                         : 1;
    setHeightKeepingMargins (*scrollerParent, tabHeight * rows);

    const int w = juce::jmax (scrollerParent->getWidth(), 1);
    // Tabs per row, rounded up: 10 tabs in 3 rows give 4, so the rows hold 4, 4 and 2.
    const int per = juce::jmax (1, (n + rows - 1) / rows);
    for (int i = 0; i < n; ++i)
    {
        auto* tab = categoryBar->getSegment (i);
        // Both edges come from the same division, so neighbours meet without gaps and the last tab
        // ends at w. With w = 1000 and 3 per row the edges are 0, 333, 666 and 1000.
        const int x = w * (i % per) / per;
        tab->setBounds (x, tabHeight * (i / per), w * (i % per + 1) / per - x, tabHeight);
        if (auto* label = categoryBar->getCaption (i))
        {
            label->setSize (tab->getWidth(), 23);
            label->setCentrePosition (tab->getWidth() / 2, tabHeight / 2);
        }
    }

    const juce::Rectangle<int> all (0, 0, w, tabHeight * rows);
    for (juce::Component* c : { static_cast<juce::Component*> (categoryScroller.get()), categoryBarContent.get(),
                                static_cast<juce::Component*> (categoryBar->getContainer()) })
    {
        if (c == nullptr)
            continue;
        // Positions bound to the parent by the single-row layout would work against the fixed
        // bounds set next; layoutCategoryBarSingleRow sets them up again.
        sx::setPositioner (*c, nullptr);
        c->setBounds (all);
    }
    categoryScroller->setViewPosition (0, 0);

    if (mainInside != nullptr)
        if (auto* background = mainInside->findChildWithID ("presetTabBarBackground");
            background != nullptr && background->getHeight() != all.getHeight())
            sx::setBounds (*background, "0, 0, left + parent.width, top + " + str (all.getHeight()));
    updateArrowButtons();
}

void PresetManager::layoutCategoryBarSingleRow()
{
    if (categoryBar == nullptr || categoryScroller == nullptr || scrollerParent == nullptr
        || categoryBarContent == nullptr)
        return;
    setHeightKeepingMargins (*scrollerParent, tabHeight);
    int x = 0;
    for (int i = 0; i < categoryBar->getNumSegments(); ++i)
    {
        auto* tab = categoryBar->getSegment (i);
        const int w = juce::jmax (1, categoryBar->getSegmentWidth (i));
        tab->setBounds (x, 0, w, tabHeight);
        if (auto* label = categoryBar->getCaption (i))
        {
            // The caption may be wider than its tab and is centred on it: for a tab of 80 it is
            // 190 wide and reaches from -55 to 135 in the tab's coordinates.
            label->setSize (juce::jmax (190, w), 23);
            label->setCentrePosition (w / 2, tabHeight / 2);
        }
        x += w;
    }
    const auto total = str (x);
    categoryBarContent->setBounds (0, 0, x, tabHeight);
    if (auto* container = categoryBar->getContainer())
        sx::setBounds (*container, categoryBar->centred ? "(parent.width - " + total + ") / 2, 0, left + " + total
                                                              + ", top + parent.height"
                                                        : "0, 0, left + " + total + ", top + parent.height");
    // As the panel was built: the scroller centred over narrow content.
    centreScroller (*categoryScroller, *categoryBarContent, *scrollerParent);
    if (mainInside != nullptr)
        if (auto* background = mainInside->findChildWithID ("presetTabBarBackground"))
            sx::setBounds (*background, "0, 0, left + parent.width, top + " + str (tabHeight));
    updateArrowButtons();
}

//==============================================================================
void PresetManager::raiseOverSiblings()
{
    // A second raise would note neighbours from the already changed order, and the way back would
    // be lost.
    if (raised || getParentComponent() == nullptr)
        return;
    auto* tab = expandTab.getComponent();
    // Both neighbours are noted before anything moves. The panel then goes to the front before the
    // tab, which leaves the tab on top.
    belowPanel = siblingBehind (*this, tab);
    belowTab = tab != nullptr ? siblingBehind (*tab, this) : nullptr;
    toFront (false);
    if (tab != nullptr)
        tab->toFront (false);
    raised = true;
}

void PresetManager::restoreStacking (juce::Component& c, juce::Component* remembered, juce::Component* other)
{
    auto* parent = c.getParentComponent();
    if (parent == nullptr)
        return;
    // With nothing behind it when raised, or with that neighbour deleted or moved to another
    // parent, the component goes to the very back.
    if (remembered == nullptr || remembered->getParentComponent() != parent)
    {
        c.toBack();
        return;
    }
    // Finds the first sibling in front of the remembered one, passing over c and other, and puts c
    // just behind it. With A, B, C, panel, tab from back to front and A remembered, the panel goes
    // behind B. If none is found, c belongs in front.
    for (int i = parent->getIndexOfChildComponent (remembered) + 1; i < parent->getNumChildComponents(); ++i)
    {
        auto* s = parent->getChildComponent (i);
        if (s != &c && s != other)
        {
            c.toBehind (s);
            return;
        }
    }
    c.toFront (false);
}

//==============================================================================
void PresetManager::slideOut (juce::Component* c)
{
    // Collapses at once, without animation, on account of another component c. The panel itself,
    // its children and call-out boxes don't count, so using the panel or a pop-up doesn't close
    // it.
    if (dock == nullptr || ! (expanded || raised) || c == nullptr || c == this || isParentOf (c)
        || dynamic_cast<SxCallOutBox*> (c) != nullptr || dynamic_cast<juce::CallOutBox*> (c) != nullptr)
        return;
    if (auto* tab = expandTab.getComponent())
    {
        tab->pointsUp = true;
        tab->setTooltip (moreTip);
        tab->repaint();
    }
    expanded = false;
    stopTimer (expandTimerId);
    progress = 0.0;
    layoutOverDock();
    if (raised)
    {
        raised = false;
        restoreStacking (*this, belowPanel.getComponent(), expandTab.getComponent());
        if (auto* tab = expandTab.getComponent())
            restoreStacking (*tab, belowTab.getComponent(), this);
    }
    // The list is still in grid mode here; the timer callback puts it back into a single row
    // shortly after this call has returned.
    startTimer (dockRelayoutTimerId, 1);
    if (pendingPresetPath.isNotEmpty())
        startTimer (pendingPresetTimerId, pendingPresetDelayMs);
}

void PresetManager::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (&component != dock.getComponent())
        return;
    layoutOverDock();
    // Starting a running timer begins its wait anew, so during a series of resizes the grid is
    // rebuilt once, 100 ms after the last one.
    if (wasResized && listExpanded)
        startTimer (dockRelayoutTimerId, 100);
}

bool PresetManager::dockTimerCallback (int timerId)
{
    if (timerId == expandTimerId)
    {
        expandTick();
        return true;
    }
    if (timerId == dockRelayoutTimerId)
    {
        stopTimer (timerId);
        // Not while the panel moves or the user edits the thumbnails.
        if (isTimerRunning (expandTimerId) || (imageList != nullptr && imageList->isInEditMode()))
            startTimer (timerId, 100);
        else if (expanded && listExpanded)
        {
            // The grid is already on; the call is repeated to work out tab rows and thumbnails for
            // the new width.
            setListExpanded (true);
            layoutOverDock();
        }
        else if (! expanded && listExpanded)
            setListExpanded (false);
        return true;
    }
    if (timerId == pendingPresetTimerId)
    {
        stopTimer (timerId);
        if (isTimerRunning (expandTimerId))
        {
            // The panel is moving again, so the preset keeps waiting and is tried once more after
            // the same delay.
            startTimer (timerId, pendingPresetDelayMs);
            return true;
        }
        const auto path = pendingPresetPath;
        // Cleared before the load, because deferPresetWhileExpanded takes a waiting path as a
        // reason to put a preset off again.
        pendingPresetPath.clear();
        if (path.isNotEmpty())
            loadPresetFile (path);
        return true;
    }
    // False tells the caller that the timer isn't one of the dock's.
    return false;
}
