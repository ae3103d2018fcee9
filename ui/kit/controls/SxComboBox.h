#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "ui/kit/lookandfeel/SxComboBoxLookAndFeel.h"
#include "ui/kit/base/SxUpdateComponent.h"

class SxComboBoxPopup;

/** The kit's drop-down box: a juce::ComboBox with a dark look of its own and
    a pop-up list that is never taller than maxPopupHeight (-1: the display's
    usable height less 24). Selections follow the kit's rule: a box that had
    nothing selected reports neither its first selection by code nor the
    user's first pick; later changes are reported asynchronously. */
class SxComboBox : public juce::ComboBox,
                   public SxUpdateComponent
{
public:
    SxComboBox (const juce::String& name, int maxPopupHeight);
    ~SxComboBox() override;

    /** The kit's selection (JUCE's own is not virtual; every kit path, the
        pop-up and the arrow keys included, comes here). */
    virtual void setSelectedId (int newItemId, juce::NotificationType notification = juce::sendNotificationAsync);
    void updateComponent() override {}

    /** Opens the kit's own pop-up list in place of the framework's menu. */
    void showPopup() override;
    bool keyPressed (const juce::KeyPress&) override;

    /** The pop-up height limit in pixels, with -1 resolved for the display. */
    int getPopupHeightLimit() const;
    /** The open pop-up list, or null. */
    SxComboBoxPopup* getActivePopup() const noexcept { return popup.get(); }
    /** The box's text label (made by the look-and-feel). */
    juce::Label* getTextLabel() const;

    /** Called by the pop-up when it closes; itemId 0 means dismissed. */
    void popupFinished (int itemId);

    const int maxPopupHeight;

private:
    void nudgeSelection (int delta);

    std::unique_ptr<SxComboBoxLookAndFeel> lookAndFeel;
    std::unique_ptr<SxComboBoxPopup> popup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxComboBox)
};
