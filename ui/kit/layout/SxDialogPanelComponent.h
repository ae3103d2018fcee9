#pragma once
#include "ui/kit/layout/SxPanelComponent.h"

class SxRoundRectangleButton;

/** The framed panel that dialogs derive from (title bar, full body). */
class SxDialogPanelComponent : public SxPanelComponent
{
public:
    SxDialogPanelComponent();
    ~SxDialogPanelComponent() override;

    /** Adds a 27-pixel strip of the centre inset across the top. */
    virtual void buildDialogTitleStrip();

protected:
    /** The turquoise "Ok" right of the centre and the grey "Cancel" left of it,
        71 x 22 at y, both reporting to the listener; owned as children. */
    void addOkCancelButtons (juce::Button::Listener* listener, int y,
                             SxRoundRectangleButton*& ok, SxRoundRectangleButton*& cancel);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxDialogPanelComponent)
};
