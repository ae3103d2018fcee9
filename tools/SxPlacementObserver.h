#pragma once
// An extension point of the placement tool: told after each drag or nudge
// step, it may end that step's pass over the observers. Nothing registers
// one yet.
#include "core/SxPlacement.h"

#include <vector>

class SxPlacementTool;

class SxPlacementObserver
{
public:
    virtual ~SxPlacementObserver() = default;

    /** One placement changed (single drag or nudge step); before is its state
        before the step. True ends the pass. */
    virtual bool placementStepped (SxPlacement* placement, const SxTransform& before) { return false; }
    /** A group step: the selected placements with their states before it, and
        the group box now and before. True ends the pass. */
    virtual bool groupStepped (const std::vector<SxPlacement*>& selected, const std::vector<SxTransform>& before,
                               const SxPlacement& box, const SxPlacement& boxBefore)
    {
        return false;
    }

    /** Set by SxPlacementTool::addPlacementObserver. */
    SxPlacementTool* tool = nullptr;
};
