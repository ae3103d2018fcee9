#pragma once
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/tabs/SxMainTabControllerCallback.h"
#include "ui/kit/tabs/SxToolCallback.h"

#include <vector>

class SxImageComponent;
class SxTabLayerSource;
class SxTool;

/** The strip of tool buttons above the settings: the main component's tools,
    then the selected layer's, and to their right the area where the current
    tool shows its controls. Never deletes a tool: tools belong to the main
    component or to their layer. */
class SxToolTabController : public SxComponent,
                            public SxToolCallback,
                            public SxControlChangedCallback,
                            public SxMainTabControllerCallback
{
public:
    explicit SxToolTabController (SxTabLayerSource* layerManager);
    ~SxToolTabController() override;

    virtual void toolStripNotice() {}
    void toolActiveChanged (SxTool* sender, bool active) override;
    /** The main component calls this around two of its overlays. */
    virtual void setOverlayShown (bool) {}
    virtual void rebuildTools (bool includeLayerTools, bool showToolControls);

    /** Disabling covers the strip with a blocking component. */
    void setEnabled (bool enabled);

    void controlChanged (juce::Component*) override {}
    void toolNotice (SxTool*) override {}

    SxTool* getCurrentTool() const noexcept;
    SxComponent* getToolControlsArea() const noexcept { return toolControlsArea; }
    SxComponent* getBlockingComponent() const noexcept { return blockingComponent; }
    SxImageComponent* getSeparator() const noexcept { return separator; }

    SxTabLayerSource* layerManager = nullptr; ///< not owned

private:
    void detachTools();

    juce::Component::SafePointer<juce::Component> currentTool;
    // Every tool told to call this strip, so none keeps calling a deleted one.
    std::vector<juce::Component::SafePointer<juce::Component>> toolsCalling;
    SxComponent* toolControlsArea = nullptr;  ///< child
    SxComponent* blockingComponent = nullptr; ///< child while disabled
    SxImageComponent* separator = nullptr;    ///< child

    JUCE_DECLARE_NON_COPYABLE (SxToolTabController)
};
