/*
 * Draws an image through two shader programs in turn: the inherited pass renders into
 * outputTexture, then the second pass samples that texture and renders into secondOutputTexture.
 * Initialisation links both programs, while the framebuffers come into being when the first pass
 * binds its own, so renderQuad looks for the second one only after the first pass has run. Uniform
 * values for the second program are queued in secondPass and written just before its draw. Targets
 * and pixel reads are pointed at the second result, not at the intermediate texture.
 */
#include "layers/gpu/GPUImageTwoPassFilter.h"

#include "layers/gpu/GLHeaders.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "layers/gpu/GPUShaderText.h"

GPUImageTwoPassFilter::~GPUImageTwoPassFilter() = default;

void GPUImageTwoPassFilter::releaseResources()
{
    GPUImageFilter::releaseResources();
    // deleteSecondProgram makes the context current itself, so it does not depend on what the base
    // call leaves current.
    deleteSecondProgram();
}

void GPUImageTwoPassFilter::createOutputTexture()
{
    GPUImageOutput::createOutputTexture();

    if (makeSharedGLContextCurrent())
    {
        glActiveTexture (GL_TEXTURE0);
        secondOutputTexture = makeSampledTexture();
        // Unbound so that later texture calls on unit 0 cannot alter the new texture.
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

    // Zero marks both textures as gone; createFramebuffer tests the second one for it and makes a
    // new texture.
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

    // The texture is missing if createOutputTexture has not made it or deleteOutputTexture has
    // cleared it. Without it the second framebuffer would have nothing to draw into.
    if (secondOutputTexture == 0)
    {
        glActiveTexture (GL_TEXTURE0);
        secondOutputTexture = makeSampledTexture();
    }

    secondPass.createFramebuffer (secondOutputTexture, size);
}

void GPUImageTwoPassFilter::deleteFramebuffer()
{
    GPUImageFilter::deleteFramebuffer();
    secondPass.deleteFramebuffer();
}

bool GPUImageTwoPassFilter::bindFramebufferForReading()
{
    // Makes both framebuffers on first use and sets the viewport.
    if (! bindFramebuffer() || secondPass.framebuffer == 0)
        return false;

    // bindFramebuffer is about the first pass; reading from its framebuffer would return the
    // intermediate image instead of the finished one.
    glBindFramebuffer (GL_FRAMEBUFFER, secondPass.framebuffer);
    return true;
}

void GPUImageTwoPassFilter::renderQuad (const float* vertices, const float* textureCoordinates, unsigned int texture)
{
    if (locked)
        return;

    // The first pass must have drawn outputTexture before the second samples it.
    GPUImageFilter::renderQuad (vertices, textureCoordinates, texture);

    // No second framebuffer means the first pass had nothing to draw into.
    if (secondPass.program == nullptr || secondPass.framebuffer == 0 || ! makeSharedGLContextCurrent())
        return;

    // The viewport is not set again: createFramebuffer gives both framebuffers the same size, so
    // the one from the first pass fits.
    glBindFramebuffer (GL_FRAMEBUFFER, secondPass.framebuffer);
    secondPass.program->use();
    applySecondQueuedUniforms();

    glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
    glClear (GL_COLOR_BUFFER_BIT);

    glActiveTexture (GL_TEXTURE3);
    glBindTexture (GL_TEXTURE_2D, outputTexture);
    // A sampler uniform holds a unit number, so this 3 must agree with GL_TEXTURE3 above.
    glUniform1i (secondPass.samplerLocation, 3);

    // The first pass has already applied the input's rotation, so the second uses the coordinates
    // of mode 0; the caller's coordinates would turn the image twice.
    secondPass.draw (vertices, textureCoordinatesFor (0));
}

bool GPUImageTwoPassFilter::initWithTwoPrograms (const std::string& firstVertex, const std::string& firstFragment,
                                                 const std::string& secondVertex, const std::string& secondFragment)
{
    // The result is kept for the end, so the second program is set up even when the first does not
    // link.
    const bool firstLinked = GPUImageFilter::initWithShaders (firstVertex, firstFragment);

    if (! makeSharedGLContextCurrent())
        return false;

    auto& program = secondPass.program;
    program = obtainSecondProgram (secondVertex, secondFragment);
    if (program == nullptr)
        return false;

    // A program from the cache may already be linked. Otherwise the attributes go in first,
    // because GL applies attribute bindings only at link time.
    if (! program->isLinked())
    {
        program->addAttribute ("position");
        program->addAttribute ("inputTextureCoordinate");
        linkSecondProgram();
    }

    secondPass.lookUpLocations();
    program->use();
    return firstLinked && program->isLinked();
}

std::shared_ptr<GLProgram> GPUImageTwoPassFilter::obtainSecondProgram (const std::string& vertexSource,
                                                                       const std::string& fragmentSource)
{
    // The prefix sets this entry apart from one stored under the bare cacheKey().
    const std::string key = "secondProgram" + cacheKey();

    if (useCache)
        return obtainCachedProgram (key, vertexSource, fragmentSource);

    return std::make_shared<GLProgram> (vertexSource, fragmentSource);
}

bool GPUImageTwoPassFilter::linkSecondProgram()
{
    return secondPass.link();
}

void GPUImageTwoPassFilter::deleteSecondProgram()
{
    if (secondPass.program == nullptr)
        return;

    // Dropping the last reference may delete GL objects, which needs a current context.
    makeSharedGLContextCurrent();
    secondPass.program.reset();
}

void GPUImageTwoPassFilter::queueSecondIntUniform (const std::string& key, int value)          { setQueued (secondPass.ints, key, value); }
void GPUImageTwoPassFilter::queueSecondFloatUniform (const std::string& key, float value)      { setQueued (secondPass.floats, key, value); }
void GPUImageTwoPassFilter::queueSecondPointUniform (const std::string& key, float x, float y) { setQueued (secondPass.points, key, std::make_pair (x, y)); }

void GPUImageTwoPassFilter::applySecondQueuedUniforms()
{
    if (secondPass.program == nullptr)
        return;

    // Uniform writes go to the program in use, which may still be the first pass's.
    secondPass.program->use();
    secondPass.applyUniforms();
}
