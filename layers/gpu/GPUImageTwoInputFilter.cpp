/*
 * Draws a quad from two textures, each with its own rotation. The first source to attach takes
 * index 0 and later ones index 1, and the frame size follows the first input alone. Building the
 * program resets this bookkeeping, so sources and the second rotation are set after it.
 */
#include "layers/gpu/GPUImageTwoInputFilter.h"

#include "layers/gpu/GLHeaders.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "layers/gpu/GPUShaderText.h"

void GPUImageTwoInputFilter::attachInputTexture (unsigned int texture, int index)
{
    if (index == 0)
    {
        inputTexture = texture;
        hasFirstInput = true;
    }
    else
    {
        // Every index other than 0 lands here, so a third source would replace the second.
        secondTexture = texture;
    }
}

int GPUImageTwoInputFilter::nextInputIndex()
{
    return hasFirstInput ? 1 : 0;
}

void GPUImageTwoInputFilter::adoptInputSize (GPUFrameSize size, int index)
{
    if (index != 0)
        return;

    GPUImageFilter::adoptInputSize (size, 0);

    // A detaching source sends a zero size. Clearing the flag lets the next source take index 0
    // again.
    if (size.width == 0.0f && size.height == 0.0f)
        hasFirstInput = false;
}

void GPUImageTwoInputFilter::setRotationMode (int mode, int index)
{
    if (index == 0)
        rotationMode = mode;
    else
        secondRotationMode = mode;
}

bool GPUImageTwoInputFilter::initWithShaders (const std::string& vertexSource, const std::string& fragmentSource)
{
    const bool linked = GPUImageFilter::initWithShaders (vertexSource, fragmentSource);
    // A rotation set for the second input before this call is lost.
    secondRotationMode = 0;
    if (firstPass.program != nullptr)
    {
        secondCoordinateAttribute = firstPass.program->attributeIndex ("inputTextureCoordinate2");
        secondSamplerLocation = firstPass.program->uniformIndex ("inputImageTexture2");
    }
    hasFirstInput = false;
    return linked;
}

bool GPUImageTwoInputFilter::initWithFragmentShader (const std::string& fragmentSource)
{
    return initWithShaders (sx::gpu::twoInputVertexShader(), fragmentSource);
}

// Registers the second coordinate attribute next to the base class's own; initWithShaders looks up
// its index by the same name.
void GPUImageTwoInputFilter::bindAttributes()
{
    GPUImageFilter::bindAttributes();
    firstPass.program->addAttribute ("inputTextureCoordinate2");
}

GPUFrameSize GPUImageTwoInputFilter::rotatedSize (GPUFrameSize size, int index)
{
    // Index 1 uses the second rotation, any other index the first. With a side-swapping mode, 640
    // x 480 becomes 480 x 640.
    const int mode = index == 1 ? secondRotationMode : rotationMode;
    if (rotationSwapsSides (mode))
        return { size.height, size.width };
    return size;
}

void GPUImageTwoInputFilter::renderQuad (const float* vertices, const float* textureCoordinates, unsigned int texture)
{
    // Nothing is bound or drawn when the base class can't begin the quad.
    if (! beginQuad (texture))
        return;

    glActiveTexture (GL_TEXTURE3);
    glBindTexture (GL_TEXTURE_2D, secondTexture);
    glUniform1i (secondSamplerLocation, 3);

    // The attribute is -1 when the program doesn't have it; its array is then left alone.
    if (secondCoordinateAttribute >= 0)
    {
        glEnableVertexAttribArray ((GLuint) secondCoordinateAttribute);
        glVertexAttribPointer ((GLuint) secondCoordinateAttribute, 2, GL_FLOAT, GL_FALSE, 0,
                               textureCoordinatesFor (secondRotationMode));
    }

    drawQuad (firstPass.positionAttribute, vertices, firstPass.coordinateAttribute, textureCoordinates);

    // Arrays left enabled would carry over into later draws in the shared context, which may not
    // set a pointer for them.
    for (int attribute : { firstPass.positionAttribute, firstPass.coordinateAttribute, secondCoordinateAttribute })
        if (attribute >= 0)
            glDisableVertexAttribArray ((GLuint) attribute);
}
