/*
 * CPU kernels that fill a mask with a repeated texture, tint a picture by overlay through a mask,
 * blend an edge colour into a picture in modes 0 to 9, and shade relief from a height mask. Work
 * that depends on a few bytes only is put in tables first; parallelRows then runs over the rows,
 * where strips read the shared tables and write just their own rows. Tint, blend and relief change
 * their picture in place, so a second run applies the effect again. Pixels are four bytes: alpha,
 * red, green, blue. The sx::reference versions compute tiling, tint and blend pixel by pixel with
 * the same helpers, so a change of rounding has to be made in both.
 */
#include "effects/edges/CanvasKernels.h"

#include "core/SxKernelRect.h"
#include "core/SxMaskResample.h"
#include "core/SxParallel.h"
#include "core/SxPixelWord.h"
#include "layers/gpu/GPURunners.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace sx::edges
{
// Rounds down and saturates: 0.5 gives 127, 2.0 gives 255, and a negative value gives 0.
int alphaFromStrength (double value) noexcept
{
    // NaN is the one value that fails to equal itself; it would pass through clamp, and converting
    // it to int is undefined.
    if (! (value == value))
        return 0;
    return (int) std::clamp (std::floor (value * 255.0), 0.0, 255.0);
}

int alphaFromStrengthModulo (double value) noexcept
{
    if (! std::isfinite (value))
        return 0;
    const double n = std::trunc (value * 255.0);
    // The clamp keeps the conversion to a 64-bit integer in range; the step to uint8_t then does
    // the wrapping.
    return (int) (uint8_t) (int64_t) std::clamp (n, -1.0e15, 1.0e15);
}
} // namespace sx::edges

namespace
{
using sx::edges::overlayValue;

inline int clamp255 (int v) noexcept
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}
inline int floorToInt (float v) noexcept
{
    return (int) std::floor (v);
}

//==============================================================================
// Tiling

/** A scale the formulas can use: not a positive finite number means tiny. */
double usableScale (double k) noexcept
{
    return std::isfinite (k) && k > 0.0 ? k : std::numeric_limits<double>::min();
}

// Rounds down but never below 1, because the result is both a picture side and the divisor in
// wrapIndex: side 5 at 0.3 gives 1.5, so 1.
int shrunkSide (int side, double k) noexcept
{
    const double s = std::floor ((double) side * k);
    return s < 1.0 ? 1 : (int) std::min (s, (double) std::max (side, 1));
}

/** trunc (fmod (p, n)) wrapped into 0..n - 1 (negative offsets wrap too). */
int wrapIndex (double p, int n) noexcept
{
    double f = std::fmod (p, (double) n);
    // fmod keeps the sign of p, so -3 with n = 10 gives -3 and becomes 7. The negated test also
    // catches the NaN that an infinite or NaN offset produces and turns it into 0.
    if (! (f >= 0.0))
        f = f == f ? f + (double) n : 0.0;
    const int i = (int) f;
    // A very small negative remainder plus n can round to n itself, which would index one past the
    // end.
    return i >= n ? n - 1 : i;
}

// Two neighbouring source indices on one axis and the share of i1 in 256ths, 0 to 255; i0 gets 256
// - weight.
struct BilinearTap
{
    int i0, i1, weight;
};

// Maps an output position to source pixels by dividing by the scale, then wraps it. With scale 2
// and n = 4, p = 3 gives 1.5: indices 1 and 2, weight 128. At p = 7 the position is 3.5 and both
// indices are 3, since the second is clamped, not wrapped, so the last pixel is not mixed with the
// first across the seam.
BilinearTap bilinearTap (double p, double scale, int n) noexcept
{
    double u = std::fmod (p / scale, (double) n);
    if (! (u >= 0.0))
        u = u == u ? u + (double) n : 0.0;
    const double fu = std::floor (u);
    const int i0 = std::clamp ((int) fu, 0, n - 1);
    const int i1 = std::min (i0 + 1, n - 1);
    return { i0, i1, (int) ((u - fu) * 256.0) };
}

// Draws the whole texture once at its reduced size, so that the tiling below half scale only has
// to copy whole pixels. Two taps per axis would step over source pixels at such scales.
SxRef<SxImageAlphaByte> shrunkSource (const SxImageAlphaByte& source, double k)
{
    auto small = SxRef<SxImageAlphaByte>::adopt (
        new SxImageAlphaByte (shrunkSide (source.width, k), shrunkSide (source.height, k)));
    drawAlphaImageScaled (*small, source, SxKernelRect::ofSize (source.width, source.height),
                          SxKernelRect::ofSize (small->width, small->height), sx::maskBilinear);
    return small;
}

inline int bilinearValue (const SxImageAlphaByte& x, const BilinearTap& c, const BilinearTap& r) noexcept
{
    const uint8_t* row0 = x.getLinePointer (r.i0);
    const uint8_t* row1 = x.getLinePointer (r.i1);
    const int top = (row0[c.i0] * (256 - c.weight) + row0[c.i1] * c.weight + 127) >> 8;
    const int bottom = (row1[c.i0] * (256 - c.weight) + row1[c.i1] * c.weight + 127) >> 8;
    return (top * (256 - r.weight) + bottom * r.weight + 127) >> 8;
}

//==============================================================================
// Overlay tint

struct TintSpan
{
    int w, h;
};

// The area all three pictures share, measured from their top left corners. Every row and column
// index in the tint loops stays inside each picture, and pixels of d outside the area keep their
// values.
TintSpan tintSpan (const SxImageRgbaBytes& d, const SxImageRgbaBytes& s, const SxImageAlphaByte& k) noexcept
{
    return { std::min ({ d.getWidth(), s.getWidth(), k.width }),
             std::min ({ d.getHeight(), s.getHeight(), k.height }) };
}

// Moves from 127 at m = 0 to the full channel at m = 1, rounding down: mask 128 with channel 200
// gives 163.
inline int greyToColour (float m, int channel) noexcept
{
    return clamp255 (floorToInt (m * (float) channel + (1.0f - m) * 127.0f));
}

// t is the share of o: t = 0 keeps d and t = 1 gives o, with floor in between.
inline int mixByT (int o, int d, float t) noexcept
{
    return clamp255 (floorToInt ((float) o * t + (float) d * (1.0f - t)));
}

//==============================================================================
// Edge mode blend

constexpr inline int r255 (int n) noexcept
{
    return div255Round (n);
}

/** Lays c over the pixel with alpha a (per channel values in c). */
inline void layOver (uint8_t* p, const int (&c)[3], int a) noexcept
{
    // Beyond saving work, this keeps a + q above zero below, where a transparent pixel under zero
    // alpha would divide by zero.
    if (a == 0)
        return;
    if (a == 255)
    {
        p[0] = 255;
        p[1] = (uint8_t) c[0];
        p[2] = (uint8_t) c[1];
        p[3] = (uint8_t) c[2];
        return;
    }
    // q is what remains of the old alpha beneath the new layer. Channels are not premultiplied, so
    // they are averaged with weights a and q and divided by the sum: a = 128 over an opaque pixel
    // gives q = 127, and 200 over 100 becomes 150.
    const int q = r255 (p[0] * (255 - a));
    const float inv = 1.0f / (float) (a + q);
    for (int i = 0; i < 3; ++i)
        p[i + 1] = (uint8_t) floorToInt ((float) (c[i] * a + p[i + 1] * q) * inv);
    p[0] = (uint8_t) (a + q);
}

// Worked out once per call and only read by the pixel loops. Halving a channel rounds down, so h
// stays within 0 to 127, and the modes 7 to 9 build on that range.
struct EdgeTerms
{
    int h[3]; ///< half edge colour
    float s;  ///< mode 2's strength
};

/** One pixel of the blend, with the white and grey blend values of its mask value. */
inline void blendEdgePixel (uint8_t* p, int m, const int (&w)[3], const int (&g)[3], const EdgeTerms& t,
                            int mode) noexcept
{
    const int A = p[0];
    // The mask scaled by the pixel's own alpha is the opacity for modes 5 to 9, so those leave
    // fully transparent pixels alone. Modes 0 to 3 feel the mask only through w and g, and mode 4
    // uses m directly.
    const int alpha = r255 (A * m);
    int c[3];
    switch (mode)
    {
        case 0:
            for (int i = 0; i < 3; ++i)
            {
                // The + 1 avoids dividing by zero when w is 0. With w = 127, a channel of 200
                // gives q = 109 and becomes 146, while 100 gives q = 308 and goes to black.
                // Because of the + 1, w = 255 is not quite neutral: 100 becomes 101.
                const int q = (255 - p[i + 1]) * 255 / (w[i] + 1);
                p[i + 1] = (uint8_t) (q > 255 ? 0 : 255 - q);
            }
            return;
        case 1:
            for (int i = 0; i < 3; ++i)
            {
                const int x = p[i + 1];
                // Darkens by the distance from white times the distance of w from white: with w =
                // 127, 200 becomes 172 and 50 is clamped to 0. A w of 255 or a channel of 255
                // changes nothing.
                p[i + 1] =
                    (uint8_t) clamp255 (floorToInt ((float) x - (float) (255 - x) * (1.0f - (float) w[i] / 255.0f)));
            }
            return;
        case 2:
            for (int i = 0; i < 3; ++i)
            {
                const int x = p[i + 1];
                // Each overlay pass takes the result of the one before, so the order of nesting
                // matters. This is the only mode that uses the grey values g and the strength s;
                // at s = 0 the channel keeps its value.
                const int o = overlayValue (overlayValue (overlayValue (x, g[i]), g[i]), g[i]);
                p[i + 1] = (uint8_t) clamp255 (floorToInt ((float) o * t.s + (float) x * (1.0f - t.s)));
            }
            p[0] = (uint8_t) clamp255 (floorToInt ((float) A * t.s + (float) A * (1.0f - t.s)));
            return;
        case 3:
            for (int i = 0; i < 3; ++i)
                p[i + 1] = (uint8_t) r255 (p[i + 1] * w[i]);
            return;
        case 4:
        {
            // The half edge colour is laid on with opacity m whatever the pixel's alpha, so a
            // fully transparent pixel under mask 100 comes out with alpha 100. Returning at m = 0
            // also keeps m + q from being zero below.
            if (m == 0)
                return;
            if (m == 255)
            {
                p[0] = 255;
                for (int i = 0; i < 3; ++i)
                    p[i + 1] = (uint8_t) t.h[i];
                return;
            }
            const int q = r255 (A * (255 - m));
            const float inv = 1.0f / (float) (m + q);
            for (int i = 0; i < 3; ++i)
                p[i + 1] = (uint8_t) floorToInt ((float) (t.h[i] * m + p[i + 1] * q) * inv);
            p[0] = (uint8_t) (m + q);
            return;
        }
        case 5:
            for (int i = 0; i < 3; ++i)
                c[i] = 255 - p[i + 1];
            break;
        case 6:
        {
            // l is the mean of the three channels on a 0 to 1 scale. Dark pixels are inverted and
            // bright ones kept: a grey of 51 has l = 0.2 and becomes 173, black becomes white, and
            // white stays white.
            const float l = 1.0f - (float) ((255 - p[1]) + (255 - p[2]) + (255 - p[3])) / 765.0f;
            for (int i = 0; i < 3; ++i)
                c[i] = clamp255 (floorToInt ((float) (255 - p[i + 1]) * (1.0f - l) + (float) p[i + 1] * l));
            break;
        }
        case 7:
            // Since h is at most 127, any channel of 127 or more ends at 0; h = 100 over 30 gives
            // 70.
            for (int i = 0; i < 3; ++i)
                c[i] = clamp255 (t.h[i] - p[i + 1]);
            break;
        case 8:
        case 9:
            for (int i = 0; i < 3; ++i)
            {
                // Channels below the threshold turn white, and those above it darken by their
                // distance from it. For h = 100 and a channel of 180, mode 8 has threshold 155 and
                // gives 230, while mode 9 has threshold 100 and gives 175.
                const int d = p[i + 1] - (mode == 8 ? 255 - t.h[i] : t.h[i]);
                c[i] = d < 0 ? 255 : 255 - std::min (d, 255);
            }
            break;
        default:
            return;
    }
    // Only modes 5 to 9 get here, with c complete; p must stay untouched until then because mode 6
    // reads all three channels for each result.
    layOver (p, c, alpha);
}

// The alpha byte of the colour plays no part. The strength wraps instead of saturating: 1.0 gives
// s = 1, but 1.5 gives 126 / 255.
EdgeTerms edgeTerms (uint32_t colour, float strength) noexcept
{
    EdgeTerms t;
    const int channels[3] = { sx::wordRed (colour), sx::wordGreen (colour), sx::wordBlue (colour) };
    for (int i = 0; i < 3; ++i)
        t.h[i] = (int) ((float) channels[i] * 0.5f);
    t.s = (float) sx::edges::alphaFromStrengthModulo (strength) / 255.0f;
    return t;
}

// Both ends meet at h when the mask is full; an empty mask gives white in w and 127 in g. Halfway,
// mask 128 with h = 100 gives w = 177 and g = 113.
inline void blendValues (float m, const int (&h)[3], int (&w)[3], int (&g)[3]) noexcept
{
    for (int i = 0; i < 3; ++i)
    {
        w[i] = clamp255 (floorToInt (m * (float) h[i] + (1.0f - m) * 255.0f));
        g[i] = clamp255 (floorToInt (m * (float) h[i] + (1.0f - m) * 127.0f));
    }
}
} // namespace

//==============================================================================
void tileAlphaImageScaled (SxImageAlphaByte& t, const SxImageAlphaByte& x, double ox, double oy, double scale)
{
    if (t.width <= 0 || t.height <= 0)
        return;
    // An empty texture has no side to wrap by, so the target is cleared. The fill treats the rows
    // as one block of width times height bytes.
    if (x.width <= 0 || x.height <= 0)
    {
        std::fill (t.values, t.values + (size_t) t.width * (size_t) t.height, (uint8_t) 0);
        return;
    }
    const double k = usableScale (scale);
    const int w = t.width, h = t.height;
    const int rows = sx::rowsForPixels (w);

    // Offsets count output pixels on both paths, but the repeat differs. Here it is the whole
    // number of pixels of the shrunk side, so 100 at 0.256 repeats every 25; from 0.5 up it is
    // side times scale and may be fractional.
    if (k < 0.5)
    {
        const auto small = shrunkSource (x, k);
        std::vector<int> column ((size_t) w);
        // The source column depends on i alone, so it is worked out once and read by every row.
        for (int i = 0; i < w; ++i)
            column[(size_t) i] = wrapIndex ((double) i + ox, small->width);
        sx::parallelRows (0, h, rows, [&] (int y0, int y1) {
            for (int j = y0; j < y1; ++j)
            {
                const uint8_t* from = small->getLinePointer (wrapIndex ((double) j + oy, small->height));
                uint8_t* to = t.getLinePointer (j);
                for (int i = 0; i < w; ++i)
                    to[i] = from[column[(size_t) i]];
            }
        });
        return;
    }

    std::vector<BilinearTap> column ((size_t) w);
    for (int i = 0; i < w; ++i)
        column[(size_t) i] = bilinearTap ((double) i + ox, k, x.width);
    // bilinearValue's row sums depend on the source row alone: a strip keeps
    // the last two, which an enlarged texture's next output rows read again.
    struct RowSums
    {
        // No source row is -1, so the first request always computes.
        int source = -1;
        std::vector<uint8_t> values;
    };
    auto sumsOf = [&] (RowSums& r, int sourceRow) {
        if (r.source == sourceRow)
            return;
        const uint8_t* from = x.getLinePointer (sourceRow);
        r.values.resize ((size_t) w);
        for (int i = 0; i < w; ++i)
        {
            const auto& c = column[(size_t) i];
            // The horizontal mix is rounded to a byte before the vertical one, as in the
            // reference; joining both into one sum would change results. The largest case, 255 *
            // 256 + 127, still shifts down to 255.
            r.values[(size_t) i] = (uint8_t) ((from[c.i0] * (256 - c.weight) + from[c.i1] * c.weight + 127) >> 8);
        }
        r.source = sourceRow;
    };
    sx::parallelRows (0, h, rows, [&] (int y0, int y1) {
        // Belongs to one strip, so strips running at the same time do not overwrite each other's
        // kept rows.
        RowSums sums[2];
        for (int j = y0; j < y1; ++j)
        {
            const auto row = bilinearTap (oy + (double) j, k, x.height);
            // Moving down, the old lower row usually becomes the new upper one. At scale 2 with no
            // offset, output rows 0 and 1 read source rows 0 and 1, and rows 2 and 3 read 1 and 2:
            // after the swap only source row 2 has to be computed.
            if (sums[1].source == row.i0 || sums[0].source == row.i1)
                std::swap (sums[0], sums[1]);
            sumsOf (sums[0], row.i0);
            sumsOf (sums[1], row.i1);
            const uint8_t* top = sums[0].values.data();
            const uint8_t* bottom = sums[1].values.data();
            const int wy = row.weight;
            uint8_t* to = t.getLinePointer (j);
            for (int i = 0; i < w; ++i)
                to[i] = (uint8_t) ((top[i] * (256 - wy) + bottom[i] * wy + 127) >> 8);
        }
    });
}

// The mask picks a colour between grey 127 and the tint, s is overlaid with it three times, and
// the result is mixed into d by the tint's alpha. A mask value of 0 therefore still applies the
// grey; only a tint alpha of 0 turns the mix off.
void overlayTintThroughMask (SxImageRgbaBytes& d, const SxImageRgbaBytes& s, const SxImageAlphaByte& k, uint32_t colour)
{
    const auto span = tintSpan (d, s, k);
    if (span.w <= 0 || span.h <= 0)
        return;
    const float t = (float) sx::wordAlpha (colour) / 255.0f;
    const int channels[3] = { sx::wordRed (colour), sx::wordGreen (colour), sx::wordBlue (colour) };

    // Every step depends on one or two bytes only, so tables hold the exact
    // results of the formula.
    std::vector<uint8_t> tint (256 * 3), tripleOverlay (256 * 256), mixed (256 * 256);
    std::array<uint8_t, 256> alpha {};
    for (int m = 0; m < 256; ++m)
        for (int i = 0; i < 3; ++i)
            tint[(size_t) (m * 3 + i)] = (uint8_t) greyToColour ((float) m / 255.0f, channels[i]);
    // The loop variables mean different things in the two tables: x is a channel of s and c a tint
    // value in tripleOverlay, whereas in mixed x is the overlay result and c the old channel of d.
    // The lookups below must keep that order.
    for (int x = 0; x < 256; ++x)
        for (int c = 0; c < 256; ++c)
        {
            tripleOverlay[(size_t) (x * 256 + c)] = (uint8_t) overlayValue (overlayValue (overlayValue (x, c), c), c);
            mixed[(size_t) (x * 256 + c)] = (uint8_t) mixByT (x, c, t);
        }
    // Mixing an alpha with itself need not return it exactly, as the float sum is rounded down, so
    // the formula is tabulated rather than skipped.
    for (int a = 0; a < 256; ++a)
        alpha[(size_t) a] = (uint8_t) mixByT (a, a, t);

    sx::parallelRows (0, span.h, sx::rowsForPixels (span.w), [&] (int y0, int y1) {
        for (int y = y0; y < y1; ++y)
        {
            uint8_t* dp = d.getLinePointer (y);
            const uint8_t* sp = s.getLinePointer (y);
            const uint8_t* kp = k.getLinePointer (y);
            for (int x = 0; x < span.w; ++x, dp += 4, sp += 4)
            {
                const uint8_t* c = &tint[(size_t) kp[x] * 3];
                for (int i = 0; i < 3; ++i)
                {
                    // Each channel of s is read before the same channel of d is written, and
                    // nothing reads a neighbour, so s and d may be the same picture.
                    const int o = tripleOverlay[(size_t) (sp[i + 1] * 256 + c[i])];
                    dp[i + 1] = mixed[(size_t) (o * 256 + dp[i + 1])];
                }
                dp[0] = alpha[dp[0]];
            }
        }
    });
}

void blendEdgeMode (SxImageRgbaBytes& paper, const SxImageAlphaByte& mask, uint32_t edgeColour, float strength,
                    int mode)
{
    // An unknown mode leaves the paper as it is, before any table is built.
    if (mode < 0 || mode > 9)
        return;
    const int w = std::min (paper.getWidth(), mask.width), h = std::min (paper.getHeight(), mask.height);
    if (w <= 0 || h <= 0)
        return;
    const auto terms = edgeTerms (edgeColour, strength);
    struct Values
    {
        int w[3], g[3];
    };
    // For a given edge colour, w and g depend on the mask byte alone, so 256 entries cover every
    // pixel.
    std::vector<Values> byMask (256);
    for (int m = 0; m < 256; ++m)
        blendValues ((float) m / 255.0f, terms.h, byMask[(size_t) m].w, byMask[(size_t) m].g);

    sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1) {
        for (int y = y0; y < y1; ++y)
        {
            uint8_t* p = paper.getLinePointer (y);
            const uint8_t* mp = mask.getLinePointer (y);
            for (int x = 0; x < w; ++x, p += 4)
            {
                const auto& v = byMask[mp[x]];
                blendEdgePixel (p, mp[x], v.w, v.g, terms, mode);
            }
        }
    });
}

// Treats the mask as a height field: the differences between a pixel's left and right and its
// upper and lower neighbours give a slope, whose lighting compared with flat ground lightens or
// darkens the colours. Alpha is kept. An empty image or mask changes nothing.
void renderReliefOnCpu (SxImageRgbaBytes& image, const SxImageAlphaByte& heightMask, float bumpMapScale,
                        float lightAngle, float lightHeight, float depth, float lightAdjuster, float shadowAdjuster)
{
    const int w = image.getWidth(), h = image.getHeight();
    const int mw = heightMask.width, mh = heightMask.height;
    if (w <= 0 || h <= 0 || mw <= 0 || mh <= 0)
        return;

    float light[3];
    reliefLightNormal (lightAngle, lightHeight, light);
    // Depth grows with the longer side: 1024 pixels give depth * 0.4 and 2048 give depth * 0.6.
    const float scaledDepth = depth * (((float) std::max (w, h) / 1024.0f + 1.0f) * 0.5f) * 0.4f;
    // This is 10 / scaledDepth, the upright part of the surface normal, so more depth means
    // steeper slopes. The lower limit keeps a zero or negative depth from dividing by zero and
    // makes the surface nearly flat.
    const float normalizedHeight = 2550.0f / std::max (scaledDepth, 0.001f) / 255.0f;
    const float slopeStep = bumpMapScale / 255.0f;

    // The lighting depends only on the two height differences (-255..255
    // each), so it is worked out once per pair, as a weight in 1/16384ths:
    // above 0 lightens towards white, below 0 darkens, 0 leaves the pixel.
    constexpr int span = 511;
    constexpr float one = 16384.0f;
    std::vector<int16_t> weight ((size_t) span * span);
    sx::parallelRows (0, span, 16, [&] (int r0, int r1) {
        for (int i = r0; i < r1; ++i)
        {
            const float sx = (float) (i - 255) * slopeStep;
            for (int j = 0; j < span; ++j)
            {
                const float sy = (float) (j - 255) * slopeStep;
                float v = 0.0f;
                // Equal neighbours must leave the pixel exactly as it is; going through the square
                // root and division could leave a small rounding remainder.
                if (sx != 0.0f || sy != 0.0f)
                {
                    const float length = std::sqrt (sx * sx + sy * sy + normalizedHeight * normalizedHeight);
                    // The normalised slope's dot product with the light, minus what flat ground
                    // receives (light[2]), so d is positive where the surface is brighter than
                    // flat.
                    const float d = (sx * light[0] + sy * light[1] + normalizedHeight * light[2]) / length - light[2];
                    if (d > 0.0f)
                        v = std::clamp (d * lightAdjuster, 0.0f, 1.0f);
                    else if (d < 0.0f)
                        v = std::clamp (1.0f + d * shadowAdjuster, 0.0f, 1.0f) - 1.0f;
                }
                // v lies within -1 to 1, so the weight is at most 16384 either way and fits 16
                // bits. With both adjusters at 2, d = 0.25 gives 8192 and d = -0.25 gives -8192.
                weight[(size_t) (i * span + j)] = (int16_t) std::lround (v * one);
            }
        }
    });

    // Lightening moves a channel towards 255 and darkening towards 0 by the
    // weight, in one branch-free step.
    auto shade = [&weight] (uint8_t* p, int dx, int dy) noexcept {
        const int v = weight[(size_t) ((dx + 255) * span + dy + 255)];
        const int amount = v < 0 ? -v : v;
        const int target = v > 0 ? 255 : 0;
        // Adding 8192 rounds to nearest before the shift by 14. At amount 8192, a channel of 100
        // goes to 178 when lightening and to 50 when darkening; amount 0 changes nothing and 16384
        // lands on the target. The SSE2 steps below must keep the same rounding.
        for (int i = 1; i < 4; ++i)
            p[i] = (uint8_t) (p[i] + (((target - p[i]) * amount + 8192) >> 14));
    };

    // The mask is read at the image's pixel positions, clamped at its edges,
    // as the GPU's clamp-to-edge sampling does.
    auto column = [mw] (int x) noexcept {
        return std::clamp (x, 0, mw - 1);
    };
    const int inner = std::min (w, mw) - 1; // columns 1 .. inner - 1 have both neighbours in the mask
    sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1) {
        for (int y = y0; y < y1; ++y)
        {
            // Below the mask's last row both neighbours clamp to that row, so the vertical
            // difference is 0 there.
            const uint8_t* up = heightMask.getLinePointer (std::clamp (y - 1, 0, mh - 1));
            const uint8_t* down = heightMask.getLinePointer (std::clamp (y + 1, 0, mh - 1));
            const uint8_t* row = heightMask.getLinePointer (std::min (y, mh - 1));
            uint8_t* pixels = image.getLinePointer (y);
            // Clamps every column it reads, for places where a neighbour may lie outside the mask.
            // Right of the mask the horizontal difference becomes 0, while the last column's
            // vertical one still applies.
            auto edgePixel = [&] (int x) {
                const int c = column (x);
                shade (pixels + (size_t) x * 4, row[column (x - 1)] - row[column (x + 1)], up[c] - down[c]);
            };
            // With an image or mask one pixel wide there are no inner columns. Going on would
            // shade column 0 twice, once by itself and once in the last loop, which starts at
            // inner.
            if (inner < 1)
            {
                for (int x = 0; x < w; ++x)
                    edgePixel (x);
                continue;
            }
            edgePixel (0);
            int x = 1;
#if defined(__SSE2__)
            // Four pixels a step, the same integer steps: each channel's
            // (target - p) amount + 8192 is one multiply-add of the pair
            // (target - p, 1) with (amount, 8192); alpha gets amount 0.
            const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16 (1);
            // The furthest read is row[x + 4], which is at most row[inner] and so still inside the
            // mask.
            for (; x + 4 <= inner; x += 4)
            {
                uint8_t* p = pixels + (size_t) x * 4;
                int16_t amounts[4], targets[4];
                for (int k = 0; k < 4; ++k)
                {
                    const int i = x + k;
                    const int v = weight[(size_t) ((row[i - 1] - row[i + 1] + 255) * span + up[i] - down[i] + 255)];
                    amounts[k] = (int16_t) (v < 0 ? -v : v);
                    targets[k] = (int16_t) (v > 0 ? 255 : 0);
                }
                const __m128i bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
                // Shades two pixels held as eight 16-bit channels; k is the index of the first of
                // them in amounts and targets.
                auto shadePair = [&] (__m128i channels, int k) {
                    const __m128i target =
                        _mm_setr_epi16 (targets[k], targets[k], targets[k], targets[k], targets[k + 1], targets[k + 1],
                                        targets[k + 1], targets[k + 1]);
                    const __m128i difference = _mm_sub_epi16 (target, channels);
                    auto delta = [&] (__m128i pairs, int16_t a) {
                        // The leading 0 pairs with the alpha channel, whose sum is then 8192 and
                        // shifts down to 0, so alpha survives although its target lane is filled
                        // too.
                        const __m128i by = _mm_setr_epi16 (0, 8192, a, 8192, a, 8192, a, 8192);
                        return _mm_srai_epi32 (_mm_madd_epi16 (pairs, by), 14);
                    };
                    const __m128i first = delta (_mm_unpacklo_epi16 (difference, ones), amounts[k]);
                    const __m128i second = delta (_mm_unpackhi_epi16 (difference, ones), amounts[k + 1]);
                    return _mm_add_epi16 (channels, _mm_packs_epi32 (first, second));
                };
                const __m128i low = shadePair (_mm_unpacklo_epi8 (bytes, zero), 0);
                const __m128i high = shadePair (_mm_unpackhi_epi8 (bytes, zero), 2);
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), _mm_packus_epi16 (low, high));
            }
#endif
            // Takes the up to three inner columns left over by the SSE2 loop, or all of them
            // without SSE2.
            for (; x < inner; ++x)
                shade (pixels + (size_t) x * 4, row[x - 1] - row[x + 1], up[x] - down[x]);
            // Starts at the last column shared by image and mask, whose right neighbour needs
            // clamping, and runs on to the image's edge.
            for (int x = inner; x < w; ++x)
                edgePixel (x);
        }
    });
}

//==============================================================================
namespace sx::reference
{
// Follows the same two paths as the tiling above, but finds both taps for each pixel, with no kept
// rows and no strips.
void tileAlphaImageScaled (SxImageAlphaByte& t, const SxImageAlphaByte& x, double ox, double oy, double scale)
{
    if (t.width <= 0 || t.height <= 0)
        return;
    if (x.width <= 0 || x.height <= 0)
    {
        std::fill (t.values, t.values + (size_t) t.width * (size_t) t.height, (uint8_t) 0);
        return;
    }
    const double k = usableScale (scale);
    if (k < 0.5)
    {
        const auto small = shrunkSource (x, k);
        for (int j = 0; j < t.height; ++j)
            for (int i = 0; i < t.width; ++i)
                t.getLinePointer (j)[i] = small->getLinePointer (
                    wrapIndex ((double) j + oy, small->height))[wrapIndex ((double) i + ox, small->width)];
        return;
    }
    for (int j = 0; j < t.height; ++j)
        for (int i = 0; i < t.width; ++i)
        {
            double u = std::fmod (((double) i + ox) / k, (double) x.width);
            double v = std::fmod ((oy + (double) j) / k, (double) x.height);
            if (u < 0.0)
                u += x.width;
            if (v < 0.0)
                v += x.height;
            const int row = std::clamp ((int) std::floor (v), 0, x.height - 1);
            const int nextRow = std::clamp (row + 1, 0, x.height - 1);
            const int col = std::clamp ((int) std::floor (u), 0, x.width - 1);
            const int nextCol = std::min (col + 1, x.width - 1);
            const int tw = (int) ((u - std::floor (u)) * 256.0);
            const int ww = (int) ((v - std::floor (v)) * 256.0);
            // Each row's mix is rounded to a byte first, then the two are mixed vertically; the
            // kept row sums above depend on this order.
            const int top =
                (x.getLinePointer (row)[col] * (256 - tw) + x.getLinePointer (row)[nextCol] * tw + 127) >> 8;
            const int bottom =
                (x.getLinePointer (nextRow)[col] * (256 - tw) + x.getLinePointer (nextRow)[nextCol] * tw + 127) >> 8;
            t.getLinePointer (j)[i] = (uint8_t) ((top * (256 - ww) + bottom * ww + 127) >> 8);
        }
}

// Evaluates the tint formula directly where the version above looks up tables. If the pictures
// share no area, the loops simply do not run.
void overlayTintThroughMask (SxImageRgbaBytes& d, const SxImageRgbaBytes& s, const SxImageAlphaByte& k, uint32_t colour)
{
    const auto span = tintSpan (d, s, k);
    const float t = (float) sx::wordAlpha (colour) / 255.0f;
    const int channels[3] = { sx::wordRed (colour), sx::wordGreen (colour), sx::wordBlue (colour) };
    for (int y = 0; y < span.h; ++y)
        for (int x = 0; x < span.w; ++x)
        {
            uint8_t* dp = d.getLinePointer (y) + x * 4;
            const uint8_t* sp = s.getLinePointer (y) + x * 4;
            const float m = (float) k.getLinePointer (y)[x] / 255.0f;
            for (int i = 0; i < 3; ++i)
            {
                const int c = clamp255 ((int) std::floor (m * (float) channels[i] + (1.0f - m) * 127.0f));
                const int o = overlayValue (overlayValue (overlayValue (sp[i + 1], c), c), c);
                dp[i + 1] = (uint8_t) clamp255 ((int) std::floor ((float) o * t + (float) dp[i + 1] * (1.0f - t)));
            }
            dp[0] = (uint8_t) clamp255 ((int) std::floor ((float) dp[0] * t + (float) dp[0] * (1.0f - t)));
        }
}

// Has no mode check of its own: blendEdgePixel returns without a change for modes outside 0 to 9.
// The values of w and g are worked out anew for each pixel.
void blendEdgeMode (SxImageRgbaBytes& paper, const SxImageAlphaByte& mask, uint32_t edgeColour, float strength,
                    int mode)
{
    const int w = std::min (paper.getWidth(), mask.width), h = std::min (paper.getHeight(), mask.height);
    const auto terms = edgeTerms (edgeColour, strength);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const int m = mask.getLinePointer (y)[x];
            int wv[3], gv[3];
            blendValues ((float) m / 255.0f, terms.h, wv, gv);
            blendEdgePixel (paper.getLinePointer (y) + x * 4, m, wv, gv, terms, mode);
        }
}
} // namespace sx::reference
