/*
 * Binds the shared layer base to one static table of record callbacks; the base keeps a reference
 * to it, so the table must outlive each layer built on it.
 */
#include "effects/support/TextureEffect.h"

const TextureLayerKind TextureEffect::kind { "Texture",
                                             "UserTextureEdges",
                                             randomizeTextureTransfer,
                                             buildTextureTransferMask,
                                             readTextureTransfer,
                                             writeTextureTransfer,
                                             2,
                                             sx::edges::MergeRule::screen };

TextureEffect::TextureEffect()
    : TextureLayerBase (kind)
{
}
