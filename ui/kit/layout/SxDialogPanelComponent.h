#pragma once
#include "ui/kit/layout/SxPanelComponent.h"

/** The framed panel that dialogs derive from (title bar, full body). */
class SxDialogPanelComponent : public SxPanelComponent
{
public:
    SxDialogPanelComponent();
    ~SxDialogPanelComponent() override;

    /** Adds a 27-pixel strip of the centre inset across the top. */
    virtual void buildDialogTitleStrip();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxDialogPanelComponent)
};
