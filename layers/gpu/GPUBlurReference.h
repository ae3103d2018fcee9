#pragma once
// CPU references of the GPU blur cascades, written straight from the shader
// formulas (linear texel filtering with the 8-bit sampler precision of
// Mesa's software rasteriser, clamped edges, 8 bits between passes).
// Tests and benchmarks compare the GPU results against them.
#include "layers/gpu/GPUBlurShaders.h"

#include <cstdint>
#include <vector>

namespace sx::gpu
{
/** One box blur of a Gaussian-blur group: its kernel, the factor its tap
    offsets are scaled by, and how often the two-pass blur runs. */
struct BlurStage
{
    BlurKernel kernel;
    double offsetScale = 1.0;
    int passes = 1;
};

/** The stages GPUImageGaussianBlur::buildFilters chooses for a radius. */
std::vector<BlurStage> gaussianBlurStages (float radius, int passes);

/** The group's result on packed A, R, G, B rows. */
std::vector<uint8_t> referenceGaussianBlur (const uint8_t* pixels, int width, int height,
                                            float radius, int passes, bool alphaMode);

/** The unsharp channel filter's result: a plain 2-pass blur of the radius,
    then sharp + (sharp - blurred) × amount per colour channel. */
std::vector<uint8_t> referenceUnsharpMask (const uint8_t* pixels, int width, int height, float radius,
                                           float redAmount, float greenAmount, float blueAmount);

/** The standard deviation of the cascade along one axis, in pixels, for
    comparisons with true Gaussian blurs. */
double gaussianBlurSigma (float radius, int passes);

/** GL's float to 8-bit conversion: clamp to 0..1, round to nearest. */
inline uint8_t toUnorm8 (double v)
{
    v = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
    return (uint8_t) (v * 255.0 + 0.5);
}
} // namespace sx::gpu
