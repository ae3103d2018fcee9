#pragma once
#include "ui/kit/controls/SxComboBox.h"
#include "ui/kit/controls/SxComboBoxCallback.h"
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/base/SxLabel.h"

/** A settings row: a caption at the left and an SxComboBox filling the
    rest, reporting the box's changes to its owner. Owns caption and box. */
class SxLabelComboBox : public SxComponent,
                        public juce::ComboBox::Listener
{
public:
    SxLabelComboBox (const juce::String& name, const juce::String& title, SxComboBoxCallback* owner, int maxPopupHeight);
    ~SxLabelComboBox() override;

    virtual void addItem (const juce::String& text, int itemId);
    /** Selects with an (asynchronous) notification, by the box's rules. */
    virtual void setSelectedId (int itemId);
    virtual int getSelectedItemIndex();
    void comboBoxChanged (juce::ComboBox* box) override;

    SxLabel* label = nullptr;
    SxComboBox* comboBox = nullptr;
    SxComboBoxCallback* owner = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxLabelComboBox)
};
