/*
 * Runs a bar of tab buttons from filling to selection. Buttons are added first, then layoutTabs
 * puts them in a row and selects the first; later clicks reach buttonClicked, which floats a text
 * bubble and calls selectTab. That swaps the pictures and click handling, tells the owner and
 * repaints, with the current button shared by selection, layout and painting. A laid-out bar must
 * go through clearTabs before a new set can be laid out.
 */
#include "ui/kit/tabs/SxTabSegmentController.h"

#include "ui/kit/tabs/SxMainTabController.h"
#include "ui/kit/tabs/SxTabSegmentButton.h"
#include "ui/kit/tabs/SxTabTextAnimationComponent.h"

#include <algorithm>

SxTabSegmentController::SxTabSegmentController() : SxComponent (juce::String()) {}

SxTabSegmentController::~SxTabSegmentController()
{
    clearTabs();
}

void SxTabSegmentController::freeBubble (SxTabTextAnimationComponent* bubble)
{
    bubbles.erase (std::remove_if (bubbles.begin(), bubbles.end(), [bubble] (const auto& b) { return b.get() == bubble; }),
                   bubbles.end());
}

void SxTabSegmentController::addButton (SxTabSegmentButton* button)
{
    if (button == nullptr)
        return;
    button->addListener (this);
    // Named before the push, so the name equals the button's index; buttonClicked reads it back to
    // find the tab.
    button->setName (juce::String ((int) buttons.size()));
    buttons.push_back (button);
}

SxTabSegmentButton* SxTabSegmentController::getButton (int index) const
{
    return juce::isPositiveAndBelow (index, (int) buttons.size()) ? buttons[(size_t) index] : nullptr;
}

int SxTabSegmentController::getCurrentIndex() const
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == current)
            return (int) i;
    return -1;
}

void SxTabSegmentController::applyTabImages (SxTabSegmentButton& b, bool selected)
{
    // Hovering changes nothing, and pressing has its own picture just while the tab is unselected.
    const auto& normal = selected ? b.selectedImage : b.normalImage;
    const auto& over = selected ? b.selectedImage : b.normalImage;
    const auto& down = selected ? b.selectedImage : b.pressedImage;
    b.setImages (false, true, true, normal, 1.0f, juce::Colours::transparentBlack, over, 1.0f,
                 juce::Colours::transparentBlack, down, 1.0f, juce::Colours::transparentBlack, 0.0f);
}

void SxTabSegmentController::selectTab (int index, bool notify, bool remember)
{
    if (! juce::isPositiveAndBelow (index, (int) buttons.size()))
        return;

    // The old tab is reset first, so choosing the current index again still ends with the selected
    // pictures and clicks off.
    if (current != nullptr)
    {
        applyTabImages (*current, false);
        current->setInterceptsMouseClicks (true, true);
    }

    current = buttons[(size_t) index];
    applyTabImages (*current, true);
    // The selected tab cannot be clicked again.
    current->setInterceptsMouseClicks (false, false);

    if (notify && owner != nullptr)
        owner->selectTab (index, remember);

    repaint();
}

void SxTabSegmentController::buttonClicked (juce::Button* button)
{
    if (owner == nullptr || button == nullptr || button == current)
        return;

    const int index = button->getName().getIntValue();
    if (! juce::isPositiveAndBelow (index, (int) buttons.size()))
        return;

    auto bubble = std::make_unique<SxTabTextAnimationComponent>();
    bubble->setText (buttons[(size_t) index]->text);
    bubble->placeAbove (button, -5);
    // The bubble's address does not change when its unique_ptr moves into the list, so freeBubble
    // can find it by this pointer.
    bubble->onFaded = [this, raw = bubble.get()] { freeBubble (raw); };
    bubble->show (300);
    bubbles.push_back (std::move (bubble));

    selectTab (index, true, true);
}

void SxTabSegmentController::clearTabs()
{
    // Buttons go before the row: a JUCE component leaves its parent when deleted, so the row holds
    // no dead children.
    for (auto* b : buttons)
    {
        b->removeListener (this);
        delete b;
    }
    buttons.clear();
    current = nullptr;

    if (row != nullptr)
    {
        removeChildComponent (row);
        delete row;
        row = nullptr;
    }
}

void SxTabSegmentController::layoutTabs()
{
    if (buttons.empty() || row != nullptr)
        return;

    // The first button's picture sizes the whole row: with three buttons, a picture 48 wide and
    // spacing 14, w is 24 and d is 114, so a centred row starts 57 left of the middle.
    const int w = buttons.front()->selectedImage.getWidth() / 2;
    const int d = (int) buttons.size() * (spacing + w);

    row = new SxComponent (juce::String());
    addAndMakeVisible (row, -1);
    if (centred)
        row->setBounds ("(parent.width / 2) - (" + juce::String (d / 2) + "), 0, left + " + juce::String (d)
                        + ", top + parent.height");
    else
        row->setBounds ("0, 0, left + " + juce::String (d) + ", top + parent.height");

    int x = spacing / 2;
    for (auto* b : buttons)
    {
        row->addAndMakeVisible (b, -1);
        b->setTopLeftPosition (x, (int) ((double) (row->getHeight() - b->getHeight()) * 0.5));
        if (current == nullptr)
            current = b;
        x += b->getWidth() + spacing;
    }

    row->setVisible (buttons.size() >= 2);
    selectTab (0, true, false);
}

void SxTabSegmentController::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    if (current != nullptr && buttons.size() >= 2 && row != nullptr)
    {
        g.setColour (highlightColour);
        // The button's x is relative to the row, so the row's x is added. A button 24 wide at 45,
        // in a row at 100 with spacing 14, is lit from 138 to 176.
        g.fillRect (current->getX() + row->getX() - spacing / 2, 0, current->getWidth() + spacing, row->getHeight());
    }
}
