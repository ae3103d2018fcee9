#pragma once
// A page of a layer's settings panel, shown as one tab of the settings
// column: a row layout that also takes tool notices. This is the part the
// layers build on (construction, name, rows, model refresh, the shown
// notice); the tab head comes with the kit's tab controllers.
#include "ui/kit/SxControlChangedCallback.h"
#include "ui/kit/SxLayoutComponent.h"
#include "ui/kit/SxMainTabComponentCallback.h"
#include "ui/kit/SxToolCallback.h"

/** One settings page; owned by the layer that built it. */
class SxMainTabComponent : public SxLayoutComponent,
                           public SxToolCallback,
                           public SxControlChangedCallback
{
public:
    /** The layers pass 0 (not full width) and their page option (scrollable). */
    SxMainTabComponent (int fullWidth = 0, int scrollable = 0) : SxLayoutComponent (fullWidth, scrollable) {}

    /** Also keeps the name as the tab's caption. */
    void setName (const juce::String& newName) override
    {
        SxLayoutComponent::setName (newName);
        tabName = newName;
    }

    void paint (juce::Graphics&) override {}
    void inputAttemptWhenModal() override {}

    void toolActiveChanged (SxTool*, bool) override {}
    void controlChanged (juce::Component*) override {}

    const juce::String& getTabName() const noexcept { return tabName; }

    /** Told when the page is shown; not owned. */
    SxMainTabComponentCallback* callback = nullptr;

protected:
    juce::String tabName;
};
