#include "effects/edges/OutsideEdgeCompositeTransfer.h"

#include "effects/edges/EdgeTransferMasks.h"

SxImageAlphaByte* OutsideEdgeCompositeTransfer::buildMask (const LayerRenderContext& context) const
{
    return sx::edges::buildTransferMask (getFields(), context, "Inside_Edge", "Inside_Edge_Preview",
                                         sx::edges::MergeRule::subtract);
}
