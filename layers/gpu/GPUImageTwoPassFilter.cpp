#include "layers/gpu/GPUImageTwoPassFilter.h"

#include "layers/gpu/GLHeaders.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "layers/gpu/GPUShaderText.h"

GPUImageTwoPassFilter::~GPUImageTwoPassFilter() = default;

void GPUImageTwoPassFilter::releaseResources()
{
    GPUImageFilter::releaseResources();
    deleteSecondProgram();
}

void GPUImageTwoPassFilter::createOutputTexture()
{
    GPUImageOutput::createOutputTexture();

    if (makeSharedGLContextCurrent())
    {
        glActiveTexture (GL_TEXTURE0);
        secondOutputTexture = makeSampledTexture();
        glBindTexture (GL_TEXTURE_2D, 0);
    }

    releaseSharedGLContext();
}

void GPUImageTwoPassFilter::passTextureToTarget (GPUImageInput* target, int index)
{
    target->attachInputTexture (secondOutputTexture, index);
}

void GPUImageTwoPassFilter::deleteOutputTexture()
{
    if (makeSharedGLContextCurrent())
    {
        if (outputTexture != 0)
            glDeleteTextures (1, &outputTexture);
        if (secondOutputTexture != 0)
            glDeleteTextures (1, &secondOutputTexture);
    }

    outputTexture = 0;
    secondOutputTexture = 0;
}

bool GPUImageTwoPassFilter::initWithShaders (const std::string& firstFragment, const std::string& secondFragment)
{
    return initWithTwoPrograms (sx::gpu::defaultVertexShader(), firstFragment,
                                sx::gpu::defaultVertexShader(), secondFragment);
}

bool GPUImageTwoPassFilter::initWithFragmentShader (const std::string& fragmentSource)
{
    return initWithShaders (fragmentSource, fragmentSource);
}

void GPUImageTwoPassFilter::createFramebuffer (GPUFrameSize size)
{
    GPUImageFilter::createFramebuffer (size);

    if (secondOutputTexture == 0)
    {
        glActiveTexture (GL_TEXTURE0);
        secondOutputTexture = makeSampledTexture();
    }

    glActiveTexture (GL_TEXTURE1);
    GLuint made = 0;
    glGenFramebuffers (1, &made);
    secondFramebuffer = made;
    glBindFramebuffer (GL_FRAMEBUFFER, secondFramebuffer);

    glBindTexture (GL_TEXTURE_2D, secondOutputTexture);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, size.glWidth(), size.glHeight(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, secondOutputTexture, 0);
    glCheckFramebufferStatus (GL_FRAMEBUFFER);
    glBindTexture (GL_TEXTURE_2D, 0);
}

void GPUImageTwoPassFilter::deleteFramebuffer()
{
    GPUImageFilter::deleteFramebuffer();

    if (secondFramebuffer == 0)
        return;

    if (makeSharedGLContextCurrent())
    {
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        GLuint gone = secondFramebuffer;
        glDeleteFramebuffers (1, &gone);
    }

    secondFramebuffer = 0;
}

bool GPUImageTwoPassFilter::bindFramebufferForReading()
{
    // Makes both framebuffers on first use and sets the viewport.
    if (! bindFramebuffer() || secondFramebuffer == 0)
        return false;

    glBindFramebuffer (GL_FRAMEBUFFER, secondFramebuffer);
    return true;
}

void GPUImageTwoPassFilter::renderQuad (const float* vertices, const float* textureCoordinates, unsigned int texture)
{
    if (locked)
        return;

    GPUImageFilter::renderQuad (vertices, textureCoordinates, texture);

    // No second framebuffer means the first pass had nothing to draw into.
    if (secondProgram == nullptr || secondFramebuffer == 0 || ! makeSharedGLContextCurrent())
        return;

    glBindFramebuffer (GL_FRAMEBUFFER, secondFramebuffer);
    secondProgram->use();
    applySecondQueuedUniforms();

    glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
    glClear (GL_COLOR_BUFFER_BIT);

    glActiveTexture (GL_TEXTURE3);
    glBindTexture (GL_TEXTURE_2D, outputTexture);
    glUniform1i (secondSamplerLocation, 3);

    drawQuad (secondPositionAttribute, vertices, secondCoordinateAttribute, textureCoordinatesFor (0));

    for (int attribute : { secondPositionAttribute, secondCoordinateAttribute })
        if (attribute >= 0)
            glDisableVertexAttribArray ((GLuint) attribute);
}

bool GPUImageTwoPassFilter::initWithTwoPrograms (const std::string& firstVertex, const std::string& firstFragment,
                                                 const std::string& secondVertex, const std::string& secondFragment)
{
    const bool firstLinked = GPUImageFilter::initWithShaders (firstVertex, firstFragment);

    if (! makeSharedGLContextCurrent())
        return false;

    secondProgram = obtainSecondProgram (secondVertex, secondFragment);
    if (secondProgram == nullptr)
        return false;

    if (! secondProgram->isLinked())
    {
        secondProgram->addAttribute ("position");
        secondProgram->addAttribute ("inputTextureCoordinate");
        linkSecondProgram();
    }

    secondPositionAttribute = secondProgram->attributeIndex ("position");
    secondCoordinateAttribute = secondProgram->attributeIndex ("inputTextureCoordinate");
    secondSamplerLocation = secondProgram->uniformIndex ("inputImageTexture");
    secondSampler2Location = secondProgram->uniformIndex ("inputImageTexture2");
    secondProgram->use();
    return firstLinked && secondProgram->isLinked();
}

std::shared_ptr<GLProgram> GPUImageTwoPassFilter::obtainSecondProgram (const std::string& vertexSource,
                                                                       const std::string& fragmentSource)
{
    const std::string key = "secondProgram" + cacheKey();

    if (useCache)
        return obtainCachedProgram (key, vertexSource, fragmentSource);

    return std::make_shared<GLProgram> (vertexSource, fragmentSource);
}

bool GPUImageTwoPassFilter::linkSecondProgram()
{
    if (secondProgram == nullptr)
        return false;
    return secondProgram->isLinked() || secondProgram->link();
}

void GPUImageTwoPassFilter::deleteSecondProgram()
{
    if (secondProgram == nullptr)
        return;

    makeSharedGLContextCurrent();
    secondProgram.reset();
}

void GPUImageTwoPassFilter::queueSecondIntUniform (const std::string& key, int value)          { setQueued (secondIntUniforms, key, value); }
void GPUImageTwoPassFilter::queueSecondFloatUniform (const std::string& key, float value)      { setQueued (secondFloatUniforms, key, value); }
void GPUImageTwoPassFilter::queueSecondPointUniform (const std::string& key, float x, float y) { setQueued (secondPointUniforms, key, std::make_pair (x, y)); }

void GPUImageTwoPassFilter::applySecondQueuedUniforms()
{
    if (secondProgram == nullptr)
        return;

    secondProgram->use();
    applyUniforms (*secondProgram, secondIntUniforms, secondFloatUniforms, secondPointUniforms);
}
