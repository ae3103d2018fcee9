#pragma once
// A page of a layer's settings panel, shown as one tab of the settings
// column. This is the part the layers build on (construction, name, model
// refresh, the shown notice); the row layout and the tab head come with the
// kit's tab controllers.
#include "ui/kit/SxComponent.h"
#include "ui/kit/SxControlChangedCallback.h"
#include "ui/kit/SxMainTabComponentCallback.h"
#include "ui/kit/SxToolCallback.h"

/** One settings page; owned by the layer that built it. */
class SxMainTabComponent : public SxComponent,
                           public SxToolCallback,
                           public SxControlChangedCallback
{
public:
    /** The two layout settings of the kit's row layout (the layers pass 0
        and their page option). */
    SxMainTabComponent (int firstSetting = 0, int secondSetting = 0)
        : layoutSetting1 (firstSetting), layoutSetting2 (secondSetting) {}

    /** Also keeps the name as the tab's caption. */
    void setName (const juce::String& newName) override
    {
        SxComponent::setName (newName);
        tabName = newName;
    }

    /** Refreshes every updatable child from its model. */
    void updateComponent() override
    {
        for (auto* child : getChildren())
            if (auto* updatable = dynamic_cast<SxUpdateComponent*> (child))
                updatable->updateComponent();
    }

    void paint (juce::Graphics&) override {}
    void inputAttemptWhenModal() override {}

    void toolActiveChanged (SxTool*, bool) override {}
    void controlChanged (juce::Component*) override {}

    const juce::String& getTabName() const noexcept { return tabName; }
    int getFirstLayoutSetting() const noexcept { return layoutSetting1; }
    int getSecondLayoutSetting() const noexcept { return layoutSetting2; }

    /** Told when the page is shown; not owned. */
    SxMainTabComponentCallback* callback = nullptr;

protected:
    juce::String tabName;
    int layoutSetting1 = 0, layoutSetting2 = 0;
};
