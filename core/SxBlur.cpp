#include "core/SxBlur.h"

#include "core/SxBlurAvx2.h"
#include "core/SxBlurAvx512.h"
#include "core/SxCpu.h"
#include "core/SxParallel.h"
#include "core/SxPixelMixAvx2.h"
#include "core/SxPixelMixAvx512.h"
#include "core/SxSoftenAvx2.h"
#include "core/SxSoftenAvx512.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

namespace
{
//==============================================================================
// Shared arithmetic: used by both the fast and the plain forms, so the two
// can only differ in how they walk the pixels.

// A NaN radius blurs least, an infinite one most.
double radiusSize (double r) noexcept
{
    if (std::isnan (r))
        return 0.0;
    return std::min (std::fabs (r), 1.0e9);
}

// Beyond twice the longest side every window covers the whole line, so a
// larger box changes nothing; the cap keeps the int conversion defined.
int boxSizeFor (double a, int longestSide) noexcept
{
    const double d = 3.0 * a * 2.5066282749176025 * 0.25 + 0.5;
    const int limit = 2 * longestSide + 4;
    return d >= (double) limit ? limit : (int) d;
}

inline uint8_t combineByte (int s, int b, double amount) noexcept
{
    const double v = (double) (s - b) * amount + (double) s;
    if (! (v > 0.0))
        return 0;
    return v >= 255.0 ? 255 : (uint8_t) (int) v;
}

// One output pixel of the renormalised convolution, in the order the sums
// must be formed (taps left to right); in holds the row from pixel inStart on.
template <typename In, typename Out>
inline void convolvePixelInto (const double* kernel, int n, const In* in, int inStart, int length, int i, Out* px) noexcept
{
    const int g = n / 2;
    const int j0 = std::max (0, i - g), j1 = std::min (length - 1, i + g);
    for (int c = 0; c < 4; ++c)
    {
        double sum = 0.0, ws = 0.0;
        for (int j = j0; j <= j1; ++j)
        {
            const double k = kernel[g + j - i];
            sum += (double) in[(size_t) (j - inStart) * 4 + (size_t) c] * k;
            ws += k;
        }
        px[c] = (Out) (int) (sum / ws + 0.5);
    }
}

// The same for a row of floats, the four channels two at a time in the
// same double steps (multiply, then add, tap by tap), so the same values.
inline void convolvePixelFloats (const double* kernel, int n, const float* in, int inStart, int length, int i,
                                 float* px) noexcept
{
    const int g = n / 2;
    const int j0 = std::max (0, i - g), j1 = std::min (length - 1, i + g);
    __m128d low = _mm_setzero_pd(), high = _mm_setzero_pd();
    double ws = 0.0;
    for (int j = j0; j <= j1; ++j)
    {
        const double k = kernel[g + j - i];
        const __m128 v = _mm_loadu_ps (in + (size_t) (j - inStart) * 4);
        const __m128d kk = _mm_set1_pd (k);
        low = _mm_add_pd (low, _mm_mul_pd (_mm_cvtps_pd (v), kk));
        high = _mm_add_pd (high, _mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (v, v)), kk));
        ws += k;
    }
    const __m128d w = _mm_set1_pd (ws), half = _mm_set1_pd (0.5);
    const __m128i a = _mm_cvttpd_epi32 (_mm_add_pd (_mm_div_pd (low, w), half));
    const __m128i b = _mm_cvttpd_epi32 (_mm_add_pd (_mm_div_pd (high, w), half));
    _mm_storeu_ps (px, _mm_cvtepi32_ps (_mm_unpacklo_epi64 (a, b)));
}

// An end pixel's renormalised sums as whole floats in single precision, taps
// products with the weights wt = k / their sum, into px; false (px left)
// where a sum lies within margin of a rounding boundary, for the double form.
inline bool convolvePixelSingle (const float* in, const float* wt, int taps, float margin, float* px) noexcept
{
    __m128 acc = _mm_setzero_ps();
    for (int t = 0; t < taps; ++t)
        acc = _mm_add_ps (acc, _mm_mul_ps (_mm_loadu_ps (in + (size_t) t * 4), _mm_set1_ps (wt[t])));
    const __m128 r = _mm_add_ps (acc, _mm_set1_ps (0.5f));
    const __m128 whole = _mm_cvtepi32_ps (_mm_cvttps_epi32 (r)); // r is positive
    const __m128 frac = _mm_sub_ps (r, whole);
    const __m128 near = _mm_or_ps (_mm_cmplt_ps (frac, _mm_set1_ps (margin)),
                                   _mm_cmpgt_ps (frac, _mm_sub_ps (_mm_set1_ps (1.0f), _mm_set1_ps (margin))));
    if (_mm_movemask_ps (near) != 0)
        return false;
    _mm_storeu_ps (px, whole);
    return true;
}

inline void convolvePixel (const double* kernel, int n, const uint8_t* in, int length, int i, uint8_t* out) noexcept
{
    convolvePixelInto (kernel, n, in, 0, length, i, out + (size_t) i * 4);
}

// The window [j - left, j + right] of a box pass, or false when the pass
// writes nothing.
bool boxWindow (int size, int offset, int& left, int& right) noexcept
{
    if (size < 1)
        return false;
    int t, h;
    if (size & 1)
    {
        t = 0;
        h = size - 1;
    }
    else
    {
        if (offset == 0)
            return false;
        t = offset < 0 ? 0 : 1;
        h = size;
    }
    const int c = t - h / 2;
    right = -c;
    left = size - 1 + c;
    return true;
}

struct BoxPass
{
    int size, offset;
};

int boxPasses (int d, BoxPass* passes) noexcept
{
    if (d & 1)
    {
        passes[0] = passes[1] = passes[2] = { d, 0 };
    }
    else
    {
        passes[0] = { d, -1 };
        passes[1] = { d, 1 };
        passes[2] = { d + 1, 0 };
    }
    return 3;
}

bool sameSize (const SxImageRgbaBytes& a, const SxImageRgbaBytes& b) noexcept
{
    return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight();
}

bool hasPixels (const SxImageRgbaBytes& a) noexcept
{
    return a.getWidth() > 0 && a.getHeight() > 0 && a.getPixels() != nullptr;
}

const void* pixelsOf (const SxImageRgbaBytes& a) noexcept { return a.getPixels(); }
const void* pixelsOf (const SxImageAlphaByte& a) noexcept { return a.values; }

void copyOverlap (const SxImageRgbaBytes& source, SxImageRgbaBytes& destination)
{
    if (&source != &destination)
        destination.copyPixelsFrom (source);
}

void copyOverlap (const SxImageAlphaByte& source, SxImageAlphaByte& destination)
{
    if (&source == &destination || source.values == nullptr || destination.values == nullptr)
        return;
    const int w = std::min (source.width, destination.width), h = std::min (source.height, destination.height);
    for (int y = 0; y < h; ++y)
        std::memcpy (destination.getLinePointer (y), source.getLinePointer (y), (size_t) std::max (w, 0));
}

// The passes write the destination while still reading the source, so a blur
// in place reads from a copy.
template <typename Image>
const Image& unaliasedSource (const Image& source, const Image& destination, std::unique_ptr<Image>& copy)
{
    if (&destination != &source)
        return source;
    copy = std::make_unique<Image> (source);
    return *copy;
}

//==============================================================================
// SIMD helpers (SSE2 is the x86-64 baseline; AVX2 is chosen at run time).

inline __m128i loadPixelInts (const uint8_t* p) noexcept
{
    int32_t v;
    std::memcpy (&v, p, 4);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16 (_mm_unpacklo_epi8 (_mm_cvtsi32_si128 (v), zero), zero);
}

inline void storePixelInts (uint8_t* p, __m128i v) noexcept
{
    v = _mm_packs_epi32 (v, v);
    v = _mm_packus_epi16 (v, v);
    const int32_t w = _mm_cvtsi128_si32 (v);
    std::memcpy (p, &w, 4);
}

// Rounded mean (sum + count / 2) / count per lane. Float division of integers
// below 2^24 truncates to the exact integer quotient.
inline __m128i roundedMean (__m128i sum, int count) noexcept
{
    const __m128i n = _mm_add_epi32 (sum, _mm_set1_epi32 (count / 2));
    return _mm_cvttps_epi32 (_mm_div_ps (_mm_cvtepi32_ps (n), _mm_set1_ps ((float) count)));
}

inline __m128i lanes (const std::vector<int32_t>& v, int i) noexcept
{
    return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (v.data() + (size_t) i * 4));
}
inline void setLanes (std::vector<int32_t>& v, int i, __m128i x) noexcept
{
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (v.data() + (size_t) i * 4), x);
}

// The exactness bound of roundedMean: 255 x size + size below 2^24.
constexpr int maxFastBoxSize = 60000;

//==============================================================================
// Gaussian (radius below 10): taps x rows, summed in tap order.

// Rows hold the bytes as floats (exact). The plain form sums in double, as
// the blur is defined.
/** Whether (d x amount + s) truncated into 0..255 is s + floor (d x amount)
    clamped, that floor taken in single precision, for every byte difference
    d and byte s. The double sum with s can only round across a whole number
    where the product's fraction lies within its last bits of one. Kept for
    the last amount each thread asked about: a pass asks once per row. */
bool floorsHold (double amount) noexcept
{
    thread_local double last = 0.0;
    thread_local bool lastHolds = false, asked = false;
    if (asked && amount == last)
        return lastHolds;
    bool holds = std::fabs (amount) <= 64.0;
    const float single = (float) amount;
    for (int d = -255; holds && d <= 255; ++d)
    {
        const double q = (double) d * amount, whole = std::floor (q);
        holds = q - whole < 1.0 - 0x1p-30 && (double) std::floor ((float) d * single) == whole;
    }
    last = amount;
    lastHolds = holds;
    asked = true;
    return holds;
}
} // namespace

void sx::combineBytes (const uint8_t* s, const uint8_t* b, double amount, uint8_t* out, size_t count) noexcept
{
    if (amount == -1.0) // (s - b) x -1 + s is exactly b
    {
        if (out != b)
            std::memmove (out, b, count);
        return;
    }
    // The vector forms run the same double steps sixteen bytes at a time, or
    // where the amount allows the single-precision floors.
    size_t i = 0;
    if (sx::cpuHasAvx2() && floorsHold (amount))
    {
        if (sx::cpuHasAvx512Vbmi())
            i = sx::detail::unsharpBytesFloorsAvx512 (s, b, (float) amount, out, count);
        i += sx::detail::unsharpBytesFloorsAvx2 (s + i, b + i, (float) amount, out + i, count - i);
    }
    else if (sx::cpuHasAvx2() && std::fabs (amount) < 4.0e6)
        i = sx::detail::unsharpBytesAvx2 (s, b, amount, out, count);
    for (; i < count; ++i)
        out[i] = combineByte (s[i], b[i], amount);
}

uint8_t sx::detail::convolveElement (const float* const* rows, const double* k, int taps, double s, int e) noexcept
{
    double acc = 0.0;
    for (int t = 0; t < taps; ++t)
        acc += (double) rows[t][e] * k[t];
    return (uint8_t) (int) (acc / s + 0.5);
}

void sx::detail::boxMeans (const int32_t* sums, const float* counts, const float* reciprocals, uint8_t* out,
                           int elements) noexcept
{
    int e = sx::cpuHasAvx2() ? boxMeansAvx2 (sums, counts, reciprocals, out, elements) : 0;
    for (; e < elements; e += 4)
    {
        const __m128 a = _mm_cvtepi32_ps (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (sums + e)));
        const __m128 n = _mm_loadu_ps (counts + e);
        __m128i q = _mm_cvttps_epi32 (_mm_mul_ps (a, _mm_loadu_ps (reciprocals + e)));
        q = _mm_add_epi32 (q, _mm_castps_si128 (_mm_cmpgt_ps (_mm_mul_ps (_mm_cvtepi32_ps (q), n), a)));
        const __m128 next = _mm_add_ps (_mm_cvtepi32_ps (q), _mm_set1_ps (1.0f));
        q = _mm_sub_epi32 (q, _mm_castps_si128 (_mm_cmple_ps (_mm_mul_ps (next, n), a)));
        q = _mm_packs_epi32 (q, q);
        q = _mm_packus_epi16 (q, q);
        const int32_t word = _mm_cvtsi128_si32 (q);
        std::memcpy (out + e, &word, 4);
    }
}

namespace
{
using sx::detail::convolveElement;

// The fast form sums in single precision with the taps divided by their sum
// beforehand (see core/SxBlurAvx2.h for why the bytes stay those of the sums
// in double).
using SpanWeights = sx::detail::BlurSpanWeights;

float spanMargin (int taps) noexcept
{
    // That of the single-precision sums of sx::detail::convolveSpanAvx2.
    return (float) (255.0 * (taps + 1) * std::ldexp (1.0, -23) + std::ldexp (1.0, -15));
}
} // namespace

void sx::detail::convolveSpan (const float* const* rows, const BlurSpanWeights& sw, int count, uint8_t* out) noexcept
{
    const float margin = spanMargin (sw.taps);
    int done = 0;
    if (sx::cpuHasAvx512Vbmi())
    {
        // Mirrored weights (all but the renormalised edge spans) share one product a pair.
        bool folded = true;
        for (int t = 0; t < sw.taps / 2; ++t)
            folded = folded && sw.w[t] == sw.w[sw.taps - 1 - t];
        done = sx::detail::convolveSpanAvx512 (rows, sw, folded, margin, count, out);
    }
    else if (sx::cpuHasAvx2())
        done = sx::detail::convolveSpanAvx2 (rows, sw, margin, count, out);
    for (int e = done; e < count; ++e)
        out[e] = convolveElement (rows, sw.k, sw.taps, sw.sum, e);
}

void sx::detail::bytesToFloats (const uint8_t* in, float* out, int count) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    int e = sx::cpuHasAvx512Vbmi() ? sx::detail::bytesToFloatsAvx512 (in, out, count) : 0;
    for (; e + 16 <= count; e += 16)
    {
        const __m128i v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + e));
        const __m128i lo = _mm_unpacklo_epi8 (v, zero), hi = _mm_unpackhi_epi8 (v, zero);
        _mm_storeu_ps (out + e, _mm_cvtepi32_ps (_mm_unpacklo_epi16 (lo, zero)));
        _mm_storeu_ps (out + e + 4, _mm_cvtepi32_ps (_mm_unpackhi_epi16 (lo, zero)));
        _mm_storeu_ps (out + e + 8, _mm_cvtepi32_ps (_mm_unpacklo_epi16 (hi, zero)));
        _mm_storeu_ps (out + e + 12, _mm_cvtepi32_ps (_mm_unpackhi_epi16 (hi, zero)));
    }
    for (; e < count; ++e)
        out[e] = (float) in[e];
}

double sx::detail::tapSum (const double* k, int taps) noexcept
{
    double ws = 0.0;
    for (int t = 0; t < taps; ++t)
        ws += k[t];
    return ws;
}

std::vector<float> sx::detail::spanWeights (const double* k, int taps, double sum)
{
    std::vector<float> w ((size_t) taps);
    for (int t = 0; t < taps; ++t)
        w[(size_t) t] = (float) (k[t] / sum);
    return w;
}

namespace
{
using sx::detail::convolveSpan;
using sx::detail::tapSum;

// n floats in buf starting on a 64-byte line, so that the wide passes' loads
// of a row do not straddle two lines.
float* floatsOnLines (std::vector<float>& buf, size_t n)
{
    buf.assign (n + 16, 0.0f);
    const auto at = reinterpret_cast<uintptr_t> (buf.data());
    return buf.data() + ((64 - (at & 63)) & 63) / sizeof (float);
}

// Column strips narrow enough to share out among the threads and to keep a
// ring of converted rows in cache.
int stripWidthFor (int width) noexcept
{
    const int threads = std::max (1, getCachedCpuCount());
    int w = (width + threads * 2 - 1) / (threads * 2);
    w = (w + 3) & ~3;
    return std::clamp (w, 16, 256);
}

// The rounded sums of count elements as floats (the row pass) or bytes.
void tileSpan (const float* const* rows, const SpanWeights& sw, bool symmetric, int count, float* floats,
               uint8_t* bytes) noexcept
{
    int e = sx::detail::softenSpanAvx2Usable()
                ? sx::detail::softenSpanAvx2 (rows, sw, symmetric, spanMargin (sw.taps), count, floats, bytes)
                : 0;
    for (; e < count; ++e)
    {
        const uint8_t v = convolveElement (rows, sw.k, sw.taps, sw.sum, e);
        if (floats != nullptr)
            floats[e] = v;
        else
            bytes[e] = v;
    }
}

void gaussianFast (SxImageRgbaBytes& dst, const SxImageRgbaBytes& src, double radius, double amount)
{
    sx::detail::gaussianTiles (
        src.getWidth(), src.getHeight(), radius,
        [&] (int r, int x0, int x1, float* floats) {
            sx::detail::bytesToFloats (src.getLinePointer (r) + (size_t) x0 * 4, floats, (x1 - x0) * 4);
        },
        [&] (int y, int x0, int x1, uint8_t* blurred) {
            const size_t at = (size_t) x0 * 4;
            sx::combineBytes (src.getLinePointer (y) + at, blurred, amount, dst.getLinePointer (y) + at,
                              (size_t) (x1 - x0) * 4);
        });
}
} // namespace

// Both passes per tile, a band of rows by a strip of columns: the row pass
// feeds a ring of the rows the column pass reaches, so nothing leaves the
// cache between them and the tiles share out evenly among the threads.
// Bands overlap by the radius; those rows' row pass runs in both.
void sx::detail::gaussianTiles (int w, int h, double radius, const TileRowIn& in, const TileRowOut& out)
{
    if (w <= 0 || h <= 0)
        return;
    const auto kernel = sx::gaussianKernel (radius);
    const int n = (int) kernel.size(), g = n / 2;
    const double* k = kernel.data();
    const double fullSum = tapSum (k, n);
    const auto fullWeights = sx::detail::spanWeights (k, n, fullSum);

    // Bands for the threads the run really has: each band redoes the row
    // pass of the rows its first ones reach above it. Several bands a
    // thread, so that each share of tiles holds edge strips (whose outer
    // columns are summed one by one) and middle ones alike.
    const int threads = std::max (1, sx::stripThreadCount());
    const int wanted = std::max (1, (w + 255) / 256);
    const int stripWidth = ((w + wanted - 1) / wanted + 3) & ~3;
    const int strips = (w + stripWidth - 1) / stripWidth;
    const int bandRows = std::max (64, (int) ((int64_t) h * strips / ((int64_t) threads * 8)));
    const int bands = (h + bandRows - 1) / bandRows;
    // The single-precision weights of the g pixels at each end of a row,
    // where no pixel is cut at both: pixel i < g takes taps g - i .. n - 1
    // and pixel w - 1 - i taps 0 .. g + i, each set over its own sum.
    const bool endsSingle = w > 2 * g;
    std::vector<float> leftWeights, rightWeights;
    if (endsSingle)
    {
        leftWeights.assign ((size_t) g * (size_t) n, 0.0f);
        rightWeights.assign (leftWeights.size(), 0.0f);
        for (int i = 0; i < g; ++i)
        {
            const double left = tapSum (k + g - i, n - g + i), right = tapSum (k, g + i + 1);
            for (int t = 0; t < n - g + i; ++t)
                leftWeights[(size_t) (i * n + t)] = (float) (k[g - i + t] / left);
            for (int t = 0; t <= g + i; ++t)
                rightWeights[(size_t) (i * n + t)] = (float) (k[t] / right);
        }
    }
    const bool pairs = sx::detail::softenSpanAvx2Usable();
    // The same steps sixteen lanes wide where the processor has them.
    const bool wide = pairs && sx::cpuHasAvx512Vbmi();

    sx::parallelRows (0, bands * strips, 1, [&] (int task0, int task1)
    {
        std::vector<float> lineFloats, ringFloats;
        float* const line = floatsOnLines (lineFloats, (size_t) (stripWidth + 2 * g) * 4);
        std::vector<uint8_t> blurred ((size_t) stripWidth * 4), second (blurred.size());
        // One row more than the taps: two rows at a time reach n + 1 rows.
        float* const ring = floatsOnLines (ringFloats, (size_t) (n + 1) * (size_t) stripWidth * 4);
        std::vector<const float*> rowTaps ((size_t) n), rows ((size_t) n + 1);
        std::vector<float> edgeWeights ((size_t) n);
        for (int task = task0; task < task1; ++task)
        {
            const int band = task / strips, strip = task % strips;
            const int y0 = band * bandRows, y1 = std::min (h, y0 + bandRows);
            const int x0 = strip * stripWidth, x1 = std::min (w, x0 + stripWidth);
            const int count = (x1 - x0) * 4;
            const int la = std::max (0, x0 - g), lb = std::min (w, x1 + g); // source columns the row pass reads
            const int ia = std::max (g, x0), ib = std::min (w - g, x1);     // columns with every tap inside
            auto slot = [&] (int row) { return ring + (size_t) (row % (n + 1)) * (size_t) stripWidth * 4; };
            auto rowPass = [&] (int r, float* into)
            {
                in (r, la, lb, line);
                if (ib > ia)
                {
                    for (int t = 0; t < n; ++t)
                        rowTaps[(size_t) t] = line + (size_t) (ia - g + t - la) * 4;
                    const SpanWeights sw { k, fullWeights.data(), n, fullSum };
                    float* across = into + (size_t) (ia - x0) * 4;
                    if (wide && n <= sx::detail::softenRowWideTaps)
                    {
                        sx::detail::softenRowAvx512 (rowTaps.data(), sw, spanMargin (n), (ib - ia) * 4, across);
                    }
                    else if (pairs)
                    {
                        int e = sx::detail::softenRowAvx2 (rowTaps.data(), sw, spanMargin (n), (ib - ia) * 4, across);
                        for (; e < (ib - ia) * 4; ++e)
                            across[e] = convolveElement (rowTaps.data(), k, n, fullSum, e);
                    }
                    else
                    {
                        tileSpan (rowTaps.data(), sw, true, (ib - ia) * 4, across, nullptr);
                    }
                }
                // The end pixels, pixel i's first tap at column max (0, i - g).
                for (int i = x0; i < std::min (g, x1); ++i)
                {
                    float* px = into + (size_t) (i - x0) * 4;
                    const float* from = line - (ptrdiff_t) la * 4;
                    if (! endsSingle
                        || ! convolvePixelSingle (from, &leftWeights[(size_t) (i * n)], n - g + i, spanMargin (n), px))
                        convolvePixelFloats (k, n, line, la, w, i, px);
                }
                for (int i = std::max (x0, std::max (g, w - g)); i < x1; ++i)
                {
                    float* px = into + (size_t) (i - x0) * 4;
                    const float* from = line + (ptrdiff_t) (i - g - la) * 4;
                    const int m = w - 1 - i;
                    if (! endsSingle
                        || ! convolvePixelSingle (from, &rightWeights[(size_t) (m * n)], g + m + 1, spanMargin (n), px))
                        convolvePixelFloats (k, n, line, la, w, i, px);
                }
            };
            int converted = std::max (0, y0 - g);
            for (int y = y0; y < y1; ++y)
            {
                const int j0 = std::max (0, y - g), j1 = std::min (h - 1, y + g);
                // Two rows with all their taps inside share the loads of their rows.
                if (pairs && y + 1 < y1 && y - g >= 0 && y + 1 + g < h)
                {
                    for (; converted <= j1 + 1; ++converted)
                        rowPass (converted, slot (converted));
                    for (int t = 0; t <= n; ++t)
                        rows[(size_t) t] = slot (j0 + t);
                    const SpanWeights sw { k, fullWeights.data(), n, fullSum };
                    int e = count;
                    if (wide)
                        sx::detail::softenSpanPairAvx512 (rows.data(), sw, spanMargin (n), count, blurred.data(),
                                                          second.data());
                    else
                        e = sx::detail::softenSpanPairAvx2 (rows.data(), sw, spanMargin (n), count, blurred.data(),
                                                            second.data());
                    for (; e < count; ++e)
                    {
                        blurred[(size_t) e] = convolveElement (rows.data(), k, n, fullSum, e);
                        second[(size_t) e] = convolveElement (rows.data() + 1, k, n, fullSum, e);
                    }
                    out (y, x0, x1, blurred.data());
                    out (y + 1, x0, x1, second.data());
                    ++y;
                    continue;
                }
                for (; converted <= j1; ++converted)
                    rowPass (converted, slot (converted));
                const int taps = j1 - j0 + 1, t0 = j0 - (y - g);
                for (int t = 0; t < taps; ++t)
                    rows[(size_t) t] = slot (j0 + t);
                SpanWeights sw { k, fullWeights.data(), n, fullSum };
                if (taps != n) // near the top and bottom the taps inside are renormalised
                {
                    sw = { k + t0, edgeWeights.data(), taps, tapSum (k + t0, taps) };
                    for (int t = 0; t < taps; ++t)
                        edgeWeights[(size_t) t] = (float) (k[t0 + t] / sw.sum);
                }
                tileSpan (rows.data(), sw, taps == n, count, nullptr, blurred.data());
                out (y, x0, x1, blurred.data());
            }
        }
    });
}

namespace
{
//==============================================================================
// Three box passes (radius 10 and more): integer running sums.

void boxRunRow (const uint8_t* in, uint8_t* out, int n, int left, int right) noexcept
{
    __m128i sum = _mm_setzero_si128();
    for (int q = 0; q <= std::min (right, n - 1); ++q)
        sum = _mm_add_epi32 (sum, loadPixelInts (in + (size_t) q * 4));
    for (int j = 0; j < n; ++j)
    {
        if (j > 0)
        {
            const int enter = j + right, leave = j - left - 1;
            if (enter < n)
                sum = _mm_add_epi32 (sum, loadPixelInts (in + (size_t) enter * 4));
            if (leave >= 0)
                sum = _mm_sub_epi32 (sum, loadPixelInts (in + (size_t) leave * 4));
        }
        const int count = std::min (n - 1, j + right) - std::max (0, j - left) + 1;
        storePixelInts (out + (size_t) j * 4, roundedMean (sum, count));
    }
}

// One box pass down a strip of columns; rows at the given strides in pixels.
void boxRunColumns (const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, int columns, int n, int left,
                    int right, std::vector<int32_t>& sums) noexcept
{
    sums.assign ((size_t) columns * 4, 0);
    auto addRow = [&] (int row, bool add)
    {
        const uint8_t* p = in + (size_t) row * inStride * 4;
        for (int x = 0; x < columns; ++x)
        {
            const __m128i v = loadPixelInts (p + (size_t) x * 4);
            const __m128i s = lanes (sums, x);
            setLanes (sums, x, add ? _mm_add_epi32 (s, v) : _mm_sub_epi32 (s, v));
        }
    };
    for (int q = 0; q <= std::min (right, n - 1); ++q)
        addRow (q, true);
    for (int j = 0; j < n; ++j)
    {
        if (j > 0)
        {
            const int enter = j + right, leave = j - left - 1;
            if (enter < n)
                addRow (enter, true);
            if (leave >= 0)
                addRow (leave, false);
        }
        const int count = std::min (n - 1, j + right) - std::max (0, j - left) + 1;
        uint8_t* o = out + (size_t) j * outStride * 4;
        for (int x = 0; x < columns; ++x)
            storePixelInts (o + (size_t) x * 4, roundedMean (lanes (sums, x), count));
    }
}

void gaussianBoxFast (SxImageRgbaBytes& dst, const SxImageRgbaBytes& src, int d, double amount)
{
    const int w = src.getWidth(), h = src.getHeight();
    BoxPass passes[3];
    boxPasses (d, passes);
    int lefts[3], rights[3];
    for (int p = 0; p < 3; ++p)
        boxWindow (passes[p].size, passes[p].offset, lefts[p], rights[p]);

    sx::parallelRows (0, h, sx::rowsForPixels (w, 1 << 14), [&] (int y0, int y1)
    {
        std::vector<uint8_t> a ((size_t) w * 4), b ((size_t) w * 4);
        for (int y = y0; y < y1; ++y)
        {
            boxRunRow (src.getLinePointer (y), a.data(), w, lefts[0], rights[0]);
            boxRunRow (a.data(), b.data(), w, lefts[1], rights[1]);
            boxRunRow (b.data(), dst.getLinePointer (y), w, lefts[2], rights[2]);
        }
    });

    const int stripWidth = stripWidthFor (w);
    const int strips = (w + stripWidth - 1) / stripWidth;
    sx::parallelRows (0, strips, 1, [&] (int s0, int s1)
    {
        std::vector<uint8_t> a ((size_t) stripWidth * (size_t) h * 4), b (a.size());
        std::vector<int32_t> sums;
        for (int strip = s0; strip < s1; ++strip)
        {
            const int x0 = strip * stripWidth, cols = std::min (w, x0 + stripWidth) - x0;
            const size_t at = (size_t) x0 * 4;
            boxRunColumns (dst.getPixels() + at, (size_t) w, a.data(), (size_t) cols, cols, h, lefts[0], rights[0], sums);
            boxRunColumns (a.data(), (size_t) cols, b.data(), (size_t) cols, cols, h, lefts[1], rights[1], sums);
            boxRunColumns (b.data(), (size_t) cols, a.data(), (size_t) cols, cols, h, lefts[2], rights[2], sums);
            for (int y = 0; y < h; ++y)
                sx::combineBytes (src.getLinePointer (y) + at, a.data() + (size_t) y * (size_t) cols * 4, amount,
                                  dst.getLinePointer (y) + at, (size_t) cols * 4);
        }
    });
}

//==============================================================================
// Square box blurs with single-precision running sums. Column sums hold
// whole numbers far below 2^24, so they are exact in any order; the row
// accumulators are kept in the very order of the plain form.

int squareRadius (float radius, int w, int h) noexcept
{
    // A window wider than the picture gives the same means as one that just covers it.
    const float r = std::min (radius, 1.0e8f);
    return std::min ((int) (r + 0.5f), std::max (w, h));
}

// next = from + enter - leave over count int32 elements; enter and leave are
// rows of bytes (used only when the flags say so), sixteen bytes a step.
template <bool adds, bool subtracts>
void advanceSums (const int32_t* from, int32_t* next, const uint8_t* enter, const uint8_t* leave, int count) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    auto widen = [&] (__m128i bytes, __m128i out[4])
    {
        const __m128i lo = _mm_unpacklo_epi8 (bytes, zero), hi = _mm_unpackhi_epi8 (bytes, zero);
        out[0] = _mm_unpacklo_epi16 (lo, zero);
        out[1] = _mm_unpackhi_epi16 (lo, zero);
        out[2] = _mm_unpacklo_epi16 (hi, zero);
        out[3] = _mm_unpackhi_epi16 (hi, zero);
    };
    // Sixteen elements a step where the processor has AVX-512, eight where it has AVX2.
    const uint8_t* entering = adds ? enter : nullptr;
    const uint8_t* leaving = subtracts ? leave : nullptr;
    int e = sx::cpuHasAvx512Vbmi() ? sx::detail::advanceSumsAvx512 (from, next, entering, leaving, count)
            : sx::cpuHasAvx2()     ? sx::detail::advanceSumsAvx2 (from, next, entering, leaving, count)
                                   : 0;
    for (; e + 16 <= count; e += 16)
    {
        __m128i in[4], out[4];
        if constexpr (adds)
            widen (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (enter + e)), in);
        if constexpr (subtracts)
            widen (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (leave + e)), out);
        for (int q = 0; q < 4; ++q)
        {
            __m128i v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (from + e + q * 4));
            if constexpr (adds)
                v = _mm_add_epi32 (v, in[q]);
            if constexpr (subtracts)
                v = _mm_sub_epi32 (v, out[q]);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (next + e + q * 4), v);
        }
    }
    for (; e < count; ++e)
    {
        int32_t v = from[e];
        if constexpr (adds)
            v += enter[e];
        if constexpr (subtracts)
            v -= leave[e];
        next[e] = v;
    }
}

/** advanceSums with a null row left out; from unchanged when in place and
    neither row is given. */
void advanceSumsWhere (const int32_t* from, int32_t* next, const uint8_t* enter, const uint8_t* leave,
                       int count) noexcept
{
    if (enter != nullptr && leave != nullptr)
        advanceSums<true, true> (from, next, enter, leave, count);
    else if (enter != nullptr)
        advanceSums<true, false> (from, next, enter, nullptr, count);
    else if (leave != nullptr)
        advanceSums<false, true> (from, next, nullptr, leave, count);
    else if (from != next)
        advanceSums<false, false> (from, next, nullptr, nullptr, count);
}

// One span [k0, k1) of the sliding row sums of two rows: column k enters,
// column k - 2r - 1 leaves, and the sum is kept for output column k - r.
template <bool adds, bool subtracts, bool keeps>
void slideSpan (int k0, int k1, int r, const int32_t* c0, const int32_t* c1, int32_t* s0, int32_t* s1,
                __m128i& acc0, __m128i& acc1) noexcept
{
    auto at = [] (const int32_t* c, int x) { return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (c + (size_t) x * 4)); };
    __m128i a0 = acc0, a1 = acc1;
    for (int k = k0; k < k1; ++k)
    {
        if constexpr (adds)
        {
            a0 = _mm_add_epi32 (a0, at (c0, k));
            a1 = _mm_add_epi32 (a1, at (c1, k));
        }
        if constexpr (subtracts)
        {
            a0 = _mm_sub_epi32 (a0, at (c0, k - 2 * r - 1));
            a1 = _mm_sub_epi32 (a1, at (c1, k - 2 * r - 1));
        }
        if constexpr (keeps)
        {
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (s0 + (size_t) (k - r) * 4), a0);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (s1 + (size_t) (k - r) * 4), a1);
        }
    }
    acc0 = a0;
    acc1 = a1;
}

/** done, where given, is called on the strip's thread with each run of rows
    [y0, y1) as soon as they are written, while they are still in the cache. */
void boxBlurRgbaFast (const SxImageRgbaBytes& src, SxImageRgbaBytes& dst, int w, int h, int r,
                      const std::function<void (int, int)>* done)
{
    // The seeds' rows added in registers with AVX-512.
    const bool wide = sx::cpuHasAvx512Vbmi();

    // Rows run in bands. The window's column sums where each band starts are
    // gathered first by column strips walking down the whole picture, so no
    // band re-reads the 2r + 1 rows above it. The strips keep the sums of the
    // rows above each window's first and past its last row: a band's seed is
    // their difference, so each row is read once and only added.
    // Three bands per thread. The threads take them in order, each band
    // shorter than the one before it, a round of the threads' bands 0.4 times
    // the height of the round before: the last ones taken are short, so the
    // threads end nearly together (with bands of one height the pass waited
    // up to a band for its last one). Bands start at whole runs of four rows,
    // as the walks take them.
    const int threads = sx::stripThreadCount();
    int bands = threads <= 1 ? 1 : std::clamp (h / 8, 1, threads * 3);
    std::vector<int> starts { 0 };
    {
        const double shrink = std::pow (0.4, 1.0 / threads);
        double total = 0.0, weight = 1.0;
        for (int b = 0; b < bands; ++b, weight *= shrink)
            total += weight;
        double above = 0.0;
        weight = 1.0;
        for (int b = 1; b < bands; ++b, weight *= shrink)
        {
            above += weight;
            const int start = (int) std::lround ((double) h * above / total / 4.0) * 4;
            if (start > starts.back() && start < h)
                starts.push_back (start);
        }
        starts.push_back (h);
        bands = (int) starts.size() - 1;
    }
    // Each band's window rows [from, to): both ends rise with the band.
    std::vector<int> cuts;
    for (int b = 0; b < bands; ++b)
    {
        cuts.push_back (std::max (0, starts[(size_t) b] - r));
        cuts.push_back (std::min (h, starts[(size_t) b] + r + 1));
    }
    std::sort (cuts.begin(), cuts.end());
    cuts.erase (std::unique (cuts.begin(), cuts.end()), cuts.end());
    auto cutIndex = [&] (int row) {
        return (size_t) (std::lower_bound (cuts.begin(), cuts.end(), row) - cuts.begin());
    };
    std::vector<int32_t> seeds ((size_t) bands * (size_t) w * 4);
    // Three strips per thread of one width (whole runs of sixteen pixels, as
    // the sums are added), so the pass takes each as one share of the work.
    const int stripWidth = std::max (16, (w + threads * 3 - 1) / (threads * 3) + 15) / 16 * 16;
    const int strips = (w + stripWidth - 1) / stripWidth;
    sx::parallelRows (0, strips, 1, [&] (int s0, int s1)
    {
        std::vector<int32_t> cols, above;
        for (int strip = s0; strip < s1; ++strip)
        {
            const int x0 = strip * stripWidth, count = std::min (w, x0 + stripWidth) - x0;
            const size_t elements = (size_t) count * 4;
            cols.assign (elements, 0);
            above.resize (cuts.size() * elements);
            int y = 0;
            for (size_t c = 0; c < cuts.size(); ++c)
            {
                const uint8_t* first = src.getLinePointer (y) + (size_t) x0 * 4;
                if (wide)
                    sx::detail::addRowsAvx512 (cols.data(), first, (size_t) src.getWidth() * 4, cuts[c] - y,
                                               count * 4);
                else
                    for (int row = y; row < cuts[c]; ++row)
                        advanceSums<true, false> (cols.data(), cols.data(), src.getLinePointer (row) + (size_t) x0 * 4,
                                                  nullptr, count * 4);
                y = cuts[c];
                std::copy (cols.begin(), cols.end(), above.begin() + (std::ptrdiff_t) (c * elements));
            }
            for (int b = 0; b < bands; ++b)
            {
                const int32_t* first = above.data() + cutIndex (std::max (0, starts[(size_t) b] - r)) * elements;
                const int32_t* end = above.data() + cutIndex (std::min (h, starts[(size_t) b] + r + 1)) * elements;
                int32_t* seed = seeds.data() + ((size_t) b * (size_t) w + (size_t) x0) * 4;
                for (size_t e = 0; e < elements; ++e)
                    seed[e] = end[e] - first[e];
            }
        }
    });

    // cols advanced from the state of row y - 1 into next, for row y.
    auto advance = [&] (const std::vector<int32_t>& from, std::vector<int32_t>& next, int y)
    {
        const uint8_t* enter = y + r < h ? src.getLinePointer (y + r) : nullptr;
        const uint8_t* leave = y - r - 1 >= 0 ? src.getLinePointer (y - r - 1) : nullptr;
        advanceSumsWhere (from.data(), next.data(), enter, leave, w * 4);
    };
    auto rowCount = [&] (int y) { return (float) (std::min (h - 1, y + r) - std::max (0, y - r) + 1); };

    // The running sums along a row form a chain of dependent additions; two
    // rows walked side by side keep two chains in flight. Each row's own
    // sequence of operations is unchanged.
    auto walk = [&] (const std::vector<int32_t>* cols[2], const int rows[2], int n)
    {
        // Kept in named registers: an array of vectors would live in memory.
        __m128 acc0 = _mm_setzero_ps(), acc1 = _mm_setzero_ps();
        float count0 = 0.0f, count1 = 0.0f;
        const float column0 = rowCount (rows[0]), column1 = rowCount (rows[n - 1]);
        uint8_t* out0 = dst.getLinePointer (rows[0]);
        uint8_t* out1 = dst.getLinePointer (rows[n - 1]);
        const int32_t* c0 = cols[0]->data();
        const int32_t* c1 = cols[1]->data();
        auto at = [] (const int32_t* c, int x) { return _mm_cvtepi32_ps (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (c + (size_t) x * 4))); };
        const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps (255.0f);
        auto store = [&] (uint8_t* out, __m128 acc, float count)
        {
            const __m128 mean = _mm_min_ps (_mm_max_ps (_mm_div_ps (acc, _mm_set1_ps (count)), zero), top);
            storePixelInts (out, _mm_cvttps_epi32 (mean));
        };
        for (int k = 0; k < w + r; ++k)
        {
            if (k < w)
            {
                acc0 = _mm_add_ps (acc0, at (c0, k));
                acc1 = _mm_add_ps (acc1, at (c1, k));
                count0 += column0;
                count1 += column1;
            }
            const int t = k - 2 * r - 1;
            if (t >= 0)
            {
                acc0 = _mm_sub_ps (acc0, at (c0, t));
                acc1 = _mm_sub_ps (acc1, at (c1, t));
                count0 -= column0;
                count1 -= column1;
            }
            const int c = k - r;
            if (c >= 0)
            {
                store (out0 + (size_t) c * 4, acc0, count0);
                if (n == 2)
                    store (out1 + (size_t) c * 4, acc1, count1);
            }
        }
    };

    // Windows of at most 65,536 pixels whose sums with one more column stay
    // below 2^24: there every single-precision sum above is a whole number held
    // exactly, so integer sums give the same values, and trunc (A / n) rounded
    // to single precision is floor (A / n) (rounding up to q + 1 would need
    // (q + 1) n - A below (q + 1) n 2^-24, so n above 65,536). floor (A / n)
    // then comes from A x fl (1 / n), off by at most one, put right by
    // comparing q n and (q + 1) n with A, all exact below 2^24.
    const int64_t windowRows = std::min (2 * r + 1, h), windowColumns = std::min (2 * r + 1, w);
    const bool exactSums = windowRows * (windowColumns + 1) <= 65793 && windowRows * windowColumns <= 65536;
    auto columnCount = [&] (int c) { return std::min (w - 1, c + r) - std::max (0, c - r) + 1; };

    // Each output element's pixel count and its reciprocal for a row count,
    // kept while consecutive rows share it.
    struct Counts
    {
        int rows = -1;
        std::vector<float> n, reciprocal;
    };
    auto countsFor = [&] (Counts& cache, int rows) -> const Counts&
    {
        if (cache.rows != rows)
        {
            cache.n.resize ((size_t) w * 4);
            cache.reciprocal.resize ((size_t) w * 4);
            // One division per pixel, four lanes alike (the same single-precision 1 / n).
            for (int c = 0; c < w; ++c)
            {
                const __m128 n = _mm_set1_ps ((float) (rows * columnCount (c)));
                _mm_storeu_ps (cache.n.data() + (size_t) c * 4, n);
                _mm_storeu_ps (cache.reciprocal.data() + (size_t) c * 4, _mm_div_ps (_mm_set1_ps (1.0f), n));
            }
            cache.rows = rows;
        }
        return cache;
    };
    // The sums along a row first (integer additions, so their chain of
    // dependent steps is short), then the means over the whole row at once.
    auto walkExact = [&] (const std::vector<int32_t>* cols[2], const int rows[2], int n, Counts cache[2],
                          std::vector<int32_t> sums[2])
    {
        __m128i acc0 = _mm_setzero_si128(), acc1 = _mm_setzero_si128();
        const int32_t* c0 = cols[0]->data();
        const int32_t* c1 = cols[1]->data();
        int32_t* s0 = sums[0].data();
        int32_t* s1 = sums[1].data();
        // Spans between the points where a column starts to enter, to leave or
        // to be kept, each walked without tests.
        sx::detail::forEachSlideSpan (w, r, [&] (int k0, int k1, int kind)
        {
            switch (kind)
            {
                case 7: slideSpan<true, true, true> (k0, k1, r, c0, c1, s0, s1, acc0, acc1); break;
                case 6: slideSpan<true, true, false> (k0, k1, r, c0, c1, s0, s1, acc0, acc1); break;
                case 5: slideSpan<true, false, true> (k0, k1, r, c0, c1, s0, s1, acc0, acc1); break;
                case 4: slideSpan<true, false, false> (k0, k1, r, c0, c1, s0, s1, acc0, acc1); break;
                case 3: slideSpan<false, true, true> (k0, k1, r, c0, c1, s0, s1, acc0, acc1); break;
                case 2: slideSpan<false, true, false> (k0, k1, r, c0, c1, s0, s1, acc0, acc1); break;
                case 1: slideSpan<false, false, true> (k0, k1, r, c0, c1, s0, s1, acc0, acc1); break;
                default: slideSpan<false, false, false> (k0, k1, r, c0, c1, s0, s1, acc0, acc1); break;
            }
        });
        for (int i = 0; i < n; ++i)
        {
            const auto& counts = countsFor (cache[i], (int) rowCount (rows[i]));
            sx::detail::boxMeans (sums[i].data(), counts.n.data(), counts.reciprocal.data(), dst.getLinePointer (rows[i]), w * 4);
        }
    };

    // Past the exact sums, four rows at a time with AVX2 where every running
    // count of the plain form is a whole number below 2^24, so it equals the
    // product of the row and column counts.
    const bool fourRows = ! exactSums && sx::cpuHasAvx2() && windowRows * windowColumns <= (int64_t) 1 << 24;
    std::vector<float> columnCounts;
    if (fourRows)
        for (int c = 0; c < w; ++c)
            columnCounts.push_back ((float) columnCount (c));
    // A band's rows four at a time; the walk forms their column sums as it goes.
    auto walkFour = [&] (int y0, int y1, const int32_t* seed, std::vector<int32_t> (&ring)[4],
                         const std::vector<uint8_t>& none, std::vector<uint8_t>& spare) {
        for (int y = y0; y < y1; y += 4)
        {
            const int n = std::min (4, y1 - y);
            sx::detail::BoxFourRows rows {};
            // The band's first row has the seed's sums; each later one those of the row before it.
            rows.previous = y == y0 ? seed : ring[3].data();
            for (int i = 0; i < 4; ++i)
            {
                const int row = y + i;
                const bool moves = i < n && row > y0;
                rows.enter[i] = moves && row + r < h ? src.getLinePointer (row + r) : none.data();
                rows.leave[i] = moves && row - r - 1 >= 0 ? src.getLinePointer (row - r - 1) : none.data();
                rows.cols[i] = ring[i].data();
                rows.out[i] = i < n ? dst.getLinePointer (row) : spare.data();
                rows.rowCounts[i] = rowCount (i < n ? row : y);
            }
            if (sx::cpuHasAvx512Vbmi())
                sx::detail::boxWalkFourRowsAvx512 (rows, columnCounts.data(), w, r);
            else
                sx::detail::boxWalkFourRowsAvx2 (rows, columnCounts.data(), w, r);
            if (done != nullptr)
                (*done) (y, y + n);
        }
    };

    sx::parallelRows (0, bands, 1, [&] (int b0, int b1)
    {
        if (fourRows)
        {
            std::vector<int32_t> ring[4];
            for (auto& sums : ring)
                sums.resize ((size_t) w * 4);
            const std::vector<uint8_t> none ((size_t) w * 4, 0);
            std::vector<uint8_t> spare ((size_t) w * 4);
            for (int b = b0; b < b1; ++b)
                walkFour (starts[(size_t) b], starts[(size_t) b + 1], seeds.data() + (size_t) b * (size_t) w * 4,
                          ring, none, spare);
            return;
        }
        std::vector<int32_t> cols ((size_t) w * 4), second ((size_t) w * 4);
        Counts cache[2];
        std::vector<int32_t> sums[2] = { std::vector<int32_t> ((size_t) w * 4), std::vector<int32_t> ((size_t) w * 4) };
        for (int b = b0; b < b1; ++b)
        {
            const int y0 = starts[(size_t) b], y1 = starts[(size_t) b + 1];
            std::copy (seeds.begin() + (size_t) b * (size_t) w * 4, seeds.begin() + ((size_t) b + 1) * (size_t) w * 4, cols.begin());
            for (int y = y0; y < y1; y += 2)
            {
                if (y > y0)
                    advance (second, cols, y); // second holds row y - 1
                const int n = y + 1 < y1 ? 2 : 1;
                if (n == 2)
                    advance (cols, second, y + 1);
                const std::vector<int32_t>* pair[2] = { &cols, n == 2 ? &second : &cols };
                const int rows[2] = { y, y + n - 1 };
                if (exactSums)
                    walkExact (pair, rows, n, cache, sums);
                else
                    walk (pair, rows, n);
                if (done != nullptr)
                    (*done) (y, y + n);
            }
        }
    });
}

void boxBlurRgbaWhole (const SxImageRgbaBytes& src, SxImageRgbaBytes& dst, int w, int h, int r)
{
    boxBlurRgbaFast (src, dst, w, h, r, nullptr);
}

// pre[0] = 0 and pre[i + 1] = pre[i] + in[i] for count elements, four at a time.
void prefixSums (const int32_t* in, int32_t* pre, int count) noexcept
{
    pre[0] = 0;
    int x = 0;
    __m128i carry = _mm_setzero_si128();
    for (; x + 4 <= count; x += 4)
    {
        __m128i v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + x));
        v = _mm_add_epi32 (v, _mm_slli_si128 (v, 4));
        v = _mm_add_epi32 (v, _mm_slli_si128 (v, 8));
        v = _mm_add_epi32 (v, carry);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (pre + x + 1), v);
        carry = _mm_shuffle_epi32 (v, 0xFF);
    }
    for (; x < count; ++x)
        pre[x + 1] = pre[x] + in[x];
}

// Whether a mask's window sums at radius r are whole numbers that the means
// by reciprocal give exactly.
bool exactMaskSums (int w, int h, int r) noexcept
{
    const int64_t windowRows = std::min (2 * r + 1, h), windowColumns = std::min (2 * r + 1, w);
    return windowRows * (windowColumns + 1) <= 65793 && windowRows * windowColumns <= 65536;
}

void boxBlurMaskFast (const SxImageAlphaByte& src, SxImageAlphaByte& dst, int w, int h, int r)
{
    // Whole-number sums and means by reciprocal where the window allows, as
    // in boxBlurRgbaFast.
    const bool exactSums = exactMaskSums (w, h, r);
    const int padded = (w + 3) & ~3;

    // Bands re-read the rows above them: keep them tall enough that this costs little.
    sx::parallelRows (0, h, std::max (sx::rowsForPixels (w, 1 << 14), 4 * (2 * r + 1)), [&] (int y0, int y1)
    {
        // Elements past the row have sum 0 and count 1; their bytes are not kept.
        std::vector<int32_t> sums ((size_t) padded, 0);
        std::vector<float> counts ((size_t) padded, 1.0f), reciprocals ((size_t) padded, 1.0f);
        std::vector<uint8_t> means ((size_t) padded);
        std::vector<int32_t> prefix ((size_t) w + 1);
        int countedRows = -1;
        auto meanRow = [&] (const std::vector<int32_t>& columnSums, int y, uint8_t* out)
        {
            const int rows = std::min (h - 1, y + r) - std::max (0, y - r) + 1;
            if (rows != countedRows)
            {
                for (int c = 0; c < w; ++c)
                    counts[(size_t) c] = (float) (rows * (std::min (w - 1, c + r) - std::max (0, c - r) + 1));
                // Four at a time: the same single-precision 1 / n.
                for (int c = 0; c < padded; c += 4)
                    _mm_storeu_ps (reciprocals.data() + c, _mm_div_ps (_mm_set1_ps (1.0f), _mm_loadu_ps (counts.data() + c)));
                countedRows = rows;
            }
            // Window sums as differences of prefix sums: the same whole numbers
            // as the sliding sums, with a chain of one addition per column.
            const int width = w, radius = r;
            const int32_t* in = columnSums.data();
            int32_t* pre = prefix.data();
            int32_t* windowSums = sums.data();
            prefixSums (in, pre, width);
            // Inner columns have c - r >= 0 and c + r + 1 <= w.
            const int inner0 = std::min (radius, width), inner1 = std::max (inner0, width - radius - 1);
            auto edge = [&] (int c) { windowSums[c] = pre[std::min (width, c + radius + 1)] - pre[std::max (0, c - radius)]; };
            for (int c = 0; c < inner0; ++c)
                edge (c);
            int c = inner0;
            for (; c + 4 <= inner1; c += 4)
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (windowSums + c),
                                  _mm_sub_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (pre + c + radius + 1)),
                                                 _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pre + c - radius))));
            for (; c < width; ++c)
                edge (c);
            sx::detail::boxMeans (sums.data(), counts.data(), reciprocals.data(), means.data(), padded);
            std::memcpy (out, means.data(), (size_t) w);
        };
        std::vector<int32_t> cols ((size_t) w, 0);
        int32_t* c = cols.data();
        for (int row = std::max (0, y0 - r); row <= std::min (h - 1, y0 + r); ++row)
            advanceSums<true, false> (c, c, src.getLinePointer (row), nullptr, w);
        for (int y = y0; y < y1; ++y)
        {
            if (y > y0)
            {
                const uint8_t* enter = y + r < h ? src.getLinePointer (y + r) : nullptr;
                const uint8_t* leave = y - r - 1 >= 0 ? src.getLinePointer (y - r - 1) : nullptr;
                advanceSumsWhere (c, c, enter, leave, w);
            }
            if (exactSums)
            {
                meanRow (cols, y, dst.getLinePointer (y));
                continue;
            }
            const float columnCount = (float) (std::min (h - 1, y + r) - std::max (0, y - r) + 1);
            float acc = 0.0f, count = 0.0f;
            uint8_t* out = dst.getLinePointer (y);
            for (int k = 0; k < w + r; ++k)
            {
                if (k < w)
                {
                    acc += (float) cols[(size_t) k];
                    count += columnCount;
                }
                const int t = k - 2 * r - 1;
                if (t >= 0)
                {
                    acc -= (float) cols[(size_t) t];
                    count -= columnCount;
                }
                const int c = k - r;
                if (c >= 0)
                    out[c] = (uint8_t) std::clamp ((int) std::clamp (acc / count, 0.0f, 255.0f), 0, 255);
            }
        }
    });
}

// Sets the blocks of out within blocks blocks of one set in any.
void widenAcross (const uint8_t* any, uint8_t* out, int n, int blocks) noexcept
{
    for (int b = 0; b < n; ++b)
        if (any[b] != 0)
            std::fill (out + std::max (0, b - blocks), out + std::min (n, b + blocks + 1), (uint8_t) 1);
}

// floor (sums / n) for count elements of one window size into bytes, four at
// a time: the single-precision quotient is off by at most one, and the two
// products that check it are exact below 2^24.
void meansOfOneCount (const int32_t* sums, int n, uint8_t* out, int count) noexcept
{
    const __m128 vn = _mm_set1_ps ((float) n), reciprocal = _mm_set1_ps (1.0f / (float) n), one = _mm_set1_ps (1.0f);
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128 a = _mm_cvtepi32_ps (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (sums + i)));
        __m128i q = _mm_cvttps_epi32 (_mm_mul_ps (a, reciprocal));
        q = _mm_add_epi32 (q, _mm_castps_si128 (_mm_cmpgt_ps (_mm_mul_ps (_mm_cvtepi32_ps (q), vn), a)));
        q = _mm_sub_epi32 (q,
                           _mm_castps_si128 (_mm_cmple_ps (_mm_mul_ps (_mm_add_ps (_mm_cvtepi32_ps (q), one), vn), a)));
        q = _mm_packs_epi32 (q, q);
        const int32_t word = _mm_cvtsi128_si32 (_mm_packus_epi16 (q, q));
        std::memcpy (out + i, &word, 4);
    }
    for (; i < count; ++i)
        out[i] = (uint8_t) (sums[i] / n);
}

// The first of blocks b .. n - 1 that is wanted (set) or not (! set), else
// n; sixteen at a time across long runs.
inline int nextBlock (const uint8_t* f, int b, int n, bool set) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    for (; b + 16 <= n; b += 16)
    {
        const int clear =
            _mm_movemask_epi8 (_mm_cmpeq_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (f + b)), zero));
        if (const int hits = set ? clear ^ 0xFFFF : clear; hits != 0)
            return b + __builtin_ctz ((unsigned) hits);
    }
    while (b < n && (f[b] != 0) != set)
        ++b;
    return b;
}

// The rows [y0, y1) of boxBlurMaskWanted, whose wanted blocks wantedRow gives.
template <typename WantedRow>
void boxBlurMaskBand (const SxImageAlphaByte& src, SxImageAlphaByte& dst, const int r, const int margin, const int y0,
                      const int y1, const int n, const WantedRow& wantedRow)
{
    const int w = src.width, h = src.height;
    const int width = w, radius = r;
    const bool wide = sx::cpuHasAvx512Vbmi();
    std::vector<int32_t> cols ((size_t) width, 0), sums ((size_t) width), prefix ((size_t) width + 1);
    int32_t* c = cols.data();
    // The column sums run only where this band's row windows reach.
    std::vector<uint8_t> any ((size_t) n, 0), reach ((size_t) n, 0);
    for (int y = y0; y < y1; ++y)
    {
        const uint8_t* f = wantedRow (y);
        int b = 0;
        for (; b + 16 <= n; b += 16)
        {
            auto* a = reinterpret_cast<__m128i*> (any.data() + b);
            _mm_storeu_si128 (
                a, _mm_or_si128 (_mm_loadu_si128 (a), _mm_loadu_si128 (reinterpret_cast<const __m128i*> (f + b))));
        }
        for (; b < n; ++b)
            any[(size_t) b] |= f[b];
    }
    widenAcross (any.data(), reach.data(), n, (radius + margin + SxMaskBlocks::columns - 1) / SxMaskBlocks::columns);
    std::vector<std::pair<int, int>> spans;
    for (int b = 0; b < n;)
    {
        int e = b;
        while (e < n && reach[(size_t) e] != 0)
            ++e;
        if (e > b)
            spans.push_back ({ b * SxMaskBlocks::columns, std::min (width, e * SxMaskBlocks::columns) });
        b = e + 1;
    }
    auto advance = [&] (const uint8_t* enter, const uint8_t* leave) {
        for (const auto& [a, z] : spans)
            advanceSumsWhere (c + a, c + a, enter != nullptr ? enter + a : nullptr,
                              leave != nullptr ? leave + a : nullptr, z - a);
    };
    for (int row = std::max (0, y0 - radius); row <= std::min (h - 1, y0 + radius); ++row)
        advance (src.getLinePointer (row), nullptr);
    for (int y = y0; y < y1; ++y)
    {
        if (y > y0)
            advance (y + radius < h ? src.getLinePointer (y + radius) : nullptr,
                     y - radius - 1 >= 0 ? src.getLinePointer (y - radius - 1) : nullptr);
        const int rows = std::min (h - 1, y + radius) - std::max (0, y - radius) + 1;
        const uint8_t* f = wantedRow (y);
        uint8_t* out = dst.getLinePointer (y);
        for (int b = nextBlock (f, 0, n, true); b < n; b = nextBlock (f, b, n, true))
        {
            const int e = nextBlock (f, b, n, false);
            const int c0 = std::max (0, b * SxMaskBlocks::columns - margin);
            int c1 = std::min (width, e * SxMaskBlocks::columns + margin);
            b = e;
            // Runs whose margins meet go as one.
            while (b < n)
            {
                const int next = nextBlock (f, b, n, true);
                if (next >= n || next * SxMaskBlocks::columns - margin > c1)
                    break;
                b = nextBlock (f, next, n, false);
                c1 = std::min (width, b * SxMaskBlocks::columns + margin);
            }
            // Prefix sums over the columns the run's windows reach, four at a time.
            const int lo = std::max (0, c0 - radius), hi = std::min (width, c1 + radius);
            // pre[i] sums the columns from lo to lo + i - 1.
            const int32_t* pre = prefix.data();
            prefixSums (c + lo, prefix.data(), hi - lo);
            int x;
            // Columns whose window lies inside the row share one count.
            const int i0 = std::clamp (radius, c0, c1), i1 = std::clamp (width - radius, i0, c1);
            auto edge = [&] (int x) {
                const int a = std::max (0, x - radius), z = std::min (width, x + radius + 1);
                out[x] = (uint8_t) ((pre[z - lo] - pre[a - lo]) / (rows * (z - a)));
            };
            for (x = c0; x < i0; ++x)
                edge (x);
            // Only inner columns form the window's count: past the row's width there are none.
            if (i1 > i0 && wide)
            {
                sx::detail::windowMeansAvx512 (pre + (i0 + radius + 1 - lo), pre + (i0 - radius - lo),
                                               rows * (2 * radius + 1), out + i0, i1 - i0);
            }
            else if (i1 > i0)
            {
                for (x = i0; x + 4 <= i1; x += 4)
                    _mm_storeu_si128 (
                        reinterpret_cast<__m128i*> (sums.data() + (x - i0)),
                        _mm_sub_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (pre + (x + radius + 1 - lo))),
                                       _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pre + (x - radius - lo)))));
                for (; x < i1; ++x)
                    sums[(size_t) (x - i0)] = pre[x + radius + 1 - lo] - pre[x - radius - lo];
                meansOfOneCount (sums.data(), rows * (2 * radius + 1), out + i0, i1 - i0);
            }
            for (x = i1; x < c1; ++x)
                edge (x);
        }
    }
}

// The wanted blocks of rows [y0, y1), each widened to the blocks wanted
// within rows rows of it, into out (a row of blocksPerRow per row, 1 where
// wanted): a count per block of the window's wanted rows, slid down a row at
// a time, sixteen blocks a step. A window of exact mask sums holds fewer
// than 2^16 rows, so a count kept modulo 2^16 is zero only where none is wanted.
void widenedRows (const SxMaskBlocks& in, int rows, int y0, int y1, std::vector<uint8_t>& out)
{
    const int n = in.blocksPerRow, h = in.height, whole = n / 16 * 16;
    out.assign ((size_t) std::max (0, y1 - y0) * (size_t) n, 0);
    std::vector<uint16_t> count ((size_t) n, 0);
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8 (1);
    auto add = [&] (int y, bool adds) {
        const uint8_t* f = in.row (y);
        uint16_t* c = count.data();
        for (int b = 0; b < whole; b += 16)
        {
            const __m128i v = _mm_min_epu8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (f + b)), one);
            __m128i* lo = reinterpret_cast<__m128i*> (c + b);
            __m128i* hi = reinterpret_cast<__m128i*> (c + b + 8);
            const __m128i l = _mm_unpacklo_epi8 (v, zero), u = _mm_unpackhi_epi8 (v, zero);
            _mm_storeu_si128 (lo,
                              adds ? _mm_add_epi16 (_mm_loadu_si128 (lo), l) : _mm_sub_epi16 (_mm_loadu_si128 (lo), l));
            _mm_storeu_si128 (hi,
                              adds ? _mm_add_epi16 (_mm_loadu_si128 (hi), u) : _mm_sub_epi16 (_mm_loadu_si128 (hi), u));
        }
        for (int b = whole; b < n; ++b)
            c[b] = (uint16_t) (adds ? c[b] + (f[b] != 0) : c[b] - (f[b] != 0));
    };
    for (int y = std::max (0, y0 - rows), to = std::min (h - 1, y0 + rows); y <= to; ++y)
        add (y, true);
    for (int y = y0; y < y1; ++y)
    {
        if (y > y0)
        {
            if (y + rows < h)
                add (y + rows, true);
            if (y - rows - 1 >= 0)
                add (y - rows - 1, false);
        }
        uint8_t* o = out.data() + (size_t) (y - y0) * (size_t) n;
        const uint16_t* c = count.data();
        int b = 0;
        for (; b < whole; b += 16)
        {
            const __m128i lo = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (c + b));
            const __m128i hi = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (c + b + 8));
            const __m128i none = _mm_packs_epi16 (_mm_cmpeq_epi16 (lo, zero), _mm_cmpeq_epi16 (hi, zero));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (o + b), _mm_andnot_si128 (none, one));
        }
        for (; b < n; ++b)
            o[b] = c[b] != 0 ? 1 : 0;
    }
}

// The wanted blocks of each row of wanted.
std::vector<int32_t> wantedPerRow (const SxMaskBlocks& wanted)
{
    const int n = wanted.blocksPerRow;
    std::vector<int32_t> count ((size_t) wanted.height);
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < wanted.height; ++y)
    {
        const uint8_t* f = wanted.row (y);
        int b = 0;
        __m128i sum = zero;
        for (; b + 16 <= n; b += 16)
            sum = _mm_add_epi64 (sum, _mm_sad_epu8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (f + b)), zero));
        int32_t c = _mm_cvtsi128_si32 (sum) + _mm_cvtsi128_si32 (_mm_unpackhi_epi64 (sum, sum));
        for (; b < n; ++b)
            c += f[b];
        count[(size_t) y] = c;
    }
    return count;
}

// Bands of rows for a box pass of radius r whose work lies in the wanted
// blocks alone (perRow of them in each row), cut so that each holds about an
// equal share of it (a shape's border puts most of it in a few rows): a
// band's cost is three for each wanted block's means, one per row for each
// block of its widest row's column sums over its rows and the 2r + 1 its sums
// start from, and the walk along each row's n blocks. The results do not
// depend on the cut.
std::vector<int> bandsByWork (const std::vector<int32_t>& perRow, int n, int r, int bands)
{
    const int h = (int) perRow.size();
    const int64_t rowCost = 16 + n / 2;
    // A band's column sums first walk the window's rows, at most the picture's.
    const int64_t window = std::min<int64_t> (2 * (int64_t) r + 1, h);
    int64_t total = 0;
    for (const int32_t c : perRow)
        total += 4 * (int64_t) c + rowCost;
    const int64_t share = std::max<int64_t> (1, total / std::max (1, bands));
    std::vector<int> cuts { 0 };
    int64_t means = 0, widest = 0;
    for (int y = 0; y < h; ++y)
    {
        const int64_t c = perRow[(size_t) y];
        const int rows = y - cuts.back() + 1;
        const int64_t wider = std::max (widest, c), nextMeans = means + 3 * c + rowCost;
        // Where the walk of the window alone outweighs a share, a band still
        // holds at least that much work of its own: more bands would only
        // walk the window again.
        const int64_t walk = wider * window;
        if (rows > 1 && nextMeans + wider * (int64_t) rows > (walk <= share ? share - walk : walk))
        {
            cuts.push_back (y);
            means = 3 * c + rowCost;
            widest = c;
            continue;
        }
        means = nextMeans;
        widest = wider;
    }
    cuts.push_back (h);
    return cuts;
}

// One box pass of radius r whose window sums are exact, from src into dst,
// in the wanted blocks alone (perRow of them in each row; each widened to
// those within rowsAround rows) and margin columns on either side of each run
// of them: the column sums run down the columns those reach, the row windows
// only along the runs. The means are the whole-number floors boxBlurMaskFast
// gives.
void boxBlurMaskWanted (const SxImageAlphaByte& src, SxImageAlphaByte& dst, const int r, const SxMaskBlocks& wanted,
                        const std::vector<int32_t>& perRow, const int margin, const int rowsAround)
{
    const int n = wanted.blocksPerRow;
    const std::vector<int> cuts = bandsByWork (perRow, n, r, 3 * sx::stripThreadCount());
    sx::parallelRows (0, (int) cuts.size() - 1, 1, [&] (int firstBand, int endBand) {
        for (int band = firstBand; band < endBand; ++band)
        {
            int y0 = cuts[(size_t) band], y1 = cuts[(size_t) band + 1];
            std::vector<uint8_t> around;
            if (rowsAround > 0)
                widenedRows (wanted, rowsAround, y0, y1, around);
            const int top = y0;
            auto wantedRow = [&] (int y) {
                return rowsAround > 0 ? around.data() + (size_t) (y - top) * (size_t) n : wanted.row (y);
            };
            auto wants = [&] (int y) {
                const uint8_t* f = wantedRow (y);
                return std::find (f, f + n, (uint8_t) 1) != f + n;
            };
            while (y0 < y1 && ! wants (y0))
                ++y0;
            while (y1 > y0 && ! wants (y1 - 1))
                --y1;
            if (y0 < y1)
                boxBlurMaskBand (src, dst, r, margin, y0, y1, n, wantedRow);
        }
    });
}

// The size, radius and aliasing checks the colour and mask box blurs share.
template <typename Image>
void boxBlurSquare (const Image& source, Image& destination, float radius,
                    void (*fast) (const Image&, Image&, int, int, int))
{
    const int w = std::min (source.getWidth(), destination.getWidth());
    const int h = std::min (source.getHeight(), destination.getHeight());
    if (w <= 0 || h <= 0 || pixelsOf (source) == nullptr || pixelsOf (destination) == nullptr)
        return;
    if (! (radius >= 1.0f))
    {
        copyOverlap (source, destination);
        return;
    }
    std::unique_ptr<Image> copy;
    fast (unaliasedSource (source, destination, copy), destination, w, h, squareRadius (radius, w, h));
}
} // namespace

//==============================================================================
namespace sx
{
std::vector<double> gaussianKernel (double radius)
{
    const double s = radiusSize (radius) + 1.0;
    const double extent = 2.0 * s;
    const int n = (int) std::ceil (extent - 0.5) * 2 + 1;
    const int g = n / 2;
    const double d = 2.0 * s * s;
    std::vector<double> k ((size_t) n);
    for (int i = g + 1; i < n; ++i)
    {
        double sum = 0.0;
        for (int q = 1; q <= 50; ++q)
        {
            const double x = (double) (i - g) - 0.5 + 0.02 * q;
            if (x <= extent)
                sum += std::exp (-(x * x) / d);
        }
        k[(size_t) i] = sum / 50.0;
    }
    for (int i = 0; i < g; ++i)
        k[(size_t) i] = k[(size_t) (n - 1 - i)];
    double centre = 0.0;
    for (int q = 0; q <= 50; ++q)
    {
        const double x = -0.5 + 0.02 * q;
        centre += std::exp (-(x * x) / d);
    }
    k[(size_t) g] = centre / 51.0;
    double total = 0.0;
    for (double v : k)
        total += v;
    for (double& v : k)
        v /= total;
    return k;
}

int gaussianBoxSize (double radius)
{
    return boxSizeFor (radiusSize (radius), 1 << 28);
}
} // namespace sx

void convolveRow (const double* kernel, int kernelSize, const uint8_t* input, uint8_t* output, int length)
{
    if (kernel == nullptr || kernelSize < 1 || input == nullptr || output == nullptr || length <= 0)
        return;
    std::vector<uint8_t> copy;
    if (input == output)
    {
        copy.assign (input, input + (size_t) length * 4);
        input = copy.data();
    }
    // The taps are centred: an even count loses its last tap.
    const int taps = kernelSize % 2 == 0 ? kernelSize - 1 : kernelSize;
    for (int i = 0; i < length; ++i)
        convolvePixel (kernel, taps, input, length, i, output);
}

void boxFilterRow (int boxSize, int offset, const uint8_t* input, uint8_t* output, int length)
{
    int left, right;
    if (input == nullptr || output == nullptr || length <= 0 || ! boxWindow (boxSize, offset, left, right))
        return;
    std::vector<uint8_t> copy;
    if (input == output)
    {
        copy.assign (input, input + (size_t) length * 4);
        input = copy.data();
    }
    // Running sums over input positions i - size + 1 .. i, written at i + c.
    const int c = -right;
    uint32_t sum[4] = { 0, 0, 0, 0 };
    for (int i = 0; i <= length - c - 1; ++i)
    {
        if (i < length)
            for (int ch = 0; ch < 4; ++ch)
                sum[ch] += input[(size_t) i * 4 + (size_t) ch];
        const int leaving = i - boxSize;
        if (leaving >= 0 && leaving < length)
            for (int ch = 0; ch < 4; ++ch)
                sum[ch] -= input[(size_t) leaving * 4 + (size_t) ch];
        const int j = i + c;
        if (j < 0)
            continue;
        const uint32_t count = (uint32_t) (std::min (length - 1, i) - std::max (0, i - boxSize + 1) + 1);
        for (int ch = 0; ch < 4; ++ch)
            output[(size_t) j * 4 + (size_t) ch] = (uint8_t) ((sum[ch] + count / 2) / count);
    }
}

//==============================================================================
void gaussianBlur (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, double radius, double amount)
{
    if (! sameSize (destination, source) || ! hasPixels (source) || destination.getPixels() == nullptr)
        return;
    if (amount == 0.0)
    {
        copyOverlap (source, destination);
        return;
    }
    std::unique_ptr<SxImageRgbaBytes> copy;
    const SxImageRgbaBytes& src = unaliasedSource (source, destination, copy);
    const double a = radiusSize (radius);
    if (a < 10.0)
    {
        gaussianFast (destination, src, a, amount);
        return;
    }
    const int d = boxSizeFor (a, std::max (source.getWidth(), source.getHeight()));
    if (d + 1 > maxFastBoxSize)
        sx::reference::gaussianBlur (destination, src, radius, amount);
    else
        gaussianBoxFast (destination, src, d, amount);
}

bool fastBlur (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, double radius, double amount,
               SxImageRgbaBytes* scratch, const std::function<void (int, int)>* then)
{
    if (! sameSize (destination, source) || ! hasPixels (source) || destination.getPixels() == nullptr)
        return false;
    if (amount == 0.0)
    {
        copyOverlap (source, destination);
        return false;
    }
    // In place the blur goes to a scratch picture and the sum back into the
    // image, which saves copying the image first.
    std::unique_ptr<SxImageRgbaBytes> fresh;
    const bool kept =
        scratch != nullptr && scratch != &source && sameSize (*scratch, source) && scratch->getPixels() != nullptr;
    if (&destination == &source && ! kept)
        fresh = std::make_unique<SxImageRgbaBytes> (source.getWidth(), source.getHeight());
    const int w = source.getWidth(), h = source.getHeight();
    const float boxRadius = (float) (1.75 * radius);
    if (&destination != &source && boxRadius >= 1.0f)
    {
        // The blur goes to the destination, each run of its rows combined
        // with the source as soon as it is written.
        const std::function<void (int, int)> combine = [&] (int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                sx::combineBytes (source.getLinePointer (y), destination.getLinePointer (y), amount,
                                  destination.getLinePointer (y), (size_t) w * 4);
            if (then != nullptr)
                (*then) (y0, y1);
        };
        boxBlurRgbaFast (source, destination, w, h, squareRadius (boxRadius, w, h), &combine);
        return true;
    }
    SxImageRgbaBytes& blurred = &destination != &source ? destination : kept ? *scratch : *fresh;
    boxBlurRgba (source, blurred, boxRadius);
    sx::parallelRows (0, source.getHeight(), sx::rowsForPixels (w), [&] (int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
            sx::combineBytes (source.getLinePointer (y), blurred.getLinePointer (y), amount,
                              destination.getLinePointer (y), (size_t) w * 4);
    });
    return false;
}

void boxBlurRgba (const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float radius)
{
    boxBlurSquare (source, destination, radius, boxBlurRgbaWhole);
}

void boxBlurMask (const SxImageAlphaByte& source, SxImageAlphaByte& destination, float radius)
{
    boxBlurSquare (source, destination, radius, boxBlurMaskFast);
}

void blurAlphaImage (const SxImageAlphaByte& source, SxImageAlphaByte& destination, const SxKernelRect*, float radius)
{
    if (source.width != destination.width || source.height != destination.height || source.values == nullptr
        || destination.values == nullptr || source.width <= 0 || source.height <= 0)
        return;
    if (! (radius > 0.0f))
    {
        copyOverlap (source, destination);
        return;
    }
    if (radius < 3.0f)
    {
        if (radius == std::floor (radius))
        {
            boxBlurMask (source, destination, radius);
            return;
        }
        const float lower = std::floor (radius), upper = std::ceil (radius);
        const float f = radius - upper + 1.0f;
        // The scratch comes first: the destination may be the source.
        SxImageAlphaByte scratch (source.width, source.height);
        boxBlurMask (source, scratch, upper);
        if (lower == 0.0f)
            copyOverlap (source, destination);
        else
            boxBlurMask (source, destination, lower);
        const int wgt = (int) (f * 256.0f);
        const size_t n = (size_t) source.width * (size_t) source.height;
        for (size_t i = 0; i < n; ++i)
            destination.values[i] = (uint8_t) ((wgt * scratch.values[i] + (256 - wgt) * destination.values[i] + 127) >> 8);
        return;
    }
    boxBlurMask (source, destination, radius);
    boxBlurMask (destination, destination, radius * 0.5f);
}

void SxMaskBlocks::reset (int w, int h)
{
    width = std::max (0, w);
    height = std::max (0, h);
    blocksPerRow = (width + columns - 1) / columns;
    wanted.assign ((size_t) blocksPerRow * (size_t) height, 0);
}

void blurAlphaImageWhere (const SxImageAlphaByte& source, SxImageAlphaByte& destination, float radius,
                          const SxMaskBlocks& wanted, SxImageAlphaByte& scratch)
{
    const int w = source.width, h = source.height;
    // The two box passes from radius 3, each with exact window sums, into
    // distinct masks; anything else takes the whole blur.
    const bool fits = destination.width == w && destination.height == h && scratch.width == w && scratch.height == h
                      && wanted.width == w && wanted.height == h && source.values != nullptr
                      && destination.values != nullptr && scratch.values != nullptr && &scratch != &source
                      && &scratch != &destination && w > 0 && h > 0;
    const int r1 = squareRadius (radius, w, h), r2 = squareRadius (radius * 0.5f, w, h);
    if (! fits || ! (radius >= 3.0f) || ! exactMaskSums (w, h, r1) || ! exactMaskSums (w, h, r2))
    {
        blurAlphaImage (source, destination, nullptr, radius);
        return;
    }
    // The first pass where the second's windows reach: r2 rows and columns around.
    const auto perRow = wantedPerRow (wanted);
    boxBlurMaskWanted (source, scratch, r1, wanted, perRow, r2, r2);
    boxBlurMaskWanted (scratch, destination, r2, wanted, perRow, 0, 0);
}

//==============================================================================
namespace sx::reference
{
void gaussianBlur (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, double radius, double amount)
{
    if (! sameSize (destination, source) || ! hasPixels (source) || destination.getPixels() == nullptr)
        return;
    std::unique_ptr<SxImageRgbaBytes> copy;
    const SxImageRgbaBytes* src = &source;
    if (&destination == &source)
    {
        copy = std::make_unique<SxImageRgbaBytes> (source);
        src = copy.get();
    }
    const int w = source.getWidth(), h = source.getHeight();
    const int longest = std::max (w, h);
    std::vector<uint8_t> rowA ((size_t) longest * 4), rowB ((size_t) longest * 4);

    const double a = radiusSize (radius);
    const bool gaussian = a < 10.0;
    const std::vector<double> kernel = gaussian ? gaussianKernel (a) : std::vector<double>();
    BoxPass passes[3];
    if (! gaussian)
        boxPasses (boxSizeFor (a, longest), passes);

    auto filter = [&] (const uint8_t* in, int n) -> const uint8_t*
    {
        if (gaussian)
        {
            ::convolveRow (kernel.data(), (int) kernel.size(), in, rowA.data(), n);
            return rowA.data();
        }
        ::boxFilterRow (passes[0].size, passes[0].offset, in, rowA.data(), n);
        ::boxFilterRow (passes[1].size, passes[1].offset, rowA.data(), rowB.data(), n);
        ::boxFilterRow (passes[2].size, passes[2].offset, rowB.data(), rowA.data(), n);
        return rowA.data();
    };

    for (int y = 0; y < h; ++y)
        destination.copyRowFrom (filter (src->getLinePointer (y), w), y);

    std::vector<uint32_t> column ((size_t) h);
    for (int x = 0; x < w; ++x)
    {
        destination.getColumn (column.data(), x);
        std::memcpy (column.data(), filter (reinterpret_cast<const uint8_t*> (column.data()), h), (size_t) h * 4);
        destination.setColumn (column.data(), x);
    }

    for (int y = 0; y < h; ++y)
    {
        const uint8_t* s = src->getLinePointer (y);
        uint8_t* d = destination.getLinePointer (y);
        for (int i = 0; i < w * 4; ++i)
            d[i] = combineByte (s[i], d[i], amount);
    }
}

namespace
{
// The plain sliding sums in single precision, after boxBlurSquare's checks.
void boxBlurRgbaPlain (const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, int w, int h, int r)
{
    const SxImageRgbaBytes* src = &source;
    std::vector<float> sums ((size_t) w * 4, 0.0f), counts ((size_t) w, 0.0f);
    auto px = [&] (int x, int y, int c) { return (float) src->getLinePointer (y)[(size_t) x * 4 + (size_t) c]; };
    for (int y = 0; y < std::min (r, h); ++y)
        for (int x = 0; x < w; ++x)
        {
            for (int c = 0; c < 4; ++c)
                sums[(size_t) x * 4 + (size_t) c] += px (x, y, c);
            counts[(size_t) x] += 1.0f;
        }
    for (int y = 0; y < h; ++y)
    {
        float acc[4] = { 0, 0, 0, 0 }, n = 0.0f;
        for (int k = 0; k <= w + r - 1; ++k)
        {
            const int lead = k, trail = k - 2 * r - 1, c = k - r;
            if (lead < w)
            {
                if (y + r < h)
                {
                    for (int ch = 0; ch < 4; ++ch)
                        sums[(size_t) lead * 4 + (size_t) ch] += px (lead, y + r, ch);
                    counts[(size_t) lead] += 1.0f;
                }
                if (y - r - 1 >= 0)
                {
                    for (int ch = 0; ch < 4; ++ch)
                        sums[(size_t) lead * 4 + (size_t) ch] -= px (lead, y - r - 1, ch);
                    counts[(size_t) lead] -= 1.0f;
                }
                for (int ch = 0; ch < 4; ++ch)
                    acc[ch] += sums[(size_t) lead * 4 + (size_t) ch];
                n += counts[(size_t) lead];
            }
            if (trail >= 0)
            {
                for (int ch = 0; ch < 4; ++ch)
                    acc[ch] -= sums[(size_t) trail * 4 + (size_t) ch];
                n -= counts[(size_t) trail];
            }
            if (c >= 0)
                for (int ch = 0; ch < 4; ++ch)
                    destination.getLinePointer (y)[(size_t) c * 4 + (size_t) ch] =
                        (uint8_t) std::clamp ((int) std::clamp (acc[ch] / n, 0.0f, 255.0f), 0, 255);
        }
    }
}

void boxBlurMaskPlain (const SxImageAlphaByte& source, SxImageAlphaByte& destination, int w, int h, int r)
{
    const SxImageAlphaByte* src = &source;
    std::vector<float> sums ((size_t) w, 0.0f), counts ((size_t) w, 0.0f);
    for (int y = 0; y < std::min (r, h); ++y)
        for (int x = 0; x < w; ++x)
        {
            sums[(size_t) x] += (float) src->getLinePointer (y)[x];
            counts[(size_t) x] += 1.0f;
        }
    for (int y = 0; y < h; ++y)
    {
        float acc = 0.0f, n = 0.0f;
        for (int k = 0; k <= w + r - 1; ++k)
        {
            const int lead = k, trail = k - 2 * r - 1, c = k - r;
            if (lead < w)
            {
                if (y + r < h)
                {
                    sums[(size_t) lead] += (float) src->getLinePointer (y + r)[lead];
                    counts[(size_t) lead] += 1.0f;
                }
                if (y - r - 1 >= 0)
                {
                    sums[(size_t) lead] -= (float) src->getLinePointer (y - r - 1)[lead];
                    counts[(size_t) lead] -= 1.0f;
                }
                acc += sums[(size_t) lead];
                n += counts[(size_t) lead];
            }
            if (trail >= 0)
            {
                acc -= sums[(size_t) trail];
                n -= counts[(size_t) trail];
            }
            if (c >= 0)
                destination.getLinePointer (y)[c] = (uint8_t) std::clamp ((int) std::clamp (acc / n, 0.0f, 255.0f), 0, 255);
        }
    }
}
} // namespace

void boxBlurRgba (const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float radius)
{
    boxBlurSquare (source, destination, radius, boxBlurRgbaPlain);
}

void boxBlurMask (const SxImageAlphaByte& source, SxImageAlphaByte& destination, float radius)
{
    boxBlurSquare (source, destination, radius, boxBlurMaskPlain);
}
} // namespace sx::reference
