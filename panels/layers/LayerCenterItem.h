#pragma once
// A row's name plate: the picture and the name label, editable on one click
// once the row's layer is selected.
#include "ui/kit/base/SxComponent.h"

class LayerCenterItemCallback;
class LayerItem;
class SxLabel;

class LayerCenterItem : public SxComponent,
                        public juce::Button::Listener,
                        public juce::Label::Listener
{
public:
    LayerCenterItem (const juce::String& nameText, LayerCenterItemCallback* callback);
    ~LayerCenterItem() override;

    virtual void build();
    /** Editable on a single click (never on a double click). */
    void setEditable (bool editable);

    void buttonClicked (juce::Button*) override {}
    void labelTextChanged (juce::Label* label) override;
    void mouseUp (const juce::MouseEvent& e) override;

    SxLabel* getNameLabel() const noexcept { return nameLabel; }

    juce::String nameText;
    LayerCenterItemCallback* callback = nullptr;
    LayerItem* owner = nullptr;

protected:
    void styleLabel (juce::Colour text);

    SxLabel* nameLabel = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayerCenterItem)
};
