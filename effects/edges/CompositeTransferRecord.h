#pragma once
// The plain transfer record of the texture and scratch masks, with its two
// families of free functions (texture pictures and scratch pictures).
#include "layers/LayerRenderContext.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

class SxImageAlphaByte;

/** Which two pictures of an image set make one mask, how each is mirrored
    and turned, and how the two are merged. Held by value in lists. */
struct CompositeTransferRecord
{
    int32_t edge1 = 0;     ///< index of the first picture in the set's name list
    int32_t edge2 = 0;     ///< index of the second picture
    int32_t flipHoriz = 0; ///< mirror the first picture left to right
    int32_t flipVert = 0;  ///< mirror the first picture top to bottom
    int32_t flipHoriz2 = 0;
    int32_t flipVert2 = 0;
    int32_t rotate1 = 0; ///< 0 none, 1 a quarter turn counter-clockwise, other a quarter turn clockwise
    int32_t rotate2 = 0;
    float mergeOrMultiply = 0.0f; ///< above 0.5 selects the first merge rule

    bool operator== (const CompositeTransferRecord& o) const noexcept
    {
        return edge1 == o.edge1 && edge2 == o.edge2 && flipHoriz == o.flipHoriz && flipVert == o.flipVert
               && flipHoriz2 == o.flipHoriz2 && flipVert2 == o.flipVert2 && rotate1 == o.rotate1 && rotate2 == o.rotate2
               && mergeOrMultiply == o.mergeOrMultiply;
    }
    bool operator!= (const CompositeTransferRecord& o) const noexcept { return ! operator== (o); }
};

/** All nine fields drawn anew from the shared seeded generator, indices
    bounded by the full-size "Texture" / "Scratches" set. */
void randomizeTextureTransfer (CompositeTransferRecord& record);
void randomizeScratchTransfer (CompositeTransferRecord& record);

/** The record's stored form (XML of a nested set) under key, replacing any value there. */
void writeTextureTransfer (const CompositeTransferRecord& record, juce::PropertySet& parent, const juce::String& key);
void writeScratchTransfer (const CompositeTransferRecord& record, juce::PropertySet& parent, const juce::String& key);

/** Reads the record back; a parent without a readable value under key leaves it unchanged. */
void readTextureTransfer (CompositeTransferRecord& record, const juce::PropertySet& parent, const juce::String& key);
void readScratchTransfer (CompositeTransferRecord& record, const juce::PropertySet& parent, const juce::String& key);

/** A new mask (count 1, owned by the caller) of the context's current image
    size: the two pictures merged by multiplication when mergeOrMultiply is
    above 0.5, else the first minus the inverted second. Previews read the
    "_Preview" set. */
SxImageAlphaByte* buildTextureTransferMask (const CompositeTransferRecord& record, const LayerRenderContext& context);
SxImageAlphaByte* buildScratchTransferMask (const CompositeTransferRecord& record, const LayerRenderContext& context);

/** The pictures those masks of records read, decoded at once, one a thread,
    for the live sx::edges::ScopedTransferPictures (nothing without one). */
void findTextureTransferPictures (const std::vector<CompositeTransferRecord>& records,
                                  const LayerRenderContext& context);
void findScratchTransferPictures (const std::vector<CompositeTransferRecord>& records,
                                  const LayerRenderContext& context);
