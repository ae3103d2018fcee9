#pragma once
// What the fun-stuff placement tool asks of the layer that owns its items.
#include "core/SxKernelRect.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

class GenericAppDocument;
class SxFunItem;
class SxFunStuffPlacementTool;
class SxPlacement;

/** Implemented by the effect layers that own placed items; the tool keeps a
    plain pointer to its owner. Not deleted through this interface. */
class SxFunStuffPlacementToolCallback
{
public:
    /** After each drag step (final false, previous = the item at the press) and
        at the end of a move or transform or for a new duplicate (final true). */
    virtual void itemChanged (SxFunStuffPlacementTool* tool, SxFunItem* item, const SxPlacement& previous,
                              const SxKernelRect& dirtyArea, bool final) = 0;
    /** The owner's items in drawing order (last on top); the tool may reorder
        and append, the owner owns them. */
    virtual std::vector<SxFunItem*>& getItems (SxFunStuffPlacementTool* tool) = 0;
    /** A click on an item's delete button. */
    virtual void deleteFunItem (SxFunItem*) {}
    /** After every selection change (item may be null). */
    virtual void itemSelected (SxFunStuffPlacementTool*, SxFunItem*) {}
    /** A click on an item's reset button: back to its starting size and place. */
    virtual void resetItem (SxFunItem* item) = 0;
    /** True lets the tool render the changed area at once during a drag. */
    virtual bool wantsLiveRender() { return true; }
    /** The last step of the tool's overlay painting. */
    virtual void paintItemExtras (SxFunStuffPlacementTool* tool, juce::Graphics& g, GenericAppDocument* document) = 0;

protected:
    ~SxFunStuffPlacementToolCallback() = default;
};
