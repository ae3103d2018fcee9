#pragma once
// The transfer record of the edge masks: which two pictures of the inside
// edge set make one mask, how each is mirrored and turned, how they merge.
#include "effects/edges/CompositeTransferRecord.h"
#include "effects/edges/EdgeTransferMasks.h"
#include "layers/LayerRenderContext.h"

#include <juce_core/juce_core.h>

#include <cstdint>

class SxImageAlphaByte;

/** A value record of nine fields, copied by value. Drawn from the shared
    seeded generator (inside the render lock), stored as a nested set under
    a key of its owner, asked for its mask at render time. */
class EdgeCompositeTransfer
{
public:
    EdgeCompositeTransfer() = default;
    EdgeCompositeTransfer (const EdgeCompositeTransfer&) = default;
    EdgeCompositeTransfer& operator= (const EdgeCompositeTransfer&) = default;
    virtual ~EdgeCompositeTransfer() = default;

    /** All nine fields drawn anew; indices bounded by the "Inside_Edge" set. */
    virtual void randomize();
    /** The stored form under key, replacing any value there. */
    virtual void saveToPropertySet (juce::PropertySet& parent, const juce::String& key) const;
    /** The fields read back; a parent without a readable value under key
        leaves the record unchanged. */
    virtual void loadFromPropertySet (const juce::PropertySet& parent, const juce::String& key);
    /** How the two pictures merge: a screen when mergeOrMultiply is above
        0.5, else their product. */
    virtual sx::edges::MergeRule mergeRule() const noexcept;
    /** A new mask (count 1, the caller's) of the current image's size: the
        two pictures merged by mergeRule. */
    SxImageAlphaByte* buildMask (const LayerRenderContext& context) const;

    /** The picture sets every edge record reads: full-size renders the
        first, previews the second. */
    static constexpr const char* pictureSet = "Inside_Edge";
    static constexpr const char* previewPictureSet = "Inside_Edge_Preview";

    /** The nine fields as a plain record. */
    CompositeTransferRecord getFields() const noexcept;
    void setFields (const CompositeTransferRecord& fields) noexcept;

    int32_t edge1 = 0;
    int32_t edge2 = 0;
    int32_t flipHoriz = 0;
    int32_t flipVert = 0;
    int32_t flipHoriz2 = 0;
    int32_t flipVert2 = 0;
    int32_t rotate1 = 0;
    int32_t rotate2 = 0;
    float mergeOrMultiply = 0.0f;
};
