#include "layers/gpu/GPUImageTextureSamplingFilter.h"

#include "layers/gpu/GLHeaders.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"

bool GPUImageTextureSamplingFilter::initWithShaders (const std::string& vertexSource, const std::string& fragmentSource)
{
    const bool linked = GPUImageFilter::initWithShaders (vertexSource, fragmentSource);
    if (program != nullptr)
    {
        texelWidthLocation = program->uniformIndex ("texelWidth");
        texelHeightLocation = program->uniformIndex ("texelHeight");
        strengthLocation = program->uniformIndex ("strength");
    }
    return linked;
}

void GPUImageTextureSamplingFilter::setupForSize (GPUFrameSize size)
{
    if (program == nullptr || size.isEmpty() || ! makeSharedGLContextCurrent())
        return;

    program->use();
    texelWidth = 1.0f / size.width;
    texelHeight = 1.0f / size.height;
    glUniform1f (texelWidthLocation, texelWidth);
    glUniform1f (texelHeightLocation, texelHeight);
}

void GPUImageTextureSamplingFilter::setStrength (float value)
{
    if (program == nullptr || ! makeSharedGLContextCurrent())
        return;

    program->use();
    glUniform1f (strengthLocation, value);
}
