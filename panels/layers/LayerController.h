#pragma once
// The layers panel as the main component sees it. Until the panel itself
// arrives this stand-in records what it is asked, and it has no selection of
// its own unless one is given.
class Layer;

class LayerController
{
public:
    virtual ~LayerController() = default;

    /** The layer of the selected row, or null. */
    virtual Layer* getSelectedItem() { return selectedItem; }
    /** Rebuilds the rows from the stack. */
    virtual void updateComponent() { ++updates; }
    virtual void scrollToSelection() { ++scrolls; }
    virtual void rebuildRows() { ++rebuilds; }
    virtual void updateAddLayerButton() { ++addButtonUpdates; }

    Layer* selectedItem = nullptr;
    int updates = 0, scrolls = 0, rebuilds = 0, addButtonUpdates = 0;
};
