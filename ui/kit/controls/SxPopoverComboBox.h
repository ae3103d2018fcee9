#pragma once
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/controls/SxPopoverComboBoxCallback.h"
#include "ui/kit/controls/SxPopoverComboBoxItem.h"

#include <memory>
#include <vector>

class SxCallOutBox;
class SxImageButton;
class SxScroller;

/** A short menu of rows in a call-out balloon pointing at a target: the owner
    adds rows, sets callback and calls showPopover; a click on a row reports
    its index, a click outside (or Escape) reports a dismissal. The pop-over
    is never placed on screen itself; the owner creates one per opening,
    keeps no pointer, and the pop-over frees itself (and its balloon) after
    its report. It owns its rows. */
class SxPopoverComboBox : public SxComponent,
                          public juce::Button::Listener,
                          public SxControlChangedCallback
{
public:
    SxPopoverComboBox (const juce::String& name, int listWidth, int maxListHeight, bool verticalOnly);
    ~SxPopoverComboBox() override;

    void buttonClicked (juce::Button* button) override;
    virtual void setRowHeight (int height);
    void controlChanged (juce::Component* sender) override;
    virtual void addItem (const juce::String& text, int fontHeight, juce::Colour textColour);
    /** A heading: a row that cannot be clicked but does not look dimmed. */
    virtual void addDisabledItem (const juce::String& text, int fontHeight, juce::Colour textColour);
    virtual void addImageItem (const juce::String& text, const juce::Image& image);
    virtual void showPopover (juce::Component* target);
    virtual void setItemEnabled (const juce::String& text, bool enabled);
    /** The item's text; empty for an index out of range. */
    virtual juce::String getItemText (int index);

    int getNumItems() const noexcept { return (int) items.size(); }

    int listWidth, maxListHeight;
    bool verticalOnly;
    int rowHeight = 32;
    std::vector<std::unique_ptr<SxPopoverComboBoxItem>> items;
    SxPopoverComboBoxCallback* callback = nullptr;
    std::unique_ptr<SxCallOutBox> callOut;
    /** The list, the balloon's content while shown; owned here. */
    std::unique_ptr<SxScroller> scroller;
    SxComponent* listContent = nullptr;

protected:
    SxImageButton* makeRow (const juce::String& text, const juce::Image& image, float normalOpacity,
                            int fontHeight, juce::Colour textColour, bool enabled);
    /** Frees this pop-over once the report has been handled. */
    void finished();

private:
    std::vector<std::unique_ptr<SxImageButton>> rowsOwned;
    bool reported = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxPopoverComboBox)
};
