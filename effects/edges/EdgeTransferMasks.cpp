#include "effects/edges/EdgeTransferMasks.h"

#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxMaskResample.h"
#include "core/SxParallel.h"
#include "core/SxPlacementHandles.h"
#include "core/SxPropertySet.h"
#include "core/SxRandom.h"
#include "core/SxResourcePack.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace sx::edges
{
namespace
{
int drawIndex (int count)
{
    return (int) (nextSharedRandomFloat() * (float) count);
}

int drawBelow (int n)
{
    return (int) (nextSharedRandomFloat() * (float) n);
}

template <class Rule>
void mergeRows (SxImageAlphaByte& a, const SxImageAlphaByte& b, Rule rule)
{
    const int w = std::min (a.width, b.width), h = std::min (a.height, b.height);
    if (w <= 0 || h <= 0)
        return;
    sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1) {
        for (int y = y0; y < y1; ++y)
        {
            uint8_t* pa = a.getLinePointer (y);
            const uint8_t* pb = b.getLinePointer (y);
            for (int x = 0; x < w; ++x)
                pa[x] = (uint8_t) rule (pa[x], pb[x]);
        }
    });
}

using SharedMask = std::shared_ptr<const SxImageAlphaByte>;

/** The shared picture of index in set, or null when the index is outside the name list. */
SharedMask loadIndexed (const juce::String& set, int index)
{
    const auto names = getResourceGroupNames (set, false);
    if (index < 0 || index >= (int) names.size())
        return {};
    return loadSharedResourceAlphaByte (set, names[(size_t) index]);
}

SharedMask readTransferPicture (int index, bool fullSize, const juce::String& fullSet, const juce::String& previewSet)
{
    SharedMask mask;
    if (! fullSize)
        mask = loadIndexed (previewSet, index);
    // A preview set shorter than its full-size set still gives the picture.
    if (mask == nullptr)
        mask = loadIndexed (fullSet, index);
    return mask;
}

/** The pictures found during the current render, when one keeps them: saves
    the name lookups of records that share pictures. */
std::map<juce::String, SharedMask>* activePictures = nullptr;

/** The shared decoded picture (never changed: the builders turn copies). */
SharedMask findTransferPicture (int index, bool fullSize, const juce::String& fullSet, const juce::String& previewSet)
{
    if (activePictures == nullptr)
        return readTransferPicture (index, fullSize, fullSet, previewSet);
    const auto key = fullSet + (fullSize ? "/full/" : "/preview/") + juce::String (index);
    auto found = activePictures->find (key);
    if (found == activePictures->end())
        found = activePictures->emplace (key, readTransferPicture (index, fullSize, fullSet, previewSet)).first;
    return found->second;
}

#if defined(__SSE2__)
/** Sixteen rows of sixteen bytes turned into sixteen columns: four rounds of
    interleaving row j with row j + 8. */
inline void transpose16x16 (__m128i* v) noexcept
{
    for (int round = 0; round < 4; ++round)
    {
        __m128i t[16];
        for (int j = 0; j < 8; ++j)
        {
            t[2 * j] = _mm_unpacklo_epi8 (v[j], v[j + 8]);
            t[2 * j + 1] = _mm_unpackhi_epi8 (v[j], v[j + 8]);
        }
        for (int j = 0; j < 16; ++j)
            v[j] = t[j];
    }
}
#endif

bool transforms (int flipHoriz, int flipVert, int rotate) noexcept
{
    return flipHoriz != 0 || flipVert != 0 || rotate != 0;
}
} // namespace

namespace
{
struct Tap
{
    int i0, i1, weight;
};

/** The sample of resizeAlphaImage's bilinear draw for one output coordinate,
    with the same float steps (and the same pinning to the edge). */
Tap bilinearTap (int i, float sourceSpan, float inverseSpan, int sourceSide) noexcept
{
    const float destinationLeft = 0.0f, sourceLeft = 0.0f;
    float f = sourceSpan * ((float) i - destinationLeft) * inverseSpan + sourceLeft;
    f = std::clamp (f, 0.0f, (float) (sourceSide - 1));
    const int i0 = std::clamp ((int) f, 0, sourceSide - 1);
    const int i1 = i0 < sourceSide - 1 ? i0 + 1 : i0;
    return { i0, i1, (int) ((f - (float) i0) * 256.0f) };
}

/** Calls write (row pointer of y, x, value) for every pixel of a w x h
    bilinear resize of mask, the rows spread over sx::parallelRows. */
/** One source row interpolated along x for every output column. A strip
    keeps the last two, so a source row serves all the output rows between
    its neighbours without being interpolated again. */
struct InterpolatedRow
{
    int source = -1;
    std::vector<uint8_t> values;

    const uint8_t* get (const SxImageAlphaByte& mask, int row, const std::vector<Tap>& columns)
    {
        if (source != row)
        {
            const uint8_t* from = mask.getLinePointer (row);
            values.resize (columns.size());
            for (size_t x = 0; x < columns.size(); ++x)
            {
                const auto& c = columns[x];
                values[x] = (uint8_t) (((from[c.i0] * (256 - c.weight) + from[c.i1] * c.weight + 127) >> 8) & 0xff);
            }
            source = row;
        }
        return values.data();
    }
};

/** Calls write (row pointer of y, x, value) for every pixel of a w x h
    bilinear resize of mask, the rows spread over sx::parallelRows. */
template <class Write>
void forEachResizedValue (const SxImageAlphaByte& mask, int w, int h, uint8_t* out, Write write)
{
    const int mw = mask.width, mh = mask.height;
    const float sw = (float) mw, sh = (float) mh;
    const float ix = 1.0f / (float) std::max (w, 1), iy = 1.0f / (float) std::max (h, 1);
    std::vector<Tap> columns ((size_t) w);
    for (int x = 0; x < w; ++x)
        columns[(size_t) x] = bilinearTap (x, sw, ix, mw);
    const bool copies = mw == w && mh == h;
    sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1) {
        InterpolatedRow cached[2];
        for (int y = y0; y < y1; ++y)
        {
            uint8_t* row = out + (size_t) y * (size_t) w;
            if (copies)
            {
                const uint8_t* from = mask.getLinePointer (y);
                for (int x = 0; x < w; ++x)
                    write (row, x, from[x]);
                continue;
            }
            const auto r = bilinearTap (y, sh, iy, mh);
            // Keep the row the next output row will also read in its slot.
            if (cached[1].source == r.i0)
                std::swap (cached[0], cached[1]);
            const uint8_t* top = cached[0].get (mask, r.i0, columns);
            const uint8_t* bottom = cached[1].get (mask, r.i1, columns);
            const int wy = r.weight;
            for (int x = 0; x < w; ++x)
                write (row, x, (top[x] * (256 - wy) + bottom[x] * wy + 127) >> 8);
        }
    });
}

bool hasPixels (const SxImageAlphaByte& m) noexcept
{
    return m.values != nullptr && m.width > 0 && m.height > 0;
}

template <class Rule>
void resizeAndMerge (SxImageAlphaByte& a, const SxImageAlphaByte& b, Rule rule)
{
    forEachResizedValue (b, a.width, a.height, a.values, [rule] (uint8_t* row, int x, int value) {
        row[x] = (uint8_t) rule (row[x], value);
    });
}
} // namespace

void resizeMaskBilinearFrom (const SxImageAlphaByte& source, SxImageAlphaByte& destination, int w, int h)
{
    if (w < 0 || h < 0)
        return;
    auto* block = SxImageAlphaByte::allocateValues (w, h);
    if (hasPixels (source) && w > 0 && h > 0)
        forEachResizedValue (source, w, h, block, [] (uint8_t* row, int x, int value) {
            row[x] = (uint8_t) value;
        });
    destination.adoptValues (block, w, h);
}

void resizeMaskBilinear (SxImageAlphaByte& mask, int w, int h)
{
    resizeMaskBilinearFrom (mask, mask, w, h);
}

void mergeResizedMask (SxImageAlphaByte& a, const SxImageAlphaByte& b, MergeRule rule)
{
    if (! hasPixels (a))
        return;
    if (! hasPixels (b))
    {
        // An empty picture is all zero.
        SxImageAlphaByte zero (a.width, a.height);
        mergeMasks (a, zero, rule);
        return;
    }
    switch (rule)
    {
        case MergeRule::screen:
            resizeAndMerge (a, b, [] (int x, int y) {
                return screenValue (x, y);
            });
            break;
        case MergeRule::multiply:
            resizeAndMerge (a, b, [] (int x, int y) {
                return multiplyValue (x, y);
            });
            break;
        case MergeRule::subtract:
            resizeAndMerge (a, b, [] (int x, int y) {
                return subtractValue (x, y);
            });
            break;
        case MergeRule::subtractInverted:
            resizeAndMerge (a, b, [] (int x, int y) {
                return subtractValue (x, 255 - y);
            });
            break;
    }
}

void drawPlacementIntoMaskInStrips (const SxTransform& placement, SxImageAlphaByte& destination,
                                    const SxImageAlphaByte& source, bool bilinear, float opacity)
{
    const int w = destination.width, h = destination.height;
    // A one-column strip's clip rectangle can read as "no clip"; draw such masks at once.
    if (w <= 1 || h <= 1)
    {
        SxTransform t = placement;
        ::drawPlacementIntoMask (t, destination, source, nullptr, bilinear, opacity);
        return;
    }
    sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1) {
        // Each strip draws through its own copy: the draw refreshes the corners.
        SxTransform t = placement;
        const SxKernelRect strip { 0.0f, (float) y0, (float) (w - 1), (float) (y1 - 1) };
        ::drawPlacementIntoMask (t, destination, source, &strip, bilinear, opacity);
    });
}

ScopedTransferPictures::ScopedTransferPictures()
{
    if (activePictures == nullptr)
        activePictures = &pictures;
}

ScopedTransferPictures::~ScopedTransferPictures()
{
    if (activePictures == &pictures)
        activePictures = nullptr;
}

void mergeMasks (SxImageAlphaByte& a, const SxImageAlphaByte& b, MergeRule rule)
{
    switch (rule)
    {
        case MergeRule::screen:
            mergeRows (a, b, [] (int x, int y) {
                return screenValue (x, y);
            });
            break;
        case MergeRule::multiply:
            mergeRows (a, b, [] (int x, int y) {
                return multiplyValue (x, y);
            });
            break;
        case MergeRule::subtract:
            mergeRows (a, b, [] (int x, int y) {
                return subtractValue (x, y);
            });
            break;
        case MergeRule::subtractInverted:
            mergeRows (a, b, [] (int x, int y) {
                return subtractValue (x, 255 - y);
            });
            break;
    }
}

void randomizeTransferFields (CompositeTransferRecord& r, const juce::String& fullSet)
{
    const int count = getResourceGroupCount (fullSet);
    r.edge1 = drawIndex (count);
    r.edge2 = drawIndex (count);
    r.flipHoriz = drawBelow (2);
    r.flipVert = drawBelow (2);
    r.flipHoriz2 = drawBelow (2);
    r.flipVert2 = drawBelow (2);
    r.rotate1 = drawBelow (3);
    r.rotate2 = drawBelow (3);
    r.mergeOrMultiply = nextSharedRandomFloat();
}

void writeTransferFields (const CompositeTransferRecord& r, juce::PropertySet& parent, const juce::String& key)
{
    SxPropertySet fields;
    setIntProperty (fields, "edge1", r.edge1);
    setIntProperty (fields, "edge2", r.edge2);
    setIntProperty (fields, "flipHoriz", r.flipHoriz);
    setIntProperty (fields, "flipVert", r.flipVert);
    setIntProperty (fields, "flipHoriz2", r.flipHoriz2);
    setIntProperty (fields, "flipVert2", r.flipVert2);
    setIntProperty (fields, "rotate1", r.rotate1);
    setIntProperty (fields, "rotate2", r.rotate2);
    setFloatProperty (fields, "mergeOrMultiply", r.mergeOrMultiply);
    setNestedSetProperty (parent, key, fields);
}

void readTransferFields (CompositeTransferRecord& r, const juce::PropertySet& parent, const juce::String& key)
{
    SxPropertySet fields;
    if (! getNestedSetProperty (parent, key, fields))
        return;
    r.edge1 = fields.getIntValue ("edge1", 0);
    r.edge2 = fields.getIntValue ("edge2", 0);
    r.flipHoriz = fields.getIntValue ("flipHoriz", 0);
    r.flipVert = fields.getIntValue ("flipVert", 0);
    r.flipHoriz2 = fields.getIntValue ("flipHoriz2", 0);
    r.flipVert2 = fields.getIntValue ("flipVert2", 0);
    r.rotate1 = fields.getIntValue ("rotate1", 0);
    r.rotate2 = fields.getIntValue ("rotate2", 0);
    const double merge = fields.getDoubleValue ("mergeOrMultiply", 0.0);
    r.mergeOrMultiply = std::isfinite (merge) ? (float) merge : 0.0f;
}

void transformTransferMask (SxImageAlphaByte& mask, int flipHoriz, int flipVert, int rotate)
{
    const int w = mask.width, h = mask.height;
    if (w <= 0 || h <= 0)
        return;
    if (flipHoriz != 0)
        for (int y = 0; y < h; ++y)
            std::reverse (mask.getLinePointer (y), mask.getLinePointer (y) + w);
    if (flipVert != 0)
        for (int y = 0; y < h / 2; ++y)
            std::swap_ranges (mask.getLinePointer (y), mask.getLinePointer (y) + w, mask.getLinePointer (h - 1 - y));
    if (rotate == 1)
        mask.rotateCounterClockwise();
    else if (rotate != 0)
        mask.rotateClockwise();
}

SxImageAlphaByte* transformedTransferMask (const SxImageAlphaByte& source, int flipHoriz, int flipVert, int rotate)
{
    const int w = source.width, h = source.height;
    if (w <= 0 || h <= 0 || source.values == nullptr)
        return new SxImageAlphaByte (source);
    const bool turns = rotate != 0;
    auto* out = new SxImageAlphaByte();
    out->adoptValues (SxImageAlphaByte::allocateValues (w, h), turns ? h : w, turns ? w : h);
    auto sourceRow = [&] (int y) {
        return source.getLinePointer (flipVert != 0 ? h - 1 - y : y);
    };
    if (! turns)
    {
        sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1) {
            for (int y = y0; y < y1; ++y)
            {
                const uint8_t* from = sourceRow (y);
                if (flipHoriz != 0)
                    std::reverse_copy (from, from + w, out->getLinePointer (y));
                else
                    std::copy (from, from + w, out->getLinePointer (y));
            }
        });
        return out;
    }

    // Output row r is a source column and output column c a source row, so
    // output (r, c) = source (sourceColumn (r), sourceRowOf (c)). Rows are
    // written a block at a time so each source row is read once per block,
    // along a cache line, rather than once per output row.
    const bool counterClockwise = rotate == 1;
    auto sourceColumn = [&] (int r) {
        const int x = counterClockwise ? w - 1 - r : r;
        return flipHoriz != 0 ? w - 1 - x : x;
    };
    const int columnStep = (counterClockwise != (flipHoriz != 0)) ? -1 : 1;
    constexpr int blockRows = 16;
    sx::parallelRows (0, w, sx::rowsForPixels (h), [&] (int r0, int r1) {
        for (int b0 = r0; b0 < r1; b0 += blockRows)
        {
            const int n = std::min (blockRows, r1 - b0);
            const int first = sourceColumn (b0);
            uint8_t* rows[blockRows];
            for (int k = 0; k < n; ++k)
                rows[k] = out->getLinePointer (b0 + k);
            int c = 0;
#if defined(__SSE2__)
            if (n == blockRows)
            {
                // The block's sixteen source columns side by side in one load.
                const int low = columnStep > 0 ? first : first - (blockRows - 1);
                for (; c + 16 <= h; c += 16)
                {
                    __m128i v[16];
                    for (int i = 0; i < 16; ++i)
                        v[i] = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (
                            sourceRow (counterClockwise ? c + i : h - 1 - c - i) + low));
                    transpose16x16 (v);
                    for (int k = 0; k < 16; ++k)
                        _mm_storeu_si128 (reinterpret_cast<__m128i*> (rows[columnStep > 0 ? k : 15 - k] + c), v[k]);
                }
            }
#endif
            for (; c < h; ++c)
            {
                const uint8_t* from = sourceRow (counterClockwise ? c : h - 1 - c) + first;
                for (int k = 0; k < n; ++k)
                    rows[k][c] = from[k * columnStep];
            }
        }
    });
    return out;
}

SxImageAlphaByte* buildTransferMask (const CompositeTransferRecord& r, const LayerRenderContext& context,
                                     const juce::String& fullSet, const juce::String& previewSet, MergeRule rule)
{
    const int w = context.current != nullptr ? context.current->getWidth() : 0;
    const int h = context.current != nullptr ? context.current->getHeight() : 0;
    const bool fullSize = context.releaseIntermediates;

    const auto first = findTransferPicture (r.edge1, fullSize, fullSet, previewSet);
    const auto second = findTransferPicture (r.edge2, fullSize, fullSet, previewSet);

    // A picture is copied only to be turned; else it is read where it is kept.
    SxImageAlphaByte* result = nullptr;
    if (first)
    {
        if (transforms (r.flipHoriz, r.flipVert, r.rotate1))
        {
            auto turned = SxRef<SxImageAlphaByte>::adopt (transformedTransferMask (*first, r.flipHoriz, r.flipVert, r.rotate1));
            resizeMaskBilinear (*turned, w, h);
            result = turned.release();
        }
        else
        {
            result = new SxImageAlphaByte();
            resizeMaskBilinearFrom (*first, *result, w, h);
        }
    }
    else
    {
        result = new SxImageAlphaByte (w, h);
    }

    // A missing second picture is all zero, which every rule takes as a value too.
    if (second && transforms (r.flipHoriz2, r.flipVert2, r.rotate2))
    {
        const auto turned = SxRef<SxImageAlphaByte>::adopt (transformedTransferMask (*second, r.flipHoriz2, r.flipVert2, r.rotate2));
        mergeResizedMask (*result, *turned, rule);
    }
    else if (second)
    {
        mergeResizedMask (*result, *second, rule);
    }
    else
    {
        SxImageAlphaByte zero;
        mergeResizedMask (*result, zero, rule);
    }
    return result;
}
} // namespace sx::edges
