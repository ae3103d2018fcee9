/*
 * Computes blur and unsharp results on the CPU by running a cascade of separable box blurs over
 * packed 8-bit pixels. The radius selects one or two stages, and each run of a stage is a vertical
 * pass followed by a horizontal one that reads the already rounded output. The unsharp mask builds
 * on the plain blur, while the sigma calculation uses the same stage list without touching pixels,
 * so a change to the stage choice affects all of them.
 */
#include "layers/gpu/GPUBlurReference.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sx::gpu
{
std::vector<BlurStage> gaussianBlurStages (float radius, int passes)
{
    // The limits apply to half the radius. Radius 2 gives b = 1 and the fractional kernel, radius
    // 20 gives b = 10 and a generated kernel, and radius 100 gives b = 50, so box8 runs with
    // offsets scaled by 5 and then by 1.
    const float b = radius * 0.5f;

    if (b <= 1.5f)
        return { { fractionalBoxKernel(), b, passes } };
    if (b <= 12.0f)
        return { { generatedBoxKernel (b), 1.0, passes } };
    if (2.0f * b <= 175.0f)
        return { { box8Kernel(), b / 10.0f, passes }, { box8Kernel(), 1.0, passes } };
    // The passes argument is ignored here, as the run counts are fixed. Radius 200 gives b = 100,
    // so box8 runs four times at scale 7, then box12 three times at scale 1.
    return { { box8Kernel(), b / 10.0f * 0.7f, 4 }, { box12Kernel(), 1.0, 3 } };
}

namespace
{
using Pixel = std::array<double, 4>; // raw texel channels in byte order, 0..1

struct Plane
{
    int width, height;
    std::vector<uint8_t> bytes;

    Pixel texel (int x, int y) const
    {
        // std::clamp needs an upper bound not below the lower one, so the plane must not be empty;
        // referenceGaussianBlur returns before sampling such a plane.
        x = std::clamp (x, 0, width - 1);
        y = std::clamp (y, 0, height - 1);
        const uint8_t* p = &bytes[((size_t) y * width + x) * 4];
        return { p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0 };
    }

    const uint8_t* bytesAt (int x, int y) const
    {
        x = std::clamp (x, 0, width - 1);
        y = std::clamp (y, 0, height - 1);
        return &bytes[((size_t) y * width + x) * 4];
    }

    // Linear filtering along one axis at a texel-space offset from the
    // centre, the way the GPU's sampler does it for 8-bit textures: the
    // fraction in 1/256 steps and the result rounded back to 8 bits.
    Pixel sample (int x, int y, double offset, bool vertical) const
    {
        // For x = 10 and offset -1.25, t is 8.75, so texels 8 and 9 are mixed with weights 64 and
        // 192 of 256; bytes 100 and 200 give 175. Using floor rather than truncation keeps the
        // fraction positive left of the edge, and a weight rounded up to 256 simply selects the
        // second texel.
        const double t = (vertical ? y : x) + offset;
        const double i0 = std::floor (t);
        const int w = (int) std::floor ((t - i0) * 256.0 + 0.5);
        const int i = (int) i0;
        const uint8_t* a = vertical ? bytesAt (x, i) : bytesAt (i, y);
        const uint8_t* c = vertical ? bytesAt (x, i + 1) : bytesAt (i + 1, y);
        Pixel r;
        for (int k = 0; k < 4; ++k)
            r[k] = ((a[k] * (256 - w) + c[k] * w + 128) >> 8) / 255.0;
        return r;
    }
};

// Byte order A, R, G, B: swizzleIn gives (R, G, B, A); here channel 0 is alpha.
Pixel deMultiply (Pixel p)
{
    // The floor of one 8-bit step avoids dividing by zero for transparent pixels; the returned
    // alpha itself is not raised.
    const double a = std::max (p[0], 1.0 / 255.0);
    return { p[0], p[1] / a, p[2] / a, p[3] / a };
}

void blurPass (Plane& plane, const BlurKernel& kernel, double scale, bool alphaMode, bool vertical)
{
    // Results go to a copy, so every tap reads the unblurred input of this pass and not neighbours
    // already written.
    Plane out = plane;

    for (int y = 0; y < plane.height; ++y)
        for (int x = 0; x < plane.width; ++x)
        {
            Pixel result {};

            if (! alphaMode)
            {
                const Pixel c = plane.texel (x, y);
                for (int k = 0; k < 4; ++k)
                    result[k] = c[k] * kernel.centreWeight;
                for (const auto& tap : kernel.taps)
                    for (double sign : { 1.0, -1.0 })
                    {
                        const Pixel s = plane.sample (x, y, sign * tap.offset * scale, vertical);
                        for (int k = 0; k < 4; ++k)
                            result[k] += s[k] * tap.weight;
                    }
                for (auto& v : result)
                    v /= kernel.normaliser;
            }
            else
            {
                // Colours are averaged unpremultiplied, with each tap's weight multiplied by its
                // alpha, so transparent neighbours add no colour to the result.
                const Pixel centre = deMultiply (plane.texel (x, y));
                double w = centre[0] * kernel.centreWeight, tot = w;
                Pixel sum;
                for (int k = 0; k < 4; ++k)
                    sum[k] = centre[k] * w;
                for (const auto& tap : kernel.taps)
                    for (double sign : { 1.0, -1.0 })
                    {
                        const Pixel s = deMultiply (plane.sample (x, y, sign * tap.offset * scale, vertical));
                        w = s[0] * tap.weight;
                        for (int k = 0; k < 4; ++k)
                            sum[k] += s[k] * w;
                        tot += w;
                    }
                // The total is zero when the centre and its taps are all transparent; the centre's
                // value then avoids a division by zero.
                for (int k = 0; k < 4; ++k)
                    result[k] = tot > 0.0 ? sum[k] / tot : centre[k];
                // The centre keeps its own alpha, so this mode blurs colour but not the shape's
                // edge. The colours are then premultiplied again with that alpha.
                result[0] = centre[0];
                for (int k = 1; k < 4; ++k)
                    result[k] *= result[0];
            }

            uint8_t* p = &out.bytes[((size_t) y * plane.width + x) * 4];
            for (int k = 0; k < 4; ++k)
                p[k] = toUnorm8 (result[k]);
        }

    plane = std::move (out);
}
} // namespace

std::vector<uint8_t> referenceGaussianBlur (const uint8_t* pixels, int width, int height,
                                            float radius, int passes, bool alphaMode)
{
    Plane plane { width, height, std::vector<uint8_t> (pixels, pixels + (size_t) width * height * 4) };
    if (width <= 0 || height <= 0)
        return plane.bytes;

    // A stage runs at least once, even when passes is zero or negative.
    for (const auto& stage : gaussianBlurStages (radius, passes))
        for (int run = 0; run < std::max (1, stage.passes); ++run)
        {
            blurPass (plane, stage.kernel, stage.offsetScale, alphaMode, true);
            blurPass (plane, stage.kernel, stage.offsetScale, alphaMode, false);
        }

    return plane.bytes;
}

std::vector<uint8_t> referenceUnsharpMask (const uint8_t* pixels, int width, int height, float radius,
                                           float redAmount, float greenAmount, float blueAmount)
{
    const auto blurred = referenceGaussianBlur (pixels, width, height, radius, 2, false);
    std::vector<uint8_t> out (blurred.size());
    const double amounts[4] = { 0.0, redAmount, greenAmount, blueAmount };

    for (size_t i = 0; i < out.size(); i += 4)
    {
        // Alpha comes from the original, which is why the first entry of amounts is never read.
        out[i] = pixels[i];
        for (int k = 1; k < 4; ++k)
        {
            const double sharp = pixels[i + k] / 255.0, soft = blurred[i + k] / 255.0;
            // With sharp 0.6, soft 0.5 and amount 2 the result is 0.8. Overshoot beyond 0..1 is
            // clamped by toUnorm8, and an amount of 0 returns the original byte.
            out[i + k] = toUnorm8 (sharp + (sharp - soft) * amounts[k]);
        }
    }

    return out;
}

double gaussianBlurSigma (float radius, int passes)
{
    // Variances of successive blurs add up, so each stage contributes its own variance times its
    // runs, and the root is taken once at the end.
    double variance = 0.0;
    for (const auto& stage : gaussianBlurStages (radius, passes))
    {
        // A tap at offset o of weight w adds w·o² either side; a linear tap at
        // a fractional offset reads two texels, which adds f(1 - f).
        const auto& k = stage.kernel;
        double total = k.centreWeight, moment = 0.0;
        for (const auto& tap : k.taps)
        {
            // With o = 1.5, f is 0.5 and the term is 2.25 + 0.25 = 2.5, the mean of the squared
            // distances 1 and 4 of the two texels read.
            const double o = tap.offset * stage.offsetScale;
            const double f = o - std::floor (o);
            total += 2.0 * tap.weight;
            moment += 2.0 * tap.weight * (o * o + f * (1.0 - f));
        }
        variance += std::max (1, stage.passes) * moment / total;
    }
    return std::sqrt (variance);
}
} // namespace sx::gpu
