#include "tools/SxEmulsionFunStuffPlacementTool.h"

#include "layers/Layer.h"
#include "tools/SxFunStuffPlacementToolCallback.h"

SxEmulsionFunStuffPlacementTool::SxEmulsionFunStuffPlacementTool (const juce::String& name, const juce::Image& normal,
                                                                  const juce::Image& other)
    : SxTool (name, normal, other, other)
{
}

std::vector<SxFunItem*> SxEmulsionFunStuffPlacementTool::getPlacedItems (Layer* layer)
{
    if (auto* owner = dynamic_cast<SxFunStuffPlacementToolCallback*> (layer))
        return owner->getItems (nullptr);
    return {};
}

void SxEmulsionFunStuffPlacementTool::buttonClicked (juce::Button* button)
{
    if (button != nullptr && button->getName() == "resetToolButton")
    {
        ++resetClicks;
        return;
    }
    SxTool::buttonClicked (button);
}
