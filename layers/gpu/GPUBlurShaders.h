#pragma once
// Shader text of the separable box blurs. Every blur samples along one axis
// per pass; taps are texel offsets along that axis, and a half-texel tap
// averages two texels through linear filtering.
#include <string>
#include <vector>

namespace sx::gpu
{
/** One side's tap of a symmetric box kernel: offset in texels and weight. */
struct BlurTap
{
    double offset;
    double weight;
};

/** A symmetric kernel: the centre weight and the taps on each side. */
struct BlurKernel
{
    double centreWeight = 0.0;
    std::vector<BlurTap> taps;
    double normaliser = 1.0; // plain mode divides by it
};

/** deMultiplyAlpha and preMultiplyAlpha. Division by alpha is guarded with
    max(alpha, 1/255), so a transparent neighbour adds nothing instead of NaN. */
const std::string& alphaHelpers();

/** Vertex source: centre coordinate and the per-pass texel offset, scaled by
    the named uniform (empty: not scaled) or by a fixed number. */
std::string blurVertexSource (const std::string& scaleUniform);
std::string blurVertexSourceWithSpread (double spread);

/** Fragment source of a kernel, plain (raw texels, no swizzle) or
    alpha-weighted (through swizzleIn/deMultiplyAlpha, the centre alpha kept
    and the colour premultiplied by it). Numbers are written with "%f". */
std::string blurFragmentSource (const BlurKernel& kernel, bool alphaMode, bool withPrecisionStatement = false);

BlurKernel fractionalBoxKernel();
BlurKernel box8Kernel();
BlurKernel box12Kernel();

/** The generated kernel of GPUImageBoxBlur for blur size s: e = min(s, 12) / 2,
    n = ceil(e) tap pairs at 2k + 1.5, the last weighted f = 1 - (n - e). */
BlurKernel generatedBoxKernel (double blurSize);

/** "%f" of a number, whatever the C locale. */
std::string formatNumber (double value);
} // namespace sx::gpu
