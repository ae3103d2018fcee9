#include "effects/edges/OutsideEdgeCompositeTransfer.h"

#include "effects/edges/EdgeTransferMasks.h"

SxImageAlphaByte* OutsideEdgeCompositeTransfer::buildMask (const LayerRenderContext& context) const
{
    return sx::edges::buildTransferMask (getFields(), context, EdgeCompositeTransfer::pictureSet,
                                         EdgeCompositeTransfer::previewPictureSet, sx::edges::MergeRule::subtract);
}
