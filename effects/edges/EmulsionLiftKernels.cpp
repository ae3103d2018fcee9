#include "effects/edges/EmulsionLiftKernels.h"

#include "core/SxBilinearSample.h"
#include "core/SxComposite.h"
#include "core/SxCpu.h"
#include "core/SxMaskResample.h"
#include "core/SxParallel.h"
#include "effects/edges/EmulsionLiftAvx2.h"
#include "effects/edges/EmulsionLiftAvx512.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace sx::edges
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double sevenPi = 21.991148575128552;
constexpr float twoThirds = 0.6666667f;

// Stored parameters are used as they come; these keep the results of wild
// ones (inf, NaN) out of undefined float-to-int conversions.
inline int byteFloor (float v) noexcept
{
    if (! (v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : (int) v;
}

inline float unitClamp (float v) noexcept
{
    if (! (v > 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

inline float fieldValue (double v) noexcept
{
    if (! (v == v))
        return 0.0f;
    return (float) std::clamp (v, -1.0e9, 1.0e9);
}

/** What the field reads of a position and the image size alone. */
struct FieldGeometry
{
    float r, phi, cxSin, cyCos;
};

inline FieldGeometry geometryAt (int x, int y, const EmulsionFieldConstants& c) noexcept
{
    const float fx = (float) x, fy = (float) y;
    const float nx = fx / c.diagonal, ny = fy / c.diagonal;
    const float dx = (fx - c.cx) / c.cx, dy = (fy - c.cy) / c.cy;
    FieldGeometry q;
    q.r = std::sqrt (dx * dx + dy * dy);
    q.phi = std::atan2 (nx + 0.5f, ny - 0.5f);
    const float theta = std::atan2 (dx, dy);
    q.cxSin = c.cx * std::sin (theta);
    q.cyCos = c.cy * std::cos (theta);
    return q;
}

/** The field at (x, y); g is the plane noise there, q the geometry there,
    known the polar noise there when not null (else it is sampled). */
inline void fieldAt (int x, int y, float g, const FieldGeometry& q, const EmulsionNoises& n,
                     const EmulsionFieldConstants& c, float* out, const float* known = nullptr) noexcept
{
    const float fx = (float) x, fy = (float) y;
    const float g2 = g * g;
    const float r = q.r;

    const float rho = (g2 + 0.5f) * r;
    const float sigma = known != nullptr ? *known : n.polar.samplePeriodic (rho, q.phi);

    // The pull point c + (1.15 - g^2) (x - c), formed through the angle.
    const float pull = r * (1.15f - g2);
    const float qx = c.cx + pull * q.cxSin;
    const float qy = c.cy + pull * q.cyCos;

    const double v = (double) sigma - 0.5;
    double d = (std::sin (v * sevenPi) / pi + v) * (double) c.amplitude;
    if (rho < 1.0f)
        d = (double) rho * d;
    d = d * (double) c.scale;

    out[0] = fieldValue (d * 32.0 + (double) ((fx - qx) * 0.25f * c.push));
    out[1] = fieldValue (d * 28.0 + (double) ((fy - qy) * 0.25f * c.push));
}

/** The geometry of one row as four runs of width floats: r, phi, cx sin, cy cos. */
constexpr size_t geometryPlanes = 4;

void geometryRow (float* q, int y, const EmulsionFieldConstants& c) noexcept
{
    const size_t w = (size_t) c.width;
    for (int x = 0; x < c.width; ++x)
    {
        const auto g = geometryAt (x, y, c);
        q[(size_t) x] = g.r;
        q[w + (size_t) x] = g.phi;
        q[2 * w + (size_t) x] = g.cxSin;
        q[3 * w + (size_t) x] = g.cyCos;
    }
}

/** buildDisplacementRows with the geometry of rows [y0, y1) given (row y0
    first, geometryPlanes runs a row) or, when null, worked out; the eight
    pixel form where the processor has it and fast is set. */
void displacementRows (float* field, int y0, int y1, const EmulsionNoises& noises, const EmulsionFieldConstants& c,
                       const float* geometry, bool fast = true)
{
    if (c.width <= 0)
        return;
    const size_t w = (size_t) c.width;
    // The plane noise at (x / diagonal, y / diagonal), a row at a time.
    std::vector<float> planeX (w), plane (w), rho (w), sigma (w), ownGeometry (geometry == nullptr ? w * geometryPlanes : 0);
    std::vector<uint8_t> redo (w / 8);
    for (int x = 0; x < c.width; ++x)
        planeX[(size_t) x] = (float) x / c.diagonal;
    const bool wide = fast && sx::cpuHasAvx2();
    for (int y = y0; y < y1; ++y)
    {
        float* row = field + (size_t) (y - y0) * w * 2;
        noises.plane.sampleRow (planeX.data(), c.width, (float) y / c.diagonal, plane.data());
        if (geometry == nullptr)
            geometryRow (ownGeometry.data(), y, c);
        const float* q = geometry != nullptr ? geometry + (size_t) (y - y0) * w * geometryPlanes : ownGeometry.data();
        auto scalarAt = [&] (int x, const float* known = nullptr) {
            const FieldGeometry g { q[(size_t) x], q[w + (size_t) x], q[2 * w + (size_t) x], q[3 * w + (size_t) x] };
            fieldAt (x, y, plane[(size_t) x], g, noises, c, row + (size_t) x * 2, known);
        };
        int x = 0;
        if (wide)
        {
            for (size_t i = 0; i < w; ++i)
                rho[i] = (plane[i] * plane[i] + 0.5f) * q[i];
            noises.polar.samplePeriodicRow (rho.data(), q + w, c.width, sigma.data());
            const detail::EmulsionFieldRowInputs in { plane.data(), q, rho.data(), sigma.data(), q + 2 * w, q + 3 * w };
            x = detail::emulsionFieldRowAvx2 (row, c.width, y, in, c.cx, c.cy, c.push, c.amplitude, c.scale,
                                              redo.data());
            for (int b = 0; b < x / 8; ++b)
                if (redo[(size_t) b] != 0)
                    for (int lane = 0; lane < 8; ++lane)
                        if ((redo[(size_t) b] >> lane) & 1)
                            scalarAt (b * 8 + lane, sigma.data() + b * 8 + lane); // the row's noise is exact
        }
        for (; x < c.width; ++x)
            scalarAt (x);
    }
}

inline float length (float a, float b) noexcept
{
    return std::sqrt (a * a + b * b);
}
} // namespace

float emulsionFeatureSize (float crumpleSize) noexcept
{
    const float f = ((crumpleSize * 0.35f) + 0.35f) * 45.0f * 0.01f;
    if (! (f >= 0.01f))
        return 0.01f;
    return f > 0.99f ? 0.99f : f;
}

int emulsionNoiseSeed (float seed) noexcept
{
    const float v = std::floor (seed * 10000.0f);
    if (! (v == v))
        return 0;
    return (int) std::clamp (v, -1.0e9f, 1.0e9f);
}

EmulsionNoises makeEmulsionNoises (const EmulsionLiftSettings& s)
{
    const int noiseSeed = emulsionNoiseSeed (s.seed);
    EmulsionNoises n;
    n.polar.init (noiseSeed);
    n.polar.setOctaveCount (6);
    n.polar.setFeatureSize (emulsionFeatureSize (s.crumpleSize));
    n.plane.init (noiseSeed);
    n.plane.setOctaveCount (4);
    n.plane.setFeatureSize (0.5f);
    return n;
}

EmulsionFieldConstants makeFieldConstants (int width, int height, const EmulsionLiftSettings& s) noexcept
{
    EmulsionFieldConstants c;
    c.width = width;
    c.height = height;
    c.cx = (float) width * 0.5f;
    c.cy = (float) height * 0.5f;
    c.diagonal = (float) std::sqrt ((double) width * (double) width + (double) height * (double) height);
    c.amplitude = (s.influence * 0.45f + 0.15f) * 15.0f * emulsionFeatureSize (s.crumpleSize);
    c.push = s.edgePush * 1.65f + 0.15f;
    c.scale = s.scale;
    return c;
}

void buildDisplacementRows (float* field, int y0, int y1, const EmulsionNoises& noises, const EmulsionFieldConstants& c)
{
    displacementRows (field, y0, y1, noises, c, nullptr);
}

EmulsionResampleConstants makeResampleConstants (int width, int height, const EmulsionLiftSettings& s) noexcept
{
    EmulsionResampleConstants c;
    c.width = width;
    c.height = height;
    c.cx = (float) width * 0.5f;
    c.cy = (float) height * 0.5f;
    c.insetScale = (float) (1.0 / (1.0 - 0.1 * (double) s.imageInset));
    c.smoothness = s.smoothness;
    return c;
}

namespace
{
/** What the resampling reads of the field at one pixel: the source offset
    from the centre before the inset, the stretch and the shading term. */
struct FieldTerms
{
    float px, py, stretch, shading;
};

/** The terms at (x, y) from the field there and at the right, lower and
    lower right neighbours (clamped at the far edges). */
inline FieldTerms fieldTermsAt (int x, int y, const float* u, const float* ur, const float* ud, const float* urd,
                                float cx, float cy) noexcept
{
    const float ux = u[0], uy = u[1];
    FieldTerms f;
    f.px = (float) x + ux - cx;
    f.py = (float) y + uy - cy;

    // Stretch: how far the neighbours' source points moved apart.
    const float e1x = ur[0] + 1.0f - ux, e1y = ur[1] - uy;
    const float e2x = ud[0] - ux, e2y = ud[1] + 1.0f - uy;
    const float e3x = urd[0] + 1.0f - ux, e3y = urd[1] + 1.0f - uy;
    float e = std::max ({ length (e1x, e1y), length (e2x, e2y), length (e3x, e3y) / 1.414213f });
    if (e < 1.0f)
    {
        const float j = (1.0f - e) * 1.3f;
        const float j2 = j * j, j4 = j2 * j2;
        e = std::max (1.0f - j4 * j4, 0.0f);
    }
    f.stretch = e;
    f.shading = 1.0f / (std::sqrt (e1x * e1x + e2y * e2y) * 0.71f) - 0.5f;
    return f;
}

constexpr size_t termFloats = sizeof (FieldTerms) / sizeof (float);

/** A row of terms as four planes of w floats: px, py, stretch, shading. */
struct TermRow
{
    float* row;
    size_t w;

    void put (int x, const FieldTerms& f) const noexcept
    {
        row[(size_t) x] = f.px;
        row[w + (size_t) x] = f.py;
        row[2 * w + (size_t) x] = f.stretch;
        row[3 * w + (size_t) x] = f.shading;
    }
};

inline FieldTerms termsAt (const float* row, size_t w, int x) noexcept
{
    return { row[(size_t) x], row[w + (size_t) x], row[2 * w + (size_t) x], row[3 * w + (size_t) x] };
}

/** The field terms of rows [y0, y1), termFloats planes a row, row y0 first;
    fieldRows as for resampleEmulsionRows. */
void fieldTermRows (float* terms, const float* fieldRows, int fieldRow0, int y0, int y1, int w, int h, float cx,
                    float cy) noexcept
{
    auto fieldOf = [&] (int x, int y) {
        return fieldRows + ((size_t) (y - fieldRow0) * (size_t) w + (size_t) x) * 2;
    };
    const bool wide = sx::cpuHasAvx2();
    for (int y = y0; y < y1; ++y)
    {
        const TermRow out { terms + (size_t) (y - y0) * (size_t) w * termFloats, (size_t) w };
        const int yd = std::min (y + 1, h - 1);
        int x = 0;
        if (wide)
            x = detail::emulsionTermsRowAvx2 (out.row, fieldOf (0, y), fieldOf (0, yd), y, w, cx, cy);
        for (; x < w; ++x)
        {
            const int xr = std::min (x + 1, w - 1);
            out.put (x,
                     fieldTermsAt (x, y, fieldOf (x, y), fieldOf (xr, y), fieldOf (x, yd), fieldOf (xr, yd), cx, cy));
        }
    }
}

/** One emulsion pixel from the source and its field terms. */
struct PixelStep
{
    // The source sampled as sampleInterpolated does, inline.
    const uint8_t* pixels;
    int sourceW, sourceH;
    bool sourceEmpty;
    float cx, cy, fw, fh, insetScale, shadeGain;

    PixelStep (const SxImageRgbaBytes& from, const EmulsionResampleConstants& c) noexcept
        : pixels (from.getPixels()), sourceW (from.getWidth()), sourceH (from.getHeight()),
          sourceEmpty (pixels == nullptr || sourceW <= 0 || sourceH <= 0), cx (c.cx), cy (c.cy), fw ((float) c.width),
          fh ((float) c.height), insetScale (c.insetScale), shadeGain ((1.0f - c.smoothness) * 3.5f + 1.5f)
    {}

    void operator() (const FieldTerms& f, uint8_t* p, uint8_t* maskValue) const noexcept
    {
        float sx = f.px * insetScale + cx;
        float sy = f.py * insetScale + cy;
        float t = 1.0f;
        if (sx < 0.0f)
        {
            t = std::max ((sx + 1.0f) * twoThirds, 0.0f);
            sx = 0.0f;
        }
        if (sy < 0.0f)
        {
            t = t * std::max ((sy + 1.0f) * twoThirds, 0.0f);
            sy = 0.0f;
        }
        if (sx > fw)
        {
            t = t * std::max ((1.0f - (sx - fw)) * twoThirds, 0.0f);
            sx = fw;
        }
        if (sy > fh)
        {
            t = t * std::max ((1.0f - (sy - fh)) * twoThirds, 0.0f);
            sy = fh;
        }

        const uint32_t word = sourceEmpty ? 0u : sx::sampleBilinearWord (pixels, sourceW, sourceH, sx, sy);
        int alpha = byteFloor (t * (float) sx::wordAlpha (word));
        int red = 255, green = 255, blue = 255;
        if (alpha <= 0)
            alpha = 0;
        else
        {
            red = sx::wordRed (word);
            green = sx::wordGreen (word);
            blue = sx::wordBlue (word);
        }
        const int newAlpha = byteFloor ((float) alpha * f.stretch + 0.3f);

        const float shade = unitClamp (shadeGain * f.shading + 0.5f);
        if (maskValue != nullptr)
        {
            *maskValue = (uint8_t) byteFloor (shade * 255.0f);
        }
        else
        {
            red = byteFloor ((float) red * shade);
            green = byteFloor ((float) green * shade);
            blue = byteFloor ((float) blue * shade);
        }
        p[0] = (uint8_t) newAlpha;
        p[1] = (uint8_t) red;
        p[2] = (uint8_t) green;
        p[3] = (uint8_t) blue;
    }
};

// Four pixels side by side, every lane the scalar step's single-precision
// operations in the same order.
inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

inline __m128i selectInt (__m128i mask, __m128i a, __m128i b) noexcept
{
    return _mm_or_si128 (_mm_and_si128 (mask, a), _mm_andnot_si128 (mask, b));
}

/** std::max (v, 0.0f): v unless v < 0. */
inline __m128 atLeastZero (__m128 v) noexcept
{
    return _mm_andnot_ps (_mm_cmplt_ps (v, _mm_setzero_ps()), v);
}

/** byteFloor per lane. */
inline __m128i byteFloor4 (__m128 v) noexcept
{
    const __m128i whole = _mm_cvttps_epi32 (v);
    const __m128i capped = selectInt (_mm_castps_si128 (_mm_cmpge_ps (v, _mm_set1_ps (255.0f))), _mm_set1_epi32 (255),
                                      whole);
    return _mm_and_si128 (capped, _mm_castps_si128 (_mm_cmpgt_ps (v, _mm_setzero_ps())));
}

/** unitClamp per lane. */
inline __m128 unitClamp4 (__m128 v) noexcept
{
    const __m128 one = _mm_set1_ps (1.0f);
    return _mm_and_ps (select (_mm_cmpgt_ps (v, one), one, v), _mm_cmpgt_ps (v, _mm_setzero_ps()));
}

/** The pixels [x, x + 4) of a row as PixelStep makes them one by one. */
void fourPixels (const PixelStep& step, const float* row, size_t rowWidth, int x, uint8_t* out,
                 uint8_t* maskValues) noexcept
{
    const __m128 px = _mm_loadu_ps (row + x), py = _mm_loadu_ps (row + rowWidth + x);
    const __m128 stretch = _mm_loadu_ps (row + 2 * rowWidth + x), shading = _mm_loadu_ps (row + 3 * rowWidth + x);

    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f), thirds = _mm_set1_ps (twoThirds);
    const __m128 fw = _mm_set1_ps (step.fw), fh = _mm_set1_ps (step.fh);
    __m128 sx = _mm_add_ps (_mm_mul_ps (px, _mm_set1_ps (step.insetScale)), _mm_set1_ps (step.cx));
    __m128 sy = _mm_add_ps (_mm_mul_ps (py, _mm_set1_ps (step.insetScale)), _mm_set1_ps (step.cy));
    __m128 t = one;
    __m128 m = _mm_cmplt_ps (sx, zero);
    t = select (m, atLeastZero (_mm_mul_ps (_mm_add_ps (sx, one), thirds)), t);
    sx = _mm_andnot_ps (m, sx);
    m = _mm_cmplt_ps (sy, zero);
    t = select (m, _mm_mul_ps (t, atLeastZero (_mm_mul_ps (_mm_add_ps (sy, one), thirds))), t);
    sy = _mm_andnot_ps (m, sy);
    m = _mm_cmpgt_ps (sx, fw);
    t = select (m, _mm_mul_ps (t, atLeastZero (_mm_mul_ps (_mm_sub_ps (one, _mm_sub_ps (sx, fw)), thirds))), t);
    sx = select (m, fw, sx);
    m = _mm_cmpgt_ps (sy, fh);
    t = select (m, _mm_mul_ps (t, atLeastZero (_mm_mul_ps (_mm_sub_ps (one, _mm_sub_ps (sy, fh)), thirds))), t);
    sy = select (m, fh, sy);

    // The taps of sx::bilinearTaps.
    const int w = step.sourceW, h = step.sourceH;
    auto clamped = [zero] (__m128 v, __m128 last) {
        const __m128 outside = _mm_or_ps (_mm_cmplt_ps (v, zero), _mm_cmpunord_ps (v, v));
        return _mm_andnot_ps (outside, select (_mm_cmplt_ps (last, v), last, v));
    };
    const __m128 xc = clamped (sx, _mm_set1_ps ((float) (w - 1)));
    const __m128 yc = clamped (sy, _mm_set1_ps ((float) (h - 1)));
    const __m128i lastRow = _mm_set1_epi32 (h - 1), lastColumn = _mm_set1_epi32 (w - 1);
    __m128i y0 = _mm_cvttps_epi32 (yc);
    y0 = selectInt (_mm_cmpgt_epi32 (y0, lastRow), lastRow, y0);
    const __m128i x0 = _mm_cvttps_epi32 (xc);
    alignas (16) int32_t xs0[4], xs1[4], ys0[4], ys1[4];
    alignas (16) float fxs[4], fys[4];
    _mm_store_ps (fxs, _mm_sub_ps (xc, _mm_cvtepi32_ps (x0)));
    _mm_store_ps (fys, _mm_sub_ps (yc, _mm_cvtepi32_ps (y0)));
    _mm_store_si128 (reinterpret_cast<__m128i*> (xs0), x0);
    _mm_store_si128 (reinterpret_cast<__m128i*> (ys0), y0);
    _mm_store_si128 (reinterpret_cast<__m128i*> (xs1), _mm_sub_epi32 (x0, _mm_cmplt_epi32 (x0, lastColumn)));
    _mm_store_si128 (reinterpret_cast<__m128i*> (ys1), _mm_sub_epi32 (y0, _mm_cmplt_epi32 (y0, lastRow)));
    alignas (16) uint32_t words[4];
    for (int k = 0; k < 4; ++k)
        words[k] = sx::bilinearWordAt (step.pixels, w, xs0[k], xs1[k], ys0[k], ys1[k], fxs[k], fys[k]);
    const __m128i word = _mm_load_si128 (reinterpret_cast<const __m128i*> (words));

    const __m128i low = _mm_set1_epi32 (0xff);
    const __m128i alpha = byteFloor4 (_mm_mul_ps (t, _mm_cvtepi32_ps (_mm_and_si128 (word, low))));
    // A transparent sample gives white.
    const __m128i clear = _mm_cmpeq_epi32 (alpha, _mm_setzero_si128());
    auto channel = [&] (int shift) {
        return _mm_or_si128 (_mm_and_si128 (_mm_srli_epi32 (word, shift), low), _mm_and_si128 (clear, low));
    };
    __m128i red = channel (8), green = channel (16), blue = channel (24);
    const __m128i newAlpha = byteFloor4 (_mm_add_ps (_mm_mul_ps (_mm_cvtepi32_ps (alpha), stretch), _mm_set1_ps (0.3f)));
    const __m128 shade = unitClamp4 (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (step.shadeGain), shading), _mm_set1_ps (0.5f)));
    if (maskValues != nullptr)
    {
        alignas (16) int32_t values[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (values), byteFloor4 (_mm_mul_ps (shade, _mm_set1_ps (255.0f))));
        for (int k = 0; k < 4; ++k)
            maskValues[k] = (uint8_t) values[k];
    }
    else
    {
        red = byteFloor4 (_mm_mul_ps (_mm_cvtepi32_ps (red), shade));
        green = byteFloor4 (_mm_mul_ps (_mm_cvtepi32_ps (green), shade));
        blue = byteFloor4 (_mm_mul_ps (_mm_cvtepi32_ps (blue), shade));
    }
    const __m128i pixels = _mm_or_si128 (_mm_or_si128 (newAlpha, _mm_slli_epi32 (red, 8)),
                                         _mm_or_si128 (_mm_slli_epi32 (green, 16), _mm_slli_epi32 (blue, 24)));
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (out), pixels);
}

/** Row y of the laid image from column x0: cleared, then the finished emulsion row over it. */
inline void layRow (const EmulsionLaying& laying, const SxImageRgbaBytes& emulsion, int y, int x0 = 0) noexcept
{
    const int w = emulsion.getWidth();
    uint8_t* laid = laying.image->getLinePointer (y) + (size_t) x0 * 4;
    std::memset (laid, 0, (size_t) (w - x0) * 4);
    sx::compositeRowOverWithOpacity (laid, emulsion.getLinePointer (y) + (size_t) x0 * 4, w - x0, laying.opacity);
}

/** Rows [y0, y1) of the emulsion image from field terms (terms of row y0
    first), each laid as soon as it is done (never with a shading mask: its
    colours are not final yet). */
void applyFieldTermRows (SxImageRgbaBytes& emulsion, SxImageAlphaByte* shadingMask, const SxImageRgbaBytes& source,
                         const float* terms, int y0, int y1, const EmulsionResampleConstants& c,
                         const EmulsionLaying& laying = {}) noexcept
{
    const PixelStep step (source, c);
    const int w = c.width;
    // The eight-pixel form gathers pixel pairs with 32-bit indices.
    const bool wide = ! step.sourceEmpty && sx::cpuHasAvx2() && step.sourceW >= 2 && step.sourceW < (1 << 24)
                      && (int64_t) step.sourceW * (int64_t) step.sourceH < ((int64_t) 1 << 31);
    const bool wider = wide && sx::cpuHasAvx512Vbmi();
    const detail::EmulsionPixelConstants pc { step.pixels, step.sourceW, step.sourceH,    step.cx,       step.cy,
                                              step.fw,     step.fh,      step.insetScale, step.shadeGain };
    for (int y = y0; y < y1; ++y)
    {
        const float* row = terms + (size_t) (y - y0) * (size_t) w * termFloats;
        uint8_t* out = emulsion.getLinePointer (y);
        uint8_t* maskRow = shadingMask != nullptr ? shadingMask->getLinePointer (y) : nullptr;
        // The sixteen-pixel form lays its pixels as it goes.
        const bool lay = laying.image != nullptr && maskRow == nullptr;
        uint8_t* laid = lay && wider ? laying.image->getLinePointer (y) : nullptr;
        int x = wider ? detail::emulsionPixelsAvx512 (out, maskRow, row, w, pc, laid, sx::opacityByte (laying.opacity))
                : wide  ? detail::emulsionPixelsAvx2 (out, maskRow, row, w, pc)
                        : 0;
        const int laidTo = laid != nullptr ? x : 0;
        if (! step.sourceEmpty)
            for (; x + 4 <= w; x += 4)
                fourPixels (step, row, (size_t) w, x, out + (size_t) x * 4, maskRow != nullptr ? maskRow + x : nullptr);
        for (; x < w; ++x)
            step (termsAt (row, (size_t) w, x), out + (size_t) x * 4, maskRow != nullptr ? maskRow + x : nullptr);
        if (lay)
            layRow (laying, emulsion, y, laidTo);
    }
}
} // namespace

namespace
{
void plainResampleRows (SxImageRgbaBytes& emulsion, SxImageAlphaByte* shadingMask, const SxImageRgbaBytes& source,
                        const float* fieldRows, int fieldRow0, int y0, int y1,
                        const EmulsionResampleConstants& c) noexcept
{
    const int w = c.width, h = c.height;
    const PixelStep step (source, c);
    auto fieldOf = [&] (int x, int y) {
        return fieldRows + ((size_t) (y - fieldRow0) * (size_t) w + (size_t) x) * 2;
    };
    for (int y = y0; y < y1; ++y)
    {
        uint8_t* out = emulsion.getLinePointer (y);
        uint8_t* maskRow = shadingMask != nullptr ? shadingMask->getLinePointer (y) : nullptr;
        const int yd = std::min (y + 1, h - 1);
        for (int x = 0; x < w; ++x)
        {
            const int xr = std::min (x + 1, w - 1);
            const auto f = fieldTermsAt (x, y, fieldOf (x, y), fieldOf (xr, y), fieldOf (x, yd), fieldOf (xr, yd), c.cx, c.cy);
            step (f, out + (size_t) x * 4, maskRow != nullptr ? maskRow + x : nullptr);
        }
    }
}
} // namespace

void resampleEmulsionRows (SxImageRgbaBytes& emulsion, SxImageAlphaByte* shadingMask, const SxImageRgbaBytes& source,
                           const float* fieldRows, int fieldRow0, int y0, int y1, const EmulsionResampleConstants& c)
{
    // A row of terms at a time, then the picture through them.
    std::vector<float> terms ((size_t) std::max (c.width, 0) * termFloats);
    for (int y = y0; y < y1; ++y)
    {
        fieldTermRows (terms.data(), fieldRows, fieldRow0, y, y + 1, c.width, c.height, c.cx, c.cy);
        applyFieldTermRows (emulsion, shadingMask, source, terms.data(), y, y + 1, c);
    }
}

namespace
{
/** The smoothing's two sizes: the long side at 3000, each side at least 1
    (a very thin image would otherwise shrink a side to no pixels at all). */
bool smoothingSize (const SxImageAlphaByte& mask, int& sw, int& sh) noexcept
{
    const int w = mask.width, h = mask.height;
    if (w <= 0 || h <= 0)
        return false;
    const float z = 3000.0f / (float) std::max (w, h);
    sw = std::max (1, (int) std::floor ((float) w * z));
    sh = std::max (1, (int) std::floor ((float) h * z));
    return true;
}

/** from drawn whole into to (of the new size) in mode, row strips over the
    pool. Each strip draws into a view of its rows with the destination
    rectangle moved up by the strip's first row, which the kernel maps to
    the same source rows as the whole draw (integer rows are exact in float). */
void drawResizedInStrips (SxImageAlphaByte& to, const SxImageAlphaByte& from, unsigned mode)
{
    const SxKernelRect source { 0.0f, 0.0f, (float) from.width, (float) from.height };
    sx::parallelRows (0, to.height, sx::rowsForPixels (to.width), [&] (int y0, int y1) {
        SxImageAlphaByte view;
        view.values = to.getLinePointer (y0);
        view.width = to.width;
        view.height = y1 - y0;
        drawAlphaImageScaled (view, from, source,
                              SxKernelRect { 0.0f, -(float) y0, (float) to.width, (float) (to.height - y0) }, mode);
        view.values = nullptr; // a view: the rows belong to to
        view.width = view.height = 0;
    });
}
} // namespace

void smoothShadingMask (SxImageAlphaByte& mask)
{
    int sw = 0, sh = 0;
    if (! smoothingSize (mask, sw, sh))
        return;
    SxImageAlphaByte small (sw, sh);
    drawResizedInStrips (small, mask, sx::maskArea);
    drawResizedInStrips (mask, small, sx::maskBilinear);
}

void applyShadingMaskRows (SxImageRgbaBytes& emulsion, const SxImageAlphaByte& mask, int y0, int y1) noexcept
{
    const int w = std::min (emulsion.getWidth(), mask.width);
    for (int y = y0; y < y1; ++y)
    {
        uint8_t* p = emulsion.getLinePointer (y);
        const uint8_t* m = mask.getLinePointer (y);
        for (int x = 0; x < w; ++x, p += 4)
        {
            const float k = (float) m[x] / 255.0f;
            p[1] = (uint8_t) (int) ((float) p[1] * k);
            p[2] = (uint8_t) (int) ((float) p[2] * k);
            p[3] = (uint8_t) (int) ((float) p[3] * k);
        }
    }
}

namespace
{
/** Walks rows [first, end) in bands of the field: each band's field holds one
    row more than the band (the neighbour differences), and that row becomes
    the first of the next band, so no field row is built twice. use gets the
    band's field (row y0 first) and its rows [y0, y1). */
template <class Use>
void forFieldBands (int first, int end, int w, int h, const EmulsionNoises& noises, const EmulsionFieldConstants& fc,
                    const float* geometry, Use use)
{
    const size_t rowFloats = (size_t) w * 2;
    const size_t bandFloats = rowFloats * (size_t) (emulsionBandRows + 1);
    // A preview's band is kept by each thread: a fresh one per pass cost
    // its pages' faults and clearing every time. Wider ones are not kept.
    constexpr size_t keptFloats = (size_t) 4096 * 2 * (emulsionBandRows + 1);
    thread_local std::vector<float> kept;
    std::vector<float> own;
    auto& scratch = bandFloats <= keptFloats ? kept : own;
    if (scratch.size() < bandFloats)
        scratch.resize (bandFloats);
    float* const band = scratch.data();
    int carriedRow = -1; // the field row already at the band's start
    for (int y0 = first; y0 < end; y0 += emulsionBandRows)
    {
        const int y1 = std::min (y0 + emulsionBandRows, end);
        const int need = std::min (y1 + 1, h);
        const int start = carriedRow == y0 ? y0 + 1 : y0;
        displacementRows (band + rowFloats * (size_t) (start - y0), start, need, noises, fc,
                          geometry != nullptr ? geometry + (size_t) start * (size_t) w * geometryPlanes : nullptr);
        use (band, y0, y1);
        if (need > y1)
        {
            const float* last = band + rowFloats * (size_t) (y1 - y0);
            std::copy (last, last + rowFloats, band);
            carriedRow = y1;
        }
    }
}

void smoothAndApplyShading (SxImageRgbaBytes& emulsion, SxImageAlphaByte& mask, const EmulsionLaying& laying)
{
    smoothShadingMask (mask);
    sx::parallelRows (0, emulsion.getHeight(), sx::rowsForPixels (emulsion.getWidth()), [&] (int first, int end) {
        for (int y = first; y < end; ++y)
        {
            applyShadingMaskRows (emulsion, mask, y, y + 1);
            if (laying.image != nullptr)
                layRow (laying, emulsion, y);
        }
    });
}

/** The laying a render can use: none where the image is missing or of another size. */
EmulsionLaying usableLaying (const EmulsionLaying& laying, const SxImageRgbaBytes& emulsion) noexcept
{
    const auto* image = laying.image;
    if (image == nullptr || image->getPixels() == nullptr || image == &emulsion
        || image->getWidth() != emulsion.getWidth() || image->getHeight() != emulsion.getHeight())
        return {};
    return laying;
}
} // namespace

void renderEmulsionLift (SxImageRgbaBytes& emulsion, const SxImageRgbaBytes& source,
                         const EmulsionLiftSettings& settings, const EmulsionLaying& layingWanted)
{
    const int w = emulsion.getWidth(), h = emulsion.getHeight();
    if (w <= 0 || h <= 0)
        return;
    const auto laying = usableLaying (layingWanted, emulsion);
    const auto noises = makeEmulsionNoises (settings);
    const auto fc = makeFieldConstants (w, h, settings);
    const auto rc = makeResampleConstants (w, h, settings);
    SxRef<SxImageAlphaByte> mask;
    if (settings.fullSize)
        mask = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (w, h));

    // The resampling writes every pixel, so nothing is cleared first.
    sx::parallelRows (0, h, emulsionBandRows, [&] (int first, int end) {
        std::vector<float> terms ((size_t) w * termFloats * (size_t) emulsionBandRows);
        forFieldBands (first, end, w, h, noises, fc, nullptr, [&] (const float* band, int y0, int y1) {
            fieldTermRows (terms.data(), band, y0, y0, y1, w, h, fc.cx, fc.cy);
            applyFieldTermRows (emulsion, mask.get(), source, terms.data(), y0, y1, rc, laying);
        });
    });
    if (mask)
        smoothAndApplyShading (emulsion, *mask, laying);
}

namespace
{
bool sameBits (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof (float)) == 0; }
} // namespace

bool EmulsionFieldCache::holds (int w, int h, const EmulsionLiftSettings& s) const noexcept
{
    return width == w && height == h && values.size() == (size_t) w * (size_t) h * termFloats
           && sameBits (settings.influence, s.influence) && sameBits (settings.crumpleSize, s.crumpleSize)
           && sameBits (settings.edgePush, s.edgePush) && sameBits (settings.seed, s.seed)
           && sameBits (settings.scale, s.scale);
}

void renderEmulsionLift (SxImageRgbaBytes& emulsion, const SxImageRgbaBytes& source,
                         const EmulsionLiftSettings& settings, EmulsionFieldCache& cache,
                         const EmulsionLaying& layingWanted)
{
    const int w = emulsion.getWidth(), h = emulsion.getHeight();
    if (w <= 0 || h <= 0)
        return;
    const auto laying = usableLaying (layingWanted, emulsion);
    const size_t rowTerms = (size_t) w * termFloats;
    const auto rc = makeResampleConstants (w, h, settings);
    SxRef<SxImageAlphaByte> mask;
    if (settings.fullSize)
        mask = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (w, h));
    if (! cache.holds (w, h, settings))
    {
        cache.values.resize (rowTerms * (size_t) h);
        const auto noises = makeEmulsionNoises (settings);
        const auto fc = makeFieldConstants (w, h, settings);
        // The geometry depends on the size alone: a new seed or setting builds only the noise part.
        const size_t rowGeometry = (size_t) w * geometryPlanes;
        if (cache.geometryWidth != w || cache.geometryHeight != h || cache.geometry.size() != rowGeometry * (size_t) h)
        {
            cache.geometry.resize (rowGeometry * (size_t) h);
            sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int first, int end) {
                for (int y = first; y < end; ++y)
                    geometryRow (cache.geometry.data() + rowGeometry * (size_t) y, y, fc);
            });
            cache.geometryWidth = w;
            cache.geometryHeight = h;
        }
        const float* geometry = cache.geometry.data();
        sx::parallelRows (0, h, emulsionBandRows, [&] (int first, int end) {
            forFieldBands (first, end, w, h, noises, fc, geometry, [&] (const float* band, int y0, int y1) {
                float* terms = cache.values.data() + rowTerms * (size_t) y0;
                fieldTermRows (terms, band, y0, y0, y1, w, h, fc.cx, fc.cy);
                // The band's terms are still in the cache: the picture goes through them now.
                applyFieldTermRows (emulsion, mask.get(), source, terms, y0, y1, rc, laying);
            });
        });
        cache.width = w;
        cache.height = h;
        cache.settings = settings;
    }
    else
    {
        // Only the cheap per-pixel step runs for a new picture; it writes every pixel.
        sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int first, int end) {
            applyFieldTermRows (emulsion, mask.get(), source, cache.values.data() + rowTerms * (size_t) first, first,
                                end, rc, laying);
        });
    }
    if (mask)
        smoothAndApplyShading (emulsion, *mask, laying);
}
} // namespace sx::edges

namespace sx::reference
{
void buildDisplacementRows (float* field, int y0, int y1, const sx::edges::EmulsionNoises& noises,
                            const sx::edges::EmulsionFieldConstants& c)
{
    sx::edges::displacementRows (field, y0, y1, noises, c, nullptr, false);
}

void resampleEmulsionRows (SxImageRgbaBytes& emulsion, SxImageAlphaByte* shadingMask, const SxImageRgbaBytes& source,
                           const float* fieldRows, int fieldRow0, int y0, int y1,
                           const sx::edges::EmulsionResampleConstants& c) noexcept
{
    sx::edges::plainResampleRows (emulsion, shadingMask, source, fieldRows, fieldRow0, y0, y1, c);
}

void smoothShadingMask (SxImageAlphaByte& mask)
{
    const int w = mask.width, h = mask.height;
    if (w <= 0 || h <= 0)
        return;
    const float z = 3000.0f / (float) std::max (w, h);
    resizeAlphaImage (mask, std::max (1, (int) std::floor ((float) w * z)),
                      std::max (1, (int) std::floor ((float) h * z)), sx::maskArea);
    resizeAlphaImage (mask, w, h, sx::maskBilinear);
}

void renderEmulsionLift (SxImageRgbaBytes& emulsion, const SxImageRgbaBytes& source,
                         const sx::edges::EmulsionLiftSettings& settings)
{
    using namespace sx::edges;
    emulsion.clear();
    const int w = emulsion.getWidth(), h = emulsion.getHeight();
    if (w <= 0 || h <= 0)
        return;
    const auto noises = makeEmulsionNoises (settings);
    std::vector<float> field ((size_t) w * (size_t) h * 2);
    sx::reference::buildDisplacementRows (field.data(), 0, h, noises, makeFieldConstants (w, h, settings));

    SxRef<SxImageAlphaByte> mask;
    if (settings.fullSize)
        mask = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (w, h));
    sx::reference::resampleEmulsionRows (emulsion, mask.get(), source, field.data(), 0, 0, h,
                                         makeResampleConstants (w, h, settings));
    field = {};
    if (mask)
    {
        sx::reference::smoothShadingMask (*mask);
        applyShadingMaskRows (emulsion, *mask, 0, h);
    }
}
} // namespace sx::reference
