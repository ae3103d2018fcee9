#pragma once
// Parts the effect layers' settings panels share: the "Adjust" tab head and
// the random/add/remove row of the layers that keep user items.
#include <juce_gui_basics/juce_gui_basics.h>

class SxComponent;
class SxLabelSlider;
class SxMainTabComponent;
class SxThreeImageButton;

namespace sx::edges
{
/** Resets page to an empty "Adjust" tab: its rows cleared, its name set and
    its tab head made from the kit's Adjust pictures (normal and over, down),
    shown at half their size. */
void prepareAdjustTab (SxMainTabComponent& page);

/** A new "layerOpacitySlider" row titled title, bound to value and heard by
    listener, with the layers' opacity tooltip. The caller adds it to a page
    (which then owns it). */
SxLabelSlider* makeLayerOpacitySlider (float* value, juce::Slider::Listener* listener,
                                       const juce::String& title = "Layer Opacity");

/** The row and its buttons (children of the row). */
struct RandomAddRemoveRow
{
    SxComponent* row = nullptr;
    SxThreeImageButton* randomButton = nullptr;
    juce::ImageButton* addButton = nullptr;
    juce::ImageButton* removeButton = nullptr;
};

/** A new "randomAddDeleteContainer" row, width x 47 at (0, 140): the
    "randomButton" with its caption and tooltip, "addDBButton" and
    "removeDBButton" at its right and a separator below. listener hears all
    three buttons, componentListener the row's moves. The caller adds the row
    to a page (which then owns it). */
RandomAddRemoveRow buildRandomAddRemoveRow (int width, const juce::String& randomCaption,
                                            const juce::String& randomTooltip, juce::Button::Listener* listener,
                                            juce::ComponentListener* componentListener);
} // namespace sx::edges
