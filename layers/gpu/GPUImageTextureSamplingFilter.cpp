/*
 * Looks up the texel-size and strength uniforms once the program exists and writes them straight
 * into it. Setting up for a size stores the texel steps as well, so the getters agree with the
 * shader.
 */
#include "layers/gpu/GPUImageTextureSamplingFilter.h"

#include "layers/gpu/GLHeaders.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"

bool GPUImageTextureSamplingFilter::initWithShaders (const std::string& vertexSource, const std::string& fragmentSource)
{
    const bool linked = GPUImageFilter::initWithShaders (vertexSource, fragmentSource);
    if (firstPass.program != nullptr)
    {
        texelWidthLocation = firstPass.program->uniformIndex ("texelWidth");
        texelHeightLocation = firstPass.program->uniformIndex ("texelHeight");
        strengthLocation = firstPass.program->uniformIndex ("strength");
    }
    return linked;
}

void GPUImageTextureSamplingFilter::setupForSize (GPUFrameSize size)
{
    // The empty check also keeps the divisions below away from zero. A 1000 x 500 frame gives
    // steps of 0.001 and 0.002.
    if (firstPass.program == nullptr || size.isEmpty() || ! makeSharedGLContextCurrent())
        return;

    firstPass.program->use();
    texelWidth = 1.0f / size.width;
    texelHeight = 1.0f / size.height;
    glUniform1f (texelWidthLocation, texelWidth);
    glUniform1f (texelHeightLocation, texelHeight);
}

// The value isn't stored: a call before the program exists is lost.
void GPUImageTextureSamplingFilter::setStrength (float value)
{
    if (firstPass.program == nullptr || ! makeSharedGLContextCurrent())
        return;

    firstPass.program->use();
    glUniform1f (strengthLocation, value);
}
