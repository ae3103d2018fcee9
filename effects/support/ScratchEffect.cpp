/*
 * Describes the scratch layer to TextureLayerBase through one static record of names, functions
 * and a multiply merge rule; the constructor only hands over that record, which all instances
 * share.
 */
#include "effects/support/ScratchEffect.h"

const TextureLayerKind ScratchEffect::kind { "Scratches",
                                             "UserScratchImages",
                                             randomizeScratchTransfer,
                                             buildScratchTransferMask,
                                             readScratchTransfer,
                                             writeScratchTransfer,
                                             3,
                                             sx::edges::MergeRule::multiply };

ScratchEffect::ScratchEffect()
    : TextureLayerBase (kind)
{
}
