#include "effects/edges/EmulsionLiftKernels.h"

#include "core/SxMaskResample.h"
#include "core/SxParallel.h"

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

/** The field at (x, y); g is the plane noise there. */
inline void fieldAt (int x, int y, float g, const EmulsionNoises& n, const EmulsionFieldConstants& c,
                     float* out) noexcept
{
    const float fx = (float) x, fy = (float) y;
    const float nx = fx / c.diagonal, ny = fy / c.diagonal;
    const float g2 = g * g;

    const float dx = (fx - c.cx) / c.cx, dy = (fy - c.cy) / c.cy;
    const float r = std::sqrt (dx * dx + dy * dy);
    const float phi = std::atan2 (nx + 0.5f, ny - 0.5f);

    const float rho = (g2 + 0.5f) * r;
    const float sigma = n.polar.samplePeriodic (rho, phi);

    // The pull point c + (1.15 - g^2) (x - c), formed through the angle.
    const float theta = std::atan2 (dx, dy);
    const float pull = r * (1.15f - g2);
    const float qx = c.cx + pull * (c.cx * std::sin (theta));
    const float qy = c.cy + pull * (c.cy * std::cos (theta));

    const double v = (double) sigma - 0.5;
    double d = (std::sin (v * sevenPi) / pi + v) * (double) c.amplitude;
    if (rho < 1.0f)
        d = (double) rho * d;
    d = d * (double) c.scale;

    out[0] = fieldValue (d * 32.0 + (double) ((fx - qx) * 0.25f * c.push));
    out[1] = fieldValue (d * 28.0 + (double) ((fy - qy) * 0.25f * c.push));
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
    if (c.width <= 0)
        return;
    // The plane noise at (x / diagonal, y / diagonal), a row at a time.
    std::vector<float> planeX ((size_t) c.width), plane ((size_t) c.width);
    for (int x = 0; x < c.width; ++x)
        planeX[(size_t) x] = (float) x / c.diagonal;
    for (int y = y0; y < y1; ++y)
    {
        float* row = field + (size_t) (y - y0) * (size_t) c.width * 2;
        noises.plane.sampleRow (planeX.data(), c.width, (float) y / c.diagonal, plane.data());
        for (int x = 0; x < c.width; ++x)
            fieldAt (x, y, plane[(size_t) x], noises, c, row + (size_t) x * 2);
    }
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

void resampleEmulsionRows (SxImageRgbaBytes& emulsion, SxImageAlphaByte* shadingMask, const SxImageRgbaBytes& source,
                           const float* fieldRows, int fieldRow0, int y0, int y1,
                           const EmulsionResampleConstants& c) noexcept
{
    const int w = c.width, h = c.height;
    const float fw = (float) w, fh = (float) h;
    const float s = c.insetScale;
    const float shadeGain = (1.0f - c.smoothness) * 3.5f + 1.5f;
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
            const float* u = fieldOf (x, y);
            const float ux = u[0], uy = u[1];

            float sx = ((float) x + ux - c.cx) * s + c.cx;
            float sy = ((float) y + uy - c.cy) * s + c.cy;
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

            const uint32_t word = source.sampleInterpolated (1, sx, sy);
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

            // Stretch: how far the neighbours' source points moved apart.
            const int xr = std::min (x + 1, w - 1);
            const float* ur = fieldOf (xr, y);
            const float* ud = fieldOf (x, yd);
            const float* urd = fieldOf (xr, yd);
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
            const int newAlpha = byteFloor ((float) alpha * e + 0.3f);

            const float shade =
                unitClamp (shadeGain * (1.0f / (std::sqrt (e1x * e1x + e2y * e2y) * 0.71f) - 0.5f) + 0.5f);
            if (maskRow != nullptr)
            {
                maskRow[x] = (uint8_t) byteFloor (shade * 255.0f);
            }
            else
            {
                red = byteFloor ((float) red * shade);
                green = byteFloor ((float) green * shade);
                blue = byteFloor ((float) blue * shade);
            }

            uint8_t* p = out + (size_t) x * 4;
            p[0] = (uint8_t) newAlpha;
            p[1] = (uint8_t) red;
            p[2] = (uint8_t) green;
            p[3] = (uint8_t) blue;
        }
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

void renderEmulsionLift (SxImageRgbaBytes& emulsion, const SxImageRgbaBytes& source,
                         const EmulsionLiftSettings& settings)
{
    emulsion.clear();
    const int w = emulsion.getWidth(), h = emulsion.getHeight();
    if (w <= 0 || h <= 0)
        return;
    const auto noises = makeEmulsionNoises (settings);
    const auto fc = makeFieldConstants (w, h, settings);
    const auto rc = makeResampleConstants (w, h, settings);
    SxRef<SxImageAlphaByte> mask;
    if (settings.fullSize)
        mask = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (w, h));

    // Each strip walks its rows in bands: a band's field holds one row more
    // than it resamples (the neighbour differences), and that row becomes
    // the first of the next band, so no field row is built twice.
    sx::parallelRows (0, h, emulsionBandRows, [&] (int first, int end) {
        const size_t rowFloats = (size_t) w * 2;
        std::vector<float> band (rowFloats * (size_t) (emulsionBandRows + 1));
        int carriedRow = -1; // the field row already at the band's start
        for (int y0 = first; y0 < end; y0 += emulsionBandRows)
        {
            const int y1 = std::min (y0 + emulsionBandRows, end);
            const int need = std::min (y1 + 1, h);
            const int start = carriedRow == y0 ? y0 + 1 : y0;
            buildDisplacementRows (band.data() + rowFloats * (size_t) (start - y0), start, need, noises, fc);
            resampleEmulsionRows (emulsion, mask.get(), source, band.data(), y0, y0, y1, rc);
            if (need > y1)
            {
                const auto last = band.begin() + (std::ptrdiff_t) (rowFloats * (size_t) (y1 - y0));
                std::copy (last, last + (std::ptrdiff_t) rowFloats, band.begin());
                carriedRow = y1;
            }
        }
    });

    if (mask)
    {
        smoothShadingMask (*mask);
        sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int first, int end) {
            applyShadingMaskRows (emulsion, *mask, first, end);
        });
    }
}

namespace
{
bool sameBits (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof (float)) == 0; }
} // namespace

bool EmulsionFieldCache::holds (int w, int h, const EmulsionLiftSettings& s) const noexcept
{
    return width == w && height == h && values.size() == (size_t) w * (size_t) h * 2
           && sameBits (settings.influence, s.influence) && sameBits (settings.crumpleSize, s.crumpleSize)
           && sameBits (settings.edgePush, s.edgePush) && sameBits (settings.seed, s.seed)
           && sameBits (settings.scale, s.scale);
}

void renderEmulsionLift (SxImageRgbaBytes& emulsion, const SxImageRgbaBytes& source,
                         const EmulsionLiftSettings& settings, EmulsionFieldCache& cache)
{
    emulsion.clear();
    const int w = emulsion.getWidth(), h = emulsion.getHeight();
    if (w <= 0 || h <= 0)
        return;
    const size_t rowFloats = (size_t) w * 2;
    if (! cache.holds (w, h, settings))
    {
        cache.values.resize (rowFloats * (size_t) h);
        const auto noises = makeEmulsionNoises (settings);
        const auto fc = makeFieldConstants (w, h, settings);
        sx::parallelRows (0, h, emulsionBandRows, [&] (int first, int end) {
            buildDisplacementRows (cache.values.data() + rowFloats * (size_t) first, first, end, noises, fc);
        });
        cache.width = w;
        cache.height = h;
        cache.settings = settings;
    }

    const auto rc = makeResampleConstants (w, h, settings);
    SxRef<SxImageAlphaByte> mask;
    if (settings.fullSize)
        mask = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (w, h));
    sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int first, int end) {
        resampleEmulsionRows (emulsion, mask.get(), source, cache.values.data(), 0, first, end, rc);
    });
    if (mask)
    {
        smoothShadingMask (*mask);
        sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int first, int end) {
            applyShadingMaskRows (emulsion, *mask, first, end);
        });
    }
}
} // namespace sx::edges

namespace sx::reference
{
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
    buildDisplacementRows (field.data(), 0, h, noises, makeFieldConstants (w, h, settings));

    SxRef<SxImageAlphaByte> mask;
    if (settings.fullSize)
        mask = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (w, h));
    resampleEmulsionRows (emulsion, mask.get(), source, field.data(), 0, 0, h, makeResampleConstants (w, h, settings));
    field = {};
    if (mask)
    {
        sx::reference::smoothShadingMask (*mask);
        applyShadingMaskRows (emulsion, *mask, 0, h);
    }
}
} // namespace sx::reference
