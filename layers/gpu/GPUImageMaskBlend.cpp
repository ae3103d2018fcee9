/*
 * Draws the input blended with a source image through a mask, uploading both images afresh for
 * each render. The program is built first, then the images are set, then the quad is drawn with
 * the input on unit 0, the source on unit 3 and the mask on unit 4. The uploaded textures stay
 * alive until the next render or until the output texture is deleted.
 */
#include "layers/gpu/GPUImageMaskBlend.h"

#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "layers/gpu/GLHeaders.h"
#include "layers/gpu/GPUColourShaders.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"

void GPUImageMaskBlend::prepare()
{
    initWithShaders (sx::gpu::maskBlendVertexShader(), sx::gpu::maskBlendFragmentShader());
    if (firstPass.program != nullptr)
        maskSamplerLocation = firstPass.program->uniformIndex ("maskImageTexture");
}

// Needs the context current. Zeroing the names makes a repeated call harmless.
void GPUImageMaskBlend::deleteBlendTextures()
{
    if (sourceTexture != 0)
        glDeleteTextures (1, &sourceTexture);
    if (maskTexture != 0)
        glDeleteTextures (1, &maskTexture);
    sourceTexture = 0;
    maskTexture = 0;
}

void GPUImageMaskBlend::deleteOutputTexture()
{
    if (makeSharedGLContextCurrent())
    {
        if (outputTexture != 0)
            glDeleteTextures (1, &outputTexture);
        deleteBlendTextures();
    }

    // The names are dropped even when no context could be made current, so a later call can't
    // delete them again.
    outputTexture = 0;
    sourceTexture = 0;
    maskTexture = 0;
}

void GPUImageMaskBlend::renderQuad (const float* vertices, const float* textureCoordinates, unsigned int texture)
{
    if (locked || firstPass.program == nullptr || ! makeSharedGLContextCurrent() || ! bindFramebuffer())
        return;

    firstPass.program->use();
    // Uniform calls write to the program in use, so this has to follow use().
    applyQueuedUniforms();
    glClearColor (backgroundColour[0], backgroundColour[1], backgroundColour[2], backgroundColour[3]);
    glClear (GL_COLOR_BUFFER_BIT);

    glActiveTexture (GL_TEXTURE0);
    glBindTexture (GL_TEXTURE_2D, texture);
    glUniform1i (firstPass.samplerLocation, 0);

    // Last render's pair goes before new textures are made; otherwise their names would be
    // overwritten and the textures leaked.
    deleteBlendTextures();

    const bool hasInputs = sourceImage != nullptr && maskImage != nullptr
                        && sourceImage->getPixels() != nullptr && maskImage->getValues() != nullptr
                        && sourceImage->getWidth() > 0 && sourceImage->getHeight() > 0
                        && maskImage->getWidth() > 0 && maskImage->getHeight() > 0;

    if (hasInputs)
    {
        // The unit is selected first because makeSampledTexture binds the new texture on whichever
        // unit is active.
        glActiveTexture (GL_TEXTURE3);
        sourceTexture = makeSampledTexture (sourceImage->getWidth(), sourceImage->getHeight(), sourceImage->getPixels());
        glUniform1i (sourceSamplerLocation, 3);

        // The one-channel mask is widened to RGBA because the upload takes four bytes per pixel.
        // The buffer can die after the upload, since glTexImage2D copies it.
        SxImageRgbaBytes grey (maskImage->getWidth(), maskImage->getHeight());
        grey.copyGreyFromAlpha (*maskImage);
        glActiveTexture (GL_TEXTURE4);
        maskTexture = makeSampledTexture (grey.getWidth(), grey.getHeight(), grey.getPixels());
        glUniform1i (maskSamplerLocation, 4);
    }
    else
    {
        // Nothing to blend with: the input stands in for the source, so
        // whatever the mask says, the input comes out.
        glActiveTexture (GL_TEXTURE3);
        glBindTexture (GL_TEXTURE_2D, texture);
        glUniform1i (sourceSamplerLocation, 3);
        glActiveTexture (GL_TEXTURE4);
        glBindTexture (GL_TEXTURE_2D, texture);
        glUniform1i (maskSamplerLocation, 4);
    }

    drawQuad (firstPass.positionAttribute, vertices, firstPass.coordinateAttribute, textureCoordinates);

    for (int attribute : { firstPass.positionAttribute, firstPass.coordinateAttribute })
        if (attribute >= 0)
            glDisableVertexAttribArray ((GLuint) attribute);
}

// Keeps only the pointer. The mask must stay alive while renders can read it; null turns the blend
// off.
void GPUImageMaskBlend::setMaskImage (SxImageAlphaByte* mask)
{
    maskImage = mask;
}
