/*
 * Keeps the list of targets and the texture they read from, and supplies plain defaults for
 * read-back and forced sizes. A target gets the texture name at the moment it is attached, so the
 * texture should exist by then. Targets and their input indices sit in two parallel vectors that
 * must change together. Texture work makes the shared context current first, except in the
 * makeSampledTexture helpers, which rely on the caller for that.
 */
#include "layers/gpu/GPUImageOutput.h"

#include "core/SxImageRgbaBytes.h"

#include "layers/gpu/GLHeaders.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"

#include <algorithm>
#include <cmath>

int32_t GPUFrameSize::glWidth() const
{
    // The range is checked before the cast because converting NaN or an oversized float to an
    // integer is undefined. 1079.6 gives 1079; 0.9 and NaN give 0.
    return std::isfinite (width) && width >= 1.0f && width < 2.0e9f ? (int32_t) width : 0;
}

int32_t GPUFrameSize::glHeight() const
{
    return std::isfinite (height) && height >= 1.0f && height < 2.0e9f ? (int32_t) height : 0;
}

GPUImageOutput::~GPUImageOutput() = default;

void GPUImageOutput::prepare()
{
    if (outputTexture == 0)
        createOutputTexture();
}

void GPUImageOutput::releaseResources()
{
    detachAllTargets();
    deleteOutputTexture();
}

unsigned int GPUImageOutput::makeSampledTexture()
{
    GLuint texture = 0;
    glGenTextures (1, &texture);
    glBindTexture (GL_TEXTURE_2D, texture);
    // OpenGL's default minifying filter expects mipmaps, and without them the texture would be
    // incomplete.
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

unsigned int GPUImageOutput::makeSampledTexture (int width, int height, const void* pixels)
{
    const unsigned int texture = makeSampledTexture();
    glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return texture;
}

void GPUImageOutput::createOutputTexture()
{
    if (makeSharedGLContextCurrent())
    {
        glActiveTexture (GL_TEXTURE0);
        outputTexture = makeSampledTexture();
        glBindTexture (GL_TEXTURE_2D, 0);
    }

    // Balances the use added above, which is counted on failure too.
    releaseSharedGLContext();
}

void GPUImageOutput::passTextureToTarget (GPUImageInput* target, int index)
{
    target->attachInputTexture (outputTexture, index);
}

void GPUImageOutput::attachTarget (GPUImageInput* target)
{
    if (target == nullptr)
        return;

    attachTargetAt (target, target->nextInputIndex());
}

void GPUImageOutput::attachTargetAt (GPUImageInput* target, int index)
{
    // A target is held once; attaching it again changes neither its index nor its texture.
    if (target == nullptr || std::find (targets.begin(), targets.end(), target) != targets.end())
        return;

    passTextureToTarget (target, index);
    targets.push_back (target);
    targetIndices.push_back (index);
}

// The target must have been allocated with new, and the caller's pointer is dead afterwards. Null
// or unknown targets are ignored.
void GPUImageOutput::detachTarget (GPUImageInput* target)
{
    auto it = std::find (targets.begin(), targets.end(), target);
    if (target == nullptr || it == targets.end())
        return;

    if (excludedTarget == target)
        excludedTarget = nullptr;

    const auto position = it - targets.begin();
    const int index = targetIndices[(size_t) position];
    // The empty size and texture 0 go out while the index is still known, and the target leaves
    // both lists before it is deleted, so no dangling pointer stays in them.
    target->adoptInputSize ({}, index);
    target->attachInputTexture (0, index);
    targets.erase (it);
    targetIndices.erase (targetIndices.begin() + position);
    target->releaseResources();
    delete target;
}

void GPUImageOutput::detachAllTargets()
{
    targets.clear();
    targetIndices.clear();
}

void GPUImageOutput::deleteOutputTexture()
{
    if (outputTexture != 0 && makeSharedGLContextCurrent())
        glDeleteTextures (1, &outputTexture);

    outputTexture = 0;
}

void GPUImageOutput::forceProcessingSize (GPUFrameSize) {}
void GPUImageOutput::setProcessingSizeHint (GPUFrameSize) {}

const uint8_t* GPUImageOutput::readPixels (int32_t& stride)
{
    // The base class has no pixels to offer; a stride of 0 goes with the null result.
    stride = 0;
    return nullptr;
}

void GPUImageOutput::releasePixels() {}

bool GPUImageOutput::readPixelsIntoRows (uint8_t*, int32_t, int32_t)
{
    return false;
}

bool GPUImageOutput::readPixelsInto (SxImageRgbaBytes& image)
{
    return readPixelsIntoRows (image.getPixels(), image.getWidth(), image.getHeight());
}
