/*
 * Builds a row of segment buttons from the stored captions and keeps one of them selected.
 * Captions, tooltips, font height and the component's size are read only in buildSegments, so they
 * must be set before it. Clicks arrive in buttonClicked, which moves the selection and then tells
 * the callback; setSelectedSegment takes the same route through targetFor and select but tells no
 * one.
 */
#include "ui/kit/controls/SegmentController.h"

#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/buttons/SxSegmentCenterButton.h"
#include "ui/kit/buttons/SxSegmentLeftButton.h"
#include "ui/kit/buttons/SxSegmentRightButton.h"

SegmentController::SegmentController (int mode) : layoutMode ((juce::uint8) mode)
{
}

SegmentController::~SegmentController()
{
    deleteButtons();
}

void SegmentController::deleteButtons()
{
    // Cleared first, because both the pointer and the list refer to buttons that the holder is
    // about to delete. Each button deletes its own label.
    selectedButton = nullptr;
    buttons.clear();
    if (buttonHolder != nullptr)
    {
        buttonHolder->deleteAllChildren();
        delete buttonHolder;
        buttonHolder = nullptr;
    }
}

void SegmentController::addSegments (const juce::String& caption, int count)
{
    // The number goes on from the captions already there: with two present, an empty caption and a
    // count of 3 add "3", "4" and "5".
    for (int i = 0; i < count; ++i)
        captions.add (caption.isEmpty() ? juce::String (captions.size() + 1) : caption);
}

void SegmentController::addSegmentTooltip (const juce::String& tooltip)
{
    tooltips.add (tooltip);
}

void SegmentController::buildSegments()
{
    // Runs before the check for captions, so a rebuild without any leaves an empty row and no
    // selection.
    deleteButtons();
    const int n = captions.size();
    if (n == 0)
        return;   // no segments to divide the width by

    const int width = getWidth(), height = getHeight();
    // Integer division can leave pixels over: 310 wide with four segments gives 77 each in mode 1,
    // and 75 in other modes.
    const int w = layoutMode == 1 ? width / n : (width - 10) / n;

    buttonHolder = new juce::Component();
    sx::addAndMakeVisible (*this, buttonHolder, -1);
    sx::setBounds (*buttonHolder, "0, 0, parent.width, parent.height");

    int x = 0;
    for (int i = 0; i < n; ++i)
    {
        SxSegmentButton* button = nullptr;
        int buttonWidth = w;
        if (i == 0)
        {
            button = new SxSegmentLeftButton ("0");
        }
        else if (i == n - 1)
        {
            button = new SxSegmentRightButton (juce::String (i));
            // The last segment takes up what is left: in the 310 example it is 79 wide in mode 1
            // and 85 otherwise.
            if (x + w < width)
                buttonWidth = width - x;
        }
        else
        {
            button = new SxSegmentCenterButton (juce::String (i));
        }

        // Lets the segment dim itself while this component is disabled.
        button->owner = this;
        sx::addAndMakeVisible (*buttonHolder, button, -1);
        // Once one tooltip is given the default is no longer used; a segment beyond the end of the
        // list gets an empty one.
        button->setTooltip (tooltips.isEmpty() ? defaultTooltip : tooltips[i]);
        button->setBounds (x, 0, buttonWidth, height);
        button->addListener (this);
        button->toFront (false);
        buttons.push_back (button);

        auto* label = new juce::Label ("SxSegmentButtonsLabel", captions[i]);
        label->setFont (juce::Font ((float) fontHeight, juce::Font::plain));
        label->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
        sx::addAndMakeVisible (*button, label, -1);
        label->setSize (buttonWidth - 5, 23);
        // Centring reads the sizes of both label and button, so both have to be set before this.
        label->setCentreRelative (0.5f, 0.5f);
        label->setJustificationType (juce::Justification::centred);
        label->setInterceptsMouseClicks (false, false);

        x += buttonWidth;
    }

    // A rebuild always returns the selection to the first segment, without a callback.
    select (buttons.front());
}

SxSegmentButton* SegmentController::getButton (int index) const
{
    return juce::isPositiveAndBelow (index, (int) buttons.size()) ? buttons[(size_t) index] : nullptr;
}

int SegmentController::getSelectedIndex() const
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == selectedButton)
            return (int) i;
    return -1;
}

SxSegmentButton* SegmentController::targetFor (int index) const
{
    if (buttons.empty())
        return nullptr;
    const int last = (int) buttons.size() - 1;
    // With four segments, -1 and 9 both give the one at index 3.
    return buttons[(size_t) (index < 0 ? last : juce::jmin (index, last))];
}

void SegmentController::select (SxSegmentButton* target)
{
    SxSegmentButton::moveSelection (selectedButton, target);
}

void SegmentController::setSelectedSegment (int index)
{
    select (targetFor (index));
}

void SegmentController::setEnabled (bool shouldBeEnabled)
{
    // Hides juce::Component::setEnabled, which is not virtual; a call through a juce::Component
    // pointer really disables the component, and the segments then dim.
    clicksEnabled = shouldBeEnabled;
}

void SegmentController::resized()
{
    // The segments keep the bounds they got in buildSegments; call that again to fit them to a new
    // size.
    juce::Component::resized();
}

void SegmentController::buttonClicked (juce::Button* button)
{
    if (! clicksEnabled || button == selectedButton || button == nullptr)
        return;
    // The index comes from the button's name, so the names given in buildSegments must stay plain
    // indices. Selecting before the callback means getSelectedIndex already returns the new
    // segment there.
    const int index = button->getName().getIntValue();
    select (targetFor (index));
    if (callback != nullptr)
        callback->segmentSelected (index, this);
}
