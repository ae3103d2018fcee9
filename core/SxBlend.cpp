/*
 * Blends one image over another with a choice of formulas. For the modes that share blendRows, a
 * Term gives the mixed value of one channel, blendPixel weighs it by the base alpha and lays the
 * result over the base by the blend alpha, and blendRow runs this in the widest steps the
 * processor allows. Tables of alpha factors and term values are built on first use and then only
 * read, so the row bands can share them. Lighten has its own loop, because it mixes into what out
 * already holds. The reference functions compute the formulas one pixel at a time.
 */
#include "core/SxBlend.h"

#include "core/SxBlendAvx2.h"
#include "core/SxCpu.h"
#include "core/SxParallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/SxSimdBytes.h"

namespace
{
//==============================================================================
// Per-channel blend terms. Each takes the base value b, the blend value s and
// the blend alpha (only Linear Light uses it).

inline int clampByte (int v) noexcept { return v <= 0 ? 0 : (v >= 255 ? 255 : v); }

struct DarkenTerm { static int term (int b, int s, int) noexcept { return std::min (b, s); } };
// The shift divides by 256, not 255, so 255 over 255 gives 254.
struct MultiplyTerm { static int term (int b, int s, int) noexcept { return (b * s) >> 8; } };

struct ColorBurnTerm
{
    // Divides the distance of b from white by s: b = 200, s = 128 gives 1 - 55 / 128 = 0.57, which
    // times 255 truncates to 145. Zero s is answered first, as it would divide by zero, and a
    // quotient at or below zero means black.
    static int term (int b, int s, int) noexcept
    {
        if (s == 0)
            return 0;
        const double q = 1.0 - (1.0 - (double) ((float) b / 255.0f)) / (double) ((float) s / 255.0f);
        if (q <= 0.0)
            return 0;
        return std::min (255, (int) (q * 255.0));
    }
};

struct ScreenTerm
{
    static int term (int b, int s, int) noexcept
    {
        return (int) (255.0f - (float) ((255 - b) * (255 - s)) / 255.0f);
    }
};

// The divisor runs from 256 down to 1, so s = 255 needs no special case. b = 100, s = 128 gives
// 25600 / 128 = 200, and s = 255 takes each b above 0 to the cap of 255.
inline int dodge (int b, int s) noexcept { return std::min (255, (b * 256) / (256 - s)); }

struct ColorDodgeTerm { static int term (int b, int s, int) noexcept { return dodge (b, s); } };

inline int overlayOf (int decider, int other) noexcept
{
    // Both halves computed and one picked: the branch would follow the picture's values.
    const int low = (2 * decider * other) / 255;
    const int high = 255 - (2 * (255 - decider) * (255 - other)) / 255;
    // All ones when decider is below 128, else zero, so the next line keeps one half unchanged.
    // For decider 100 and other 50, low is 10000 / 255 = 39 and high is 6; 39 is taken.
    const int pickLow = -(int) (decider < 128);
    return (low & pickLow) | (high & ~pickLow);
}
struct OverlayTerm { static int term (int b, int s, int) noexcept { return overlayOf (b, s); } };
struct HardLightTerm { static int term (int b, int s, int) noexcept { return overlayOf (s, b); } };

struct SoftLightTerm
{
    // A mix of multiply and screen weighted by the base: a dark b leans to the product, a light b
    // to the screen value.
    static int term (int b, int s, int) noexcept
    {
        return div255Round ((255 - b) * div255Round (s * b))
             + div255Round (b * (255 - div255Round ((255 - s) * (255 - b))));
    }
};

struct VividLightTerm
{
    // Below 128 this is a burn with divisor 2s, from there a dodge with divisor 512 - 2s, which
    // stays between 256 and 2. b = 200, s = 64 gives 255 - 55 x 256 / 128 = 145; b = 100, s = 192
    // gives 25600 / 128 = 200. Only s = 0 would divide by zero, so it returns early.
    static int term (int b, int s, int) noexcept
    {
        if (s < 128)
            return s == 0 ? 0 : 255 - std::min (255, ((255 - b) * 256) / (2 * s));
        return std::min (255, (b * 256) / (512 - 2 * s));
    }
};

struct LinearLightTerm
{
    // The parts that depend on b and s alone, tabled by the wide form.
    static int dodgePart (int b, int s) noexcept { return dodge (b, s); }
    // Takes 255 x (1 - b / 255) x (1 - s / 255) away from b: for b = 200, s = 128 that is 27.4,
    // leaving 172. Dark pairs go below zero, hence the clamp.
    static int burnPart (int b, int s) noexcept
    {
        return clampByte ((int) ((1.0f - (float) b / 255.0f) * -255.0f * (1.0f - (float) s / 255.0f) + (float) b));
    }

    // Fades the dodge and burn parts by the blend alpha, then mixes them by s. With b = 100, s =
    // 128 and full alpha the parts are 200 and 22, and 0.502 x 200 + 0.498 x 22 truncates to 111.
    // Because aS enters with truncations of its own, the result has no 256 x 256 table; only the
    // two parts have.
    static int term (int b, int s, int aS) noexcept
    {
        const float alpha = (float) aS / 255.0f;
        const int dodged = clampByte ((int) ((float) dodgePart (b, s) * alpha));
        int burned = burnPart (b, s);
        burned = clampByte ((int) ((float) burned * alpha));
        const float sf = (float) s / 255.0f;
        return ((int) (sf * (float) dodged + (1.0f - sf) * (float) burned)) & 0xff;
    }
};

//==============================================================================
// The per-alpha factors, computed once with the very operations the formulas
// name, so looking them up changes no result.
struct AlphaTables
{
    // w is the share of the plain blend value, keep the share of the term. keep is formed as 1 - w
    // and not as a / 255, since the two can differ in the last bit and the four-pixel form and the
    // reference also use 1 - w.
    float w[256], keep[256];
    float reciprocal[511]; // 1 / (aS + r), formed in double, kept in single precision

    AlphaTables()
    {
        for (int a = 0; a < 256; ++a)
        {
            w[a] = 1.0f - (float) a / 255.0f;
            keep[a] = 1.0f - w[a];
        }
        // Entry 0 is a filler: blendPixel returns on aS = 0, so it looks up 1 or more.
        reciprocal[0] = 0.0f;
        for (int n = 1; n < 511; ++n)
            reciprocal[n] = (float) (1.0 / (double) n);
    }
};

const AlphaTables& alphaTables()
{
    static const AlphaTables tables;
    return tables;
}

// The mixing by the base alpha and the source-over by the blend alpha that all
// modes but Lighten share. Pixels are A, R, G, B bytes.
template <class Term>
inline void blendPixel (uint8_t* o, const uint8_t* bp, const uint8_t* sp, const AlphaTables& tables) noexcept
{
    const int aS = sp[0];
    // An invisible blend pixel leaves the base as it is, alpha included. Nothing is copied when
    // out is the base.
    if (aS == 0)
    {
        if (o != bp)
            std::memcpy (o, bp, 4);
        return;
    }
    const int aB = bp[0];
    // Where the base is transparent, w is 1 and the term drops out, so the blend colour shows
    // unmodified; over an opaque base only the term counts.
    const float w = tables.w[aB];
    const float keep = tables.keep[aB];
    int m[3];
    for (int c = 0; c < 3; ++c)
    {
        const int s = sp[c + 1];
        const int t = (int) ((float) Term::term (bp[c + 1], s, aS) * keep + (float) s * w);
        m[c] = clampByte (t);
    }
    if (aS == 255)
    {
        o[0] = 255;
        o[1] = (uint8_t) m[0];
        o[2] = (uint8_t) m[1];
        o[3] = (uint8_t) m[2];
        return;
    }
    // r is the part of the base alpha that still shows through, and aS + r the new alpha. With aB
    // = 255, aS = 128, m = 200 and b = 100, r is 127 and the channel is (25600 + 12700) / 255 =
    // 150.
    const int r = div255Round (aB * (255 - aS));
    const float k = tables.reciprocal[aS + r];
    const uint8_t b1 = bp[1], b2 = bp[2], b3 = bp[3];
    o[0] = (uint8_t) (aS + r);
    o[1] = (uint8_t) (int) ((float) (m[0] * aS + b1 * r) * k);
    o[2] = (uint8_t) (int) ((float) (m[1] * aS + b2 * r) * k);
    o[3] = (uint8_t) (int) ((float) (m[2] * aS + b3 * r) * k);
}

//==============================================================================
// Terms that depend on b and s alone come from a 256 x 256 table per mode,
// filled once from the term itself, so a look-up gives the very same value.
template <class Term>
constexpr bool hasTermTable = ! std::is_same_v<Term, LinearLightTerm>;

struct TermTable
{
    uint8_t values[256 * 256 + 4]; // the wide form reads 4 bytes at an entry
};

template <int (*part) (int, int)>
const uint8_t* tableOf()
{
    // One table for each part function, filled by the first caller while others wait. It is never
    // deleted, so the returned pointer holds for the rest of the run.
    static const TermTable* table = []
    {
        auto* t = new TermTable();
        // Entry (b << 8) | s holds the value, so b = 2, s = 5 sits at 517. part must stay within
        // 0..255 or the cast would wrap it.
        for (int b = 0; b < 256; ++b)
            for (int s = 0; s < 256; ++s)
                t->values[(b << 8) | s] = (uint8_t) part (b, s);
        return t;
    }();
    return table->values;
}

template <class Term>
int termOfPair (int b, int s) { return Term::term (b, s, 255); }

template <class Term>
const uint8_t* termTable() { return tableOf<termOfPair<Term>>(); }

#if defined(__SSE2__)
using sx::simd::mulSmall;

// Byte c of each lane as an integer: 0 is alpha, 1 to 3 are red, green and blue, since a
// little-endian load puts the first byte lowest.
inline __m128i channelOf (__m128i v, int c) noexcept
{
    return _mm_and_si128 (_mm_srli_epi32 (v, 8 * c), _mm_set1_epi32 (0xFF));
}

// blendPixel for four pixels, one pixel per 32-bit lane and one channel at a
// time: the same single-precision products, sums and truncations in the same
// order (no fused operations), w and 1 / (aS + r) formed by the same divisions
// as the tables (1.0f / n equals (float) (1.0 / n) for every n in 1..510).
inline void blendFour (uint8_t* o, const uint8_t* bp, const uint8_t* sp, const uint8_t* table) noexcept
{
    // Both inputs are loaded before the one store at the end, so o may be the same memory as bp.
    const __m128i B = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (bp));
    const __m128i S = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (sp));
    const __m128i byteMask = _mm_set1_epi32 (0xFF);
    const __m128i aS = _mm_and_si128 (S, byteMask), aB = _mm_and_si128 (B, byteMask);
    const __m128i none = _mm_cmpeq_epi32 (aS, _mm_setzero_si128());
    if (_mm_movemask_epi8 (none) == 0xFFFF)
    {
        if (o != bp)
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (o), B);
        return;
    }
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 w = _mm_sub_ps (one, _mm_div_ps (_mm_cvtepi32_ps (aB), _mm_set1_ps (255.0f)));
    const __m128 keep = _mm_sub_ps (one, w);
    const __m128i r = sx::simd::div255Round (mulSmall (aB, _mm_sub_epi32 (byteMask, aS)));
    const __m128i n = _mm_add_epi32 (aS, r);
    // Lanes with n = 0 are those of aS = 0, replaced below; keep the division finite.
    const __m128i nSafe = _mm_or_si128 (n, _mm_and_si128 (_mm_cmpeq_epi32 (n, _mm_setzero_si128()), _mm_set1_epi32 (1)));
    const __m128 k = _mm_div_ps (one, _mm_cvtepi32_ps (nSafe));

    // Two results are built side by side: opaque starts with alpha 255 and mixed with alpha n, and
    // the loop adds the colour bytes above them. The end of the function picks one for each lane.
    __m128i opaque = byteMask, mixed = n;
    for (int c = 1; c < 4; ++c)
    {
        // SSE2 has no gather, so the four look-ups are done one by one; offsets c, 4 + c, 8 + c
        // and 12 + c are the same channel of four neighbouring pixels.
        const __m128i t = _mm_setr_epi32 (table[(bp[c] << 8) | sp[c]], table[(bp[4 + c] << 8) | sp[4 + c]],
                                          table[(bp[8 + c] << 8) | sp[8 + c]], table[(bp[12 + c] << 8) | sp[12 + c]]);
        const __m128i sC = channelOf (S, c), bC = channelOf (B, c);
        // T x keep + s x w lies within 0..255, so the clamp of the plain form never acts.
        const __m128i m = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (_mm_cvtepi32_ps (t), keep),
                                                        _mm_mul_ps (_mm_cvtepi32_ps (sC), w)));
        const __m128i sum = _mm_add_epi32 (mulSmall (m, aS), mulSmall (bC, r));
        const __m128i v = _mm_cvttps_epi32 (_mm_mul_ps (_mm_cvtepi32_ps (sum), k));
        opaque = _mm_or_si128 (opaque, _mm_slli_epi32 (m, 8 * c));
        mixed = _mm_or_si128 (mixed, _mm_slli_epi32 (v, 8 * c));
    }
    const __m128i full = _mm_cmpeq_epi32 (aS, byteMask);
    // Precedence matters: lanes with aS = 0 take the base whatever the other two hold, then lanes
    // with aS = 255 take opaque, and the rest take mixed.
    const __m128i out = sx::simd::select (none, B, sx::simd::select (full, opaque, mixed));
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (o), out);
}
#endif

template <class Term>
constexpr sx::detail::WideTerm wideTermOf()
{
    using sx::detail::WideTerm;
    if constexpr (std::is_same_v<Term, DarkenTerm>)
        return WideTerm::darken;
    else if constexpr (std::is_same_v<Term, MultiplyTerm>)
        return WideTerm::multiply;
    else if constexpr (std::is_same_v<Term, ScreenTerm>)
        return WideTerm::screen;
    else
        return WideTerm::table;
}

template <class Term>
inline void blendRow (uint8_t* o, const uint8_t* bp, const uint8_t* sp, int count, const AlphaTables& tables) noexcept
{
    // x counts the finished pixels through the stages. The wide form reports how many it did, the
    // four-pixel form goes on from there, and blendPixel takes what is left: of 23 pixels with 16
    // done wide, 4 go to blendFour and 3 to blendPixel. Linear Light has no four-pixel stage, so
    // its remainder goes to blendPixel at once.
    int x = 0;
    if (sx::cpuHasAvx2())
    {
        using sx::detail::WideTerm;
        if constexpr (! hasTermTable<Term>)
            x = sx::detail::blendRowAvx2 (WideTerm::linearLight, o, bp, sp, count, tableOf<LinearLightTerm::dodgePart>(),
                                          tableOf<LinearLightTerm::burnPart>());
        else
            x = sx::detail::blendRowAvx2 (wideTermOf<Term>(), o, bp, sp, count, termTable<Term>(), nullptr);
        o += x * 4;
        bp += x * 4;
        sp += x * 4;
    }
#if defined(__SSE2__)
    if constexpr (hasTermTable<Term>)
    {
        const uint8_t* table = termTable<Term>();
        for (; x + 4 <= count; x += 4, o += 16, bp += 16, sp += 16)
            blendFour (o, bp, sp, table);
    }
#endif
    for (; x < count; ++x, o += 4, bp += 4, sp += 4)
        blendPixel<Term> (o, bp, sp, tables);
}

SxPixelSpan spanOf (const SxKernelRect* rect, int w, int h) noexcept
{
    return rect != nullptr ? kernelSpan (*rect, w, h) : SxPixelSpan { 0, 0, w - 1, h - 1 };
}

template <class Term>
void blendRows (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend,
                const SxKernelRect* rect)
{
    // Only the area common to the three images is blended, aligned at the top left; the rest of
    // out keeps its content.
    const int w = std::min ({ out.getWidth(), base.getWidth(), blend.getWidth() });
    const int h = std::min ({ out.getHeight(), base.getHeight(), blend.getHeight() });
    const auto span = spanOf (rect, w, h);
    if (span.empty())
        return;
    const auto& tables = alphaTables();
    // The span includes its last row but bands are half-open, hence y1 + 1. Each band writes just
    // its own rows, so bands do not meet in out.
    sx::parallelRows (span.y0, span.y1 + 1, sx::rowsForPixels (span.width()), [&] (int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
        {
            uint8_t* o = out.getLinePointer (y) + (size_t) span.x0 * 4;
            const uint8_t* bp = base.getLinePointer (y) + (size_t) span.x0 * 4;
            const uint8_t* sp = blend.getLinePointer (y) + (size_t) span.x0 * 4;
            blendRow<Term> (o, bp, sp, span.width(), tables);
        }
    });
}
} // namespace

//==============================================================================
void blendDarken (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend)
{
    blendRows<DarkenTerm> (out, base, blend, nullptr);
}

void blendMultiply (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend,
                    const SxKernelRect* rect)
{
    blendRows<MultiplyTerm> (out, base, blend, rect);
}

void blendColorBurn (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend)
{
    blendRows<ColorBurnTerm> (out, base, blend, nullptr);
}

void blendScreen (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend)
{
    blendRows<ScreenTerm> (out, base, blend, nullptr);
}

void blendColorDodge (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend)
{
    blendRows<ColorDodgeTerm> (out, base, blend, nullptr);
}

void blendSoftLight (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend,
                     const SxKernelRect* rect)
{
    blendRows<SoftLightTerm> (out, base, blend, rect);
}

void blendHardLight (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend)
{
    blendRows<HardLightTerm> (out, base, blend, nullptr);
}

void blendVividLight (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend)
{
    blendRows<VividLightTerm> (out, base, blend, nullptr);
}

void blendLinearLight (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend)
{
    blendRows<LinearLightTerm> (out, base, blend, nullptr);
}

void blendOverlay (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend,
                   const SxKernelRect* rect)
{
    const int bw = base.getWidth(), bh = base.getHeight();
    // Equal sizes take the fast row path. Otherwise the blend image is stretched over the base by
    // nearest pixel.
    if (blend.getWidth() == bw && blend.getHeight() == bh)
    {
        blendRows<OverlayTerm> (out, base, blend, rect);
        return;
    }
    const int sw = blend.getWidth(), sh = blend.getHeight();
    if (sw <= 0 || sh <= 0)
        return;
    const auto span = spanOf (rect, std::min (out.getWidth(), bw), std::min (out.getHeight(), bh));
    if (span.empty())
        return;
    const auto& tables = alphaTables();
    // The scale comes from the full base size and not from the span, so a rectangle samples the
    // same pixels as a full run would. A 50 pixel wide blend over a base of 100 gives 0.5, and x =
    // 99 reads column 49.
    const float fx = (float) sw / (float) bw;
    const float fy = (float) sh / (float) bh;
    sx::parallelRows (span.y0, span.y1 + 1, sx::rowsForPixels (span.width()), [&] (int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
        {
            // Float rounding can reach the blend's size on a strong shrink.
            const int syi = std::min ((int) ((float) y * fy), sh - 1);
            const uint8_t* srow = blend.getLinePointer (syi);
            uint8_t* o = out.getLinePointer (y) + (size_t) span.x0 * 4;
            const uint8_t* bp = base.getLinePointer (y) + (size_t) span.x0 * 4;
            for (int x = span.x0; x <= span.x1; ++x, o += 4, bp += 4)
            {
                const int sxi = std::min ((int) ((float) x * fx), sw - 1);
                blendPixel<OverlayTerm> (o, bp, srow + (size_t) sxi * 4, tables);
            }
        }
    });
}

// An amount above 1 would push s x amount past 255 and wrap the byte.
static float lightenAmount (float amount) noexcept
{
    // NaN is caught first, because clamp would hand it on and turning it into an integer is
    // undefined.
    return std::isnan (amount) ? 1.0f : std::clamp (amount, 0.0f, 1.0f);
}

namespace
{
// Four pixels of Lighten, one per lane, a channel at a time: u = aS / 255 and
// every product, sum and truncation as in the plain loop. max (b, trunc (s x
// amount)) and the mix stay within 0..255 (amount is within 0..1), so the
// clamps never act.
#if defined(__SSE2__)
inline void lightenFour (uint8_t* o, const uint8_t* bp, const uint8_t* sp, __m128 amount) noexcept
{
    // Unlike in the other modes, out is an input here as well and must hold an image before the
    // call.
    const __m128i O = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (o));
    const __m128i B = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (bp));
    const __m128i S = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (sp));
    const __m128 u = _mm_div_ps (_mm_cvtepi32_ps (channelOf (S, 0)), _mm_set1_ps (255.0f));
    const __m128 v = _mm_sub_ps (_mm_set1_ps (1.0f), u);
    __m128i out = _mm_setzero_si128();
    for (int c = 0; c < 4; ++c)
    {
        // Channel 0 uses out's alpha on both sides of the mix, so the blend never brings in an
        // alpha of its own.
        const __m128i oC = channelOf (O, c);
        // Values below 256 in 32-bit lanes: the 16-bit maximum is the maximum.
        const __m128i nC = c == 0 ? oC : _mm_max_epi16 (channelOf (B, c), _mm_cvttps_epi32 (_mm_mul_ps (_mm_cvtepi32_ps (channelOf (S, c)), amount)));
        const __m128i t = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (_mm_cvtepi32_ps (oC), v), _mm_mul_ps (_mm_cvtepi32_ps (nC), u)));
        out = _mm_or_si128 (out, _mm_slli_epi32 (t, 8 * c));
    }
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (o), out);
}
#endif
} // namespace

void blendLighten (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend, float amount)
{
    amount = lightenAmount (amount);
    const int w = std::min ({ out.getWidth(), base.getWidth(), blend.getWidth() });
    const int h = std::min ({ out.getHeight(), base.getHeight(), blend.getHeight() });
    if (w <= 0 || h <= 0)
        return;
    sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
        {
            uint8_t* o = out.getLinePointer (y);
            const uint8_t* bp = base.getLinePointer (y);
            const uint8_t* sp = blend.getLinePointer (y);
            int x = sx::cpuHasAvx2() ? sx::detail::lightenRowAvx2 (o, bp, sp, w, amount) : 0;
            o += x * 4;
            bp += x * 4;
            sp += x * 4;
#if defined(__SSE2__)
            for (const __m128 a = _mm_set1_ps (amount); x + 4 <= w; x += 4, o += 16, bp += 16, sp += 16)
                lightenFour (o, bp, sp, a);
#endif
            for (; x < w; ++x, o += 4, bp += 4, sp += 4)
            {
                // u is the blend alpha as a share. With o = 100, bp = 100, sp = 200, amount 1 and
                // alpha 128, n is 200 and the channel is 100 x 0.498 + 200 x 0.502 = 150.
                const float u = (float) sp[0] / 255.0f;
                const float v = 1.0f - u;
                // n is complete before the first byte of o changes, so out and base can be one
                // image.
                uint8_t n[4] = { o[0], 0, 0, 0 };
                for (int c = 1; c < 4; ++c)
                    n[c] = (uint8_t) std::max ((int) bp[c], (int) ((float) sp[c] * amount));
                for (int c = 0; c < 4; ++c)
                    o[c] = (uint8_t) clampByte ((int) ((float) o[c] * v + (float) n[c] * u));
            }
        }
    });
}

//==============================================================================
namespace sx
{
// The base is also the output. Lighten runs at amount 1, and Overlay stretches a blend of another
// size, while the other blend functions here cover the common area. An unknown mode changes
// nothing and returns false.
bool blendWithCompositeMode (SxImageRgbaBytes& baseAndOut, const SxImageRgbaBytes& blend, int mode)
{
    auto& o = baseAndOut;
    switch (mode)
    {
        case compositeNormal:      o.compositeOver (blend); return true;
        case compositeDarken:      blendDarken (o, o, blend); return true;
        case compositeMultiply:    blendMultiply (o, o, blend); return true;
        case compositeColorBurn:   blendColorBurn (o, o, blend); return true;
        case compositeLighten:     blendLighten (o, o, blend, 1.0f); return true;
        case compositeScreen:      blendScreen (o, o, blend); return true;
        case compositeColorDodge:  blendColorDodge (o, o, blend); return true;
        case compositeOverlay:     blendOverlay (o, o, blend); return true;
        case compositeSoftLight:   blendSoftLight (o, o, blend); return true;
        case compositeHardLight:   blendHardLight (o, o, blend); return true;
        case compositeVividLight:  blendVividLight (o, o, blend); return true;
        case compositeLinearLight: blendLinearLight (o, o, blend); return true;
        default: return false;
    }
}

// The bare term at full blend alpha, without the two alpha mixes. Modes with no case here, among
// them Normal and Lighten, return b.
int blendTerm (int mode, int b, int s) noexcept
{
    switch (mode)
    {
        case compositeDarken:      return DarkenTerm::term (b, s, 255);
        case compositeMultiply:    return MultiplyTerm::term (b, s, 255);
        case compositeColorBurn:   return ColorBurnTerm::term (b, s, 255);
        case compositeScreen:      return ScreenTerm::term (b, s, 255);
        case compositeColorDodge:  return ColorDodgeTerm::term (b, s, 255);
        case compositeOverlay:     return OverlayTerm::term (b, s, 255);
        case compositeSoftLight:   return SoftLightTerm::term (b, s, 255);
        case compositeHardLight:   return HardLightTerm::term (b, s, 255);
        case compositeVividLight:  return VividLightTerm::term (b, s, 255);
        case compositeLinearLight: return LinearLightTerm::term (b, s, 255);
        default:                   return b;
    }
}

//==============================================================================
namespace reference
{
namespace
{
// Straight from the formulas, one channel at a time, with no shared code.
int term (int mode, int b, int s, int aS)
{
    switch (mode)
    {
        case compositeDarken: return b < s ? b : s;
        case compositeMultiply: return (b * s) / 256;
        case compositeColorBurn:
        {
            if (s == 0)
                return 0;
            float bf = (float) b / 255.0f, sf = (float) s / 255.0f;
            double q = 1.0 - (1.0 - (double) bf) / (double) sf;
            if (q <= 0.0)
                return 0;
            int v = (int) (q * 255.0);
            return v > 255 ? 255 : v;
        }
        case compositeScreen: return (int) (255.0f - (float) ((255 - b) * (255 - s)) / 255.0f);
        case compositeColorDodge: { int v = (b * 256) / (256 - s); return v > 255 ? 255 : v; }
        case compositeOverlay:
            return b < 128 ? (2 * b * s) / 255 : 255 - (2 * (255 - b) * (255 - s)) / 255;
        case compositeSoftLight:
            return div255Round ((255 - b) * div255Round (s * b))
                 + div255Round (b * (255 - div255Round ((255 - s) * (255 - b))));
        case compositeHardLight:
            return s < 128 ? (2 * s * b) / 255 : 255 - (2 * (255 - s) * (255 - b)) / 255;
        case compositeVividLight:
        {
            if (s < 128)
            {
                if (s == 0)
                    return 0;
                int v = ((255 - b) * 256) / (2 * s);
                return 255 - (v > 255 ? 255 : v);
            }
            int v = (b * 256) / (512 - 2 * s);
            return v > 255 ? 255 : v;
        }
        case compositeLinearLight:
        {
            float alpha = (float) aS / 255.0f;
            // The 16-bit casts lose nothing: b x 256 is at most 65280 and 256 - s lies in 1..256.
            int d = (int) (uint16_t) ((uint16_t) (b * 256) / (uint16_t) (256 - s));
            if (d > 255) d = 255;
            int dodged = (int) ((float) d * alpha);
            dodged = dodged < 0 ? 0 : (dodged > 255 ? 255 : dodged);
            int burned = (int) ((1.0f - (float) b / 255.0f) * -255.0f * (1.0f - (float) s / 255.0f) + (float) b);
            burned = burned < 0 ? 0 : (burned > 255 ? 255 : burned);
            burned = (int) ((float) burned * alpha);
            burned = burned < 0 ? 0 : (burned > 255 ? 255 : burned);
            float sf = (float) s / 255.0f;
            return ((int) (sf * (float) dodged + (1.0f - sf) * (float) burned)) % 256;
        }
        default: return b;
    }
}
} // namespace

void blend (int mode, SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blendImage,
            float amount)
{
    const int w = std::min ({ out.getWidth(), base.getWidth(), blendImage.getWidth() });
    const int h = std::min ({ out.getHeight(), base.getHeight(), blendImage.getHeight() });
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // The three pixels are copied into words first, so writing out cannot disturb the base
            // when both are the same image.
            uint32_t bw = 0, sw = 0, ow = 0;
            base.readPixel (bw, x, y);
            blendImage.readPixel (sw, x, y);
            out.readPixel (ow, x, y);
            const int aB = wordAlpha (bw), aS = wordAlpha (sw);
            const int bc[3] = { wordRed (bw), wordGreen (bw), wordBlue (bw) };
            const int sc[3] = { wordRed (sw), wordGreen (sw), wordBlue (sw) };

            if (mode == compositeLighten)
            {
                amount = lightenAmount (amount);
                const int oc[4] = { wordAlpha (ow), wordRed (ow), wordGreen (ow), wordBlue (ow) };
                int n[4] = { oc[0], 0, 0, 0 };
                for (int c = 0; c < 3; ++c)
                {
                    int scaled = (int) ((float) sc[c] * amount);
                    n[c + 1] = (uint8_t) (bc[c] > scaled ? bc[c] : scaled);
                }
                float u = (float) aS / 255.0f, v = 1.0f - u;
                int r[4];
                for (int c = 0; c < 4; ++c)
                {
                    int t = (int) ((float) oc[c] * v + (float) n[c] * u);
                    r[c] = t < 0 ? 0 : (t > 255 ? 255 : t);
                }
                out.setPixel (makePixelWord ((uint8_t) r[0], (uint8_t) r[1], (uint8_t) r[2], (uint8_t) r[3]), x, y);
                continue;
            }

            if (aS == 0)
            {
                out.setPixel (bw, x, y);
                continue;
            }
            // wgt is the w of AlphaTables and 1.0f - wgt its keep, formed in the same order so the
            // rounding matches.
            float wgt = 1.0f - (float) aB / 255.0f;
            int m[3];
            for (int c = 0; c < 3; ++c)
            {
                int t = (int) ((float) term (mode, bc[c], sc[c], aS) * (1.0f - wgt) + (float) sc[c] * wgt);
                m[c] = t <= 0 ? 0 : (t >= 255 ? 255 : t);
            }
            if (aS == 255)
            {
                out.setPixel (makePixelWord (255, (uint8_t) m[0], (uint8_t) m[1], (uint8_t) m[2]), x, y);
                continue;
            }
            int r = div255Round (aB * (255 - aS));
            // Divides in double and narrows after, as the reciprocal table does. aS is at least 1
            // here, so the divisor is never 0.
            float k = (float) (1.0 / (aS + r));
            int res[3];
            for (int c = 0; c < 3; ++c)
                res[c] = (int) ((float) (m[c] * aS + bc[c] * r) * k);
            out.setPixel (makePixelWord ((uint8_t) (aS + r), (uint8_t) res[0], (uint8_t) res[1], (uint8_t) res[2]), x, y);
        }
}
} // namespace reference
} // namespace sx
