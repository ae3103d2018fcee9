#include "effects/support/SupportKernels.h"

#include "core/SxBlur.h"
#include "core/SxParallel.h"
#include "core/SxToneCurve.h"
#include "layers/gpu/GPUBlurReference.h"
#include "layers/gpu/GPUColourReference.h"
#include "layers/gpu/GPURunners.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace sx::support
{
const float saturationWeights[4] = { 0.0f, 0.2125f, 0.7154f, 0.0721f };

namespace
{
std::vector<uint8_t> bytesOf (const SxImageRgbaBytes& image)
{
    const auto* p = image.getPixels();
    return p == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t> (p, p + image.getByteCount());
}

/** A per-pixel reference over strips of rows on the worker pool: the same
    bytes as over the whole picture at once. */
template <class Fn>
void mapInStrips (const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, Fn fn)
{
    const int w = source.getWidth();
    sx::parallelRows (0, source.getHeight(), sx::rowsForPixels (w), [&] (int first, int end)
    {
        const size_t offset = (size_t) first * (size_t) w * 4, length = (size_t) (end - first) * (size_t) w * 4;
        const std::vector<uint8_t> in (source.getPixels() + offset, source.getPixels() + offset + length);
        const auto out = fn (in);
        if (out.size() == length)
            std::memcpy (destination.getPixels() + offset, out.data(), length);
    });
}

bool usable (const SxImageRgbaBytes& image)
{
    return image.getPixels() != nullptr && image.getWidth() > 0 && image.getHeight() > 0;
}
} // namespace

SupportKernels& SupportKernels::standard()
{
    static SupportKernels kernels;
    return kernels;
}

void cpuLookup (SxImageRgbaBytes& image, const SxImageRgbaBytes& lookup, float strength)
{
    if (! usable (image) || lookup.getWidth() != 512 || lookup.getHeight() != 512)
        return;
    const auto table = bytesOf (lookup);
    const float amount = std::clamp (strength, 0.0f, 1.0f);
    mapInStrips (image, image, [&] (const std::vector<uint8_t>& in) { return sx::gpu::referenceLookup (in, table, amount); });
}

namespace
{
/** The curve's cube root over the range it takes one (0.008856 up to just
    above 1): 64 steps per octave, each a cubic about its middle t0 from the
    series of t0's root, (1 + u)^(1/3) with u = (t - t0) / t0 under 1/128, so
    the first term left out is under 1.6e-10 of the root. */
struct CubeRoots
{
    CubeRoots()
    {
        for (int i = 0; i < count; ++i)
        {
            const int octave = i / steps - 7, step = i % steps;
            const double t0 = std::ldexp (1.0 + (step + 0.5) / steps, octave), c0 = std::cbrt (t0);
            auto& s = cells[(size_t) i];
            s = { t0, c0, c0 / (3.0 * t0), -c0 / (9.0 * t0 * t0), 5.0 * c0 / (81.0 * t0 * t0 * t0) };
        }
    }
    double operator() (double t) const noexcept
    {
        uint64_t bits;
        std::memcpy (&bits, &t, sizeof bits);
        // The sign, exponent and top 6 bits of the mantissa: octaves 2^-7 .. 2^0.
        const uint64_t index = (bits >> 46) - ((uint64_t) (1023 - 7) << 6);
        if (index >= (uint64_t) count)
            return std::cbrt (t);
        const auto& s = cells[(size_t) index];
        const double d = t - s[0];
        return s[1] + d * (s[2] + d * (s[3] + d * s[4]));
    }
    static constexpr int steps = 64, count = 8 * steps;
    std::array<std::array<double, 5>, count> cells {};
};

/** The reference's products of each decoded byte with the matrix's
    coefficients; summed in its order they give its X, Y and Z exactly. */
struct LabProducts
{
    LabProducts()
    {
        for (int i = 0; i < 256; ++i)
        {
            const double c = i / 255.0;
            const double v = c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
            const double k[9] = { 0.4124564, 0.3575761, 0.1804375, 0.2126729, 0.7151522, 0.0721750, 0.0193339, 0.1191920, 0.9503041 };
            for (int j = 0; j < 9; ++j)
                products[(size_t) j][(size_t) i] = k[j] * v;
        }
    }
    std::array<std::array<double, 256>, 9> products {};
};

double labF (double t) noexcept { return t > 0.008856 ? std::cbrt (t) : 7.787 * t + 16.0 / 116.0; }

/** The reference's bytes of one pixel from its X, Y and Z. */
void exactLab (double X, double Y, double Z, uint8_t* o) noexcept
{
    const double fx = labF (X), fy = labF (Y), fz = labF (Z);
    o[1] = sx::gpu::toUnorm8 ((116.0 * fy - 16.0) / 100.0);
    o[2] = sx::gpu::toUnorm8 (500.0 * (fx - fy) / 255.0 + 0.5);
    o[3] = sx::gpu::toUnorm8 (200.0 * (fy - fz) / 255.0 + 0.5);
}
} // namespace

void rgbToLab (const SxImageRgbaBytes& source, SxImageRgbaBytes& lab)
{
    static const CubeRoots cubeRoot;
    static const LabProducts tables;
    const auto& k = tables.products;
    // The root of the table's lowest octave stands in below it, where the
    // straight part of the curve is taken: both are formed so the choice has no branch.
    auto fastF = [] (double t) noexcept
    {
        const double root = cubeRoot (std::max (t, 0.0078125)), straight = 7.787 * t + 16.0 / 116.0;
        return t > 0.008856 ? root : straight;
    };
    // toUnorm8 for the values here, which are never NaN.
    auto unorm8 = [] (double v) noexcept { return (int) (std::min (std::max (v, 0.0), 1.0) * 255.0 + 0.5); };
    // Far above the fast root's error once scaled to a channel: a value this
    // close to a byte's edge takes std::cbrt instead. As the byte rounding is
    // monotonic, equal bytes on both sides are the reference's byte.
    constexpr double margin = 1.0e-8;

    const int w = source.getWidth();
    sx::parallelRows (0, source.getHeight(), sx::rowsForPixels (w), [&] (int first, int end)
    {
        for (int y = first; y < end; ++y)
        {
            const auto* p = source.getLinePointer (y);
            auto* o = lab.getLinePointer (y);
            for (int x = 0; x < w; ++x, p += 4, o += 4)
            {
                const size_t r = p[1], g = p[2], b = p[3];
                const double X = (k[0][r] + k[1][g] + k[2][b]) / 0.95047;
                const double Y = k[3][r] + k[4][g] + k[5][b];
                const double Z = (k[6][r] + k[7][g] + k[8][b]) / 1.08883;
                const double fx = fastF (X), fy = fastF (Y), fz = fastF (Z);
                // Products for the reference's divisions: within an ulp, far inside the margin.
                const double vl = (116.0 * fy - 16.0) * 0.01, va = (fx - fy) * (500.0 / 255.0) + 0.5;
                const double vb = (fy - fz) * (200.0 / 255.0) + 0.5;
                const int l = unorm8 (vl - margin), a = unorm8 (va - margin), bb = unorm8 (vb - margin);
                o[0] = p[0];
                o[1] = (uint8_t) l;
                o[2] = (uint8_t) a;
                o[3] = (uint8_t) bb;
                if (((l ^ unorm8 (vl + margin)) | (a ^ unorm8 (va + margin)) | (bb ^ unorm8 (vb + margin))) != 0)
                    exactLab (X, Y, Z, o);
            }
        }
    });
}
namespace
{
/** The reference's sRGB encoding and 8-bit rounding of a linear value is a
    non-decreasing step function; thresholds[k - 1] is the least double that
    reaches byte k, found by halving down to neighbouring doubles. */
struct EncodeSteps
{
    EncodeSteps()
    {
        auto encode = [] (double c)
        {
            c = std::clamp (c, 0.0, 1.0);
            return sx::gpu::toUnorm8 (c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow (c, 1.0 / 2.4) - 0.055);
        };
        for (int k = 1; k < 256; ++k)
        {
            double lo = 0.0, hi = 1.0;
            while (std::nextafter (lo, hi) < hi)
            {
                const double mid = lo + (hi - lo) * 0.5;
                if (mid <= lo || mid >= hi)
                    break;
                (encode (mid) >= k ? hi : lo) = mid;
            }
            thresholds[(size_t) k - 1] = hi;
        }
        // Where each of the equal slices of 0..1 starts in the thresholds.
        for (int b = 0; b <= slices; ++b)
            firstAbove[(size_t) b] = (uint8_t) (std::upper_bound (thresholds.begin(), thresholds.end(), b / (double) slices)
                                                - thresholds.begin());
    }
    /** The number of thresholds at or below v, which is the byte. */
    uint8_t operator() (double v) const noexcept
    {
        if (! (v > 0.0))
            return 0; // no threshold lies at or below 0
        if (v >= 1.0)
            return 255;
        // v x slices is exact, so the slice start never lies above v.
        int i = firstAbove[(size_t) (int) (v * slices)];
        while (i < 255 && thresholds[(size_t) i] <= v)
            ++i;
        return (uint8_t) i;
    }
    static constexpr int slices = 4096;
    std::array<double, 255> thresholds {};
    std::array<uint8_t, slices + 1> firstAbove {};
};

/** The reference's fy and its labFInverse for every L byte, and the steps
    its fx and fz take from fy for every a and b byte. */
struct LabTables
{
    LabTables()
    {
        for (int i = 0; i < 256; ++i)
        {
            fys[(size_t) i] = (i / 255.0 * 100.0 + 16.0) / 116.0;
            ys[(size_t) i] = inverse (fys[(size_t) i]);
            aSteps[(size_t) i] = (i / 255.0 - 0.5) * 255.0 / 500.0;
            bSteps[(size_t) i] = (i / 255.0 - 0.5) * 255.0 / 200.0;
        }
    }
    static double inverse (double t) noexcept { return t > 0.206893 ? t * t * t : (t - 16.0 / 116.0) / 7.787; }
    std::array<double, 256> fys {}, ys {}, aSteps {}, bSteps {};
};
} // namespace

namespace
{
/** labToRgb with the L of every pixel read from lightness (of lab's size). */
void labToRgbWithLightness (const SxImageRgbaBytes& lab, const SxImageRgbaBytes& lightness, SxImageRgbaBytes& rgb)
{
    static const EncodeSteps encode;
    static const LabTables tables;
    const int w = lab.getWidth();
    sx::parallelRows (0, lab.getHeight(), sx::rowsForPixels (w), [&] (int first, int end)
    {
        for (int y = first; y < end; ++y)
        {
            const auto* p = lab.getLinePointer (y);
            const auto* l = lightness.getLinePointer (y);
            auto* o = rgb.getLinePointer (y);
            for (int x = 0; x < w; ++x, p += 4, l += 4, o += 4)
            {
                // The reference's own steps, formed here rather than read from tables too large for the cache.
                const double fy = tables.fys[l[1]], Y = tables.ys[l[1]];
                const double X = LabTables::inverse (fy + tables.aSteps[p[2]]) * 0.95047;
                const double Z = LabTables::inverse (fy - tables.bSteps[p[3]]) * 1.08883;
                o[0] = p[0];
                o[1] = encode (3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z);
                o[2] = encode (-0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z);
                o[3] = encode (0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z);
            }
        }
    });
}
} // namespace

void labToRgb (const SxImageRgbaBytes& lab, SxImageRgbaBytes& rgb)
{
    labToRgbWithLightness (lab, lab, rgb);
}

void cpuSharpenLightness (SxImageRgbaBytes& image, float radius, float amount)
{
    if (! usable (image))
        return;
    SxImageRgbaBytes lab (image.getWidth(), image.getHeight());
    rgbToLab (image, lab);
    SxImageRgbaBytes sharpened (image.getWidth(), image.getHeight());
    gaussianBlur (sharpened, lab, radius, amount);
    // Only the lightness takes the sharpened value; a and b stay.
    labToRgbWithLightness (lab, sharpened, image);
}

void cpuSaturate (SxImageRgbaBytes& image, float saturation)
{
    if (! usable (image))
        return;
    // The reference's arithmetic with contrast and gamma 0 (amounts 1): its
    // contrast step and its power of 1 leave every value as it is, so only
    // the double mix and the clamp remain, read from a table of c / 255.
    const double amount = (double) (1.0f + 0.99f * saturation);
    const double rw = saturationWeights[1], gw = saturationWeights[2], bw = saturationWeights[3];
    double unit[256];
    for (int i = 0; i < 256; ++i)
        unit[i] = i / 255.0;
    const int w = image.getWidth();
    sx::parallelRows (0, image.getHeight(), sx::rowsForPixels (w), [&] (int first, int end)
    {
        for (int y = first; y < end; ++y)
        {
            auto* p = image.getLinePointer (y);
            for (int x = 0; x < w; ++x, p += 4)
            {
                const double c[3] = { unit[p[1]], unit[p[2]], unit[p[3]] };
                const double luminance = c[0] * rw + c[1] * gw + c[2] * bw;
                for (int k = 0; k < 3; ++k)
                {
                    double v = luminance + (c[k] - luminance) * amount;
                    v = std::clamp ((v - 0.5) * 1.0 + 0.5, 0.0, 1.0);
                    p[1 + k] = (uint8_t) (v * 255.0 + 0.5);
                }
            }
        }
    });
}

void cpuColourFringe (SxImageRgbaBytes& image, double d)
{
    if (! usable (image) || ! std::isfinite (d))
        return;
    const SxImageRgbaBytes source (image);
    const int w = image.getWidth(), h = image.getHeight();
    const double boxW = w + 2.0 * d, boxH = h + 2.0 * d;
    if (boxW <= 0.0 || boxH <= 0.0)
        return;
    // The two boxes' top-left corners: the red one at (-2d, -2d), the green one at the origin.
    const double redLeft = (w * 0.5 - d) - boxW * 0.5, redTop = (h * 0.5 - d) - boxH * 0.5;
    const double greenLeft = (w * 0.5 + d) - boxW * 0.5, greenTop = (h * 0.5 + d) - boxH * 0.5;

    sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int first, int end)
    {
    for (int y = first; y < end; ++y)
    {
        auto* row = image.getLinePointer (y);
        const double vr = (y - redTop) / boxH, vg = (y - greenTop) / boxH;
        const bool redRow = vr >= 0.0 && vr < 1.0, greenRow = vg >= 0.0 && vg < 1.0;
        for (int x = 0; x < w; ++x)
        {
            auto* p = row + (size_t) x * 4;
            const double ur = (x - redLeft) / boxW;
            if (redRow && ur >= 0.0 && ur < 1.0)
                p[1] = sx::wordRed (source.sampleInterpolated (1, (float) (ur * w), (float) (vr * h)));
            const double ug = (x - greenLeft) / boxW;
            if (greenRow && ug >= 0.0 && ug < 1.0)
                p[2] = sx::wordGreen (source.sampleInterpolated (1, (float) (ug * w), (float) (vg * h)));
        }
    }
    });
}

void SupportKernels::applyLookup (const SxImageRgbaBytes& source, SxImageRgbaBytes& image,
                                  const SxImageRgbaBytes& lookup, float strength)
{
    if (! usable (image))
        return;
    const bool sameSize = source.getWidth() == image.getWidth() && source.getHeight() == image.getHeight();
    if (lookup.getWidth() == 512 && lookup.getHeight() == 512 && sameSize && shouldRunOnGPU (GPUStep::lookupGrading)
        && runLookupTableFilter (source, image, lookup, strength))
        return;
    image.copyPixelsFrom (source);
    if (lookup.getWidth() == 512 && lookup.getHeight() == 512)
        cpuLookup (image, lookup, strength);
}

void SupportKernels::sharpenLightness (SxImageRgbaBytes& image, float radius, float amount)
{
    if (shouldRunOnGPU (GPUStep::labUnsharpMask) && runLabUnsharpMaskFilter (image, radius, amount, 0.0f, 0.0f))
        return;
    cpuSharpenLightness (image, radius, amount);
}

void SupportKernels::toneCurve (SxImageRgbaBytes& image, float brightness, float flatten)
{
    applyContrastCurve (image, image, nullptr, brightness, flatten);
}

void SupportKernels::localContrast (SxImageRgbaBytes& image, float radius, float amount)
{
    fastBlur (image, image, radius, amount);
}

void SupportKernels::saturate (SxImageRgbaBytes& image, float saturation)
{
    if (shouldRunOnGPU (GPUStep::saturateContrastGamma)
        && runSaturateContrastGammaFilter (image, 1.0f + 0.99f * saturation, 0.0f, 0.0f, saturationWeights))
        return;
    cpuSaturate (image, saturation);
}

void SupportKernels::invert (SxImageRgbaBytes& image)
{
    if (! usable (image))
        return;
    // invertColours' XOR of the colour bytes, in strips on the worker pool.
    const int w = image.getWidth();
    sx::parallelRows (0, image.getHeight(), sx::rowsForPixels (w), [&] (int first, int end)
    {
        auto* p = reinterpret_cast<uint32_t*> (image.getLinePointer (first));
        const size_t n = (size_t) (end - first) * (size_t) w;
        for (size_t i = 0; i < n; ++i)
            p[i] ^= 0xFFFFFF00u;
    });
}

void SupportKernels::colourFringe (SxImageRgbaBytes& image, double offset)
{
    cpuColourFringe (image, offset);
}
} // namespace sx::support
