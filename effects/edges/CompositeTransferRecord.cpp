/*
 * Binds two families of transfer records, texture and scratch, to one shared set of helpers in
 * sx::edges. The families differ here only in the picture set names handed on: randomizing passes
 * the full-size set, while building masks and finding pictures pass the preview set as well.
 * Reading and writing pass no set name, so the stored form is the same for both and only the
 * caller's key tells them apart.
 */
#include "effects/edges/CompositeTransferRecord.h"

#include "effects/edges/EdgeTransferMasks.h"

using sx::edges::MergeRule;

namespace
{
// The pack's picture sets of each family: full size, then the previews'.
constexpr const char* textureSet = "Texture";
constexpr const char* texturePreviewSet = "Texture_Preview";
constexpr const char* scratchSet = "Scratches";
constexpr const char* scratchPreviewSet = "Scratches_Preview";

// Shared by both families; only the two set names vary.
SxImageAlphaByte* buildPlainMask (const CompositeTransferRecord& r, const LayerRenderContext& context,
                                  const juce::String& fullSet, const juce::String& previewSet)
{
    // The record keeps the choice as a number: 0.7 multiplies, while 0.5 itself and anything lower
    // subtracts the inverted mask.
    const auto rule = r.mergeOrMultiply > 0.5f ? MergeRule::multiply : MergeRule::subtractInverted;
    return sx::edges::buildTransferMask (r, context, fullSet, previewSet, rule);
}
} // namespace

void randomizeTextureTransfer (CompositeTransferRecord& r)
{
    sx::edges::randomizeTransferFields (r, textureSet);
}
void randomizeScratchTransfer (CompositeTransferRecord& r)
{
    sx::edges::randomizeTransferFields (r, scratchSet);
}

void writeTextureTransfer (const CompositeTransferRecord& r, juce::PropertySet& parent, const juce::String& key)
{
    // Same call as the scratch writer, so two records under one parent need different keys.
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
    return buildPlainMask (r, context, textureSet, texturePreviewSet);
}

SxImageAlphaByte* buildScratchTransferMask (const CompositeTransferRecord& r, const LayerRenderContext& context)
{
    return buildPlainMask (r, context, scratchSet, scratchPreviewSet);
}

// Takes the whole list of records in one call, with the same two set names that the mask builder
// uses.
void findTextureTransferPictures (const std::vector<CompositeTransferRecord>& records,
                                  const LayerRenderContext& context)
{
    sx::edges::findPicturesAtOnce (records, context, textureSet, texturePreviewSet);
}

void findScratchTransferPictures (const std::vector<CompositeTransferRecord>& records,
                                  const LayerRenderContext& context)
{
    sx::edges::findPicturesAtOnce (records, context, scratchSet, scratchPreviewSet);
}
