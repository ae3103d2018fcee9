#pragma once

namespace juce { class ComboBox; }

/** Told when the selection of a kit combo box changed. The kit's boxes are
    juce::ComboBoxes, so the sender arrives as one. */
class SxComboBoxCallback
{
public:
    virtual ~SxComboBoxCallback() = default;

    virtual void comboBoxChanged (juce::ComboBox* box) {}
};
