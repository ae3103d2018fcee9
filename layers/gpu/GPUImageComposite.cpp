/*
 * Looks up the uniform locations of a filter that reads a second image and feeds that image's
 * dimensions to its program. The texel size goes straight to GL while a framebuffer is being made;
 * strength and source dimensions are queued by name and reach the program at the start of a draw.
 */
#include "layers/gpu/GPUImageComposite.h"

#include "core/SxImageRgbaBytes.h"
#include "layers/gpu/GLHeaders.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"

bool GPUImageComposite::initWithShaders (const std::string& vertexSource, const std::string& fragmentSource)
{
    const bool linked = GPUImageFilter::initWithShaders (vertexSource, fragmentSource);

    if (firstPass.program != nullptr)
    {
        sourceSamplerLocation = firstPass.program->uniformIndex ("srcImageTexture");
        texelWidthLocation = firstPass.program->uniformIndex ("texelWidth");
        texelHeightLocation = firstPass.program->uniformIndex ("texelHeight");
        sourceWidthLocation = firstPass.program->uniformIndex ("srcWidth");
        sourceHeightLocation = firstPass.program->uniformIndex ("srcHeight");
        strengthLocation = firstPass.program->uniformIndex ("strength");
    }

    strength = 1.0f;
    return linked;
}

void GPUImageComposite::setupForSize (GPUFrameSize)
{
    if (sourceImage == nullptr || sourceImage->getWidth() <= 0 || sourceImage->getHeight() <= 0
        || firstPass.program == nullptr || ! makeSharedGLContextCurrent())
        return;

    // One step between neighbouring source pixels in texture coordinates: a 200 x 100 image gives
    // 0.005 and 0.01. The check above rules out a division by zero.
    texelWidth = 1.0f / (float) sourceImage->getWidth();
    texelHeight = 1.0f / (float) sourceImage->getHeight();
    // glUniform1f acts on the program in use, so this one has to be made current first.
    firstPass.program->use();
    glUniform1f (texelWidthLocation, texelWidth);
    glUniform1f (texelHeightLocation, texelHeight);
}

void GPUImageComposite::setStrength (float value)
{
    strength = value;
    queueFloatUniform ("strength", value);
}

void GPUImageComposite::setSourceImage (SxImageRgbaBytes* image)
{
    sourceImage = image;
    if (image != nullptr)
    {
        queueFloatUniform ("srcWidth", (float) image->getWidth());
        queueFloatUniform ("srcHeight", (float) image->getHeight());
    }
}
