#include "effects/edges/EdgeTransferMasks.h"

#include "core/SxCpu.h"
#include "core/SxDecodedPictureCache.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxKeptBlocks.h"
#include "core/SxMaskResample.h"
#include "core/SxParallel.h"
#include "core/SxPlacementHandles.h"
#include "core/SxPropertySet.h"
#include "core/SxRandom.h"
#include "core/SxResourcePack.h"
#include "core/SxTransform.h"
#include "effects/edges/EdgePlacementAvx2.h"
#include "effects/edges/EdgePlacementAvx512.h"
#include "effects/edges/EdgeResizeAvx2.h"
#include "effects/edges/EdgeResizeAvx512.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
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

template <class Body>
void withMergeRule (MergeRule rule, Body&& body)
{
    switch (rule)
    {
        case MergeRule::screen:
            body ([] (int x, int y) {
                return screenValue (x, y);
            });
            break;
        case MergeRule::multiply:
            body ([] (int x, int y) {
                return multiplyValue (x, y);
            });
            break;
        case MergeRule::subtract:
            body ([] (int x, int y) {
                return subtractValue (x, y);
            });
            break;
        case MergeRule::subtractInverted:
            body ([] (int x, int y) {
                return subtractValue (x, 255 - y);
            });
            break;
    }
}

/** out[x] = rule (a[x], b[x]) over n values; out may be a. */
void mergeRow (MergeRule rule, uint8_t* out, const uint8_t* a, const uint8_t* b, int n, bool avx2)
{
    const int done = ! avx2                   ? 0
                     : sx::cpuHasAvx512Vbmi() ? detail::mergeRowAvx512 ((int) rule, out, a, b, n)
                                              : detail::mergeRowAvx2 ((int) rule, out, a, b, n);
    withMergeRule (rule, [&] (auto merge) {
        for (int x = done; x < n; ++x)
            out[x] = (uint8_t) merge (a[x], b[x]);
    });
}

/** out = rule (a, b) over the part a and b share; out has a's size and may be a. */
void mergeRows (SxImageAlphaByte& out, const SxImageAlphaByte& a, const SxImageAlphaByte& b, MergeRule rule)
{
    const int w = std::min (a.width, b.width), h = std::min (a.height, b.height);
    if (w <= 0 || h <= 0)
        return;
    const bool avx2 = sx::cpuHasAvx2();
    sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            mergeRow (rule, out.getLinePointer (y), a.getLinePointer (y), b.getLinePointer (y), w, avx2);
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

/** The kept-picture key of index's picture as readTransferPicture finds it; empty when there is none. */
juce::String transferPictureKey (int index, bool fullSize, const juce::String& fullSet, const juce::String& previewSet)
{
    auto keyIn = [index] (const juce::String& set) {
        const auto names = getResourceGroupNames (set, false);
        if (index < 0 || index >= (int) names.size())
            return juce::String();
        return getSharedResourceKey (set, names[(size_t) index], "mask");
    };
    auto key = fullSize ? juce::String() : keyIn (previewSet);
    return key.isNotEmpty() ? key : keyIn (fullSet);
}

/** The picture readTransferPicture gives when it is kept already, else null
    (without reading or decoding anything). */
SharedMask keptTransferPicture (int index, bool fullSize, const juce::String& fullSet, const juce::String& previewSet)
{
    const auto key = transferPictureKey (index, fullSize, fullSet, previewSet);
    return key.isEmpty() ? SharedMask() : SxDecodedPictureCache::getInstance().findMask (key);
}

/** Runs each set's warm-up once, each on a thread of its own. Made after the
    shared store, so it is gone first and its threads never outlive the store. */
class SetWarmer
{
public:
    static SetWarmer& instance()
    {
        SxDecodedPictureCache::getInstance();
        static SetWarmer warmer;
        return warmer;
    }

    /** job is called with the flag that tells it the process is ending. */
    void warm (const juce::String& setKey, std::function<void (const std::atomic<bool>&)> job)
    {
        const std::lock_guard<std::mutex> hold (lock);
        if (warmed.insert (setKey).second)
            threads.emplace_back ([this, job = std::move (job)] { job (stopping); });
    }

    /** Stops and joins every warm-up; a set stopped part way is warmed again
        when next asked for. */
    void finish()
    {
        std::vector<std::thread> running;
        {
            const std::lock_guard<std::mutex> hold (lock);
            running.swap (threads);
            warmed.clear();
        }
        // Waits for the picture being decoded, not for the whole set.
        stopping = true;
        for (auto& t : running)
            t.join();
        stopping = false;
    }

    ~SetWarmer() { finish(); }

private:
    SetWarmer() = default;
    std::atomic<bool> stopping { false };
    std::mutex lock;
    std::set<juce::String> warmed;
    std::vector<std::thread> threads;
};

/** The pictures found during the current render, when one keeps them: saves
    the name lookups of records that share pictures. */
std::map<juce::String, SharedMask>* activePictures = nullptr;

/** The shared decoded pictures of count indices into out (never changed:
    the builders read them turned). The distinct pictures not kept yet are
    decoded at once, one a thread: the cache and the pack reader are safe
    from any thread, the render's own list is only touched here. */
void findTransferPicturesOf (const int* indices, int count, bool fullSize, const juce::String& fullSet,
                             const juce::String& previewSet, SharedMask* out)
{
    std::vector<juce::String> keys ((size_t) count);
    std::vector<int> reads; // the first position of each distinct index to read
    for (int i = 0; i < count; ++i)
    {
        if (activePictures != nullptr)
        {
            keys[(size_t) i] = fullSet + (fullSize ? "/full/" : "/preview/") + juce::String (indices[i]);
            if (auto found = activePictures->find (keys[(size_t) i]); found != activePictures->end())
            {
                out[i] = found->second;
                continue;
            }
        }
        if (std::none_of (reads.begin(), reads.end(), [&] (int r) {
                return indices[r] == indices[i];
            }))
            reads.push_back (i);
    }
    // Pictures kept already are taken at once; only the others are read on
    // the workers, which would otherwise be woken for a few look-ups.
    std::vector<int> decodes;
    for (const int i : reads)
        if ((out[i] = keptTransferPicture (indices[i], fullSize, fullSet, previewSet)) == nullptr)
            decodes.push_back (i);
    sx::parallelRows (0, (int) decodes.size(), 1, [&] (int r0, int r1) {
        for (int r = r0; r < r1; ++r)
        {
            const int i = decodes[(size_t) r];
            out[i] = readTransferPicture (indices[i], fullSize, fullSet, previewSet);
        }
    });
    for (int i = 0; i < count; ++i)
    {
        const auto read = std::find_if (reads.begin(), reads.end(), [&] (int r) {
            return indices[r] == indices[i];
        });
        if (read == reads.end())
            continue;
        out[i] = out[*read];
        if (activePictures != nullptr)
            activePictures->emplace (keys[(size_t) i], out[i]);
    }
}

void findTransferPictures (int first, int second, bool fullSize, const juce::String& fullSet,
                           const juce::String& previewSet, SharedMask& firstMask, SharedMask& secondMask)
{
    const int indices[2] = { first, second };
    SharedMask masks[2];
    findTransferPicturesOf (indices, 2, fullSize, fullSet, previewSet, masks);
    firstMask = masks[0];
    secondMask = masks[1];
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

/** Where each value of the picture mirrored and turned as
    transformTransferMask does lies in the untouched one: value (c, r) of the
    turned picture is source.values[rows[r] + columns[c]]. Reading through
    these offsets resizes the turned picture without making it. */
struct TurnedOffsets
{
    int width = 0, height = 0; // of the turned picture
    std::vector<size_t> rows, columns;

    TurnedOffsets (const SxImageAlphaByte& source, int flipHoriz, int flipVert, int rotate)
    {
        const int w = source.width, h = source.height;
        const bool turns = rotate != 0;
        width = turns ? h : w;
        height = turns ? w : h;
        rows.resize ((size_t) std::max (height, 0));
        columns.resize ((size_t) std::max (width, 0));
        // Mirrored first: column x of the mirrored picture is source column
        // mirrorX (x), row y source row mirrorY (y).
        auto mirrorX = [&] (int x) {
            return flipHoriz != 0 ? w - 1 - x : x;
        };
        auto mirrorY = [&] (int y) {
            return flipVert != 0 ? h - 1 - y : y;
        };
        // Unturned, a row is a row; turned, a row of the result is a column
        // of the mirrored picture (counted from its right when counter-clockwise).
        for (int r = 0; r < height; ++r)
            if (! turns)
                rows[(size_t) r] = (size_t) mirrorY (r) * (size_t) w;
            else
                rows[(size_t) r] = (size_t) mirrorX (rotate == 1 ? w - 1 - r : r);
        for (int c = 0; c < width; ++c)
            if (! turns)
                columns[(size_t) c] = (size_t) mirrorX (c);
            else
                columns[(size_t) c] = (size_t) mirrorY (rotate == 1 ? c : h - 1 - c) * (size_t) w;
    }
};

/** The values of the turned picture each output column reads (offsets
    within a row of it), and their weights. */
struct ColumnTaps
{
    std::vector<int32_t> at0, at1, weight;
    /** The taps by sixteen, for the one-load read of near values. */
    std::vector<detail::NearColumns> groups;
    /** The taps by sixty-four, for the one-permute read where AVX-512 runs. */
    std::vector<detail::NearBlock> blocks;

    void findNearGroups()
    {
        if (sx::cpuHasAvx512Vbmi())
        {
            blocks.resize (weight.size() / 64);
            detail::findNearBlocks (at0.data(), at1.data(), weight.data(), (int) blocks.size(), blocks.data());
        }
        groups.resize (weight.size() / 16);
        for (size_t g = 0; g < groups.size(); ++g)
        {
            auto& group = groups[g];
            group.near = true;
            for (size_t half = 0; half < 2; ++half)
            {
                const size_t first = g * 16 + half * 8;
                int32_t low = at0[first], high = at0[first];
                for (size_t i = first; i < first + 8; ++i)
                {
                    low = std::min ({ low, at0[i], at1[i] });
                    high = std::max ({ high, at0[i], at1[i] });
                }
                group.start[half] = low;
                group.near = group.near && low >= 0 && high - low < 16;
                for (size_t i = 0; i < 8 && group.near; ++i)
                {
                    group.at0[half * 8 + i] = (uint8_t) (at0[first + i] - low);
                    group.at1[half * 8 + i] = (uint8_t) (at1[first + i] - low);
                    group.weight[half * 8 + i] = (int16_t) weight[first + i];
                }
            }
        }
    }

    /** The leading values of out from the near taps into values[base ...]
        (bytes values in all), sixty-four or sixteen a step; how many. */
    int interpolateNear (const uint8_t* values, int bytes, int base, uint8_t* out, bool avx2) const
    {
        if (! avx2)
            return 0;
        if (sx::cpuHasAvx512Vbmi())
            return detail::interpolateBlocksAvx512 (values, bytes, base, blocks.data(), (int) blocks.size(),
                                                    groups.data(), (int) groups.size(), at0.data(), at1.data(),
                                                    weight.data(), out);
        return detail::interpolateNearAvx2 (values, bytes, base, groups.data(), (int) groups.size(), at0.data(),
                                            at1.data(), weight.data(), out);
    }
};

/** The taps of n outputs resized from side values, read at offsets
    (one per value of the side). */
ColumnTaps tapsAlong (const std::vector<size_t>& offsets, int side, int n)
{
    ColumnTaps taps;
    const float inverse = 1.0f / (float) std::max (n, 1);
    taps.at0.resize ((size_t) n);
    taps.at1.resize ((size_t) n);
    taps.weight.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const auto t = bilinearTap (i, (float) side, inverse, side);
        taps.at0[(size_t) i] = (int32_t) offsets[(size_t) t.i0];
        taps.at1[(size_t) i] = (int32_t) offsets[(size_t) t.i1];
        taps.weight[(size_t) i] = t.weight;
    }
    taps.findNearGroups();
    return taps;
}

/** One row of the turned picture interpolated along x for every output
    column. A strip keeps the last two, so a row serves all the output rows
    between its neighbours without being interpolated again. */
struct InterpolatedRow
{
    int source = -1;
    std::vector<uint8_t> values;

    const uint8_t* get (const SxImageAlphaByte& picture, const TurnedOffsets& turned, int row,
                        const ColumnTaps& columns, bool avx2)
    {
        if (source != row)
        {
            const int n = (int) columns.weight.size();
            const int base = (int) turned.rows[(size_t) row];
            values.resize ((size_t) n);
            const int done =
                columns.interpolateNear (picture.values, picture.width * picture.height, base, values.data(), avx2);
            const uint8_t* from = picture.values + base;
            for (int x = done; x < n; ++x)
            {
                const int w = columns.weight[(size_t) x];
                values[(size_t) x] =
                    (uint8_t) (((from[columns.at0[(size_t) x]] * (256 - w) + from[columns.at1[(size_t) x]] * w + 127)
                                >> 8)
                               & 0xff);
            }
            source = row;
        }
        return values.data();
    }
};

/** line[x] = (top[x] (256 - weight) + bottom[x] weight + 127) >> 8 over n values. */
void blendRows (const uint8_t* top, const uint8_t* bottom, int weight, int n, uint8_t* line, bool avx2)
{
    const int done = ! avx2                   ? 0
                     : sx::cpuHasAvx512Vbmi() ? detail::blendRowsAvx512 (top, bottom, weight, n, line)
                                              : detail::blendRowsAvx2 (top, bottom, weight, n, line);
    for (int x = done; x < n; ++x)
        line[x] = (uint8_t) ((top[x] * (256 - weight) + bottom[x] * weight + 127) >> 8);
}

/** The rows of a w x h bilinear resize of mask mirrored and turned as
    transformTransferMask does (the same bytes as resizing a turned copy),
    one at a time and from any thread: the taps are worked out once. */
class ResizedRows
{
public:
    /** What one strip keeps between its rows: the last two rows of the
        turned picture interpolated along x, so a row serves all the output
        rows between its neighbours. */
    struct Strip
    {
        InterpolatedRow cached[2];
    };

    ResizedRows (const SxImageAlphaByte& picture, int flipHoriz, int flipVert, int rotate, int w, int h)
        : mask (picture), turned (picture, flipHoriz, flipVert, rotate),
          columns (tapsAlong (turned.columns, turned.width, w)), width (w), height (h),
          copies (turned.width == w && turned.height == h)
    {}

    /** Output row y into values (width of them). */
    void row (Strip& strip, int y, uint8_t* values) const
    {
        if (copies)
        {
            const uint8_t* from = mask.values + turned.rows[(size_t) y];
            for (int x = 0; x < width; ++x)
                values[x] = from[turned.columns[(size_t) x]];
            return;
        }
        const auto r = bilinearTap (y, (float) turned.height, inverseHeight, turned.height);
        // Keep the row the next output row will also read in its slot.
        auto& cached = strip.cached;
        if (cached[1].source == r.i0)
            std::swap (cached[0], cached[1]);
        const uint8_t* top = cached[0].get (mask, turned, r.i0, columns, avx2);
        const uint8_t* bottom = cached[1].get (mask, turned, r.i1, columns, avx2);
        blendRows (top, bottom, r.weight, width, values, avx2);
    }

private:
    const SxImageAlphaByte& mask;
    const TurnedOffsets turned;
    ColumnTaps columns;
    const int width, height;
    const float inverseHeight = 1.0f / (float) std::max (height, 1);
    const bool copies;
    const bool avx2 = sx::cpuHasAvx2();
};

/** Calls write (row pointer of y, values, w) for every row of ResizedRows'
    resize of mask, the rows spread over sx::parallelRows. With store the
    values are formed in the rows themselves and write is not called. */
template <bool store, class Write>
void forEachResizedRow (const SxImageAlphaByte& mask, int flipHoriz, int flipVert, int rotate, int w, int h,
                        uint8_t* out, Write write)
{
    const ResizedRows rows (mask, flipHoriz, flipVert, rotate, w, h);
    sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1) {
        ResizedRows::Strip strip;
        std::vector<uint8_t> line (store ? 0 : (size_t) w);
        for (int y = y0; y < y1; ++y)
        {
            uint8_t* row = out + (size_t) y * (size_t) w;
            uint8_t* values = store ? row : line.data();
            rows.row (strip, y, values);
            if (! store)
                write (row, values, w);
        }
    });
}

bool hasPixels (const SxImageAlphaByte& m) noexcept
{
    return m.values != nullptr && m.width > 0 && m.height > 0;
}

/** How a picture is mirrored and turned before it is resized (transformTransferMask's fields). */
struct Turn
{
    int flipHoriz = 0, flipVert = 0, rotate = 0;
};

/** out (w x h) = the bilinear resize of source turned by t (rotate != 0),
    the bytes of forEachResizedRow, without reading across the source's rows:
    a turned picture's rows are the source's columns, so the resize's first
    blend (along them) mixes two whole source rows, and its second then walks
    that blend for one output column. The columns are made sixteen at a time
    and turned into place in 16 x 16 tiles. */
void resizeTurnedByColumns (const SxImageAlphaByte& source, Turn t, int w, int h, uint8_t* out)
{
    const TurnedOffsets turned (source, t.flipHoriz, t.flipVert, t.rotate);
    const int mw = turned.width, mh = turned.height, sw = source.width;
    const float ix = 1.0f / (float) std::max (w, 1);
    // Output column x blends the source rows (as offsets) first and second by weight.
    std::vector<size_t> first ((size_t) w), second ((size_t) w);
    std::vector<int> weight ((size_t) w);
    for (int x = 0; x < w; ++x)
    {
        const auto tap = bilinearTap (x, (float) mw, ix, mw);
        first[(size_t) x] = turned.columns[(size_t) tap.i0];
        second[(size_t) x] = turned.columns[(size_t) tap.i1];
        weight[(size_t) x] = tap.weight;
    }
    // Output row y reads two values of that blend: source columns.
    const ColumnTaps rows = tapsAlong (turned.rows, mh, h);
    const bool avx2 = sx::cpuHasAvx2();
    constexpr int tile = 16;
    const int blocks = (w + tile - 1) / tile;
    sx::parallelRows (0, blocks, std::max (1, sx::rowsForPixels (h * tile)), [&] (int b0, int b1) {
        std::vector<uint8_t> line ((size_t) sw), columns ((size_t) tile * (size_t) h);
        for (int b = b0; b < b1; ++b)
        {
            const int x0 = b * tile, n = std::min (tile, w - x0);
            for (int k = 0; k < n; ++k)
            {
                const int x = x0 + k;
                blendRows (source.values + first[(size_t) x], source.values + second[(size_t) x], weight[(size_t) x],
                           sw, line.data(), avx2);
                uint8_t* column = columns.data() + (size_t) k * (size_t) h;
                const int done = rows.interpolateNear (line.data(), sw, 0, column, avx2);
                for (int y = done; y < h; ++y)
                {
                    const int wy = rows.weight[(size_t) y];
                    column[y] = (uint8_t) ((line[(size_t) rows.at0[(size_t) y]] * (256 - wy)
                                            + line[(size_t) rows.at1[(size_t) y]] * wy + 127)
                                           >> 8);
                }
            }
            int y = n == tile && avx2 ? detail::columnsIntoRowsAvx2 (columns.data(), h, out + x0, w) : 0;
#if defined(__SSE2__)
            if (n == tile)
                for (; y + tile <= h; y += tile)
                {
                    __m128i v[tile];
                    for (int k = 0; k < tile; ++k)
                        v[k] = _mm_loadu_si128 (
                            reinterpret_cast<const __m128i*> (columns.data() + (size_t) k * (size_t) h + (size_t) y));
                    transpose16x16 (v);
                    for (int i = 0; i < tile; ++i)
                        _mm_storeu_si128 (
                            reinterpret_cast<__m128i*> (out + (size_t) (y + i) * (size_t) w + (size_t) x0), v[i]);
                }
#endif
            for (; y < h; ++y)
                for (int k = 0; k < n; ++k)
                    out[(size_t) y * (size_t) w + (size_t) (x0 + k)] = columns[(size_t) k * (size_t) h + (size_t) y];
        }
    });
}

enum class ResizeRoute
{
    rows,
    turnedCopy,
    columns
};

/** How a w x h resize of source turned by t reads it. A turned read strides
    across the source's rows, one value per cache line, which costs more
    than reading whole source rows once the output has more than an eighth
    of the source's pixels. Reading by columns interpolates every output
    value twice, so an output taller than the turned picture turns a copy
    instead, whose rows serve several output rows; an output of the turned
    picture's own size is a plain turned copy. */
ResizeRoute resizeRoute (const SxImageAlphaByte& source, Turn t, int w, int h) noexcept
{
    const bool turnedSize = w == source.height && h == source.width;
    if (t.rotate == 0 || turnedSize || 8 * (size_t) w * (size_t) h <= (size_t) source.width * (size_t) source.height)
        return ResizeRoute::rows;
    return h > source.width ? ResizeRoute::turnedCopy : ResizeRoute::columns;
}

/** Calls write as forEachResizedRow does for source turned by t, by the route resizeRoute gives. */
template <bool store, class Write>
void forEachResizedTurnedRow (const SxImageAlphaByte& source, Turn t, int w, int h, uint8_t* out, Write write)
{
    const auto route = resizeRoute (source, t, w, h);
    if (route == ResizeRoute::rows)
        forEachResizedRow<store> (source, t.flipHoriz, t.flipVert, t.rotate, w, h, out, write);
    else if (route == ResizeRoute::turnedCopy)
    {
        const auto turned =
            SxRef<SxImageAlphaByte>::adopt (transformedTransferMask (source, t.flipHoriz, t.flipVert, t.rotate));
        forEachResizedRow<store> (*turned, 0, 0, 0, w, h, out, write);
    }
    else if (store)
        resizeTurnedByColumns (source, t, w, h, out);
    else
    {
        // Every value is written: a kept block serves without being cleared or faulted in.
        const size_t n = (size_t) w * (size_t) h;
        uint8_t* resized = sx::takeKeptBlock (n);
        if (resized == nullptr)
            resized = SxImageAlphaByte::allocateValues (w, h);
        resizeTurnedByColumns (source, t, w, h, resized);
        sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                write (out + (size_t) y * (size_t) w, resized + (size_t) y * (size_t) w, w);
        });
        sx::keepOrFree (resized, n);
    }
}

void mergeResized (SxImageAlphaByte& a, const SxImageAlphaByte& b, Turn t, MergeRule rule)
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
    const bool avx2 = sx::cpuHasAvx2();
    forEachResizedTurnedRow<false> (b, t, a.width, a.height, a.values,
                                    [rule, avx2] (uint8_t* row, const uint8_t* values, int n) {
                                        mergeRow (rule, row, row, values, n, avx2);
                                    });
}

void resizeFrom (const SxImageAlphaByte& source, Turn t, SxImageAlphaByte& destination, int w, int h)
{
    if (w < 0 || h < 0)
        return;
    // A resize writes every value, so a kept block need not be cleared first.
    const bool draws = hasPixels (source) && w > 0 && h > 0;
    uint8_t* block = draws ? sx::takeKeptBlock ((size_t) w * (size_t) h) : nullptr;
    if (block == nullptr)
        block = SxImageAlphaByte::allocateValues (w, h);
    if (draws)
        forEachResizedTurnedRow<true> (source, t, w, h, block, [] (uint8_t*, const uint8_t*, int) {});
    destination.adoptValues (block, w, h);
}
/** Masks up to this many pixels (thumbnails) are kept once reduced: a
    thumbnail job renders the same records again for every photo. */
constexpr size_t keptReducedPixels = (size_t) 512 * 512;

/** picture (kept under key) turned by t and reduced to w x h, made once and
    kept beside the decoded pictures. */
SharedMask reducedTransferPicture (const SharedMask& picture, const juce::String& key, Turn t, int w, int h)
{
    auto reduce = [&] {
        auto* mask = new SxImageAlphaByte();
        resizeFrom (*picture, t, *mask, w, h);
        return mask;
    };
    if (key.isEmpty())
        return SharedMask (reduce(), [] (const SxImageAlphaByte* m) {
            const_cast<SxImageAlphaByte*> (m)->decRef();
        });
    // Every turn other than 1 is the clockwise one.
    const int turn = t.rotate == 0 ? 0 : t.rotate == 1 ? 1 : 2;
    const auto reducedKey = key + "/" + juce::String (t.flipHoriz != 0 ? 1 : 0) + juce::String (t.flipVert != 0 ? 1 : 0)
                            + juce::String (turn) + "/" + juce::String (w) + "x" + juce::String (h);
    return SxDecodedPictureCache::getInstance().getMask (reducedKey, reduce);
}

/** Whether a preview set of count pictures of this many values each keeps
    its pictures' transposes beside them: the set and its transposes fit
    well within the shared store. */
bool keepsTransposes (int count, size_t pictureValues)
{
    return 2 * (size_t) std::max (count, 0) * pictureValues <= SxDecodedPictureCache::getInstance().getByteLimit() / 2;
}

/** Whether a build reads its turned pictures through their kept transposes:
    a preview's, when its set keeps them (judged by the first picture). */
bool usesTransposes (const SharedMask& first, bool fullSize, const juce::String& fullSet)
{
    return ! fullSize && first != nullptr
           && keepsTransposes (getResourceGroupCount (fullSet), (size_t) first->width * (size_t) first->height);
}

/** picture (kept under key) turned as transformTransferMask turns it with
    flipVert and a clockwise turn: its transpose, made once and kept beside it. */
SharedMask keptTranspose (const SharedMask& picture, const juce::String& key)
{
    return SxDecodedPictureCache::getInstance().getMask (key + "/transposed", [&] {
        return transformedTransferMask (*picture, 0, 1, 2);
    });
}

/** The picture a resize of picture turned by t reads, and how: a preview's
    turned picture is its kept transpose mirrored, read along its rows (the
    same values as the turned read, which strides across the picture's rows
    and costs more). Unturned, without a key or a kept transpose, picture and t. */
std::pair<SharedMask, Turn> readAlongRows (const SharedMask& picture, const juce::String& key, Turn t)
{
    if (t.rotate == 0 || picture == nullptr || key.isEmpty())
        return { picture, t };
    auto transposed = keptTranspose (picture, key);
    if (transposed == nullptr)
        return { picture, t };
    // Turned row r is source column (counter-clockwise) w - 1 - r or r, then
    // mirrored; turned column c source row c or h - 1 - c, then mirrored.
    const int counterClockwise = t.rotate == 1 ? 1 : 0;
    return { transposed, Turn { (1 - counterClockwise) ^ (t.flipVert != 0 ? 1 : 0),
                                counterClockwise ^ (t.flipHoriz != 0 ? 1 : 0), 0 } };
}

/** A picture of a mask build read one output row at a time, where
    forEachResizedTurnedRow resizes it by rows (of the picture itself or of a
    turned copy of it), the same bytes; a missing or empty picture gives
    rows of zero. */
class PictureRows
{
public:
    PictureRows (SharedMask source, Turn t, int w, int h) : picture (std::move (source)), width (w)
    {
        if (picture == nullptr || ! hasPixels (*picture))
            return;
        const auto route = resizeRoute (*picture, t, w, h);
        if (route == ResizeRoute::rows)
            rows.emplace (*picture, t.flipHoriz, t.flipVert, t.rotate, w, h);
        else if (route == ResizeRoute::turnedCopy)
        {
            turned =
                SxRef<SxImageAlphaByte>::adopt (transformedTransferMask (*picture, t.flipHoriz, t.flipVert, t.rotate));
            rows.emplace (*turned, 0, 0, 0, w, h);
        }
        else
            byRows = false; // resized by columns
    }

    /** Whether row can give its rows: false where the resize goes by columns. */
    bool goesByRows() const noexcept { return byRows; }

    void row (ResizedRows::Strip& strip, int y, uint8_t* values) const
    {
        if (rows)
            rows->row (strip, y, values);
        else
            std::memset (values, 0, (size_t) width);
    }

private:
    SharedMask picture;
    SxRef<SxImageAlphaByte> turned;
    std::optional<ResizedRows> rows;
    int width = 0;
    bool byRows = true;

    JUCE_DECLARE_NON_COPYABLE (PictureRows)
};

/** buildTransferMask's mask of one record, from its pictures as found, in
    separate walks: the first picture resized into the mask, the second
    resized and merged into it. */
SxImageAlphaByte* buildTransferMaskInPasses (const CompositeTransferRecord& r, const SharedMask& first,
                                             const SharedMask& second, int w, int h, bool fullSize,
                                             const juce::String& fullSet, const juce::String& previewSet,
                                             MergeRule rule)
{
    if (first && second && w > 0 && h > 0 && (size_t) w * (size_t) h <= keptReducedPixels)
    {
        // Merging the reduced pictures gives the bytes of merging while reducing.
        const auto a = reducedTransferPicture (first, transferPictureKey (r.edge1, fullSize, fullSet, previewSet),
                                               { r.flipHoriz, r.flipVert, r.rotate1 }, w, h);
        const auto b = reducedTransferPicture (second, transferPictureKey (r.edge2, fullSize, fullSet, previewSet),
                                               { r.flipHoriz2, r.flipVert2, r.rotate2 }, w, h);
        // Merged straight into the new mask: no copy of the first picture beforehand.
        auto* result = new SxImageAlphaByte (a->width, a->height);
        if (a->width == b->width && a->height == b->height)
            mergeRows (*result, *a, *b, rule);
        else
        {
            std::memcpy (result->values, a->values, (size_t) a->width * (size_t) a->height);
            mergeMasks (*result, *b, rule);
        }
        return result;
    }

    const bool transposes = usesTransposes (first, fullSize, fullSet);
    auto alongRows = [&] (const SharedMask& picture, int index, Turn t) {
        return transposes ? readAlongRows (picture, transferPictureKey (index, fullSize, fullSet, previewSet), t)
                          : std::pair<SharedMask, Turn> { picture, t };
    };
    auto* result = first ? new SxImageAlphaByte() : new SxImageAlphaByte (w, h);
    if (first)
    {
        const auto [picture, t] = alongRows (first, r.edge1, { r.flipHoriz, r.flipVert, r.rotate1 });
        resizeFrom (*picture, t, *result, w, h);
    }

    // A missing second picture is all zero, which every rule takes as a value too.
    const SxImageAlphaByte none;
    if (second)
    {
        const auto [picture, t] = alongRows (second, r.edge2, { r.flipHoriz2, r.flipVert2, r.rotate2 });
        mergeResized (*result, *picture, t, rule);
    }
    else
        mergeResized (*result, none, {}, rule);
    return result;
}
} // namespace

void resizeMaskBilinearFrom (const SxImageAlphaByte& source, SxImageAlphaByte& destination, int w, int h)
{
    resizeFrom (source, {}, destination, w, h);
}

void resizeMaskBilinear (SxImageAlphaByte& mask, int w, int h)
{
    resizeMaskBilinearFrom (mask, mask, w, h);
}

void mergeResizedMask (SxImageAlphaByte& a, const SxImageAlphaByte& b, MergeRule rule)
{
    mergeResized (a, b, {}, rule);
}

bool copyWithAlphaTimesMask (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source,
                             const SxImageAlphaByte& mask, SxImageRgbaBytes* copy)
{
    const int w = destination.getWidth(), h = destination.getHeight();
    if (destination.getPixels() == nullptr || source.getPixels() == nullptr || mask.values == nullptr
        || source.getWidth() != w || source.getHeight() != h || mask.width != w || mask.height != h)
        return false;
    if (copy != nullptr
        && (copy->getPixels() == nullptr || copy->getWidth() != w || copy->getHeight() != h || copy == &destination
            || copy == &source))
        return false;
    // The product of two bytes, as multiplyAlphaByMask forms it in single precision.
    static const std::vector<uint8_t> product = [] {
        std::vector<uint8_t> t (256 * 256);
        for (int a = 0; a < 256; ++a)
            for (int m = 0; m < 256; ++m)
                t[(size_t) (a * 256 + m)] = (uint8_t) (int) ((float) a * ((float) m / 255.0f));
        return t;
    }();
    const bool avx2 = sx::cpuHasAvx2(), avx512 = sx::cpuHasAvx512Vbmi();
    sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1) {
        for (int y = y0; y < y1; ++y)
        {
            uint8_t* d = destination.getLinePointer (y);
            const uint8_t* s = source.getLinePointer (y);
            const uint8_t* m = mask.getLinePointer (y);
            int done = avx512 ? detail::copyWithAlphaTimesMaskAvx512 (d, s, m, w) : 0;
            done += avx2 ? detail::copyWithAlphaTimesMaskAvx2 (d + (size_t) done * 4, s + (size_t) done * 4, m + done,
                                                               w - done)
                         : 0;
            std::memcpy (d + (size_t) done * 4, s + (size_t) done * 4, (size_t) (w - done) * 4);
            for (int x = done; x < w; ++x)
                d[(size_t) x * 4] = product[(size_t) (d[(size_t) x * 4] * 256 + m[x])];
            // Copied while the row is still in the cache.
            if (copy != nullptr)
                std::memcpy (copy->getLinePointer (y), d, (size_t) w * 4);
        }
    });
    return true;
}

namespace
{
/** The samples placedSamplesAvx2 makes, one pixel at a time: the steps of
    drawPlacementIntoMask for a bilinear draw at full opacity over zero. */
void placedSamples (const float* u, const float* v, int from, int count, const SxImageAlphaByte& src, uint8_t* out)
{
    const int sw = src.width, sh = src.height;
    for (int i = from; i < count; ++i)
    {
        if (! (u[i] >= 0.0f && u[i] < 1.0f && v[i] >= 0.0f && v[i] < 1.0f))
        {
            out[i] = 0;
            continue;
        }
        out[i] = (uint8_t) placedBilinearSample (src, u[i] * (float) sw, v[i] * (float) sh);
    }
}
} // namespace

void placeMaskInStrips (const SxTransform& placement, SxImageAlphaByte& destination, const SxImageAlphaByte& source)
{
    const int w = destination.width, h = destination.height;
    if (destination.values == nullptr || w <= 0 || h <= 0)
        return;
    SxTransform t = placement;
    t.updateCorners();
    const bool draws = source.values != nullptr && source.width > 0 && source.height > 0 && ! t.isDegenerate();
    // The rows and columns drawPlacementIntoMask visits: the corners' bounds
    // and two more on each side; every other value stays zero.
    const SxKernelRect whole = SxKernelRect::ofSize (w, h);
    SxKernelRect region = getPlacementBounds (t);
    if (! region.isUnset() && ! region.isAllZero())
    {
        region.left -= 2;
        region.top -= 2;
        region.right += 2;
        region.bottom += 2;
    }
    clipRectToBounds (region, whole);
    const int x0 = std::max (0, (int) region.left), yTop = std::max (0, (int) region.top);
    int xEnd = x0, yEnd = yTop;
    while (xEnd < w && (float) xEnd <= region.right)
        ++xEnd;
    while (yEnd < h && (float) yEnd <= region.bottom)
        ++yEnd;
    const bool avx2 = sx::cpuHasAvx2(), avx512 = sx::cpuHasAvx512Vbmi();
    // Unturned, v is the same along a row.
    const bool oneRowPair = t.axisU.y == 0.0f && t.k2 == 0.0f;
    sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int first, int end) {
        std::vector<float> us ((size_t) (xEnd - x0)), vs (us.size());
        for (int y = first; y < end; ++y)
        {
            uint8_t* row = destination.getLinePointer (y);
            if (! draws || y < yTop || y >= yEnd || xEnd <= x0)
            {
                std::memset (row, 0, (size_t) w);
                continue;
            }
            std::memset (row, 0, (size_t) x0);
            std::memset (row + xEnd, 0, (size_t) (w - xEnd));
            const int n = xEnd - x0;
            placementRowToLocal (t, x0, y, n, us.data(), vs.data());
            int done = avx512 ? detail::placedSamplesAvx512 (us.data(), vs.data(), n, source.values, source.width,
                                                             source.height, oneRowPair, row + x0)
                              : 0;
            done += avx2 ? detail::placedSamplesAvx2 (us.data() + done, vs.data() + done, n - done, source.values,
                                                      source.width, source.height, oneRowPair, row + x0 + done)
                         : 0;
            placedSamples (us.data(), vs.data(), done, n, source, row + x0);
        }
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
    mergeRows (a, a, b, rule);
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
    // From one output column to the next the source row moves down or up one.
    const ptrdiff_t rowStep = counterClockwise == (flipVert == 0) ? w : -w;
    const bool avx512 = sx::cpuHasAvx512Vbmi();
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
                if (avx512)
                {
                    uint8_t* inOrder[blockRows];
                    for (int k = 0; k < blockRows; ++k)
                        inOrder[k] = rows[columnStep > 0 ? k : 15 - k];
                    c = detail::turnIntoRowsAvx512 (sourceRow (counterClockwise ? 0 : h - 1) + low, rowStep, h,
                                                    inOrder);
                }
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

void finishWarmingPictureSets()
{
    SetWarmer::instance().finish();
}

namespace
{
/** The records' pictures for the live ScopedTransferPictures, those not found
    yet decoded at once, one a thread; empty without one. */
std::vector<SharedMask> decodeRecordPictures (const std::vector<CompositeTransferRecord>& records,
                                              const LayerRenderContext& context, const juce::String& fullSet,
                                              const juce::String& previewSet)
{
    if (activePictures == nullptr || records.empty())
        return {};
    std::vector<int> indices;
    for (const auto& r : records)
    {
        indices.push_back (r.edge1);
        indices.push_back (r.edge2);
    }
    std::vector<SharedMask> found (indices.size());
    findTransferPicturesOf (indices.data(), (int) indices.size(), context.releaseIntermediates, fullSet, previewSet,
                            found.data());
    return found;
}
} // namespace

void findPicturesAtOnce (const std::vector<CompositeTransferRecord>& records, const LayerRenderContext& context,
                         const juce::String& fullSet, const juce::String& previewSet)
{
    decodeRecordPictures (records, context, fullSet, previewSet);
}

void findRecordPictures (const std::vector<CompositeTransferRecord>& records, const LayerRenderContext& context,
                         const juce::String& fullSet, const juce::String& previewSet)
{
    const auto found = decodeRecordPictures (records, context, fullSet, previewSet);
    const bool fullSize = context.releaseIntermediates;

    // A new edge draws its pictures at random from the whole set: the rest of
    // a set that fits well within the shared store is decoded once, on a thread
    // of its own, so neither this preview nor a later click waits for it.
    // Full-size pictures are too big to keep so.
    const auto firstFound = std::find_if (found.begin(), found.end(), [] (const SharedMask& m) {
        return m != nullptr;
    });
    if (fullSize || firstFound == found.end())
        return;
    const int count = getResourceGroupCount (fullSet);
    const size_t setBytes = (size_t) count * (size_t) (*firstFound)->width * (size_t) (*firstFound)->height;
    if (setBytes > SxDecodedPictureCache::getInstance().getByteLimit() / 3)
        return;
    // Keyed by a picture's key, which a new pack changes. The turned reads
    // go through the pictures' transposes: those are made here too.
    const bool transposes = keepsTransposes (count, (size_t) (*firstFound)->width * (size_t) (*firstFound)->height);
    SetWarmer::instance().warm (transferPictureKey (0, fullSize, fullSet, previewSet),
                                [count, fullSet, previewSet, transposes] (const std::atomic<bool>& stopping) {
                                    for (int i = 0; i < count && ! stopping; ++i)
                                    {
                                        const auto picture = readTransferPicture (i, false, fullSet, previewSet);
                                        const auto key = transferPictureKey (i, false, fullSet, previewSet);
                                        if (transposes && picture != nullptr && key.isNotEmpty())
                                            keptTranspose (picture, key);
                                    }
                                });
}

namespace
{
SxImageAlphaByte* buildTransferMasks (const std::vector<TransferMaskPart>& parts, const LayerRenderContext& context,
                                      const juce::String& fullSet, const juce::String& previewSet, MergeRule join,
                                      bool oneWalk)
{
    if (parts.empty())
        return nullptr;
    const int w = context.current != nullptr ? context.current->getWidth() : 0;
    const int h = context.current != nullptr ? context.current->getHeight() : 0;
    const bool fullSize = context.releaseIntermediates;

    std::vector<SharedMask> firsts (parts.size()), seconds (parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
        findTransferPictures (parts[i].record.edge1, parts[i].record.edge2, fullSize, fullSet, previewSet, firsts[i],
                              seconds[i]);

    // Each part's mask in its own walks, joined in order.
    auto inPasses = [&] {
        auto merged = mergedListMask (
            parts.size(),
            [&] (size_t i) {
                return buildTransferMaskInPasses (parts[i].record, firsts[i], seconds[i], w, h, fullSize, fullSet,
                                                  previewSet, parts[i].rule);
            },
            join);
        merged->incRef();
        return merged.get();
    };
    // Thumbnails' pictures come reduced and kept; an empty size has no rows.
    if (! oneWalk || w <= 0 || h <= 0 || (size_t) w * (size_t) h <= keptReducedPixels)
        return inPasses();

    // Every picture resized by rows: each strip makes its rows of all of
    // them and merges them as it goes, one walk over the mask in all.
    std::vector<std::unique_ptr<PictureRows>> pictures;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const auto& r = parts[i].record;
        const bool transposes = usesTransposes (firsts[i], fullSize, fullSet);
        auto add = [&] (const SharedMask& picture, int index, Turn turn) {
            const auto [read, t] =
                transposes && picture != nullptr
                    ? readAlongRows (picture, transferPictureKey (index, fullSize, fullSet, previewSet), turn)
                    : std::pair<SharedMask, Turn> { picture, turn };
            pictures.push_back (std::make_unique<PictureRows> (read, t, w, h));
            return pictures.back()->goesByRows();
        };
        if (! add (firsts[i], r.edge1, { r.flipHoriz, r.flipVert, r.rotate1 })
            || ! add (seconds[i], r.edge2, { r.flipHoriz2, r.flipVert2, r.rotate2 }))
            return inPasses();
    }
    // Every value is written: a kept block serves without being cleared.
    uint8_t* block = sx::takeKeptBlock ((size_t) w * (size_t) h);
    auto* result = new SxImageAlphaByte();
    result->adoptValues (block != nullptr ? block : SxImageAlphaByte::allocateValues (w, h), w, h);
    const bool avx2 = sx::cpuHasAvx2();
    sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1) {
        std::vector<ResizedRows::Strip> strips (pictures.size());
        std::vector<uint8_t> part ((size_t) w), second ((size_t) w);
        // A few rows a part at a time: one part's pictures' taps stay in
        // the cache over them, and so do the mask's rows between the parts.
        constexpr int rowsAtOnce = 16;
        for (int c0 = y0; c0 < y1; c0 += rowsAtOnce)
        {
            const int c1 = std::min (y1, c0 + rowsAtOnce);
            for (size_t i = 0; i < parts.size(); ++i)
                for (int y = c0; y < c1; ++y)
                {
                    // The first part is made in the mask's row, the others beside it and joined.
                    uint8_t* row = result->getLinePointer (y);
                    uint8_t* values = i == 0 ? row : part.data();
                    pictures[2 * i]->row (strips[2 * i], y, values);
                    pictures[2 * i + 1]->row (strips[2 * i + 1], y, second.data());
                    mergeRow (parts[i].rule, values, values, second.data(), w, avx2);
                    if (i > 0)
                        mergeRow (join, row, row, values, w, avx2);
                }
        }
    });
    return result;
}

} // namespace

SxImageAlphaByte* buildMergedTransferMasks (const std::vector<TransferMaskPart>& parts,
                                            const LayerRenderContext& context, const juce::String& fullSet,
                                            const juce::String& previewSet, MergeRule join)
{
    return buildTransferMasks (parts, context, fullSet, previewSet, join, true);
}

SxImageAlphaByte* buildTransferMask (const CompositeTransferRecord& r, const LayerRenderContext& context,
                                     const juce::String& fullSet, const juce::String& previewSet, MergeRule rule)
{
    return buildMergedTransferMasks ({ { r, rule } }, context, fullSet, previewSet, MergeRule::screen);
}
} // namespace sx::edges

namespace sx::reference
{
void resizeTransformedMaskBilinear (const SxImageAlphaByte& source, int flipHoriz, int flipVert, int rotate,
                                    SxImageAlphaByte& destination, int w, int h)
{
    sx::edges::resizeFrom (source, { flipHoriz, flipVert, rotate }, destination, w, h);
}

void mergeResizedTransformedMask (SxImageAlphaByte& a, const SxImageAlphaByte& b, int flipHoriz, int flipVert,
                                  int rotate, sx::edges::MergeRule rule)
{
    sx::edges::mergeResized (a, b, { flipHoriz, flipVert, rotate }, rule);
}

SxImageAlphaByte* buildMergedTransferMasksInPasses (const std::vector<sx::edges::TransferMaskPart>& parts,
                                                    const LayerRenderContext& context, const juce::String& fullSet,
                                                    const juce::String& previewSet, sx::edges::MergeRule join)
{
    return sx::edges::buildTransferMasks (parts, context, fullSet, previewSet, join, false);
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
} // namespace sx::reference
