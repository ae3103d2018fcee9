/*
 * Routes keys to the selected layer first and then to the active tool, and stops at the first that
 * uses a press. The space bar is handled apart: keyStateChanged swaps the pan tool in while it is
 * down and puts the remembered tool back on release.
 */
#include "app/DocumentKeyRouter.h"

#include "app/GenericAppComponentLayers.h"
#include "document/GenericAppDocument.h"
#include "layers/Layer.h"
#include "layers/LayerManager.h"
#include "ui/kit/tabs/SxTool.h"

bool DocumentKeyRouter::toolTakesKeys (SxTool* tool) const
{
    auto* view = main.getDocument();
    return tool != nullptr && tool->isToolActive() && view != nullptr && ! view->isToolPaintingSuppressed();
}

bool DocumentKeyRouter::keyPressed (const juce::KeyPress& key)
{
    if (! main.documentHasImage())
        return false;
    // A modal component blocks the press unless it lets events through to the document.
    if (auto* modal = juce::Component::getCurrentlyModalComponent())
        if (! modal->canModalEventBeSentToComponent (main.getDocumentComponent()))
            return false;
    // Swallowed here so that neither layer nor tool sees it; the panning happens in
    // keyStateChanged.
    if (key.getKeyCode() == juce::KeyPress::spaceKey)
        return true;
    if (auto* manager = main.getLayerManager())
        if (auto* layer = manager->getSelectedLayer())
            if (layer->keyPressed (key))
                return true;
    auto* tool = main.getActiveTool();
    return toolTakesKeys (tool) && tool->documentKeyPressed (key);
}

bool DocumentKeyRouter::keyStateChanged (bool isKeyDown, bool spaceIsDown)
{
    if (juce::Component::getCurrentlyModalComponent() != nullptr)
        return false;
    // Without a picture, or while the controls are off, every key change is
    // taken here, so that nothing else reacts to it.
    if (! main.documentHasImage() || (! main.areControlsEnabled() && ! main.isInPanelMode()))
        return true;

    if (spaceIsDown)
    {
        // In a focused text field the space is typed, not used for panning.
        if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
            return false;
        auto* pan = main.getPanTool();
        // Further changes while space is held end here, so the pan tool never overwrites the
        // remembered tool.
        if (pan == nullptr || pan->isToolActive())
            return true;
        rememberedTool = main.getActiveTool();
        main.setActiveTool (pan);
        spaceLatch = true;
        return true;
    }
    if (spaceLatch)
    {
        // With no tool current at the press, the pan tool stays.
        if (auto* previous = rememberedTool.getComponent())
            main.setActiveTool (previous);
        rememberedTool = nullptr;
        spaceLatch = false;
        return true;
    }

    if (auto* manager = main.getLayerManager())
        if (auto* layer = manager->getSelectedLayer())
            if (layer->keyStateChanged (isKeyDown))
                return true;
    auto* tool = main.getActiveTool();
    if (toolTakesKeys (tool))
        tool->documentKeyStateChanged (isKeyDown);
    // True whatever the tool did with the key.
    return true;
}

void DocumentKeyRouter::selectAll()
{
    if (! main.documentHasImage() || juce::Component::getCurrentlyModalComponent() != nullptr)
        return;
    auto* tool = main.getActiveTool();
    // Goes straight to the tool, without offering it to the selected layer.
    if (toolTakesKeys (tool))
        tool->documentKeyPressed (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a'));
}
