/*
 * Copies, scales and samples blocks of four-byte pixels. The scaling entry points go through
 * drawScaled, which hands rectangles of equal extent to copyRegion and otherwise has mappingOf
 * clip the destination and derive the scale for a bilinear or a box pass. Each pass has a plain
 * form, reached through sx::reference, and a fast form that splits the rows into strips and
 * repeats the plain arithmetic, truncations included. Rectangle edges are inclusive, so a width is
 * right - left + 1. The resize methods draw into a newly allocated block and adopt it last,
 * because the old pixels are the source until then.
 */
#include "core/SxResample.h"

#include "core/SxCpu.h"
#include "core/SxParallel.h"
#include "core/SxResampleAvx2.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// A block of pixels with its size: lets the resizers draw into a block they
// then hand to the buffer.
struct View
{
    // Not owned. Rows follow each other without padding, four bytes per pixel.
    uint8_t* pixels;
    int width, height;

    // The casts come before the products, so the offset is computed in size_t rather than int.
    // Neither row nor at checks its arguments; callers clip first.
    uint8_t* row (int y) const noexcept { return pixels + (size_t) y * (size_t) width * 4; }
    uint8_t* at (int x, int y) const noexcept { return row (y) + (size_t) x * 4; }
    bool empty() const noexcept { return pixels == nullptr || width <= 0 || height <= 0; }
};

// Yields writable pixels even for a const image, so the code using a view has to keep sources
// unwritten itself.
View viewOf (const SxImageRgbaBytes& b) noexcept { return { b.getPixels(), b.getWidth(), b.getHeight() }; }

inline int64_t truncToInt (float v) noexcept
{
    // Casting a float that the integer type cannot hold is undefined, so NaN becomes 0 and the
    // rest is limited to one billion either way. That also fits an int and leaves room for 64-bit
    // sums. Truncation goes toward zero: -0.7 gives 0, not -1.
    return std::isnan (v) ? 0 : (int64_t) std::clamp (v, -1.0e9f, 1.0e9f);
}

bool finite (const SxKernelRect& r) noexcept
{
    // One infinite edge is enough to turn the later differences and scales into infinities or NaN,
    // so callers reject the whole rectangle.
    return std::isfinite (r.left) && std::isfinite (r.top) && std::isfinite (r.right) && std::isfinite (r.bottom);
}

inline int clampByte (float v) noexcept
{
    // Truncates before limiting: 254.9 gives 254 and 255.9 gives 255. The value must fit an int
    // for the cast to be defined.
    const int i = (int) v;
    return i < 0 ? 0 : (i > 255 ? 255 : i);
}

// The four neighbours of a position clamped into the picture, and its fractions.
struct BilinearTaps
{
    // x1 equals x0 in the last column and y1 equals y0 in the last row, so no neighbour lies
    // outside the picture.
    int x0, x1, y0, y1;
    float fx, fy;
};

inline BilinearTaps bilinearTaps (const View& v, float x, float y) noexcept
{
    // Positions outside the picture take the edge pixel. With width 4, x = 5 becomes 3, giving x0
    // = x1 = 3 and fx = 0; x = 1.25 gives x0 = 1, x1 = 2 and fx = 0.25.
    const float xc = (x < 0.0f || std::isnan (x)) ? 0.0f : std::min (x, (float) (v.width - 1));
    const float yc = (y < 0.0f || std::isnan (y)) ? 0.0f : std::min (y, (float) (v.height - 1));
    const int y0 = std::clamp ((int) yc, 0, v.height - 1);
    const float fy = yc - (float) y0;
    const int y1 = y0 < v.height - 1 ? y0 + 1 : y0;
    const int x0 = (int) xc;
    const float fx = xc - (float) x0;
    const int x1 = x0 < v.width - 1 ? x0 + 1 : x0;
    return { x0, x1, y0, y1, fx, fy };
}

// The bilinear sampler, every step truncating.
uint32_t sampleBilinear (const View& v, float x, float y) noexcept
{
    if (v.empty())
        return 0;
    const auto [x0, x1, y0, y1, fx, fy] = bilinearTaps (v, x, y);
    const uint8_t* p00 = v.at (x0, y0);
    const uint8_t* p10 = v.at (x1, y0);
    const uint8_t* p01 = v.at (x0, y1);
    const uint8_t* p11 = v.at (x1, y1);
    uint32_t word = 0;
    for (int c = 0; c < 4; ++c)
    {
        // The row results are cut to whole numbers before they are mixed vertically, and that
        // shows in the output. With top pixels 10 and 11, bottom pixels 11 and 12 and both
        // fractions 0.5, the rows give 10 and 11 and the result is 10; without the early cuts it
        // would be 11.
        const int top = clampByte ((float) p00[c] * (1.0f - fx) + (float) p10[c] * fx);
        const int bottom = clampByte ((float) p01[c] * (1.0f - fx) + (float) p11[c] * fx);
        const int r = clampByte ((1.0f - fy) * (float) top + fy * (float) bottom);
        word |= (uint32_t) r << (8 * c);
    }
    return word;
}

// The same sampler with the four channels side by side: every product, sum
// and truncation is the single-precision step of the plain form.
uint32_t sampleBilinearSse2 (const View& v, float x, float y) noexcept
{
    if (v.empty())
        return 0;
    const auto [x0, x1, y0, y1, fx, fy] = bilinearTaps (v, x, y);
    // Widens the four bytes of a pixel to four floats, by way of 16 and 32 bits with zeros
    // interleaved. memcpy reads the word without asking for alignment.
    auto channels = [] (const uint8_t* p) {
        uint32_t word;
        std::memcpy (&word, p, 4);
        const __m128i zero = _mm_setzero_si128();
        return _mm_cvtepi32_ps (_mm_unpacklo_epi16 (_mm_unpacklo_epi8 (_mm_cvtsi32_si128 ((int) word), zero), zero));
    };
    // Weights are within 0 .. 1, so every sum lies in 0 .. 255 plus rounding
    // and the plain form's clamp after truncating never changes a value.
    auto truncated = [] (__m128 f) {
        return _mm_cvtepi32_ps (_mm_cvttps_epi32 (f));
    };
    const __m128 wx0 = _mm_set1_ps (1.0f - fx), wx1 = _mm_set1_ps (fx);
    const __m128 top =
        truncated (_mm_add_ps (_mm_mul_ps (channels (v.at (x0, y0)), wx0), _mm_mul_ps (channels (v.at (x1, y0)), wx1)));
    const __m128 bottom =
        truncated (_mm_add_ps (_mm_mul_ps (channels (v.at (x0, y1)), wx0), _mm_mul_ps (channels (v.at (x1, y1)), wx1)));
    const __m128i r = _mm_cvttps_epi32 (
        _mm_add_ps (_mm_mul_ps (_mm_set1_ps (1.0f - fy), top), _mm_mul_ps (_mm_set1_ps (fy), bottom)));
    // Narrows 32 to 16 to 8 bits. Both packs saturate, which changes nothing for values already
    // within 0 .. 255.
    const __m128i words = _mm_packs_epi32 (r, r);
    return (uint32_t) _mm_cvtsi128_si32 (_mm_packus_epi16 (words, words));
}

// Copies without scaling, placing the top left of s at p and clipping to both pictures. Source and
// destination may be the same buffer.
void copyRegion (const View& dst, const View& src, const SxKernelRect& s, juce::Point<float> p) noexcept
{
    if (dst.empty() || src.empty() || ! finite (s) || ! std::isfinite (p.x) || ! std::isfinite (p.y))
        return;
    const int64_t px = truncToInt (p.x), py = truncToInt (p.y);
    // The destination position where source pixel (0, 0) would land. With p.x = 10 and s.left = 3,
    // ox is 7, so source column 3 lands on column 10; subtracting ox later turns a destination
    // column back into a source column.
    const int64_t ox = truncToInt ((float) px - s.left), oy = truncToInt ((float) py - s.top);
    // The last column is inclusive and stops at the rectangle, the destination or the source,
    // whichever ends first. With ox = 7 and s.right = 5 it is at most 12.
    const int64_t x1 = std::min ({ truncToInt ((float) ox + s.right), (int64_t) dst.width - 1, ox + src.width - 1 });
    const int64_t y1 = std::min ({ truncToInt ((float) oy + s.bottom), (int64_t) dst.height - 1, oy + src.height - 1 });
    // Including ox keeps x0 - ox from going negative when the rectangle starts left of the source.
    const int64_t x0 = std::max ({ px, (int64_t) 0, ox });
    const int64_t y0 = std::max ({ py, (int64_t) 0, oy });
    // With equal sizes, a range covering the whole destination forces ox and oy to 0, so the
    // blocks correspond byte for byte and one copy does it.
    if (dst.width == src.width && dst.height == src.height && x0 == 0 && y0 == 0 && x1 == dst.width - 1
        && y1 == dst.height - 1 && px == 0 && py == 0)
    {
        // A buffer copied onto itself in place needs no work, and memcpy does not allow
        // overlapping blocks.
        if (dst.pixels != src.pixels)
            std::memcpy (dst.pixels, src.pixels, (size_t) dst.width * (size_t) dst.height * 4);
        return;
    }
    // Has to come before the byte count, where a negative width would turn into a huge unsigned
    // one.
    if (x1 < x0 || y1 < y0)
        return;
    const size_t bytes = (size_t) (x1 - x0 + 1) * 4;
    // Same buffer with a downward shift: walk the rows from the bottom.
    const bool upward = dst.pixels == src.pixels && oy > 0;
    for (int64_t i = 0; i <= y1 - y0; ++i)
    {
        const int64_t y = upward ? y1 - i : y0 + i;
        // memmove, because a sideways shift within one buffer makes the source and destination
        // parts of a row overlap.
        std::memmove (dst.at ((int) x0, (int) y), src.at ((int) (x0 - ox), (int) (y - oy)), bytes);
    }
}

struct Mapping
{
    int x0, x1, y0, y1; // destination range, inclusive
    // Source pixels per destination pixel: above 1 the picture shrinks, below 1 it grows.
    float sx, sy;
};

// Steps 2 and 3 of the scaler: the clipped destination range and the scale.
bool mappingOf (const View& dst, const SxKernelRect& s, const SxKernelRect& d, Mapping& m) noexcept
{
    // Only the range of pixels to draw is clipped. The scale below uses the unclipped rectangles,
    // so a destination hanging over the edge shows a cut picture, not a squeezed one.
    m.x0 = (int) std::max (truncToInt (d.left), (int64_t) 0);
    m.y0 = (int) std::max (truncToInt (d.top), (int64_t) 0);
    m.x1 = (int) std::min (truncToInt (d.right), (int64_t) dst.width - 1);
    m.y1 = (int) std::min (truncToInt (d.bottom), (int64_t) dst.height - 1);
    if (m.x1 < m.x0 || m.y1 < m.y0)
        return false;
    const int64_t dw = truncToInt (d.right - d.left + 1.0f), dh = truncToInt (d.bottom - d.top + 1.0f);
    if (dw <= 0 || dh <= 0)
        return false; // a destination below one pixel would divide by zero
    // Both extents are whole pixel counts with inclusive edges: a source of 0 .. 99 drawn to 0 ..
    // 49 gives 100 / 50 = 2.
    m.sx = (float) truncToInt (s.right - s.left + 1.0f) / (float) dw;
    m.sy = (float) truncToInt (s.bottom - s.top + 1.0f) / (float) dh;
    return true;
}

// The range of source positions (start, end) one destination step covers.
inline void coverage (float origin, float scale, float destOrigin, int i, float limit, int64_t& start, float& end) noexcept
{
    const float a = origin + ((float) i - destOrigin) * scale;
    const float b = origin + ((float) (i + 1) - destOrigin) * scale;
    // If the scale is zero or negative, b is not above a, and the step covers one pixel instead of
    // none. The limit is the source size, so positions past its far edge are not counted.
    end = std::min (a < b ? b : a + 1.0f, limit);
    // The start is truncated while the end stays fractional, so neighbouring steps can share a
    // pixel. At scale 2.5 from origin 0, step 0 covers 0, 1, 2 and step 1, from 2.5 to 5, covers
    // 2, 3, 4.
    start = truncToInt (a);
}

// Number of whole positions from start while below end.
inline int64_t positionsBelow (int64_t start, float end) noexcept
{
    // The last whole number strictly below end: 2 for 2.5, but 4 for 5. From start 0 and end 2.5
    // this counts 3, the same positions that the loops of boxPixelPlain visit.
    const int64_t last = (int64_t) std::ceil (std::clamp (end, -2.0e9f, 2.0e9f)) - 1;
    return std::max<int64_t> (0, last - start + 1);
}

//==============================================================================
// Plain forms.

void bilinearPlain (const View& dst, const View& src, const SxKernelRect& s, const SxKernelRect& d, const Mapping& m)
{
    for (int y = m.y0; y <= m.y1; ++y)
        for (int x = m.x0; x <= m.x1; ++x)
        {
            // Maps the pixel's corner, not its centre. Enlarging two columns to four gives scale
            // 0.5 and positions 0, 0.5, 1 and 1.5, the last of which the sampler clamps to 1.
            const uint32_t w = sampleBilinear (src, ((float) x - d.left) * m.sx + s.left, ((float) y - d.top) * m.sy + s.top);
            std::memcpy (dst.at (x, y), &w, 4);
        }
}

uint32_t boxPixelPlain (const View& src, int64_t r0, float rowEnd, int64_t c0, float colEnd) noexcept
{
    float sum[4] = { 0, 0, 0, 0 };
    int64_t count = 0;
    for (int64_t r = r0; (float) r < rowEnd; ++r)
        for (int64_t c = c0; (float) c < colEnd; ++c)
        {
            // Counted before the bounds test, so positions left of or above the source weigh in as
            // zeros. Three positions, one outside and two of value 100, give 200 / 3, stored as
            // 66.
            ++count;
            if (r >= 0 && c >= 0)
                for (int ch = 0; ch < 4; ++ch)
                    sum[ch] += (float) src.at ((int) c, (int) r)[ch];
        }
    if (count == 0)
        return 0;
    // Multiplies by the reciprocal instead of dividing. boxFast does the same, since a different
    // rounding here could change the truncated byte.
    const float inv = 1.0f / (float) count;
    uint32_t w = 0;
    for (int ch = 0; ch < 4; ++ch)
        w |= (uint32_t) ((int) (sum[ch] * inv) & 0xff) << (8 * ch);
    return w;
}

void boxPlain (const View& dst, const View& src, const SxKernelRect& s, const SxKernelRect& d, const Mapping& m)
{
    for (int y = m.y0; y <= m.y1; ++y)
    {
        int64_t r0;
        float rowEnd;
        coverage (s.top, m.sy, d.top, y, (float) src.height, r0, rowEnd);
        // A row that covers no source leaves the destination pixels as they were, whereas a column
        // without source inside a covered row is written as 0.
        if ((float) r0 >= rowEnd)
            continue;
        for (int x = m.x0; x <= m.x1; ++x)
        {
            int64_t c0;
            float colEnd;
            coverage (s.left, m.sx, d.left, x, (float) src.width, c0, colEnd);
            const uint32_t w = boxPixelPlain (src, r0, rowEnd, c0, colEnd);
            std::memcpy (dst.at (x, y), &w, 4);
        }
    }
}

//==============================================================================
// Fast forms: per-column and per-row set-ups computed once, rows in strips
// on the worker threads, four bytes per SIMD lane group.

struct Tap
{
    // The bilinear neighbours and weights along one axis, usable for columns and rows alike.
    int i0, i1;
    float f, g; // f = fraction, g = 1 - fraction
};

Tap tapFor (float v, int size) noexcept
{
    // Must clamp exactly as bilinearTaps does, or the fast form would sample other positions than
    // the plain one near the edges.
    const float c = (v < 0.0f || std::isnan (v)) ? 0.0f : std::min (v, (float) (size - 1));
    Tap t;
    t.i0 = std::clamp ((int) c, 0, size - 1);
    t.f = c - (float) t.i0;
    t.g = 1.0f - t.f;
    t.i1 = t.i0 < size - 1 ? t.i0 + 1 : t.i0;
    return t;
}

inline __m128 loadPixelFloats (const uint8_t* p) noexcept
{
    int32_t v;
    std::memcpy (&v, p, 4);
    const __m128i zero = _mm_setzero_si128();
    return _mm_cvtepi32_ps (_mm_unpacklo_epi16 (_mm_unpacklo_epi8 (_mm_cvtsi32_si128 (v), zero), zero));
}

// Values of p x (1 - f) + q x f lie in 0..255 (all terms are positive and
// the weights sum to one), so the truncation alone matches the clamped form.
inline __m128 truncated (__m128 v) noexcept { return _mm_cvtepi32_ps (_mm_cvttps_epi32 (v)); }

// The horizontal step of one source row for every destination column: the
// truncated top (or bottom) value of each byte, kept as floats so the rows
// several destination rows share are computed once.
struct Columns
{
    // Holds the same weights as g4 and f4, but one entry per column, for the steps that handle a
    // single pixel at a time.
    std::vector<Tap> taps;
    std::vector<int> o0, o1;    // byte offsets of the two source pixels
    // Each weight is repeated four times, so it lines up with the four channel values of its pixel
    // when several columns are loaded together.
    std::vector<float> g4, f4;  // the column weights, one per byte
};

void horizontalFrom (size_t i, float* out, const uint8_t* row, const Columns& c) noexcept;
// The whole row is simply the tail starting at column 0, so the plain and the wide path share one
// implementation.
void horizontalPlain (float* out, const uint8_t* row, const Columns& c) noexcept { horizontalFrom (0, out, row, c); }

void verticalPlain (uint8_t* out, const float* top, const float* bottom, Tap ty, size_t pixels) noexcept
{
    const __m128 fy = _mm_set1_ps (ty.f), gy = _mm_set1_ps (ty.g);
    for (size_t i = 0; i < pixels; ++i)
    {
        __m128i v = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (gy, _mm_loadu_ps (top + i * 4)), _mm_mul_ps (fy, _mm_loadu_ps (bottom + i * 4))));
        v = _mm_packs_epi32 (v, v);
        v = _mm_packus_epi16 (v, v);
        const int32_t w = _mm_cvtsi128_si32 (v);
        std::memcpy (out + i * 4, &w, 4);
    }
}

// The plain steps from column i (row pass) or element e (column pass) on,
// after the AVX2 unit has done the start.
void horizontalFrom (size_t i, float* out, const uint8_t* row, const Columns& c) noexcept
{
    for (; i < c.taps.size(); ++i)
    {
        const __m128 g = _mm_set1_ps (c.taps[i].g), f = _mm_set1_ps (c.taps[i].f);
        _mm_storeu_ps (out + i * 4, truncated (_mm_add_ps (_mm_mul_ps (loadPixelFloats (row + c.o0[i]), g),
                                                           _mm_mul_ps (loadPixelFloats (row + c.o1[i]), f))));
    }
}

void horizontalWide (float* out, const uint8_t* row, const Columns& c, const uint8_t* ahead) noexcept
{
    // Returns how many columns it finished; horizontalFrom does the rest. ahead is the source row
    // expected next, or null when there is none.
    const size_t done = sx::detail::horizontalPairsAvx2 (out, row, c.o0.data(), c.o1.data(), c.g4.data(), c.f4.data(),
                                                         c.taps.size(), ahead);
    horizontalFrom (done, out, row, c);
}

void verticalWide (uint8_t* out, const float* top, const float* bottom, Tap ty, size_t pixels) noexcept
{
    // e counts channel values, four per pixel. It indexes the three arrays directly and is divided
    // by 4 for the pixels left, so it must be a multiple of 4.
    const size_t e = sx::detail::verticalAvx2 (out, top, bottom, ty.g, ty.f, pixels);
    verticalPlain (out + e, top + e, bottom + e, ty, pixels - e / 4);
}

// Computes the column taps once, then draws each destination row by mixing two horizontally
// interpolated source rows. Each strip keeps its last two such rows, because consecutive
// destination rows often need the same ones.
void bilinearFast (const View& dst, const View& src, const SxKernelRect& s, const SxKernelRect& d, const Mapping& m)
{
    Columns c;
    const size_t n = (size_t) (m.x1 - m.x0 + 1);
    c.taps.resize (n);
    c.o0.resize (n);
    c.o1.resize (n);
    c.g4.resize (n * 4);
    c.f4.resize (n * 4);
    for (int x = m.x0; x <= m.x1; ++x)
    {
        const size_t i = (size_t) (x - m.x0);
        const Tap t = tapFor (((float) x - d.left) * m.sx + s.left, src.width);
        c.taps[i] = t;
        c.o0[i] = t.i0 * 4;
        c.o1[i] = t.i1 * 4;
        for (int ch = 0; ch < 4; ++ch)
        {
            c.g4[i * 4 + (size_t) ch] = t.g;
            c.f4[i * 4 + (size_t) ch] = t.f;
        }
    }
    const bool wide = sx::cpuHasAvx2();
    // Enlarging reuses each horizontal row for several destination rows:
    // taller strips recompute fewer of them at strip starts.
    const int stripRows = sx::rowsForPixels ((int) n, m.sy < 0.5f ? 1 << 18 : 1 << 14);

    // The strip range is half open, hence the + 1 on the inclusive last row.
    sx::parallelRows (m.y0, m.y1 + 1, stripRows, [&] (int ya, int yb)
    {
        // Local to the strip, so threads share only the read-only column data and write separate
        // destination rows.
        std::vector<float> rows[2] = { std::vector<float> (n * 4), std::vector<float> (n * 4) };
        // Source row held by each slot; -1 marks an empty slot, as real row numbers start at 0.
        int held[2] = { -1, -1 };
        const int yEnd = src.height;
        // The slot holding a source row's horizontal step, computing it into a slot other than keep.
        auto slotFor = [&] (int index, int keep, int next)
        {
            for (int slot = 0; slot < 2; ++slot)
                if (held[slot] == index)
                    return slot;
            // Picks the slot to overwrite: the other one when keep names a slot, otherwise an
            // empty one, and slot 0 if both are filled.
            const int slot = keep == 0 ? 1 : (keep == 1 ? 0 : (held[0] == -1 ? 0 : (held[1] == -1 ? 1 : 0)));
            const uint8_t* ahead = next > index && next < yEnd ? src.row (next) : nullptr;
            wide ? horizontalWide (rows[slot].data(), src.row (index), c, ahead) : horizontalPlain (rows[slot].data(), src.row (index), c);
            held[slot] = index;
            return slot;
        };
        for (int y = ya; y < yb; ++y)
        {
            const Tap ty = tapFor (((float) y - d.top) * m.sy + s.top, src.height);
            // The last row of a strip has no follower here. Its index of -1 makes slotFor pass
            // null as the row ahead.
            const Tap tn = y + 1 < yb ? tapFor (((float) (y + 1) - d.top) * m.sy + s.top, src.height) : Tap { -1, -1, 0.0f, 1.0f };
            // Keep the slot of the row the next step still needs.
            int s0;
            if (held[0] == ty.i0)
                s0 = 0;
            else if (held[1] == ty.i0)
                s0 = 1;
            else
                s0 = slotFor (ty.i0, held[0] == ty.i1 ? 0 : (held[1] == ty.i1 ? 1 : -1), tn.i0);
            // Keeping s0 stops this call from overwriting the row just found. At scale 0.25,
            // destination rows 0 to 3 use source rows 0 and 1; row 4 needs 1 and 2, so row 1 stays
            // in its slot and only row 2 is computed. On the last source row both indices are
            // equal and s1 is s0.
            const int s1 = slotFor (ty.i1, s0, tn.i1);
            uint8_t* out = dst.at (m.x0, y);
            wide ? verticalWide (out, rows[s0].data(), rows[s1].data(), ty, n)
                 : verticalPlain (out, rows[s0].data(), rows[s1].data(), ty, n);
        }
    });
}

// The source positions one destination step averages along one axis. count includes those before
// the source, which add nothing to the sum but still divide it.
struct Span
{
    int64_t start;    // first position (may be negative)
    int64_t count;    // positions counted
    int first, last;  // positions inside the source, inclusive (last < first: none)
};

Span spanFor (int64_t start, float end) noexcept
{
    Span s;
    s.start = start;
    s.count = positionsBelow (start, end);
    s.first = (int) std::max<int64_t> (start, 0);
    // Needs no upper limit because coverage has already cut end to the source size. Start -1 and
    // end 2 give count 3, first 0 and last 1.
    s.last = (int) (start + s.count - 1);
    return s;
}

// Splits the box sum in two: the source rows of a destination row are first added up per column,
// then each pixel adds the columns of its span. Columns shared by neighbouring pixels are thus
// summed vertically only once.
void boxFast (const View& dst, const View& src, const SxKernelRect& s, const SxKernelRect& d, const Mapping& m)
{
    std::vector<Span> cols ((size_t) (m.x1 - m.x0 + 1));
    // Starts as an inverted range. If no span touches the source it stays inverted, and sums below
    // gets size 0.
    int colLo = src.width, colHi = -1;
    for (int x = m.x0; x <= m.x1; ++x)
    {
        int64_t c0;
        float colEnd;
        coverage (s.left, m.sx, d.left, x, (float) src.width, c0, colEnd);
        Span sp = spanFor (c0, colEnd);
        cols[(size_t) (x - m.x0)] = sp;
        if (sp.last >= sp.first)
        {
            colLo = std::min (colLo, sp.first);
            colHi = std::max (colHi, sp.last);
        }
    }

    sx::parallelRows (m.y0, m.y1 + 1, sx::rowsForPixels (m.x1 - m.x0 + 1, 1 << 14), [&] (int ya, int yb)
    {
        std::vector<uint32_t> sums ((size_t) std::max (colHi - colLo + 1, 0) * 4);
        for (int y = ya; y < yb; ++y)
        {
            int64_t r0;
            float rowEnd;
            coverage (s.top, m.sy, d.top, y, (float) src.height, r0, rowEnd);
            if ((float) r0 >= rowEnd)
                continue;
            const Span rows = spanFor (r0, rowEnd);
            std::fill (sums.begin(), sums.end(), 0u);
            for (int r = rows.first; r <= rows.last; ++r)
            {
                const uint8_t* p = src.at (std::max (colLo, 0), r);
                for (size_t e = 0; e < sums.size(); ++e)
                    sums[e] += p[e];
            }
            uint8_t* out = dst.at (m.x0, y);
            for (size_t i = 0; i < cols.size(); ++i, out += 4)
            {
                const Span& c = cols[i];
                const int64_t count = rows.count * c.count;
                uint32_t w = 0;
                // Integer sums equal the single-precision ones only while every
                // partial sum stays below 2^24.
                if (count > 0 && count * 255 >= (1 << 24))
                {
                    w = boxPixelPlain (src, r0, rowEnd, c.start, (float) (c.start + c.count));
                }
                else if (count > 0)
                {
                    uint32_t acc[4] = { 0, 0, 0, 0 };
                    // sums begins at column colLo, so the index is taken relative to it. A span
                    // wholly outside the source skips the loop and yields 0.
                    for (int q = c.first; q <= c.last; ++q)
                        for (int ch = 0; ch < 4; ++ch)
                            acc[ch] += sums[(size_t) (q - colLo) * 4 + (size_t) ch];
                    const float inv = 1.0f / (float) count;
                    for (int ch = 0; ch < 4; ++ch)
                        w |= (uint32_t) ((int) ((float) acc[ch] * inv) & 0xff) << (8 * ch);
                }
                std::memcpy (out, &w, 4);
            }
        }
    });
}

void drawScaled (const View& dst, const View& src, const SxKernelRect& s, const SxKernelRect& d, int mode, bool plain)
{
    if (dst.empty() || src.empty() || ! finite (s) || ! finite (d))
        return;
    // Compares whole extents, so fractions are ignored: widths of 9.6 and 9.2 both count as 9 and
    // lead to a plain copy.
    const int64_t sw = truncToInt (s.right - s.left), sh = truncToInt (s.bottom - s.top);
    if (sw == truncToInt (d.right - d.left) && sh == truncToInt (d.bottom - d.top))
    {
        copyRegion (dst, src, { s.left, s.top, s.left + (float) sw, s.top + (float) sh }, { d.left, d.top });
        return;
    }
    // Tested after the copy case, so a mode that is neither of these can still copy at equal size
    // but draws nothing when scaling.
    if (mode != sx::resampleBilinear && mode != sx::resampleBox)
        return;
    Mapping m;
    if (! mappingOf (dst, s, d, m))
        return;
    // Drawing a buffer into itself at another scale: read from a copy.
    std::vector<uint8_t> copy;
    View from = src;
    if (src.pixels == dst.pixels)
    {
        // The copy lives until the function returns, because the passes read it while writing the
        // destination, in the fast forms from several strips at once.
        copy.assign (src.pixels, src.pixels + (size_t) src.width * (size_t) src.height * 4);
        from.pixels = copy.data();
    }
    if (mode == sx::resampleBilinear)
        plain ? bilinearPlain (dst, from, s, d, m) : bilinearFast (dst, from, s, d, m);
    else
        plain ? boxPlain (dst, from, s, d, m) : boxFast (dst, from, s, d, m);
}
} // namespace

//==============================================================================
void drawRgbaImageScaled (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxKernelRect& sourceRect,
                          const SxKernelRect& destRect, int mode)
{
    drawScaled (viewOf (destination), viewOf (source), sourceRect, destRect, mode, false);
}

void sx::reference::drawRgbaImageScaled (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source,
                                         const SxKernelRect& sourceRect, const SxKernelRect& destRect, int mode)
{
    drawScaled (viewOf (destination), viewOf (source), sourceRect, destRect, mode, true);
}

void copyRgbaImageRegion (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxKernelRect& sourceRect,
                          juce::Point<float> point)
{
    copyRegion (viewOf (destination), viewOf (source), sourceRect, point);
}

void copyRgbaImageRegionUnclipped (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source,
                                   const SxKernelRect& s, juce::Point<float> p)
{
    const View dst = viewOf (destination), src = viewOf (source);
    if (dst.empty() || src.empty() || ! finite (s) || ! std::isfinite (p.x) || ! std::isfinite (p.y))
        return;
    // The width in bytes, with the inclusive edge added. It is truncated only after the
    // multiplication, so the count follows fractions of a pixel too.
    const float span = (s.right - s.left + 1.0f) * 4.0f;
    if (! (span >= 1.0f))
        return; // a negative width would become a huge unsigned count
    const int64_t wanted = truncToInt (span);
    int64_t sx = truncToInt (s.left), dx = truncToInt (p.x);
    // Source and destination are cut by the same amount to stay aligned. With sx = 0 and dx = -3,
    // three pixels are skipped: reading starts at column 3, writing at column 0, and 12 bytes
    // fewer are wanted.
    int64_t skip = std::max ({ (int64_t) 0, -sx, -dx }); // pixels cut at the left
    const int64_t srcRowBytes = (int64_t) src.width * 4, dstRowBytes = (int64_t) dst.width * 4;
    for (int64_t r = truncToInt (s.top); (float) r <= s.bottom; ++r)
    {
        const int64_t dy = truncToInt ((float) r - s.top + p.y);
        if (r < 0 || r >= src.height || dy < 0 || dy >= dst.height)
            continue;
        const int64_t so = (sx + skip) * 4, dof = (dx + skip) * 4;
        // Limits the run to what remains of both rows. A start beyond the end of either gives a
        // negative count, which the next test drops.
        const int64_t bytes = std::min ({ wanted - skip * 4, srcRowBytes - so, dstRowBytes - dof });
        if (bytes > 0)
            std::memmove (dst.row ((int) dy) + dof, src.row ((int) r) + so, (size_t) bytes);
    }
}

//==============================================================================
uint32_t SxImageRgbaBytes::sampleInterpolated (int, float x, float y) const noexcept
{
    // Every caller asks for kind 1; other kinds sample the same way.
    return sampleBilinearSse2 (viewOf (*this), x, y);
}

uint32_t sx::reference::sampleBilinear (const SxImageRgbaBytes& image, float x, float y) noexcept
{
    // The leading :: selects the View sampler of this file, not the function being defined.
    return ::sampleBilinear (viewOf (image), x, y);
}

void SxImageRgbaBytes::resize (int newWidth, int newHeight, int mode)
{
    if (newWidth < 0 || newHeight < 0)
        return;
    // Only the width decides: a narrower result is averaged, any other is interpolated, even when
    // the height shrinks.
    if (mode == sx::resampleAuto)
        mode = newWidth < getWidth() ? sx::resampleBox : sx::resampleBilinear;
    uint8_t* block = allocatePixels (newWidth, newHeight);
    drawScaled ({ block, newWidth, newHeight }, viewOf (*this), SxKernelRect::ofSize (getWidth(), getHeight()),
                SxKernelRect::ofSize (newWidth, newHeight), mode, false);
    // Comes last because the drawing above still reads the current pixels through the view.
    adoptPixels (block, newWidth, newHeight);
}

// Scales the picture with its proportions kept until it covers the target, centres it and lets
// drawScaled cut off the overhang. The image then takes the target's size.
void SxImageRgbaBytes::resizeToFill (const SxKernelRect& target, int mode)
{
    if (! finite (target))
        return;
    const int w = getWidth(), h = getHeight();
    const int64_t tw = truncToInt (target.right - target.left + 1.0f), th = truncToInt (target.bottom - target.top + 1.0f);
    // Each side is at most about one billion, so the product fits 64 bits and can be checked
    // against the int range before anything is allocated.
    if (tw < 0 || th < 0 || tw * th > std::numeric_limits<int>::max())
        return;
    SxKernelRect dest = SxKernelRect::ofSize (w, h);
    if (w != 0 && h != 0)
    {
        const double r = (double) w / (double) h;
        double scaledW, scaledH;
        // True when fitting the width would leave the height short, so the height is fitted
        // instead. A 400 x 200 picture for a 100 x 100 target has r = 2; 100 / 2 is below 100, so
        // it is scaled to 200 x 100.
        if ((double) tw / r < (double) th)
        {
            scaledW = (double) th * r;
            scaledH = (double) th;
        }
        else
        {
            scaledW = (double) tw;
            scaledH = (double) tw / r;
        }
        // Half of the overhang goes to each side. In the 200 x 100 example with target.left = 0,
        // ox is -50 and the destination runs from -50 to 149, of which columns 0 to 99 are drawn.
        const double ox = (double) target.left - (scaledW - (double) tw) / 2.0;
        const double oy = (double) target.top - (scaledH - (double) th) / 2.0;
        dest = { (float) ox, (float) oy, (float) (ox + scaledW - 1.0), (float) (oy + scaledH - 1.0) };
    }
    uint8_t* block = allocatePixels ((int) tw, (int) th);
    drawScaled ({ block, (int) tw, (int) th }, viewOf (*this), SxKernelRect::ofSize (w, h), dest, mode, false);
    adoptPixels (block, (int) tw, (int) th);
}
