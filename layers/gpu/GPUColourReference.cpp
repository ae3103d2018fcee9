/*
 * Computes on the CPU, in double precision, what the colour shaders compute per pixel, and builds
 * a neutral lookup image. Each reference function walks the bytes in steps of four, copies the
 * first byte (alpha) unchanged, works on the other three as 0 to 1 values and stores them through
 * toUnorm8. The formulas and constants mirror the shader text in GPUColourShaders.cpp, so a change
 * on one side has to be made on the other.
 */
#include "layers/gpu/GPUColourReference.h"

#include "layers/gpu/GPUBlurReference.h"

#include <algorithm>
#include <cmath>

namespace sx::gpu
{
namespace
{
// The cube root is replaced by a straight line near black, where its slope would grow without
// limit.
double labF (double t)          { return t > 0.008856 ? std::cbrt (t) : 7.787 * t + 16.0 / 116.0; }
// The threshold is the cube root of labF's 0.008856, so both functions switch branch at the same
// point.
double labFInverse (double t)   { return t > 0.206893 ? t * t * t : (t - 16.0 / 116.0) / 7.787; }
double toLinear (double c)      { return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4); }
double toSrgb (double c)
{
    // Lab values can decode to colours outside sRGB. Clamping first keeps negative numbers away
    // from pow, which would return NaN for them.
    c = std::clamp (c, 0.0, 1.0);
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow (c, 1.0 / 2.4) - 0.055;
}
} // namespace

std::vector<uint8_t> referenceRgbToLab (const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> out (pixels.size());
    // Written as i + 3 < size so that an empty buffer does not wrap around; bytes of an incomplete
    // last pixel stay 0 in the output.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
    {
        const double r = toLinear (pixels[i + 1] / 255.0), g = toLinear (pixels[i + 2] / 255.0), b = toLinear (pixels[i + 3] / 255.0);
        // The divisors are the sums of their matrix rows, so white gives x = y = z = 1. It is then
        // stored as L = 1 with a and b at the neutral 0.5, and other greys also land on 0.5.
        const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
        const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
        const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
        const double fx = labF (x), fy = labF (y), fz = labF (z);
        out[i] = pixels[i];
        out[i + 1] = toUnorm8 ((116.0 * fy - 16.0) / 100.0);
        out[i + 2] = toUnorm8 (500.0 * (fx - fy) / 255.0 + 0.5);
        out[i + 3] = toUnorm8 (200.0 * (fy - fz) / 255.0 + 0.5);
    }
    return out;
}

std::vector<uint8_t> referenceLabToRgb (const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> out (pixels.size());
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
    {
        const double fy = (pixels[i + 1] / 255.0 * 100.0 + 16.0) / 116.0;
        const double fx = fy + (pixels[i + 2] / 255.0 - 0.5) * 255.0 / 500.0;
        const double fz = fy - (pixels[i + 3] / 255.0 - 0.5) * 255.0 / 200.0;
        const double x = labFInverse (fx) * 0.95047, y = labFInverse (fy), z = labFInverse (fz) * 1.08883;
        out[i] = pixels[i];
        out[i + 1] = toUnorm8 (toSrgb (3.2404542 * x - 1.5371385 * y - 0.4985314 * z));
        out[i + 2] = toUnorm8 (toSrgb (-0.9692660 * x + 1.8760108 * y + 0.0415560 * z));
        out[i + 3] = toUnorm8 (toSrgb (0.0556434 * x - 0.2040259 * y + 1.0572252 * z));
    }
    return out;
}

std::vector<uint8_t> makeIdentityLookupImage()
{
    std::vector<uint8_t> image (512 * 512 * 4);
    for (int k = 0; k < 64; ++k)
        for (int row = 0; row < 64; ++row)
            for (int column = 0; column < 64; ++column)
            {
                // Blue picks the tile, red the column and green the row inside it. For k = 10 the
                // tile is column 2, row 1, so its pixels start at (128, 64) and hold blue 40.
                const int x = (k % 8) * 64 + column, y = (k / 8) * 64 + row;
                uint8_t* p = &image[((size_t) y * 512 + x) * 4];
                p[0] = 255;
                p[1] = (uint8_t) std::lround (column * 255.0 / 63.0);
                p[2] = (uint8_t) std::lround (row * 255.0 / 63.0);
                p[3] = (uint8_t) std::lround (k * 255.0 / 63.0);
            }
    return image;
}

namespace
{
// Bilinear sampling of the lookup image in the sampler's 8-bit steps.
void sampleLookup (const std::vector<uint8_t>& lookup, double u, double v, double out[4])
{
    auto lerp = [] (int a, int b, int w) { return (a * (256 - w) + b * w + 128) >> 8; };
    // Texel centres lie at half positions, so u = 0.5 / 512 gives tx = 0 and reads texel 0
    // unmixed.
    const double tx = u * 512.0 - 0.5, ty = v * 512.0 - 0.5;
    const int x0 = (int) std::floor (tx), y0 = (int) std::floor (ty);
    // Weights run from 0 to 256 inclusive. A fraction just below 1 can round up to 256, where lerp
    // returns the second texel exactly.
    const int wx = (int) std::floor ((tx - x0) * 256.0 + 0.5), wy = (int) std::floor ((ty - y0) * 256.0 + 0.5);
    auto at = [&] (int x, int y, int c)
    {
        // Clamping repeats the edge texels. It does not check the buffer, so lookup must hold 512
        // × 512 × 4 bytes.
        x = std::clamp (x, 0, 511);
        y = std::clamp (y, 0, 511);
        return (int) lookup[((size_t) y * 512 + x) * 4 + (size_t) c];
    };
    for (int c = 0; c < 4; ++c)
        out[c] = lerp (lerp (at (x0, y0, c), at (x0 + 1, y0, c), wx), lerp (at (x0, y0 + 1, c), at (x0 + 1, y0 + 1, c), wx), wy) / 255.0;
}
} // namespace

std::vector<uint8_t> referenceLookup (const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& lookup, float strength)
{
    std::vector<uint8_t> out (pixels.size());
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
    {
        const double r = pixels[i + 1] / 255.0, g = pixels[i + 2] / 255.0, b = pixels[i + 3] / 255.0;
        const double blue = b * 63.0;
        // Blue 128 gives 31.62: low = 31 is tile (7, 3), high = 32 is tile (0, 4), and f = 0.62
        // mixes them. At blue 255 both are tile 63 and f is 0.
        const double low = std::floor (blue), high = std::ceil (blue);
        const double y1 = std::floor (low / 8.0), x1 = low - 8.0 * y1;
        const double y2 = std::floor (high / 8.0), x2 = high - 8.0 * y2;
        // Maps 0 to 1 onto the centres of texels 0 to 63 of a tile, so bilinear sampling does not
        // bleed into the neighbouring tile.
        const double inX = 0.5 / 512.0 + (0.125 - 1.0 / 512.0) * r, inY = 0.5 / 512.0 + (0.125 - 1.0 / 512.0) * g;

        double n1[4], n2[4];
        sampleLookup (lookup, x1 * 0.125 + inX, y1 * 0.125 + inY, n1);
        sampleLookup (lookup, x2 * 0.125 + inX, y2 * 0.125 + inY, n2);
        const double f = blue - low;

        out[i] = pixels[i];
        const double c[3] = { r, g, b };
        for (int k = 0; k < 3; ++k)
        {
            const double graded = n1[k + 1] + (n2[k + 1] - n1[k + 1]) * f;
            out[i + 1 + (size_t) k] = toUnorm8 (c[k] + (graded - c[k]) * strength);
        }
    }
    return out;
}

std::vector<uint8_t> referenceSaturateContrastGamma (const std::vector<uint8_t>& pixels, float saturateAmount,
                                                     float contrastAmount, float gammaAmount,
                                                     float redWeight, float greenWeight, float blueWeight)
{
    std::vector<uint8_t> out (pixels.size());
    // The lower bound avoids a division by 0 and limits the exponent to about 100.
    const double exponent = 1.0 / std::max (gammaAmount, 0.01f);
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
    {
        const double c[3] = { pixels[i + 1] / 255.0, pixels[i + 2] / 255.0, pixels[i + 3] / 255.0 };
        const double luminance = c[0] * redWeight + c[1] * greenWeight + c[2] * blueWeight;
        out[i] = pixels[i];
        for (int k = 0; k < 3; ++k)
        {
            double v = luminance + (c[k] - luminance) * saturateAmount;
            // The clamp has to come before pow, since a negative base with a fractional exponent
            // gives NaN. With contrast 2, 0.6 becomes 0.7 and 0.8 stops at 1.
            v = std::clamp ((v - 0.5) * contrastAmount + 0.5, 0.0, 1.0);
            out[i + 1 + (size_t) k] = toUnorm8 (std::pow (v, exponent));
        }
    }
    return out;
}
} // namespace sx::gpu
