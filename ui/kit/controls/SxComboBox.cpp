/*
 * Replaces the framework's menu with an SxComboBoxPopup and sends both list picks and arrow keys
 * through one setSelectedId. showPopup creates the list, which calls popupFinished when it closes;
 * the box then lets go of it and applies the chosen id.
 */
#include "ui/kit/controls/SxComboBox.h"

#include "ui/kit/controls/SxComboBoxPopup.h"
#include "ui/kit/base/SxComponentExtension.h"

SxComboBox::SxComboBox (const juce::String& name, int maxHeight)
    : juce::ComboBox (name),
      maxPopupHeight (maxHeight),
      lookAndFeel (std::make_unique<SxComboBoxLookAndFeel>())
{
    lookAndFeel->setColour (juce::PopupMenu::backgroundColourId, juce::Colour (65, 65, 65));
    lookAndFeel->setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (119, 119, 119));
    lookAndFeel->setColour (juce::PopupMenu::textColourId, juce::Colours::white);
    lookAndFeel->setColour (juce::ComboBox::arrowColourId, juce::Colour (180, 180, 180));
    setLookAndFeel (lookAndFeel.get());

    setColour (juce::ComboBox::backgroundColourId, juce::Colour (65, 65, 65));
    setColour (juce::ComboBox::textColourId, juce::Colours::white);
}

SxComboBox::~SxComboBox()
{
    // The list refers to this box and draws with its look-and-feel, so it goes first. The
    // look-and-feel is then detached before its member is freed.
    popup.reset();
    setLookAndFeel (nullptr);
}

juce::Label* SxComboBox::getTextLabel() const
{
    for (auto* c : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (c))
            return label;
    return nullptr;
}

void SxComboBox::setSelectedId (int newItemId, juce::NotificationType notification)
{
    const int index = indexOfItemId (newItemId);
    const auto text = index >= 0 ? getItemText (index) : juce::String();
    // The value object holds the id even when no item has it.
    const int previousId = (int) getSelectedIdAsValue().getValue();

    auto* label = getTextLabel();
    // The text is compared as well as the id, since an item may have been renamed under the same
    // id.
    if (newItemId == previousId && label != nullptr && label->getText() == text)
        return;

    // A face named after the item text has no glyphs on Linux, so the
    // selection shows in the box's own family at the larger size.
    if (label != nullptr)
        label->setFont (getLookAndFeel().getComboBoxFont (*this).withHeight (17.0f));

    // With nothing selected, going from 0 to 3 is silent; going on from 3 to 5 passes the caller's
    // notification.
    juce::ComboBox::setSelectedId (newItemId, previousId != 0 ? notification : juce::dontSendNotification);
}

void SxComboBox::showPopup()
{
    if (popup != nullptr)
        return;
    popup = std::make_unique<SxComboBoxPopup> (*this);
    popup->show();
}

void SxComboBox::popupFinished (int itemId)
{
    // Clears the framework's own menu-open state; without this a later click would not open the
    // list again.
    hidePopup();
    if (popup != nullptr)
        sx::deleteAsync (popup.release());
    if (itemId != 0)
        setSelectedId (itemId, juce::sendNotificationAsync);
}

int SxComboBox::getPopupHeightLimit() const
{
    int displayLimit = std::numeric_limits<int>::max();
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        displayLimit = display->userArea.getHeight() - 24;
    // With 1080 usable pixels the display allows 1056: a maximum of 400 gives 400, and -1 gives
    // 1056.
    return maxPopupHeight > 0 ? juce::jmin (maxPopupHeight, displayLimit) : displayLimit;
}

// Steps past disabled items and stops at the ends without wrapping. With no selection the index is
// -1, so +1 starts at item 0 while -1 starts at -2 and does nothing. delta must not be 0.
void SxComboBox::nudgeSelection (int delta)
{
    for (int i = getSelectedItemIndex() + delta; juce::isPositiveAndBelow (i, getNumItems()); i += delta)
    {
        if (isItemEnabled (getItemId (i)))
        {
            setSelectedId (getItemId (i), juce::sendNotificationAsync);
            return;
        }
    }
}

bool SxComboBox::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::upKey || key == juce::KeyPress::leftKey)
    {
        nudgeSelection (-1);
        // The key counts as used even when the selection could not move.
        return true;
    }
    if (key == juce::KeyPress::downKey || key == juce::KeyPress::rightKey)
    {
        nudgeSelection (1);
        return true;
    }
    return juce::ComboBox::keyPressed (key);
}
