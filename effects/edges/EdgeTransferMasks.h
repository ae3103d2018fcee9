#pragma once
// What the transfer records share: drawing the nine fields, their stored
// form, the picture pair turned into two masks of the render size, and the
// per-pixel merge rules (also used by the layers to combine record masks).
#include "core/SxImageAlphaByte.h"
#include "core/SxSmartPtr.h"
#include "effects/edges/CompositeTransferRecord.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class SxImageAlphaByte;
class SxTransform;

namespace sx::edges
{
/** a + trunc(b (255 - a) / 255): a screen in integer steps. */
constexpr inline int screenValue (int a, int b) noexcept
{
    return a + b * (255 - a) / 255;
}
/** trunc((b / 255) a) in single precision. */
inline int multiplyValue (int a, int b) noexcept
{
    return (int) ((float) b / 255.0f * (float) a);
}
/** max(0, a - b). */
constexpr inline int subtractValue (int a, int b) noexcept
{
    return a > b ? a - b : 0;
}

enum class MergeRule
{
    screen,          ///< screenValue
    multiply,        ///< multiplyValue
    subtract,        ///< subtractValue
    subtractInverted ///< subtractValue (a, 255 - b)
};

/** a = rule (a, b) per pixel over the part both masks cover, rows spread
    over sx::parallelRows. */
void mergeMasks (SxImageAlphaByte& a, const SxImageAlphaByte& b, MergeRule rule);

/** The masks build (i) makes for i below count (new, count 1 each, all of
    one size), the first as it is and each further one merged into it by
    rule in order; null for none. */
template <class Build>
SxRef<SxImageAlphaByte> mergedListMask (size_t count, Build build, MergeRule rule)
{
    SxRef<SxImageAlphaByte> merged;
    for (size_t i = 0; i < count; ++i)
    {
        auto mask = SxRef<SxImageAlphaByte>::adopt (build (i));
        if (! merged)
            merged = mask;
        else
            mergeMasks (*merged, *mask, rule);
    }
    return merged;
}

/** While one lives, the mask builders look each picture up once and work on
    copies of the shared decoded one: the records of one render often share
    pictures.
    Made by a render inside globalRenderLock, which keeps it to one thread;
    the first one made wins, later nested ones change nothing. */
class ScopedTransferPictures
{
public:
    ScopedTransferPictures();
    ~ScopedTransferPictures();

private:
    std::map<juce::String, std::shared_ptr<const SxImageAlphaByte>> pictures;

    JUCE_DECLARE_NON_COPYABLE (ScopedTransferPictures)
};

/** Nine draws of nextSharedRandomFloat in the stored order; indices are
    trunc(r x N) with N the item count of fullSet. */
void randomizeTransferFields (CompositeTransferRecord& record, const juce::String& fullSet);

void writeTransferFields (const CompositeTransferRecord& record, juce::PropertySet& parent, const juce::String& key);
/** Unchanged without a readable value; missing fields read as 0, non-finite
    mergeOrMultiply as 0. */
void readTransferFields (CompositeTransferRecord& record, const juce::PropertySet& parent, const juce::String& key);

/** resizeAlphaImage in mode 1 (bilinear, 8-bit weights), byte for byte, with
    the sample positions worked out once per column and row and the rows
    spread over sx::parallelRows. */
void resizeMaskBilinear (SxImageAlphaByte& mask, int newWidth, int newHeight);

/** destination = source resized as resizeMaskBilinear does; source is only
    read (it may be destination itself). */
void resizeMaskBilinearFrom (const SxImageAlphaByte& source, SxImageAlphaByte& destination, int newWidth, int newHeight);

/** a = rule (a, b resized to a's size as resizeMaskBilinear does) without
    keeping the resized b; an empty b counts as all zero. */
void mergeResizedMask (SxImageAlphaByte& a, const SxImageAlphaByte& b, MergeRule rule);

/** destination = sx::reference::drawPlacementIntoMaskInStrips of source (bilinear, full
    opacity) into an all-zero mask of destination's size, the same bytes,
    with every value written: destination's old values play no part. */
void placeMaskInStrips (const SxTransform& placement, SxImageAlphaByte& destination, const SxImageAlphaByte& source);

/** destination = source with its alpha times mask / 255 (truncated), in one
    walk over row strips: the bytes of copyPixelsFrom then multiplyAlphaByMask;
    the same bytes into copy too when given. All share one size (copy is
    neither of the others); false (nothing written) when they do not. */
bool copyWithAlphaTimesMask (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source,
                             const SxImageAlphaByte& mask, SxImageRgbaBytes* copy = nullptr);

/** Mirrors (rows reversed, then rows exchanged) and then turns the mask in place. */
void transformTransferMask (SxImageAlphaByte& mask, int flipHoriz, int flipVert, int rotate);

/** A new mask (count 1) holding source as transformTransferMask leaves a
    copy of it, made in one walk; source is only read. */
SxImageAlphaByte* transformedTransferMask (const SxImageAlphaByte& source, int flipHoriz, int flipVert, int rotate);

/** Finds the pictures of all the records for the live ScopedTransferPictures
    (nothing without one), the ones not found yet decoded at once, one a
    thread, so a new edge's records do not decode theirs in turn. The first
    preview of a set also starts the rest of the set decoding on a thread of
    its own, when it fits well within the shared store. */
/** Stops and joins the picture sets' warm-ups: the pack reader they go
    through asks the main component, which must outlive them. */
void finishWarmingPictureSets();

void findRecordPictures (const std::vector<CompositeTransferRecord>& records, const LayerRenderContext& context,
                         const juce::String& fullSet, const juce::String& previewSet);
/** The same decode at once, without warming the rest of the set. */
void findPicturesAtOnce (const std::vector<CompositeTransferRecord>& records, const LayerRenderContext& context,
                         const juce::String& fullSet, const juce::String& previewSet);

/** The record's two masks, transformed and resampled (bilinear) to the
    current image's size, merged by rule into a new mask (count 1). The
    full-size set serves full-size renders, the preview set previews; an
    index outside the preview set falls back to the full-size picture, one
    outside both (or a picture that cannot be read) counts as all zero. */
SxImageAlphaByte* buildTransferMask (const CompositeTransferRecord& record, const LayerRenderContext& context,
                                     const juce::String& fullSet, const juce::String& previewSet, MergeRule rule);

/** One record of a mask made of several, and how its two pictures merge. */
struct TransferMaskPart
{
    CompositeTransferRecord record;
    MergeRule rule = MergeRule::screen;
};

/** The parts' masks as buildTransferMask builds each, the first as it is and
    each further one merged into it by join in order, as a new mask (count 1);
    null without parts. Where every picture is resized by rows the whole mask
    is made in one walk, each strip resizing and merging its rows of all the
    pictures. */
SxImageAlphaByte* buildMergedTransferMasks (const std::vector<TransferMaskPart>& parts,
                                            const LayerRenderContext& context, const juce::String& fullSet,
                                            const juce::String& previewSet, MergeRule join);
} // namespace sx::edges

/** The plain steps the fast forms above are compared with; only tests and
    benches call them. */
namespace sx::reference
{
/** destination = source mirrored and turned as transformTransferMask does,
    then resized as resizeMaskBilinear does, through the record masks' own
    resize of a turned picture (which makes no turned copy where it can). */
void resizeTransformedMaskBilinear (const SxImageAlphaByte& source, int flipHoriz, int flipVert, int rotate,
                                    SxImageAlphaByte& destination, int newWidth, int newHeight);

/** sx::edges::mergeResizedMask of b mirrored and turned as transformTransferMask does. */
void mergeResizedTransformedMask (SxImageAlphaByte& a, const SxImageAlphaByte& b, int flipHoriz, int flipVert,
                                  int rotate, sx::edges::MergeRule rule);

/** sx::edges::buildMergedTransferMasks in separate walks: each record's
    first picture resized into its mask, the second resized and merged into
    it, and the masks merged in order; the same bytes. */
SxImageAlphaByte* buildMergedTransferMasksInPasses (const std::vector<sx::edges::TransferMaskPart>& parts,
                                                    const LayerRenderContext& context, const juce::String& fullSet,
                                                    const juce::String& previewSet, sx::edges::MergeRule join);

/** The plain form of sx::edges::placeMaskInStrips: drawPlacementIntoMask
    over the whole destination (no clip), in row strips spread over
    sx::parallelRows, each through its own copy of the placement; every pixel
    is drawn once, so the bytes are those of one call. */
void drawPlacementIntoMaskInStrips (const SxTransform& placement, SxImageAlphaByte& destination,
                                    const SxImageAlphaByte& source, bool bilinear, float opacity);
} // namespace sx::reference
