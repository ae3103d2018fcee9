#include "core/SxShadowCasting.h"

#include "core/SxBlur.h"
#include "core/SxComposite.h"
#include "core/SxCpu.h"
#include "core/SxMaskResample.h"
#include "core/SxParallel.h"
#include "core/SxShadowCastingAvx2.h"
#include "core/SxShadowCastingAvx512.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
constexpr float pi = 3.141592f;

inline float clamp01 (float v) noexcept { return v > 0.0f ? std::min (v, 1.0f) : 0.0f; }

// A float turned into a pixel index with garbage clamped first.
inline int truncIndex (float v) noexcept
{
    if (! (v == v))
        return 0;
    return (int) std::clamp (v, -1.0e9f, 1.0e9f);
}

inline bool isEmpty (const SxKernelRect& r) noexcept { return r.left > r.right || r.top > r.bottom; }
inline bool isUsable (const SxKernelRect& r) noexcept { return ! r.isUnset() && ! r.isAllZero(); }

void widen (SxKernelRect& r, float by) noexcept
{
    r.left -= by;
    r.top -= by;
    r.right += by;
    r.bottom += by;
}

// The columns [x0, x1) and rows [y0, y1) of a kernel rectangle within w x h.
struct PixelSpan
{
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

PixelSpan pixelsOf (const SxKernelRect& r, int w, int h) noexcept
{
    PixelSpan s;
    s.x0 = std::max (0, (int) r.left);
    s.x1 = s.x0;
    while (s.x1 < w && (float) s.x1 <= r.right)
        ++s.x1;
    s.y0 = std::max (0, (int) r.top);
    s.y1 = s.y0;
    while (s.y1 < h && (float) s.y1 <= r.bottom)
        ++s.y1;
    return s;
}

// Visits the rows of a kernel rectangle clipped to w x h, in strips on the
// shared pool, as (y, first column, end column); fn may write only that row.
template <typename Fn>
void forEachRowSpan (const SxKernelRect& r, int w, int h, int first, int end, Fn&& fn)
{
    const PixelSpan span = pixelsOf (r, w, h);
    const int x0 = span.x0, x1 = span.x1;
    const int y0 = std::max (span.y0, first), y1 = std::min (span.y1, end);
    if (x1 <= x0 || y1 <= y0)
        return;
    sx::parallelRows (y0, y1, sx::rowsForPixels (x1 - x0), [&] (int first, int end)
    {
        for (int y = first; y < end; ++y)
            fn (y, x0, x1);
    });
}

// What the composites of one light need, passed by value so that the byte
// stores of a row cannot alias it.
struct ShadowLayer
{
    uint8_t* image;
    size_t width;
    const uint8_t* mask;
    const uint8_t* blurred;
    int k;
    uint8_t shadow[3];
    bool maskGiven;
    uint8_t* acc;
    size_t accWidth;
    int ox, oy;
};

// One pixel of the softened shadow under the image (m: its shape byte).
inline void putShadowUnderPixel (uint8_t* p, int m, int blurred, int k, const uint8_t shadow[3], bool maskGiven) noexcept
{
    if (m == 255)
        return;
    const int sigma = div255Round (blurred * k);
    const int alpha = maskGiven ? div255Round (p[0] * m) : p[0];
    if (alpha == 0)
    {
        p[0] = (uint8_t) sigma;
        p[1] = shadow[0];
        p[2] = shadow[1];
        p[3] = shadow[2];
    }
    else if (alpha == 255)
    {
        p[0] = 255;
    }
    else
    {
        const int w = div255Round ((255 - alpha) * sigma);
        const int A = w + alpha;
        const float inv = 1.0f / (float) A;
        for (int c = 0; c < 3; ++c)
            p[1 + c] = (uint8_t) (int) ((float) (w * shadow[c] + alpha * p[1 + c]) * inv);
        p[0] = (uint8_t) A;
    }
}

// One light: the softened shadow goes straight under the image.
void putShadowUnderRow (const ShadowLayer L, int y, int x0, int x1) noexcept
{
    const size_t row = (size_t) y * L.width;
    uint8_t* p = L.image + (row + (size_t) x0) * 4;
    for (int x = x0; x < x1; ++x, p += 4)
        putShadowUnderPixel (p, L.mask[row + (size_t) x], L.blurred[row + (size_t) x], L.k, L.shadow, L.maskGiven);
}

// Several lights: each shadow goes over the ones collected before it.
void collectShadowRow (const ShadowLayer L, int y, int x0, int x1) noexcept
{
    const size_t row = (size_t) y * L.width;
    uint8_t* q = L.acc + ((size_t) (y - L.oy) * L.accWidth + (size_t) (x0 - L.ox)) * 4;
    for (int x = x0; x < x1; ++x, q += 4)
    {
        if (L.mask[row + (size_t) x] == 255)
            continue;
        const int sigma = div255Round (L.blurred[row + (size_t) x] * L.k);
        if (sigma == 0)
            continue;
        if (sigma == 255)
        {
            q[0] = 255;
            q[1] = L.shadow[0];
            q[2] = L.shadow[1];
            q[3] = L.shadow[2];
            continue;
        }
        const int w = div255Round (q[0] * (255 - sigma));
        const int A = w + sigma;
        const float inv = 1.0f / (float) A;
        for (int c = 0; c < 3; ++c)
            q[1 + c] = (uint8_t) (int) ((float) (q[1 + c] * w + L.shadow[c] * sigma) * inv);
        q[0] = (uint8_t) A;
    }
}

// Several lights, last step: the image over the collected shadows.
void putImageOverShadowsRow (const ShadowLayer L, int y, int x0, int x1) noexcept
{
    const size_t row = (size_t) y * L.width;
    uint8_t* p = L.image + (row + (size_t) x0) * 4;
    const uint8_t* q = L.acc + ((size_t) (y - L.oy) * L.accWidth + (size_t) (x0 - L.ox)) * 4;
    for (int x = x0; x < x1; ++x, p += 4, q += 4)
    {
        const int m = L.mask[row + (size_t) x];
        if (m == 255)
            continue;
        const int alpha = L.maskGiven ? div255Round (p[0] * m) : p[0];
        if (alpha == 0)
        {
            std::copy (q, q + 4, p);
        }
        else if (alpha == 255)
        {
            p[0] = 255;
        }
        else
        {
            const int w = div255Round (q[0] * (255 - alpha));
            const int A = w + alpha;
            const float inv = 1.0f / (float) A;
            for (int c = 0; c < 3; ++c)
                p[1 + c] = (uint8_t) (int) ((float) (q[1 + c] * w + p[1 + c] * alpha) * inv);
            p[0] = (uint8_t) A;
        }
    }
}

// The footprints of every source row that reaches shadow rows
// [stripTop, stripEnd), filled into those rows only. The job arrives by
// value: byte stores cannot alias locals, so nothing is reloaded per pixel.
struct Projection
{
    uint8_t* sv;
    int sw, sh;
    const uint8_t* mv;
    size_t mw;
    const float* heights;
    int f, rx0, rx1, ry0, ry1;
    float baseX, baseY, slopeX, slopeY;
    const int* reachTop;
    const int* reachEnd;
    const float* flatHeight; // per source row: the one height its footprints read, NaN when they differ
};

// The shadow columns of a flat row's pixels for one height: col (-1: off the
// left), and the run [runStart, runEnd) where column x lands on x + runShift.
struct ColumnMap
{
    std::vector<int> col;
    float height = NAN;
    int runStart = 0, runEnd = 0, runShift = 0;
    std::vector<uint8_t> expanded; // a supersampled row's source bytes along the run
};

// A source row whose footprints all read one height z casts each pixel on one
// shadow pixel: shadow row and column follow from y and x alone.
void projectFlatRow (const Projection& job, int y, float z, const int stripTop, const int stripEnd, ColumnMap& map,
                     SxKernelRect& local) noexcept
{
    const int ty = truncIndex ((float) y - job.baseY - job.slopeY * z);
    if (ty < 0)
        return;
    const int T = std::min (ty, job.sh - 1); // below the last row still lands on it
    if (T < stripTop || T >= stripEnd)
        return;
    const int n = job.rx1 - job.rx0;
    if (! (map.height == z) || (int) map.col.size() != n)
    {
        map.col.resize ((size_t) n);
        for (int x = job.rx0; x < job.rx1; ++x)
        {
            const int tx = truncIndex ((float) x - job.baseX - job.slopeX * z);
            map.col[(size_t) (x - job.rx0)] = tx < 0 ? -1 : std::min (tx, job.sw - 1);
        }
        map.height = z;
        // The columns are in order: those off the left come first.
        int x = job.rx0;
        while (x < job.rx1 && map.col[(size_t) (x - job.rx0)] < 0)
            ++x;
        map.runStart = map.runEnd = x;
        map.runShift = x < job.rx1 ? map.col[(size_t) (x - job.rx0)] - x : 0;
        while (map.runEnd < job.rx1 && map.col[(size_t) (map.runEnd - job.rx0)] == map.runEnd + map.runShift)
            ++map.runEnd;
    }
    const int f = job.f;
    const uint8_t* mrow = job.mv + (size_t) (y / f) * job.mw;
    uint8_t* row = job.sv + (size_t) T * (size_t) job.sw;
    int lo = job.sw, hi = -1;

    // The run: bytes side by side, sixteen at a time.
    const int xa = map.runStart, count = map.runEnd - map.runStart;
    if (count > 0)
    {
        const uint8_t* src = mrow + xa;
        if (f != 1)
        {
            map.expanded.resize ((size_t) count);
            for (int i = 0; i < count; ++i)
                map.expanded[(size_t) i] = mrow[(xa + i) / f];
            src = map.expanded.data();
        }
        uint8_t* dst = row + (xa + map.runShift);
        int i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= count; i += 16)
        {
            const __m128i v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + i));
            __m128i* d = reinterpret_cast<__m128i*> (dst + i);
            _mm_storeu_si128 (d, _mm_max_epu8 (_mm_loadu_si128 (d), v));
        }
#endif
        for (; i < count; ++i)
            dst[i] = std::max (dst[i], src[i]);
        int first = 0, last = count - 1;
        while (first < count && src[first] == 0)
            ++first;
        while (last > first && src[last] == 0)
            --last;
        if (first < count)
        {
            lo = xa + map.runShift + first;
            hi = xa + map.runShift + last;
        }
    }

    // The rest, by the table.
    const int* c = map.col.data() - job.rx0;
    const int from = map.runEnd;
    int mx = from / f, phase = from % f;
    for (int x = from; x < job.rx1;)
    {
        // One source pixel covers up to f shadow columns.
        const int runEnd = std::min (job.rx1, x + (f - phase));
        const uint8_t a = mrow[mx];
        if (a != 0)
            for (int xx = x; xx < runEnd; ++xx)
            {
                const int t = c[xx];
                if (t < 0)
                    continue;
                row[t] = std::max (row[t], a);
                lo = std::min (lo, t);
                hi = std::max (hi, t);
            }
        x = runEnd;
        phase = 0;
        ++mx;
    }
    if (hi < 0)
        return;
    local.left = std::min (local.left, (float) lo);
    local.top = std::min (local.top, (float) T);
    local.right = std::max (local.right, (float) (hi + 1));
    local.bottom = std::max (local.bottom, (float) (T + 1));
}

SxKernelRect projectStrip (const Projection job, const int stripTop, const int stripEnd) noexcept
{
    const auto [sv, sw, sh, mv, mw, heights, f, rx0, rx1, ry0, ry1, baseX, baseY, slopeX, slopeY, reachTop, reachEnd,
                flatHeight] = job;
    SxKernelRect local;
    ColumnMap map;
    for (int y = ry0; y < ry1; ++y)
    {
        const size_t i = (size_t) (y - ry0);
        if (reachEnd[i] <= stripTop || reachTop[i] >= stripEnd)
            continue;
        if (const float z = flatHeight[i]; z == z)
        {
            projectFlatRow (job, y, z, stripTop, stripEnd, map, local);
            continue;
        }
        const int my = y / f, uy = std::max (my - 1, 0);
        const uint8_t* mrow = mv + (size_t) my * mw;
        const uint8_t* urow = mv + (size_t) uy * mw;
        const float* zrow = heights != nullptr ? heights + (size_t) my * mw : nullptr;
        const float* zurow = heights != nullptr ? heights + (size_t) uy * mw : nullptr;
        int mx = rx0 / f, phase = rx0 % f; // mx = x / f, stepped without a division
        for (int x = rx0; x < rx1; ++x)
        {
            const int cx = mx;
            if (++phase == f)
            {
                phase = 0;
                ++mx;
            }
            const uint8_t a = mrow[cx];
            if (a == 0)
                continue;
            const int ux = std::max (cx - 1, 0);
            const float z0 = zrow != nullptr ? zrow[cx] : 0.0f;
            const float z1 = zrow != nullptr && urow[ux] != 0 ? zurow[ux] : z0;
            const float z2 = zrow != nullptr && urow[cx] != 0 ? zurow[cx] : z0;

            const float px0 = (float) x - baseX - slopeX * z0, py0 = (float) y - baseY - slopeY * z0;
            float minX = px0, maxX = px0, minY = py0, maxY = py0;
            if (z1 != z0 || z2 != z0) // inside a flat shape all three points coincide
            {
                const float px1 = (float) x - baseX - slopeX * z1, py1 = (float) y - baseY - slopeY * z1;
                const float px2 = (float) x - baseX - slopeX * z2, py2 = (float) y - baseY - slopeY * z2;
                minX = std::min ({ px0, px1, px2 });
                maxX = std::max ({ px0, px1, px2 });
                minY = std::min ({ py0, py1, py2 });
                maxY = std::max ({ py0, py1, py2 });
            }

            const int x0 = std::clamp (truncIndex (minX), 0, sw - 1);
            const int tx = truncIndex (maxX), ty = truncIndex (maxY);
            const int x1 = tx < -1 ? 0 : std::min (tx + 1, sw);
            // This strip's share of the footprint's rows.
            const int y0 = std::max (std::clamp (truncIndex (minY), 0, sh - 1), stripTop);
            const int y1 = std::min (ty < -1 ? 0 : std::min (ty + 1, sh), stripEnd);
            if (x0 >= x1 || y0 >= y1)
                continue; // outside: adds nothing, not even to the bounds

            local.left = std::min (local.left, (float) x0);
            local.top = std::min (local.top, (float) y0);
            local.right = std::max (local.right, (float) x1);
            local.bottom = std::max (local.bottom, (float) y1);
            for (int yy = y0; yy < y1; ++yy)
            {
                uint8_t* row = sv + (size_t) yy * (size_t) sw;
                for (int xx = x0; xx < x1; ++xx)
                    row[xx] = std::max (row[xx], a);
            }
        }
    }
    return local;
}

// A run of heights: the least and greatest of those not NaN, and whether all
// equal the first (never with a NaN).
struct RowHeights
{
    float lo = INFINITY, hi = -INFINITY;
    bool same = true;
};

RowHeights rowHeights (const float* z, int n) noexcept
{
    RowHeights r;
    if (n <= 0)
        return r;
    const float first = z[0];
    int i = 0;
#if defined(__SSE2__)
    // min/max return the second operand when the first is NaN.
    __m128 lo = _mm_set1_ps (INFINITY), hi = _mm_set1_ps (-INFINITY);
    __m128 eq = _mm_castsi128_ps (_mm_set1_epi32 (-1));
    const __m128 f = _mm_set1_ps (first);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_loadu_ps (z + i);
        lo = _mm_min_ps (v, lo);
        hi = _mm_max_ps (v, hi);
        eq = _mm_and_ps (eq, _mm_cmpeq_ps (v, f));
    }
    float l[4], h[4];
    _mm_storeu_ps (l, lo);
    _mm_storeu_ps (h, hi);
    for (int k = 0; k < 4; ++k)
    {
        r.lo = std::min (r.lo, l[k]);
        r.hi = std::max (r.hi, h[k]);
    }
    r.same = _mm_movemask_ps (eq) == 0xF;
#endif
    for (; i < n; ++i)
    {
        const float v = z[i];
        r.lo = v < r.lo ? v : r.lo;
        r.hi = v > r.hi ? v : r.hi;
        r.same &= v == first;
    }
    return r;
}

// The blocks of a mask that hold a value below 255.
SxMaskBlocks blocksNotOpaque (const SxImageAlphaByte& m)
{
    SxMaskBlocks blocks;
    blocks.reset (m.width, m.height);
    const int whole = m.width / SxMaskBlocks::columns;
    sx::parallelRows (0, m.height, sx::rowsForPixels (m.width), [&] (int first, int end) {
        for (int y = first; y < end; ++y)
        {
            const uint8_t* v = m.getLinePointer (y);
            uint8_t* f = blocks.row (y);
            int b = 0;
#if defined(__SSE2__)
            const __m128i opaque = _mm_set1_epi8 ((char) -1);
            for (; b < whole; ++b)
            {
                const __m128i q = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (v + b * SxMaskBlocks::columns));
                f[b] = _mm_movemask_epi8 (_mm_cmpeq_epi8 (q, opaque)) != 0xFFFF ? 1 : 0;
            }
#endif
            for (; b < blocks.blocksPerRow; ++b)
            {
                const int x0 = b * SxMaskBlocks::columns, x1 = std::min (m.width, x0 + SxMaskBlocks::columns);
                f[b] = 0;
                for (int x = x0; x < x1; ++x)
                    f[b] |= v[x] != 255 ? 1 : 0;
            }
        }
    });
    return blocks;
}

void include (SxKernelRect& r, const SxKernelRect& o) noexcept
{
    r.left = std::min (r.left, o.left);
    r.top = std::min (r.top, o.top);
    r.right = std::max (r.right, o.right);
    r.bottom = std::max (r.bottom, o.bottom);
}
} // namespace

//==============================================================================
namespace
{
// One row of takeShape: the alphas of p into m, the blocks below 255 into f,
// and the bits it saw (bit 0: some alpha 0, bit 1: some 255, bit 2: some
// other, bit 3: an alpha that is not o's, when o is given).
int takeRow (const uint8_t* p, const uint8_t* o, uint8_t* m, uint8_t* f, int w) noexcept
{
    std::fill (f, f + (w + SxMaskBlocks::columns - 1) / SxMaskBlocks::columns, (uint8_t) 0);
    int bits = 0, x = 0;
#if defined(__SSE2__)
    // Sixteen alphas at a time, one block: each word's low byte, packed down.
    const __m128i low = _mm_set1_epi32 (0xFF), zero = _mm_setzero_si128(), opaque = _mm_set1_epi8 ((char) -1);
    auto alphas = [&] (int at) {
        return _mm_and_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p + (size_t) at * 4)), low);
    };
    __m128i clear = zero, full = zero, other = zero, differs = zero;
    for (; x + 16 <= w; x += 16)
    {
        const __m128i a = _mm_packus_epi16 (_mm_packs_epi32 (alphas (x), alphas (x + 4)),
                                            _mm_packs_epi32 (alphas (x + 8), alphas (x + 12)));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (m + x), a);
        const __m128i isClear = _mm_cmpeq_epi8 (a, zero), isOpaque = _mm_cmpeq_epi8 (a, opaque);
        clear = _mm_or_si128 (clear, isClear);
        full = _mm_or_si128 (full, isOpaque);
        other = _mm_or_si128 (other, _mm_cmpeq_epi8 (_mm_or_si128 (isClear, isOpaque), zero));
        if (o != nullptr)
            differs =
                _mm_or_si128 (differs, _mm_xor_si128 (a, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (o + x))));
        f[x / SxMaskBlocks::columns] = _mm_movemask_epi8 (isOpaque) != 0xFFFF ? 1 : 0;
    }
    bits |= (_mm_movemask_epi8 (clear) != 0 ? 1 : 0) | (_mm_movemask_epi8 (full) != 0 ? 2 : 0)
            | (_mm_movemask_epi8 (other) != 0 ? 4 : 0)
            | (_mm_movemask_epi8 (_mm_cmpeq_epi8 (differs, zero)) != 0xFFFF ? 8 : 0);
#endif
    for (; x < w; ++x)
    {
        const int a = p[(size_t) x * 4];
        m[x] = (uint8_t) a;
        bits |= (a == 0 ? 1 : a == 255 ? 2 : 4) | (o != nullptr && o[x] != a ? 8 : 0);
        f[x / SxMaskBlocks::columns] |= a != 255 ? 1 : 0;
    }
    return bits;
}

sx::ShapeCheck checkOf (int bits, bool comparable) noexcept
{
    return { (bits & 7) != 1 && (bits & 7) != 2, comparable && (bits & 8) == 0 };
}

// Makes shape a w x h mask other than avoid, and blocks of that size.
void prepareShape (SxRef<SxImageAlphaByte>& shape, SxMaskBlocks& blocks, int w, int h, const SxImageAlphaByte* avoid)
{
    if (shape.get() == nullptr || shape.get() == avoid || shape->width != w || shape->height != h)
        shape = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (w, h));
    if (blocks.width != w || blocks.height != h)
        blocks.reset (w, h);
}
} // namespace

sx::ShapeCheck sx::takeShape (const SxImageRgbaBytes& image, const ShadowPlan& plan, SxRef<SxImageAlphaByte>& shape,
                              SxMaskBlocks& blocks)
{
    const int w = std::max (0, image.getWidth()),
              h = image.getPixels() != nullptr ? std::max (0, image.getHeight()) : 0;
    const auto* old = plan.ownShape.get();
    prepareShape (shape, blocks, w, h, old);
    const bool comparable =
        old != nullptr && old->width == w && old->height == h && plan.width == w && plan.height == h;
    std::atomic<int> seen { 0 };
    sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1) {
        int bits = 0;
        for (int y = y0; y < y1; ++y)
            bits |= takeRow (image.getLinePointer (y), comparable ? old->getLinePointer (y) : nullptr,
                             shape->getLinePointer (y), blocks.row (y), w);
        seen.fetch_or (bits);
    });
    return checkOf (seen.load(), comparable);
}

namespace
{
// spare when it is a w x h mask that nothing else holds (its values are
// left as they are), else a new cleared one.
SxRef<SxImageAlphaByte> maskOf (SxRef<SxImageAlphaByte>&& spare, int w, int h)
{
    if (spare.get() != nullptr && spare->width == w && spare->height == h && spare->values != nullptr
        && spare->getReferenceCount() == 1)
        return std::move (spare);
    return SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (w, h));
}

// What planShadowsOfShape brings: the shape taken, a height for every pixel
// in place of a field, and a plan whose masks may be reused.
struct Taken
{
    const SxRef<SxImageAlphaByte>* shape = nullptr;
    const SxMaskBlocks* blocks = nullptr;
    const float* height = nullptr;
    sx::ShadowPlan* spent = nullptr;
};

sx::ShadowPlan plan (const SxImageRgbaBytes& image, const juce::OwnedArray<SxLight>& lights,
                     const SxImageAlphaByte* givenMask, const SxHeightField* field, const SxKernelRect* rect, float s,
                     float g, bool supersample, const Taken& taken)
{
    using namespace sx;
    const SxRef<SxImageAlphaByte>* takenShape = taken.shape;
    const SxMaskBlocks* takenBlocks = taken.blocks;
    const float* height = field == nullptr ? taken.height : nullptr;
    ShadowPlan plan;
    const int W = image.getWidth(), H = image.getHeight();
    if (image.getPixels() == nullptr || W <= 0 || H <= 0 || lights.isEmpty())
        return plan;
    if (! std::isfinite (s) || ! std::isfinite (g))
        return plan;

    if (givenMask != nullptr && (givenMask->width != W || givenMask->height != H || givenMask->values == nullptr))
        givenMask = nullptr;
    if (field != nullptr && (field->width != W || field->height != H || field->values == nullptr))
        field = nullptr;

    const SxKernelRect whole = SxKernelRect::ofSize (W, H);
    SxKernelRect R0 = rect != nullptr ? *rect : whole;
    clipRectToBounds (R0, whole);
    plan.width = W;
    plan.height = H;
    plan.area = R0;

    // 1. Sharp shadows are projected at two or three times the resolution.
    float rmin = 1000.0f;
    for (auto* l : lights)
        rmin = std::min (rmin, (l->shadowRadius * 0.85f + 3.0f) * s);
    int f = 1;
    if (supersample && ! (rmin > 7.0f))
        f = s > 2.0f ? 2 : 3;

    // 2. Shadows of several lights are collected before the image goes over them.
    const bool several = lights.size() >= 2;
    plan.several = several;
    const int ox = (int) R0.left, oy = (int) R0.top;
    if (several)
        plan.collected = SxRef<SxImageRgbaBytes>::adopt (
            new SxImageRgbaBytes ((int) (R0.right - R0.left + 1.0f), (int) (R0.bottom - R0.top + 1.0f)));

    // 3. The shape: the given mask or the image's alpha.
    plan.maskGiven = givenMask != nullptr;
    const SxImageAlphaByte* M = givenMask;
    SxMaskBlocks ownBlocks;
    const SxMaskBlocks* shapeBlocks = nullptr;
    if (M == nullptr)
    {
        const bool taken = takenShape != nullptr && takenShape->get() != nullptr && (*takenShape)->width == W
                           && (*takenShape)->height == H && (*takenShape)->values != nullptr && takenBlocks != nullptr
                           && takenBlocks->width == W && takenBlocks->height == H;
        if (taken)
        {
            plan.ownShape = *takenShape;
            shapeBlocks = takenBlocks;
        }
        else
        {
            takeShape (image, ShadowPlan {}, plan.ownShape, ownBlocks);
        }
        M = plan.ownShape.get();
    }
    const uint8_t* mv = M->values;

    SxKernelRect unionBounds;
    SxMaskBlocks wanted;
    // The spent plan's masks: the projection, the blur's two passes.
    SxRef<SxImageAlphaByte> S, scratch;
    std::vector<SxRef<SxImageAlphaByte>> spareBlurred;
    if (taken.spent != nullptr)
    {
        S = std::move (taken.spent->projected);
        scratch = std::move (taken.spent->firstPass);
        for (auto& cast : taken.spent->casts)
            spareBlurred.push_back (std::move (cast.blurred));
        *taken.spent = {};
    }

    for (auto* light : lights)
    {
        // 4.1 The light's projection.
        const uint8_t shadow[3] = { light->shadowColour.red, light->shadowColour.green, light->shadowColour.blue };
        const int k = ((int) (clamp01 (light->shadowStrength) * 255.0f)) & 0xff;
        const float lo = std::max (light->elevationLowerModifier, 0.35f);
        const float ePrime = (light->elevationUpperModifier - lo) * light->elevation + lo;
        float d = std::min (std::tan ((1.0f - ePrime) * pi * 0.5f), 10.0f);
        d = std::isfinite (d) ? std::max (d, -10.0f) : 0.0f; // stored elevations outside 0..1
        const float phi = light->azimuth * pi * 2.0f;
        const float sphi = std::sin (phi), cphi = std::cos (phi);
        const float h = light->shadowHeight * s;
        const float r = (light->shadowRadius * 0.85f + 3.0f) * s;
        const float G = 10.0f * 0.35f * s * g;
        if (! std::isfinite (h) || ! std::isfinite (r) || ! std::isfinite (phi) || ! std::isfinite (G))
            continue;
        // 4.2 The shadow mask and the work rectangle.
        const int sw = (int) ((float) M->width * (float) f), sh = (int) ((float) M->height * (float) f);
        S = maskOf (std::move (S), sw, sh);
        SxKernelRect R { R0.left * f, R0.top * f, R0.right * f, R0.bottom * f };
        if (isUsable (R))
            widen (R, (float) truncIndex ((r + 20.0f) * 3.0f * (float) f));
        clipRectToBounds (R, SxKernelRect::ofSize (sw, sh));

        // 4.3 Each shape pixel covers its own displaced position and those of
        // its upper and upper-left neighbours, so steep height steps leave no holes.
        const float baseX = cphi * h * d * (float) f, baseY = sphi * h * d * (float) f;
        const float slopeX = cphi * d * G * (float) f, slopeY = sphi * d * G * (float) f;
        uint8_t* sv = S->values;
        const size_t mw = (size_t) M->width;
        const int rx0 = std::max (0, (int) R.left);
        int rx1 = rx0;
        while (rx1 < sw && (float) rx1 <= R.right)
            ++rx1;
        const int ry0 = std::max (0, (int) R.top);
        int ry1 = ry0;
        while (ry1 < sh && (float) ry1 <= R.bottom)
            ++ry1;

        // The footprints of one source row reach shadow rows given by the
        // heights in that row and the row above; known in advance, they let
        // strips of shadow rows be filled in parallel, each from the source
        // rows that can reach it, with the same result as one pass.
        std::vector<int> reachTop ((size_t) std::max (0, ry1 - ry0)), reachEnd (reachTop.size());
        std::vector<float> flatHeight (reachTop.size());
        // The heights over the row's columns, once per field row rather than
        // per projected row.
        const int c0 = std::max (rx0 / f - 1, 0), c1 = (rx1 - 1) / f;
        const int fr0 = std::max (ry0 / f - 1, 0), fr1 = ry1 > ry0 ? (ry1 - 1) / f + 1 : fr0;
        std::vector<RowHeights> fieldRows ((size_t) std::max (0, fr1 - fr0));
        const bool heights = (field != nullptr || height != nullptr) && rx1 > rx0;
        if (field != nullptr && rx1 > rx0)
            sx::parallelRows (fr0, fr1, sx::rowsForPixels (c1 - c0 + 1), [&] (int first, int end)
            {
                for (int row = first; row < end; ++row)
                    fieldRows[(size_t) (row - fr0)] = rowHeights (field->values + (size_t) row * mw + (size_t) c0, c1 - c0 + 1);
            });
        auto reachOfRows = [&] (int first, int end) {
            for (int y = first; y < end; ++y)
            {
                float zlo = 0.0f, zhi = 0.0f;
                bool same = true; // false too for any NaN
                if (heights && field == nullptr)
                {
                    // One height everywhere: every row reads it alone.
                    zlo = zhi = *height;
                    same = *height == *height;
                }
                else if (heights)
                {
                    const int my = y / f, uy = std::max (my - 1, 0);
                    const float start = field->values[(size_t) my * mw + (size_t) c0];
                    const RowHeights& m = fieldRows[(size_t) (my - fr0)];
                    const RowHeights& u = fieldRows[(size_t) (uy - fr0)];
                    if (start == start)
                    {
                        zlo = std::min (m.lo, u.lo);
                        zhi = std::max (m.hi, u.hi);
                        same = m.same && u.same && field->values[(size_t) uy * mw + (size_t) c0] == start;
                    }
                    else
                    {
                        // A NaN first height keeps the whole range NaN.
                        zlo = zhi = start;
                        same = false;
                    }
                }
                const float a = (float) y - baseY - slopeY * zlo, b = (float) y - baseY - slopeY * zhi;
                const size_t i = (size_t) (y - ry0);
                // A footprint below the last row still lands on it (the clamp).
                reachTop[i] = std::min (truncIndex (std::min (a, b)), sh - 1) - 1;
                reachEnd[i] = truncIndex (std::max (a, b)) + 2;
                flatHeight[i] = same ? zlo : NAN;
            }
        };
        // Without a field each row is a few steps: strips would cost more than they save.
        if (field != nullptr)
            sx::parallelRows (ry0, ry1, sx::rowsForPixels (rx1 - rx0), reachOfRows);
        else
            reachOfRows (ry0, ry1);

        SxKernelRect bounds;
        std::mutex boundsLock;
        const Projection projection { sv, sw, sh, mv, mw, field != nullptr ? field->values : nullptr, f,
                                      rx0, rx1, ry0, ry1, baseX, baseY, slopeX, slopeY, reachTop.data(), reachEnd.data(),
                                      flatHeight.data() };
        // Tall strips: a source row whose reach crosses a strip edge is walked
        // by both strips. Each clears its own rows first.
        sx::parallelRows (0, sh, std::max (64, sx::rowsForPixels (rx1 - rx0)), [&] (int stripTop, int stripEnd) {
            std::memset (sv + (size_t) stripTop * (size_t) sw, 0, (size_t) (stripEnd - stripTop) * (size_t) sw);
            const SxKernelRect local = projectStrip (projection, stripTop, stripEnd);
            const std::lock_guard<std::mutex> guard (boundsLock);
            include (bounds, local);
        });

        // 4.4 Back to image resolution; the blur's reach widens the bounds.
        if (isEmpty (bounds))
            continue;
        bounds = { bounds.left / (float) f, bounds.top / (float) f, bounds.right / (float) f, bounds.bottom / (float) f };
        if (f != 1)
            resizeAlphaImage (*S, M->width, M->height, 3);
        if (isUsable (bounds))
            widen (bounds, (float) truncIndex (r * 1.125f + 4.0f));
        clipRectToBounds (bounds, whole);
        clipRectToBounds (bounds, R0);
        include (unionBounds, bounds);

        // 4.5 Soften, only where the shadow can show: inside the bounds, off
        // the shape's opaque blocks.
        SxRef<SxImageAlphaByte> spare;
        if (! spareBlurred.empty())
        {
            spare = std::move (spareBlurred.back());
            spareBlurred.pop_back();
        }
        SxRef<SxImageAlphaByte> B = maskOf (std::move (spare), M->width, M->height);
        if (shapeBlocks == nullptr)
        {
            if (ownBlocks.width == 0)
                ownBlocks = blocksNotOpaque (*M);
            shapeBlocks = &ownBlocks;
        }
        const PixelSpan reach = pixelsOf (bounds, W, H);
        wanted.reset (W, H);
        const int b0 = reach.x0 / SxMaskBlocks::columns;
        const int b1 = (reach.x1 + SxMaskBlocks::columns - 1) / SxMaskBlocks::columns;
        for (int y = reach.y0; y < reach.y1 && b0 < b1; ++y)
            std::copy (shapeBlocks->row (y) + b0, shapeBlocks->row (y) + b1, wanted.row (y) + b0);
        scratch = maskOf (std::move (scratch), W, H);
        blurAlphaImageWhere (*S, *B, r, wanted, *scratch);

        // 4.6 Several lights: the shadow goes over the ones collected before it.
        if (several)
        {
            const ShadowLayer layer { nullptr, (size_t) W, mv, B->values, k, { shadow[0], shadow[1], shadow[2] },
                                      givenMask != nullptr, plan.collected->getPixels(),
                                      (size_t) plan.collected->getWidth(), ox, oy };
            forEachRowSpan (bounds, W, H, 0, H, [&] (int y, int x0, int x1) { collectShadowRow (layer, y, x0, x1); });
        }
        else
        {
            plan.casts.push_back ({ B, bounds, k, { shadow[0], shadow[1], shadow[2] } });
        }
    }
    plan.collectedBounds = unionBounds;
    plan.projected = std::move (S);
    plan.firstPass = std::move (scratch);
    return plan;
}
} // namespace

sx::ShadowPlan sx::planShadows (const SxImageRgbaBytes& image, const juce::OwnedArray<SxLight>& lights,
                                const SxImageAlphaByte* givenMask, const SxHeightField* field, const SxKernelRect* rect,
                                float s, float g, bool supersample)
{
    auto made = plan (image, lights, givenMask, field, rect, s, g, supersample, Taken {});
    made.projected = made.firstPass = nullptr;
    return made;
}

sx::ShadowPlan sx::planShadowsOfShape (const SxImageRgbaBytes& image, const SxRef<SxImageAlphaByte>& shape,
                                       const SxMaskBlocks& blocks, const juce::OwnedArray<SxLight>& lights,
                                       float height, float s, float g, bool supersample, ShadowPlan&& spent)
{
    return plan (image, lights, nullptr, nullptr, nullptr, s, g, supersample,
                 Taken { &shape, &blocks, &height, &spent });
}

void sx::putShadowsOnRows (SxImageRgbaBytes& image, const ShadowPlan& plan, const SxImageAlphaByte* givenMask,
                           int first, int end)
{
    const int W = image.getWidth(), H = image.getHeight();
    if (image.getPixels() == nullptr || W != plan.width || H != plan.height || W <= 0 || H <= 0)
        return;
    const SxImageAlphaByte* M = plan.maskGiven ? givenMask : plan.ownShape.get();
    if (M == nullptr || M->values == nullptr || M->width != W || M->height != H)
        return;
    const uint8_t* mv = M->values;
    const int ox = (int) plan.area.left, oy = (int) plan.area.top;

    // One light: the softened shadow goes straight under the image.
    for (const auto& cast : plan.casts)
    {
        const ShadowLayer layer { image.getPixels(), (size_t) W, mv, cast.blurred->values, cast.k,
                                  { cast.shadow[0], cast.shadow[1], cast.shadow[2] }, plan.maskGiven, nullptr, 0, ox, oy };
        forEachRowSpan (cast.bounds, W, H, first, end, [&] (int y, int x0, int x1) { putShadowUnderRow (layer, y, x0, x1); });
    }

    // 5. The image over the collected shadows.
    if (plan.several && plan.collected && ! isEmpty (plan.collectedBounds))
    {
        auto unionBounds = plan.collectedBounds;
        clipRectToBounds (unionBounds, plan.area);
        const ShadowLayer layer { image.getPixels(), (size_t) W, mv, nullptr, 0, { 0, 0, 0 }, plan.maskGiven,
                                  plan.collected->getPixels(), (size_t) plan.collected->getWidth(), ox, oy };
        forEachRowSpan (unionBounds, W, H, first, end, [&] (int y, int x0, int x1) { putImageOverShadowsRow (layer, y, x0, x1); });
    }
}

namespace
{
// in copied to out over [x0, x1), noting an alpha that is not its shape byte.
bool copyComparingShape (const uint8_t* in, const uint8_t* shape, uint8_t* out, int x0, int x1) noexcept
{
    bool differs = false;
    int x = x0;
    if (sx::cpuHasAvx2())
        x += sx::detail::copyComparingShapeAvx2 (in + (size_t) x0 * 4, shape + x0, out + (size_t) x0 * 4, x1 - x0, differs);
    for (; x < x1; ++x)
    {
        std::memcpy (out + (size_t) x * 4, in + (size_t) x * 4, 4);
        differs |= in[(size_t) x * 4] != shape[x];
    }
    return differs;
}

// The one light's shadow under in, into out, over [x0, x1).
bool shadowUnderComparingShape (const uint8_t* in, const uint8_t* shape, const uint8_t* blurred, int k,
                                const uint8_t shadow[3], uint8_t* out, int x0, int x1) noexcept
{
    bool differs = false;
    const uint32_t word = ((uint32_t) shadow[0] << 8) | ((uint32_t) shadow[1] << 16) | ((uint32_t) shadow[2] << 24);
    int x = x0;
    if (sx::cpuHasAvx512Vbmi())
        x += sx::detail::shadowUnderRowAvx512 (in + (size_t) x0 * 4, shape + x0, blurred + x0, k, word,
                                               out + (size_t) x0 * 4, x1 - x0, differs);
    else if (sx::cpuHasAvx2())
        x += sx::detail::shadowUnderRowAvx2 (in + (size_t) x0 * 4, shape + x0, blurred + x0, k, word,
                                             out + (size_t) x0 * 4, x1 - x0, differs);
    for (; x < x1; ++x)
    {
        uint8_t* p = out + (size_t) x * 4;
        std::memcpy (p, in + (size_t) x * 4, 4);
        differs |= p[0] != shape[x];
        putShadowUnderPixel (p, shape[x], blurred[x], k, shadow, false);
    }
    return differs;
}
} // namespace

namespace
{
// Where the walk under a copy takes the shape once it is not the plan's.
struct TakeInstead
{
    SxRef<SxImageAlphaByte>& shape;
    SxMaskBlocks& blocks;
    sx::TakenShape& taken;
};

bool underCopy (const SxImageRgbaBytes& below, const sx::ShadowPlan& plan, SxImageRgbaBytes& image,
                SxImageRgbaBytes* laid, float opacity, const TakeInstead* take)
{
    using namespace sx;
    const int W = below.getWidth(), H = below.getHeight();
    const auto* shape = plan.ownShape.get();
    auto fits = [W, H] (const SxImageRgbaBytes& p) {
        return p.getPixels() != nullptr && p.getWidth() == W && p.getHeight() == H;
    };
    if (plan.maskGiven || plan.several || plan.casts.size() > 1 || shape == nullptr || shape->values == nullptr
        || shape->width != W || shape->height != H || plan.width != W || plan.height != H || W <= 0 || H <= 0
        || ! fits (below) || ! fits (image) || &below == &image
        || (laid != nullptr && (! fits (*laid) || laid == &below || laid == &image)))
        return false;
    // The rows and columns the light reaches, as putShadowsOnRows walks them.
    PixelSpan span;
    const ShadowPlan::Cast* cast = plan.casts.empty() ? nullptr : &plan.casts.front();
    if (cast != nullptr && cast->blurred.get() != nullptr && cast->blurred->values != nullptr)
        span = pixelsOf (cast->bounds, W, H);
    const int x0 = span.x0, x1 = span.x1, y0 = span.y0, y1 = span.y1;
    std::atomic<bool> differs { false };
    std::atomic<int> takenBits { 0 };
    // Strips that ended before any difference was seen: their rows are taken after.
    std::vector<std::pair<int, int>> copied;
    std::mutex copiedLock;
    auto takeRows = [&] (int first, int end) {
        int bits = 0;
        for (int y = first; y < end; ++y)
            bits |=
                takeRow (below.getLinePointer (y), nullptr, take->shape->getLinePointer (y), take->blocks.row (y), W);
        return bits;
    };
    if (take != nullptr)
        prepareShape (take->shape, take->blocks, W, H, shape);
    const bool wide = sx::cpuHasAvx512Vbmi();
    const int o = sx::opacityByte (opacity);
    sx::parallelRows (0, H, sx::rowsForPixels (W), [&] (int first, int end) {
        bool seen = false, taking = false;
        int bits = 0, copiedEnd = first;
        // Once any row shows another shape the rest mean nothing: stop there,
        // or take the shape of the rows copied before and of the rest.
        for (int y = first; y < end; ++y)
        {
            if (seen || differs.load (std::memory_order_relaxed))
            {
                if (take == nullptr)
                    break;
                if (! taking)
                    bits |= takeRows (first, copiedEnd);
                taking = true;
                bits |= takeRows (y, y + 1);
                continue;
            }
            copiedEnd = y + 1;
            const uint8_t* in = below.getLinePointer (y);
            const uint8_t* m = shape->getLinePointer (y);
            uint8_t* out = image.getLinePointer (y);
            if (y >= y0 && y < y1 && x1 > x0)
            {
                seen |= copyComparingShape (in, m, out, 0, x0);
                seen |= shadowUnderComparingShape (in, m, cast->blurred->getLinePointer (y), cast->k, cast->shadow, out,
                                                   x0, x1);
                seen |= copyComparingShape (in, m, out, x1, W);
            }
            else
            {
                seen |= copyComparingShape (in, m, out, 0, W);
            }
            if (laid != nullptr && wide)
            {
                sx::detail::layRowOverAvx512 (in, out, o, laid->getLinePointer (y), W);
            }
            else if (laid != nullptr)
            {
                sx::compositeRowOverOnto (laid->getLinePointer (y), in, out, W, opacity);
            }
            if (seen)
                differs = true;
        }
        if (take != nullptr && ! taking && copiedEnd > first)
        {
            if (seen)
            {
                bits |= takeRows (first, copiedEnd);
            }
            else
            {
                const std::lock_guard<std::mutex> guard (copiedLock);
                copied.push_back ({ first, copiedEnd });
            }
        }
        takenBits.fetch_or (bits);
    });
    if (! differs.load())
        return true;
    if (take != nullptr)
    {
        // The strips that ended before the change was seen, each taken whole.
        sx::parallelRows (0, (int) copied.size(), 1, [&] (int first, int end) {
            int bits = 0;
            for (int i = first; i < end; ++i)
                bits |= takeRows (copied[(size_t) i].first, copied[(size_t) i].second);
            takenBits.fetch_or (bits);
        });
        take->taken = { true, checkOf (takenBits.load(), false) };
    }
    return false;
}
} // namespace

bool sx::putShadowsUnderCopy (const SxImageRgbaBytes& below, const ShadowPlan& plan, SxImageRgbaBytes& image,
                              SxImageRgbaBytes* laid, float opacity)
{
    return underCopy (below, plan, image, laid, opacity, nullptr);
}

bool sx::putShadowsUnderCopyOrTake (const SxImageRgbaBytes& below, const ShadowPlan& plan, SxImageRgbaBytes& image,
                                    SxImageRgbaBytes* laid, float opacity, SxRef<SxImageAlphaByte>& shape,
                                    SxMaskBlocks& blocks, TakenShape& taken)
{
    taken = {};
    const TakeInstead take { shape, blocks, taken };
    return underCopy (below, plan, image, laid, opacity, &take);
}

void sx::putShadows (SxImageRgbaBytes& image, const ShadowPlan& plan, const SxImageAlphaByte* givenMask)
{
    putShadowsOnRows (image, plan, givenMask, 0, image.getHeight());
}

void sx::castShadows (SxImageRgbaBytes& image, const juce::OwnedArray<SxLight>& lights, const SxImageAlphaByte* givenMask,
                      const SxHeightField* field, const SxKernelRect* rect, float s, float g, bool supersample)
{
    putShadows (image, planShadows (image, lights, givenMask, field, rect, s, g, supersample), givenMask);
}
