#pragma once
// The news list: the kit's pop-over shown as picture rows that touch each
// other on a white backdrop, inside a transparent holder the balloon shows.
#include "ui/kit/controls/SxPopoverComboBox.h"

#include <memory>

class ColorComponent;

class SxNewsPopoverComboBox : public SxPopoverComboBox
{
public:
    SxNewsPopoverComboBox (const juce::String& name, int width, int maxHeight, bool dismissOnBackground);
    ~SxNewsPopoverComboBox() override;

    /** Rows of rowHeight at (0, i × rowHeight), the list at most maxListHeight high. */
    void showPopover (juce::Component* anchor) override;

    /** The balloon's content while shown; null before the first showing. */
    juce::Component* getHolder() const noexcept;

private:
    std::unique_ptr<ColorComponent> holder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxNewsPopoverComboBox)
};
