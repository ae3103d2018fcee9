/*
 * Carries the nine fields of an edge mask between the class and the plain record, and hands that
 * record to shared functions that draw, store, read and build.
 */
#include "effects/edges/EdgeCompositeTransfer.h"

#include "effects/edges/EdgeTransferMasks.h"

CompositeTransferRecord EdgeCompositeTransfer::getFields() const noexcept
{
    // Filled by position, so the order must match the declaration order in
    // CompositeTransferRecord.
    return { edge1, edge2, flipHoriz, flipVert, flipHoriz2, flipVert2, rotate1, rotate2, mergeOrMultiply };
}

void EdgeCompositeTransfer::setFields (const CompositeTransferRecord& f) noexcept
{
    edge1 = f.edge1;
    edge2 = f.edge2;
    flipHoriz = f.flipHoriz;
    flipVert = f.flipVert;
    flipHoriz2 = f.flipHoriz2;
    flipVert2 = f.flipVert2;
    rotate1 = f.rotate1;
    rotate2 = f.rotate2;
    mergeOrMultiply = f.mergeOrMultiply;
}

void EdgeCompositeTransfer::randomize()
{
    auto fields = getFields();
    sx::edges::randomizeTransferFields (fields, pictureSet);
    setFields (fields);
}

void EdgeCompositeTransfer::saveToPropertySet (juce::PropertySet& parent, const juce::String& key) const
{
    sx::edges::writeTransferFields (getFields(), parent, key);
}

void EdgeCompositeTransfer::loadFromPropertySet (const juce::PropertySet& parent, const juce::String& key)
{
    // Starts from the current values, so whatever the read leaves alone survives setFields.
    auto fields = getFields();
    sx::edges::readTransferFields (fields, parent, key);
    setFields (fields);
}

sx::edges::MergeRule EdgeCompositeTransfer::mergeRule() const noexcept
{
    // Exactly 0.5 still multiplies.
    return mergeOrMultiply > 0.5f ? sx::edges::MergeRule::screen : sx::edges::MergeRule::multiply;
}

SxImageAlphaByte* EdgeCompositeTransfer::buildMask (const LayerRenderContext& context) const
{
    // mergeRule is virtual, so a derived record can change the merge without replacing buildMask.
    return sx::edges::buildTransferMask (getFields(), context, EdgeCompositeTransfer::pictureSet,
                                         EdgeCompositeTransfer::previewPictureSet, mergeRule());
}
