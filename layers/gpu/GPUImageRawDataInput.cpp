/*
 * Uploads a pixel buffer into the output texture, then drives the chain by giving each target the
 * size and running it. Targets receive the texture name on attachment, not in processData, so the
 * upload normally comes before attaching.
 */
#include "layers/gpu/GPUImageRawDataInput.h"

#include "core/SxImageRgbaBytes.h"

#include "layers/gpu/GLHeaders.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"

GPUImageRawDataInput::~GPUImageRawDataInput() = default;

void GPUImageRawDataInput::releaseResources()
{
    detachAllTargets();
    deleteOutputTexture();
}

bool GPUImageRawDataInput::uploadBytes (const uint8_t* bytes, GPUFrameSize size)
{
    if (bytes == nullptr || size.isEmpty())
        return false;

    // Uses the GPU's own figure, not the one raised to 2048, so an unknown limit of 0 refuses the
    // upload.
    const auto limit = getReportedMaxTextureSize();
    if (limit <= 0 || size.glWidth() > limit || size.glHeight() > limit)
        return false;

    if (outputTexture == 0)
        createOutputTexture();

    if (outputTexture == 0 || ! makeSharedGLContextCurrent())
        return false;

    uploadedSize = size;
    glBindTexture (GL_TEXTURE_2D, outputTexture);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, size.glWidth(), size.glHeight(), 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
    return true;
}

void GPUImageRawDataInput::processData()
{
    // Works on copies, so a target that changes the lists while processing can't upset the loop.
    const auto receivers = targets;
    const auto indices = targetIndices;

    for (size_t i = 0; i < receivers.size(); ++i)
    {
        receivers[i]->adoptInputSize (uploadedSize, indices[i]);
        receivers[i]->processFrame();
    }
}

bool GPUImageRawDataInput::uploadImage (const SxImageRgbaBytes& image)
{
    return uploadBytes (image.getPixels(), { (float) image.getWidth(), (float) image.getHeight() });
}
