/*
 * Shows a snapshot of the box's items in a modal window and reports one result. The constructor
 * copies and lays out the items, show places the window, and a pick, a key, outside input or the
 * timer ends in finish, which calls the box's popupFinished. Item positions are kept in content
 * coordinates, and scrollOffset turns them into window ones. Mouse and keys share one highlighted
 * index, while the mouse only sets a scroll direction that the timer acts on.
 */
#include "ui/kit/controls/SxComboBoxPopup.h"

#include "ui/kit/controls/SxComboBox.h"

SxComboBoxPopup::SxComboBoxPopup (SxComboBox& owner)
    : juce::Component ("SxComboBoxPopup"),
      box (&owner)
{
    // Like the framework's menus: the main window keeps the focus, and its
    // keys reach this list because the list is modal.
    setWantsKeyboardFocus (false);
    setOpaque (true);

    auto& lf = owner.getLookAndFeel();
    border = lf.getPopupMenuBorderSize();
    const int labelHeight = owner.getTextLabel() != nullptr ? owner.getTextLabel()->getHeight() : 0;
    // A missing label counts as 0 and gives 12; a label 30 high gives 24.
    const int standardHeight = juce::jlimit (12, 24, labelHeight);
    const int selectedId = owner.getSelectedId();

    for (juce::PopupMenu::MenuItemIterator it (*owner.getRootMenu(), false); it.next();)
    {
        const auto& m = it.getItem();
        Item item;
        item.text = m.text;
        item.itemId = m.itemID;
        item.isSeparator = m.isSeparator;
        item.isHeader = m.isSectionHeader;
        item.isEnabled = m.isEnabled;
        // Entries with id 0 are left out, or they would look ticked whenever nothing is selected.
        item.isTicked = m.itemID != 0 && m.itemID == selectedId;
        items.push_back (item);
    }
    if (items.empty())
    {
        // As the framework's box does: one disabled line saying so.
        Item none;
        none.text = owner.getTextWhenNoChoicesAvailable();
        none.isEnabled = false;
        items.push_back (none);
    }

    // With a border of 2 and two items 20 high, the items start at 2 and 22 and contentHeight is
    // 44.
    int y = border, widest = 0;
    for (auto& item : items)
    {
        int w = 0, h = 0;
        lf.getIdealPopupMenuItemSize (item.text, item.isSeparator, standardHeight, w, h);
        item.y = y;
        item.height = h;
        y += h;
        widest = juce::jmax (widest, w);
    }
    contentHeight = y + border;

    const int width = juce::jmax (owner.getWidth(), widest + 2 * border);
    // The size must be set before ensureVisible below, which compares the content height with the
    // window's.
    setSize (width, juce::jmin (contentHeight, owner.getPopupHeightLimit()));

    for (int i = 0; i < (int) items.size(); ++i)
        if (items[(size_t) i].isTicked)
            highlighted = i;
    if (highlighted >= 0)
        ensureVisible (highlighted);
}

SxComboBoxPopup::~SxComboBoxPopup()
{
    stopTimer();
    // Leaves the modal state without calling finish, so a box that is being destroyed gets no
    // report.
    if (isCurrentlyModal (false))
        exitModalState (0);
}

void SxComboBoxPopup::show()
{
    if (box == nullptr)
        return;

    const auto target = box->getScreenBounds();
    auto area = target.expanded (2000);
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (target))
        area = display->userArea;

    const int h = getHeight();
    const int spaceUnder = area.getBottom() - target.getBottom();
    const int spaceOver = target.getY() - area.getY();
    // Below is preferred if the list fits or there is at least as much room there. With a screen
    // from 0 to 1000, a box from 900 to 930 and a list 300 high, 70 is left below and 900 above,
    // so y is 600.
    int y = (h <= spaceUnder || spaceUnder >= spaceOver) ? target.getBottom() : target.getY() - h;
    // The inner jmax keeps the upper limit from falling below the lower one when the list is
    // taller than the area.
    y = juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - h), y);
    const int x = juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - getWidth()), target.getX());
    setTopLeftPosition (x, y);

    setAlwaysOnTop (true);
    addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses
                  | box->getLookAndFeel().getMenuWindowFlags());
    setVisible (true);
    // The last argument leaves deletion to the box, which owns this window.
    enterModalState (false, nullptr, false);
    startTimer (20);
}

void SxComboBoxPopup::finish (int itemId)
{
    // Closing can be asked for more than once, by a click and the timer for example; the box hears
    // of the first only.
    if (finished)
        return;
    finished = true;
    stopTimer();
    if (isCurrentlyModal (false))
        exitModalState (0);
    setVisible (false);
    if (box != nullptr)
        box->popupFinished (itemId);   // frees this list from a posted message
}

//==============================================================================
int SxComboBoxPopup::getItemId (int index) const
{
    // An index out of range gives 0, the same value as nothing chosen.
    return juce::isPositiveAndBelow (index, (int) items.size()) ? items[(size_t) index].itemId : 0;
}

juce::Rectangle<int> SxComboBoxPopup::getItemBounds (int index) const
{
    if (! juce::isPositiveAndBelow (index, (int) items.size()))
        return {};
    const auto& item = items[(size_t) index];
    // An item at 50 with an offset of 30 lies at 20 in the window. The result may lie wholly
    // outside the window.
    return { 0, item.y - scrollOffset, getWidth(), item.height };
}

int SxComboBoxPopup::getItemIndexAt (juce::Point<int> p) const
{
    // The arrows are painted over the items, so an active zone wins over the item beneath it.
    if (topZoneActive() && p.y < scrollZone)
        return -1;
    if (bottomZoneActive() && p.y >= getHeight() - scrollZone)
        return -1;
    for (int i = 0; i < (int) items.size(); ++i)
        if (getItemBounds (i).contains (p))
            return i;
    return -1;
}

bool SxComboBoxPopup::isSelectable (int index) const
{
    if (! juce::isPositiveAndBelow (index, (int) items.size()))
        return false;
    const auto& item = items[(size_t) index];
    // Id 0 has to be refused because finish takes it to mean dismissed.
    return item.itemId != 0 && item.isEnabled && ! item.isSeparator && ! item.isHeader;
}

void SxComboBoxPopup::setScrollOffset (int offset)
{
    // Content of 500 in a window of 300 allows offsets from 0 to 200; a list that fits stays at 0.
    const int limited = juce::jlimit (0, juce::jmax (0, contentHeight - getHeight()), offset);
    if (limited != scrollOffset)
    {
        scrollOffset = limited;
        repaint();
    }
}

void SxComboBoxPopup::ensureVisible (int index)
{
    const auto r = getItemBounds (index);
    if (r.isEmpty() || ! needsToScroll())
        return;
    // Scrolls just far enough to clear the arrow zones. In a window 200 high, an item ending at
    // 230 with offset 0 moves the offset to 54, so that it ends at 176, where the lower zone
    // begins.
    if (r.getY() < scrollZone)
        setScrollOffset (scrollOffset + r.getY() - scrollZone);
    else if (r.getBottom() > getHeight() - scrollZone)
        setScrollOffset (scrollOffset + r.getBottom() - (getHeight() - scrollZone));
}

void SxComboBoxPopup::moveHighlight (int delta)
{
    // Passes over entries that cannot be chosen and does not wrap. With no highlight, down starts
    // at item 0 and up finds nothing.
    for (int i = highlighted + delta; juce::isPositiveAndBelow (i, (int) items.size()); i += delta)
    {
        if (isSelectable (i))
        {
            highlighted = i;
            ensureVisible (i);
            repaint();
            return;
        }
    }
}

//==============================================================================
void SxComboBoxPopup::paint (juce::Graphics& g)
{
    if (box == nullptr)
        return;
    auto& lf = box->getLookAndFeel();
    lf.drawPopupMenuBackground (g, getWidth(), getHeight());

    for (int i = 0; i < (int) items.size(); ++i)
    {
        const auto area = getItemBounds (i);
        if (! area.intersects (getLocalBounds()))
            continue;
        const auto& item = items[(size_t) i];
        if (item.isHeader)
            lf.drawPopupMenuSectionHeader (g, area, item.text);
        else
            lf.drawPopupMenuItem (g, area, item.isSeparator, item.isEnabled, i == highlighted, item.isTicked, false,
                                  item.text, {}, nullptr, nullptr);
    }

    // Drawn after the items so that the arrows cover them; the saved state undoes the clip before
    // the next part.
    if (topZoneActive())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, 0, getWidth(), scrollZone);
        lf.drawPopupMenuUpDownArrow (g, getWidth(), scrollZone, true);
    }
    if (bottomZoneActive())
    {
        juce::Graphics::ScopedSaveState state (g);
        // Moves the origin to the lower zone, so the arrow is drawn with the same coordinates as
        // the upper one.
        g.setOrigin (0, getHeight() - scrollZone);
        g.reduceClipRegion (0, 0, getWidth(), scrollZone);
        lf.drawPopupMenuUpDownArrow (g, getWidth(), scrollZone, false);
    }
}

void SxComboBoxPopup::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // Only the direction is recorded here; the timer keeps scrolling while the mouse rests in the
    // zone.
    scrollDirection = (topZoneActive() && p.y < scrollZone) ? -1
                    : (bottomZoneActive() && p.y >= getHeight() - scrollZone) ? 1 : 0;
    const int index = getItemIndexAt (p);
    const int newHighlight = isSelectable (index) ? index : -1;
    if (newHighlight != highlighted)
    {
        highlighted = newHighlight;
        repaint();
    }
}

void SxComboBoxPopup::mouseExit (const juce::MouseEvent&)
{
    // The highlight is kept, so Return can still choose it.
    scrollDirection = 0;
}

void SxComboBoxPopup::mouseUp (const juce::MouseEvent& e)
{
    const int index = getItemIndexAt (e.getPosition());
    // A release on a header, a separator, a disabled item or an arrow leaves the list open.
    if (isSelectable (index))
        finish (items[(size_t) index].itemId);
}

void SxComboBoxPopup::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A deltaY of 0.1 moves the offset by -24, one zone's height towards the start.
    setScrollOffset (scrollOffset + juce::roundToInt (-10.0f * wheel.deltaY * (float) scrollZone));
}

bool SxComboBoxPopup::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
        finish (0);
    else if (key == juce::KeyPress::returnKey)
        finish (isSelectable (highlighted) ? items[(size_t) highlighted].itemId : 0);
    else if (key == juce::KeyPress::upKey)
        moveHighlight (-1);
    else if (key == juce::KeyPress::downKey)
        moveHighlight (1);
    // Other keys are swallowed too, so none passes on while the list is open.
    return true;
}

void SxComboBoxPopup::inputAttemptWhenModal()
{
    finish (0);
}

void SxComboBoxPopup::timerCallback()
{
    // Checked on each tick, so the list closes when its box is deleted or hidden or the
    // application loses the foreground.
    if (box == nullptr || ! box->isShowing() || ! juce::Process::isForegroundProcess())
    {
        finish (0);
        return;
    }
    if (scrollDirection != 0)
        setScrollOffset (scrollOffset + scrollDirection * 6);
}
