#pragma once
#include <juce_core/juce_core.h>

class SxImageButton;

/** One row of a pop-over list: its text and the row button showing it. */
struct SxPopoverComboBoxItem
{
    juce::String text;
    SxImageButton* row = nullptr;
};
