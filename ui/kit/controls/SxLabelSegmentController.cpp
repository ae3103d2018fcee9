/*
 * Shows an int as a row of segments next to a caption and writes the user's choice back to it. The
 * int is reached through a raw pointer, which may be null but must otherwise outlive the row.
 * segmentSelected moves a choice from the control to the int; updateComponent moves the int to the
 * control. currentValue keeps a copy of what last passed either way.
 */
#include "ui/kit/controls/SxLabelSegmentController.h"

SxLabelSegmentController::SxLabelSegmentController (const juce::String& name, const juce::String& caption, int* bound,
                                                    int mode, bool compact)
    : SxComponent (name),
      labelMode (mode),
      boundValue (bound)
{
    label = new SxLabel ("SxLabelSegmentControllerLabel", caption);
    label->setFont (juce::Font (12.0f, juce::Font::plain));
    label->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    addAndMakeVisible (label, -1);
    label->setBounds (0, 0, 190, 20);
    label->setJustificationType (juce::Justification::left);
    label->setInterceptsMouseClicks (false, false);

    segmentController = new SegmentController (1);
    segmentController->setName ("presetSegmentController");
    addAndMakeVisible (segmentController, -1);
    segmentController->callback = this;
    const juce::String height = compact ? "22" : "27";
    sx::setBounds (*segmentController, "8, 20, left + parent.width - 8, top + " + height);

    // Mode 1 puts the segments on the caption's line instead of below it. With a 40 pixel text
    // they start at 45 and end at 45 + width - 40 - 5, the row's right edge.
    if (labelMode == 1)
    {
        label->setTopLeftPosition (0, 3);
        const auto d = juce::String (label->getTextWidth());
        sx::setBounds (*segmentController, d + " + 5, 0, left + parent.width - " + d + " - 5, top + " + height);
    }
}

SxLabelSegmentController::~SxLabelSegmentController() = default;

void SxLabelSegmentController::updateComponent()
{
    if (boundValue != nullptr)
    {
        currentValue = *boundValue;
        segmentController->setSelectedSegment (currentValue);
    }
    else
    {
        // Without a bound int only the copy is reset; the segment on display is not touched.
        currentValue = 0;
    }
}

void SxLabelSegmentController::segmentSelected (int index, juce::Component*)
{
    // Copy and int are both written before the callback runs, so the receiver finds the new choice
    // in either.
    currentValue = index;
    if (boundValue != nullptr)
        *boundValue = index;
    if (changedCallback != nullptr)
        changedCallback->controlChanged (this);
}

void SxLabelSegmentController::setDefaultTooltip (const juce::String& tooltip)
{
    segmentController->defaultTooltip = tooltip;
}

void SxLabelSegmentController::addSegmentTooltip (const juce::String& tooltip)
{
    segmentController->addSegmentTooltip (tooltip);
}

void SxLabelSegmentController::addSegments (const juce::String& caption, int count)
{
    segmentController->addSegments (caption, count);
}

// Passes the index to the control only; this method writes neither currentValue nor the bound int.
void SxLabelSegmentController::setSelectedSegment (int index)
{
    segmentController->setSelectedSegment (index);
}

void SxLabelSegmentController::buildSegments()
{
    segmentController->buildSegments();
}
