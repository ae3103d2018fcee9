#include "effects/edges/CompositeTransferRecord.h"

#include "effects/edges/EdgeTransferMasks.h"

using sx::edges::MergeRule;

namespace
{
SxImageAlphaByte* buildPlainMask (const CompositeTransferRecord& r, const LayerRenderContext& context,
                                  const juce::String& fullSet, const juce::String& previewSet)
{
    const auto rule = r.mergeOrMultiply > 0.5f ? MergeRule::multiply : MergeRule::subtractInverted;
    return sx::edges::buildTransferMask (r, context, fullSet, previewSet, rule);
}
} // namespace

void randomizeTextureTransfer (CompositeTransferRecord& r)
{
    sx::edges::randomizeTransferFields (r, "Texture");
}
void randomizeScratchTransfer (CompositeTransferRecord& r)
{
    sx::edges::randomizeTransferFields (r, "Scratches");
}

void writeTextureTransfer (const CompositeTransferRecord& r, juce::PropertySet& parent, const juce::String& key)
{
    sx::edges::writeTransferFields (r, parent, key);
}

void writeScratchTransfer (const CompositeTransferRecord& r, juce::PropertySet& parent, const juce::String& key)
{
    sx::edges::writeTransferFields (r, parent, key);
}

void readTextureTransfer (CompositeTransferRecord& r, const juce::PropertySet& parent, const juce::String& key)
{
    sx::edges::readTransferFields (r, parent, key);
}

void readScratchTransfer (CompositeTransferRecord& r, const juce::PropertySet& parent, const juce::String& key)
{
    sx::edges::readTransferFields (r, parent, key);
}

SxImageAlphaByte* buildTextureTransferMask (const CompositeTransferRecord& r, const LayerRenderContext& context)
{
    return buildPlainMask (r, context, "Texture", "Texture_Preview");
}

SxImageAlphaByte* buildScratchTransferMask (const CompositeTransferRecord& r, const LayerRenderContext& context)
{
    return buildPlainMask (r, context, "Scratches", "Scratches_Preview");
}

void findTextureTransferPictures (const std::vector<CompositeTransferRecord>& records,
                                  const LayerRenderContext& context)
{
    sx::edges::findPicturesAtOnce (records, context, "Texture", "Texture_Preview");
}

void findScratchTransferPictures (const std::vector<CompositeTransferRecord>& records,
                                  const LayerRenderContext& context)
{
    sx::edges::findPicturesAtOnce (records, context, "Scratches", "Scratches_Preview");
}
