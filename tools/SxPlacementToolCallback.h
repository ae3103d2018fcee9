#pragma once
// What the placement tool asks of the owner of the rectangles it edits.
#include "core/SxGeometry.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

class GenericAppDocument;
class SxPlacement;
class SxPlacementTool;

/** Implemented by whoever owns the placements (the source wizard, the
    fun-stuff tools' owners); the tool keeps a plain pointer to it. */
class SxPlacementToolCallback
{
public:
    virtual ~SxPlacementToolCallback() = default;

    /** After each drag or nudge step (final false, previous = the state after
        the previous step) and once at the end of a gesture or nudge (final
        true, previous = the state before it: the owner's undo point). For a
        group the changed placement is the tool's selection box. */
    virtual void placementChanged (SxPlacementTool* tool, SxPlacement* changed, const SxPlacement& previous,
                                   bool final) {}
    /** The owner's placements in drawing order, the last on top. */
    virtual std::vector<SxPlacement*> getPlacements (SxPlacementTool* tool) = 0;
    /** After a selection change: the one selected placement, or null. */
    virtual void selectionChanged (SxPlacementTool* tool, SxPlacement* selected) {}
    /** True has the tool render the changed area during a drag; false only
        repaints the view. */
    virtual bool wantsLiveRender (SxPlacementTool* tool) { return true; }
    /** The last step of the tool's overlay painting. */
    virtual void paintPlacementExtras (SxPlacementTool* tool, juce::Graphics& g, GenericAppDocument* document) {}
    /** The forward-delete or backspace key. */
    virtual void deleteSelectedPlacements (SxPlacementTool* tool) {}
    virtual void editPlacement (SxPlacementTool* tool, SxPlacement* placement) {}
    /** null: the whole multiple selection. */
    virtual void deletePlacement (SxPlacementTool* tool, SxPlacement* placement) {}
    virtual void duplicatePlacement (SxPlacementTool* tool, SxPlacement* placement) {}
    /** The smallest width and height an edge drag leaves, in image pixels. */
    virtual SxSize getMinimumPlacementSize() { return { 50.0f, 50.0f }; }
};
