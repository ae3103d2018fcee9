/*
 * Collects rows, shows them as a scrolling list inside a balloon, and reports one outcome to
 * callback. Rows are added first; showPopover then lays them out and hands the balloon to the app
 * as a modal overlay. A row click arrives in buttonClicked and a closed balloon in controlChanged;
 * whichever comes first sets reported, which silences the other. Both paths end in finished, which
 * deletes the object later, from the message loop.
 */
#include "ui/kit/controls/SxPopoverComboBox.h"

#include "core/GenericAppComponent.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "ui/kit/buttons/SxImageButton.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/lookandfeel/SxNoDisableButton.h"
#include "ui/kit/layout/SxScroller.h"

SxPopoverComboBox::SxPopoverComboBox (const juce::String& name, int width, int maxHeight, bool vertical)
    : listWidth (width), maxListHeight (maxHeight), verticalOnly (vertical)
{
    setName (name);
}

SxPopoverComboBox::~SxPopoverComboBox()
{
    // The balloon was built around *scroller, so it goes first. The rows must then leave the list
    // before the scroller deletes it, or they would still be attached to a dying parent.
    callOut.reset();
    // Rows are ours; the scroller deletes its content with the separators.
    for (auto& row : rowsOwned)
        if (row->getParentComponent() != nullptr)
            row->getParentComponent()->removeChildComponent (row.get());
    scroller.reset();
    rowsOwned.clear();
}

// Takes effect at the next showPopover, which does all the row layout.
void SxPopoverComboBox::setRowHeight (int height) { rowHeight = height; }

SxImageButton* SxPopoverComboBox::makeRow (const juce::String& text, const juce::Image& image, float normalOpacity,
                                           int fontHeight, juce::Colour textColour, bool enabled)
{
    const auto n = (int) items.size();
    // The button's name is its index in items, and buttonClicked reads it back: the third row is
    // named "2". Removing or reordering items would break that link.
    auto row = std::make_unique<SxImageButton> (juce::String (n));
    const auto none = juce::Colours::transparentBlack;
    // Text rows pass opacity 0, so their highlight picture appears only when the mouse is over the
    // row or pressing it; image rows show at 0.9 and brighten to 1.
    row->setImages (false, true, false, image, normalOpacity, none, image, 1.0f, none, image, 1.0f, none);
    row->addListener (this);
    row->setEnabled (enabled);

    auto* label = new juce::Label ("popovercomboBoxLabel" + juce::String (n), text);
    label->setFont (juce::Font ((float) fontHeight));
    label->setColour (juce::Label::textColourId, textColour);
    label->setJustificationType (juce::Justification::centred);
    label->setInterceptsMouseClicks (false, false);
    if (! enabled)
        label->setLookAndFeel (&SxNoDisableButton::getShared());
    // Clears any children the button came with, leaving the caption as the only one.
    row->deleteAllChildren();
    row->addAndMakeVisible (label, -1);
    sx::setBounds (*label, "0, 0, left + parent.width, top + parent.height");

    auto* raw = row.get();
    rowsOwned.push_back (std::move (row));
    items.push_back (std::make_unique<SxPopoverComboBoxItem> (SxPopoverComboBoxItem { text, raw }));
    return raw;
}

void SxPopoverComboBox::addItem (const juce::String& text, int fontHeight, juce::Colour textColour)
{
    makeRow (text, SxKitArtwork::get ("popoverRowHighlight.png"), 0.0f, fontHeight, textColour, true);
}

void SxPopoverComboBox::addDisabledItem (const juce::String& text, int fontHeight, juce::Colour textColour)
{
    makeRow (text, SxKitArtwork::get ("popoverRowHighlight.png"), 0.0f, fontHeight, textColour, false);
}

void SxPopoverComboBox::addImageItem (const juce::String& text, const juce::Image& image)
{
    makeRow (text, image, 0.9f, 14, juce::Colour (250, 250, 250), true);
}

void SxPopoverComboBox::showPopover (juce::Component* target)
{
    auto* app = GenericAppComponent::getInstance();
    if (target == nullptr || app == nullptr)
        return;

    // Showing again replaces the earlier balloon; rows survive the rebuild.
    callOut.reset();

    const int n = (int) items.size();
    // Each row takes its height plus 3 pixels for the separator. Four rows of 32 need 140; with a
    // limit of 100 the list is 100 high and its 140 pixel content scrolls.
    const int listHeight = juce::jmin ((rowHeight + 3) * n, maxListHeight);

    if (scroller == nullptr)
    {
        scroller = std::make_unique<SxScroller> ("SxPopoverComponentScroller");
        addAndMakeVisible (scroller.get(), -1);
        scroller->setScrollBarsShown (true, false);
        scroller->setScrollBarThickness (10);
        scroller->horizontal = false;
        listContent = new SxComponent ("SxLayoutComponentScrollerInsideComponent");
        scroller->setViewedComponent (listContent, true);
        // The flag includes nested children, so the scroller also hears the mouse over the rows.
        listContent->addMouseListener (scroller.get(), true);
    }
    scroller->setBounds (0, 0, listWidth, listHeight);

    // Rows belong to rowsOwned, so they are taken out before deleteAllChildren, which is meant for
    // the old separators only. Swapping these steps would free the buttons twice.
    for (auto& item : items)
        listContent->removeChildComponent (item->row);
    listContent->deleteAllChildren();
    listContent->setSize (listWidth, (rowHeight + 3) * n);

    const auto separator = SxKitArtwork::get ("popoverRowSeparator.png");
    int y = 0;
    for (auto& item : items)
    {
        listContent->addAndMakeVisible (item->row, -1);
        item->row->setBounds (0, y, listContent->getWidth(), rowHeight);

        auto* line = new SxImageComponent ({});
        line->setImage (separator, juce::RectanglePlacement::stretchToFit);
        listContent->addAndMakeVisible (line, -1);
        line->setBounds (3, y + rowHeight + 1, listContent->getWidth() - 6, separator.getHeight() / 2);
        line->setInterceptsMouseClicks (false, false);
        y += rowHeight + 3;
    }

    juce::Component* window = app->getMainWindow();
    if (window == nullptr)
        window = app;
    // The target may sit deep in another component, so its bounds are converted to the window's
    // coordinates.
    const auto area = window->getLocalArea (target, target->getLocalBounds());
    callOut = std::make_unique<SxCallOutBox> (*scroller, area, window, verticalOnly);
    callOut->client = this;
    app->showModalOverlay (callOut.get(), false);
}

void SxPopoverComboBox::buttonClicked (juce::Button* button)
{
    if (button == nullptr || reported)
        return;

    // Set before the callback, so a second click or a dismissal arriving during it is ignored.
    reported = true;
    const int index = button->getName().getIntValue();
    if (callback != nullptr)
        callback->popoverItemSelected (this, index);

    if (callOut != nullptr)
    {
        // The app was given a bare pointer to the balloon and must let go of it before the reset.
        // Any controlChanged this raises returns at once, since reported is already true.
        if (auto* app = GenericAppComponent::getInstance())
            app->dismissModalOverlay (callOut.get());
        // The box does not own the list, so the clicked row outlives it.
        callOut->client = nullptr;
        callOut.reset();
    }
    finished();
}

void SxPopoverComboBox::controlChanged (juce::Component* sender)
{
    // Only the current balloon counts, not one that a later showPopover replaced.
    if (sender == nullptr || sender != callOut.get() || reported)
        return;

    reported = true;
    if (callback != nullptr)
        callback->popoverDismissed (this);
    finished();
}

void SxPopoverComboBox::setItemEnabled (const juce::String& text, bool enabled)
{
    // Matches by text, so rows with equal text all change together.
    for (auto& item : items)
        if (item->text == text)
            item->row->setEnabled (enabled);
}

juce::String SxPopoverComboBox::getItemText (int index)
{
    if (index < 0 || index >= (int) items.size())
        return {};
    return items[(size_t) index]->text;
}

void SxPopoverComboBox::finished()
{
    // Deletion is deferred because the clicked row or the balloon is still on the call stack, and
    // the destructor frees both.
    sx::deleteAsync (this);
}
