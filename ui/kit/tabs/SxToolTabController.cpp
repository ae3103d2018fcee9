/*
 * Fills a tool strip from two sources, the main component's tools and the selected layer's, and
 * keeps one tool current. rebuildTools detaches what is shown, picks the current tool, places the
 * buttons, renews the separator and controls area, then activates the tool. toolActiveChanged
 * swaps the controls when a tool reports a change. Buttons and controls belong to others, so they
 * are detached before a parent that would delete them goes.
 */
#include "ui/kit/tabs/SxToolTabController.h"

#include "core/GenericAppComponent.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/tabs/SxTabLayer.h"
#include "ui/kit/tabs/SxTabLayerSource.h"
#include "ui/kit/tabs/SxTool.h"

#include <algorithm>

SxToolTabController::SxToolTabController (SxTabLayerSource* manager)
    : SxComponent (juce::String()), layerManager (manager)
{
}

SxToolTabController::~SxToolTabController()
{
    // Tools and their control components are only shown here: take them out
    // before the base deletes the remaining children.
    detachTools();
    // Only tools that still point here are reset: one since given another callback keeps it, and a
    // deleted one casts to null.
    for (auto& c : toolsCalling)
        if (auto* tool = dynamic_cast<SxTool*> (c.getComponent()))
            if (tool->getToolCallback() == this)
                tool->setToolCallback (nullptr);
}

void SxToolTabController::detachTools()
{
    if (toolControlsArea != nullptr)
        toolControlsArea->removeAllChildren();
    // Runs backwards because each removal shifts the later children down.
    for (int i = getNumChildComponents(); --i >= 0;)
    {
        auto* c = getChildComponent (i);
        if (c != toolControlsArea && c != separator && c != blockingComponent)
            removeChildComponent (c);
    }
}

SxTool* SxToolTabController::getCurrentTool() const noexcept
{
    return dynamic_cast<SxTool*> (currentTool.getComponent());
}

void SxToolTabController::rebuildTools (bool includeLayerTools, bool showToolControls)
{
    auto* main = GenericAppComponent::getInstance();

    detachTools();

    const auto globalTools = main != nullptr ? main->getTools() : juce::Array<SxTool*>();
    auto* layer = layerManager != nullptr ? layerManager->getSoleSelectedLayer() : nullptr;
    const std::vector<SxTool*> noTools;
    const auto& layerTools = layer != nullptr ? layer->getTools() : noTools;

    if (globalTools.isEmpty() && layerTools.empty())
    {
        // An empty strip: no separator and no controls area either.
        delete separator;
        separator = nullptr;
        delete toolControlsArea;
        toolControlsArea = nullptr;
        // currentTool is left as it was, so a later rebuild can still pick it up.
        return;
    }

    // The layer's last tool is never kept as the current one.
    auto* current = getCurrentTool();
    const bool isGlobal = current != nullptr && globalTools.contains (current);
    // The empty check guards end() - 1. With layer tools A, B and C the search covers A and B, so
    // a current C does not count as kept.
    const bool isLayerTool = current != nullptr && ! layerTools.empty()
                             && std::find (layerTools.begin(), layerTools.end() - 1, current) != layerTools.end() - 1;
    if (! isGlobal && ! isLayerTool)
        current = nullptr;

    // A kept tool that is active wins over the layer's active tool, while an inactive one gives
    // way to it. The pan tool and then the layer's first tool are fallbacks when nothing has been
    // chosen.
    if (layer != nullptr)
        if (auto* preferred = layer->getActiveTool())
            if (current == nullptr || ! current->isToolActive())
                current = preferred;

    if (current == nullptr && main != nullptr)
        current = main->getPanTool();
    if (current == nullptr && layer != nullptr && ! layerTools.empty())
        current = layerTools.front();
    currentTool = current;

    int x = 0;
    auto place = [this, &x] (SxTool* tool) {
        if (tool == nullptr)
            return;
        addAndMakeVisible (tool, -1);
        tool->setToolCallback (this);
        // Lists each tool once, however many rebuilds place it.
        if (std::find (toolsCalling.begin(), toolsCalling.end(), juce::Component::SafePointer<juce::Component> (tool))
            == toolsCalling.end())
            toolsCalling.emplace_back (tool);
        sx::setBounds (*tool, juce::String (x) + ", 3, left + 24, top + 24");
        x += 39;
    };
    for (auto* tool : globalTools)
        place (tool);
    if (includeLayerTools && layer != nullptr)
        for (auto* tool : layerTools)
            place (tool);

    delete separator;
    separator = new SxImageComponent ({});
    separator->setImage (SxKitArtwork::get ("toolSeparator.png"), juce::RectanglePlacement::stretchToFit);
    addAndMakeVisible (separator, -1);
    // x has grown by 39 per placed tool: three tools give 117, so the separator sits at 120 and
    // the controls start at 140.
    sx::setBounds (*separator, juce::String (x + 3) + ", 3, left + 2, top + 23");

    if (toolControlsArea != nullptr)
        toolControlsArea->removeAllChildren();
    delete toolControlsArea;
    toolControlsArea = new SxComponent ("toolInsideUIComponent");
    addAndMakeVisible (toolControlsArea, -1);
    sx::setBounds (*toolControlsArea, juce::String (x + 23) + ", 0, left + parent.width, top + 24 + 3");
    toolControlsArea->setVisible (showToolControls);

    if (current != nullptr)
    {
        // The new controls area must exist before this call, since toolActiveChanged does nothing
        // without one.
        if (main != nullptr)
            main->setActiveTool (current);
        if (auto* controls = current->getToolUIComponent())
            toolControlsArea->addAndMakeVisible (controls, -1);
    }
    // The rebuilt children were added on top, so the blocker is raised again to keep a disabled
    // strip covered.
    if (blockingComponent != nullptr)
        blockingComponent->toFront (false);
}

void SxToolTabController::toolActiveChanged (SxTool* sender, bool active)
{
    if (toolControlsArea == nullptr)
        return;
    // A switch must report the old tool inactive before the new one active, or the new tool's
    // controls would be removed again.
    toolControlsArea->removeAllChildren();
    if (! active || sender == nullptr)
        return;

    // Only the main component's tools are remembered here; activating a layer tool leaves
    // currentTool unchanged.
    if (auto* main = GenericAppComponent::getInstance())
        if (main->getTools().contains (sender))
            currentTool = sender;
    if (auto* controls = sender->getToolUIComponent())
        toolControlsArea->addAndMakeVisible (controls, -1);
}

void SxToolTabController::setEnabled (bool enabled)
{
    // The old blocker goes first, so disabling twice still leaves just one.
    if (blockingComponent != nullptr)
    {
        removeChildComponent (blockingComponent);
        delete blockingComponent;
        blockingComponent = nullptr;
    }
    if (! enabled)
    {
        blockingComponent = new SxComponent ("blockingComponent");
        addAndMakeVisible (blockingComponent, -1);
        sx::setBounds (*blockingComponent, "0, 0, left + parent.width, top + parent.height");
    }
    // The qualified name reaches the JUCE method; the bare name would call this one again without
    // end.
    juce::Component::setEnabled (enabled);
}
