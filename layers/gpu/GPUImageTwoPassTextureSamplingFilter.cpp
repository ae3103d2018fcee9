/*
 * Tells each of the two passes the size of one texel, so that a separable kernel can step down the
 * image in the first pass and across it in the second. setupForSize works the offsets out from the
 * image size, and applyTexelOffsets writes them at the locations found by initWithTwoPrograms.
 * Uniform values belong to the program and not to the filter, so renderQuad writes them again
 * before each draw.
 */
#include "layers/gpu/GPUImageTwoPassTextureSamplingFilter.h"

#include "layers/gpu/GLHeaders.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"

void GPUImageTwoPassTextureSamplingFilter::setupForSize (GPUFrameSize size)
{
    if (size.isEmpty() || ! makeSharedGLContextCurrent())
        return;

    // When the rotation swaps sides, the output's vertical step runs along x of the input texture.
    // With a height of 500 the step is 0.002, in x or in y.
    if (rotationSwapsSides (rotationMode))
        firstOffsets = { 1.0f / size.height, 0.0f };
    else
        firstOffsets = { 0.0f, 1.0f / size.height };

    // The second pass reads the already turned output of the first, so the rotation plays no part
    // here.
    secondOffsets = { 1.0f / size.width, 0.0f };
    offsetsSet = true;
    applyTexelOffsets();
}

void GPUImageTwoPassTextureSamplingFilter::applyTexelOffsets()
{
    if (! offsetsSet)
        return;

    if (firstPass.program != nullptr)
    {
        firstPass.program->use();
        glUniform1f (firstTexelWidthLocation, firstOffsets.x);
        glUniform1f (firstTexelHeightLocation, firstOffsets.y);
    }

    if (secondPass.program != nullptr)
    {
        secondPass.program->use();
        glUniform1f (secondTexelWidthLocation, secondOffsets.x);
        glUniform1f (secondTexelHeightLocation, secondOffsets.y);
    }
}

void GPUImageTwoPassTextureSamplingFilter::renderQuad (const float* vertices, const float* textureCoordinates,
                                                       unsigned int texture)
{
    if (locked)
        return;

    // The framebuffer (and with it the offsets) is made on the first bind.
    if (makeSharedGLContextCurrent() && bindFramebuffer())
        applyTexelOffsets();

    GPUImageTwoPassFilter::renderQuad (vertices, textureCoordinates, texture);
}

void GPUImageTwoPassTextureSamplingFilter::renderRuns (int passes, const float* vertices,
                                                       const float* textureCoordinates, unsigned int texture)
{
    // The qualified call bypasses virtual dispatch; a subclass whose renderQuad calls renderRuns
    // would otherwise recurse without end.
    GPUImageTwoPassTextureSamplingFilter::renderQuad (vertices, textureCoordinates, texture);

    // With passes at 3 this adds two runs. Each can read secondOutputTexture because its first
    // pass draws into outputTexture, so no texture is read and drawn to at once.
    for (int run = 1; run < passes; ++run)
        GPUImageTwoPassTextureSamplingFilter::renderQuad (vertices, textureCoordinatesFor (0), secondOutputTexture);
}

bool GPUImageTwoPassTextureSamplingFilter::initWithTwoPrograms (const std::string& firstVertex, const std::string& firstFragment,
                                                                const std::string& secondVertex, const std::string& secondFragment)
{
    const bool linked = GPUImageTwoPassFilter::initWithTwoPrograms (firstVertex, firstFragment, secondVertex, secondFragment);

    if (firstPass.program != nullptr)
    {
        // Two programs can give the same uniform name different locations, so each pass keeps its
        // own pair.
        firstTexelWidthLocation = firstPass.program->uniformIndex ("texelWidthOffset");
        firstTexelHeightLocation = firstPass.program->uniformIndex ("texelHeightOffset");
    }
    if (secondPass.program != nullptr)
    {
        secondTexelWidthLocation = secondPass.program->uniformIndex ("texelWidthOffset");
        secondTexelHeightLocation = secondPass.program->uniformIndex ("texelHeightOffset");
    }

    return linked;
}
