/*
 * Builds a two-program blur from a single pair of shader sources and keeps blurSize equal in both
 * programs. Drawing is handed to renderRuns together with the count from setPasses.
 */
#include "layers/gpu/GPUImageFractionalBoxBlurFilter.h"

#include "layers/gpu/GPUBlurShaders.h"

void GPUImageFractionalBoxBlurFilter::renderQuad (const float* vertices, const float* textureCoordinates, unsigned int texture)
{
    renderRuns (passes, vertices, textureCoordinates, texture);
}

bool GPUImageFractionalBoxBlurFilter::configure (bool shouldWeightByAlpha)
{
    alphaMode = shouldWeightByAlpha;
    const auto vertex = sx::gpu::blurVertexSource ("blurSize");
    const auto fragment = sx::gpu::blurFragmentSource (sx::gpu::fractionalBoxKernel(), alphaMode);
    const bool linked = initWithTwoPrograms (vertex, fragment, vertex, fragment);

    if (firstPass.program != nullptr)
        firstBlurSizeLocation = firstPass.program->uniformIndex ("blurSize");
    if (secondPass.program != nullptr)
        secondBlurSizeLocation = secondPass.program->uniformIndex ("blurSize");

    // Queues a starting value for both programs; a freshly linked program has its uniforms at 0.
    setBlurSize (1.0f);
    return linked;
}

void GPUImageFractionalBoxBlurFilter::setBlurSize (float value)
{
    blurSize = value;
    // Each program has its own uniforms, so the value is queued once per pass.
    queueFloatUniform ("blurSize", value);
    queueSecondFloatUniform ("blurSize", value);
}

void GPUImageFractionalBoxBlurFilter::setPasses (int count)
{
    passes = count;
}
