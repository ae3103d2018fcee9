/*
 * Generates shader text from the stored size, spread and alpha mode, and uses it for both
 * programs.
 */
#include "layers/gpu/GPUImageBoxBlur.h"

#include "layers/gpu/GPUBlurShaders.h"

void GPUImageBoxBlur::renderQuad (const float* vertices, const float* textureCoordinates, unsigned int texture)
{
    renderRuns (passes, vertices, textureCoordinates, texture);
}

bool GPUImageBoxBlur::configure (int passCount, bool shouldWeightByAlpha, float size, float newSpread)
{
    passes = passCount;
    alphaMode = shouldWeightByAlpha;
    blurSize = size;
    spread = newSpread;

    // The source functions read the members, so these must be assigned first. A later setPasses
    // acts on the next renderQuad, but a new size or spread needs another configure.
    const auto vertex = vertexSourceFor();
    const auto fragment = fragmentSourceFor();
    return initWithTwoPrograms (vertex, fragment, vertex, fragment);
}

std::string GPUImageBoxBlur::vertexSourceFor()
{
    return sx::gpu::blurVertexSourceWithSpread (spread);
}

std::string GPUImageBoxBlur::fragmentSourceFor()
{
    return sx::gpu::blurFragmentSource (sx::gpu::generatedBoxKernel (blurSize), alphaMode, alphaMode);
}
