#pragma once
// The edge record of the outside edges and of the canvas's film edges.
#include "effects/edges/EdgeCompositeTransfer.h"

/** The same fields and stored form as EdgeCompositeTransfer; its mask is the
    first picture minus the second (floored at 0), whatever mergeOrMultiply. */
class OutsideEdgeCompositeTransfer : public EdgeCompositeTransfer
{
public:
    OutsideEdgeCompositeTransfer() = default;
    ~OutsideEdgeCompositeTransfer() override = default;

    sx::edges::MergeRule mergeRule() const noexcept override;
};
