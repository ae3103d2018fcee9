/*
 * Runs the fixed-kernel box blurs as two-program filters. configure picks the kernel and hands its
 * shader text to configureWith, which builds both programs and resets the spread; renderQuad then
 * repeats the blur for the stored number of passes.
 */
#include "layers/gpu/GPUImageBox4BlurFilter.h"

#include "layers/gpu/GPUBlurShaders.h"

void GPUImageBox4BlurFilter::renderQuad (const float* vertices, const float* textureCoordinates, unsigned int texture)
{
    renderRuns (passes, vertices, textureCoordinates, texture);
}

void GPUImageBox4BlurFilter::setBlurSpread (float value)
{
    blurSpread = value;
    queueFloatUniform ("blurSpread", value);
    queueSecondFloatUniform ("blurSpread", value);
}

void GPUImageBox4BlurFilter::setPasses (int count)
{
    passes = count;
}

bool GPUImageBox4BlurFilter::configureWith (bool shouldWeightByAlpha, const std::string& vertex, const std::string& fragment)
{
    alphaMode = shouldWeightByAlpha;
    // Both programs get the same text, so the blur direction has to come from the texel offset
    // uniforms.
    const bool linked = initWithTwoPrograms (vertex, fragment, vertex, fragment);

    // A program can be null after a failed build, and the location then keeps its earlier value.
    if (firstPass.program != nullptr)
        firstSpreadLocation = firstPass.program->uniformIndex ("blurSpread");
    if (secondPass.program != nullptr)
        secondSpreadLocation = secondPass.program->uniformIndex ("blurSpread");

    // Overwrites a spread set before configure, so callers set theirs afterwards.
    setBlurSpread (1.0f);
    return linked;
}

bool GPUImageBox8BlurFilter::configure (bool shouldWeightByAlpha)
{
    return configureWith (shouldWeightByAlpha, sx::gpu::blurVertexSource ("blurSpread"),
                          sx::gpu::blurFragmentSource (sx::gpu::box8Kernel(), shouldWeightByAlpha));
}

bool GPUImageBox12BlurFilter::configure (bool shouldWeightByAlpha)
{
    return configureWith (shouldWeightByAlpha, sx::gpu::blurVertexSource (""),
                          sx::gpu::blurFragmentSource (sx::gpu::box12Kernel(), shouldWeightByAlpha));
}
