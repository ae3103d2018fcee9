#pragma once

#include <vector>

class SxTool;

/** What the tab and tool strips need of the shown layer: where it remembers
    the chosen settings page, and its document tools. Layers implement it, so
    the kit never includes the layer stack. */
class SxTabLayer
{
public:
    virtual ~SxTabLayer() = default;

    virtual void setSelectedPanelPage (int page) = 0;
    /** The layer's tools in order of adding (owned by the layer). */
    virtual const std::vector<SxTool*>& getTools() const = 0;
    virtual SxTool* getActiveTool() = 0;
};
