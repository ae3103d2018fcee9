#pragma once
// A filter that runs two programs one after the other.
#include "layers/gpu/GPUImageFilter.h"

/** The first pass is the inherited program, framebuffer and texture; the
    second pass reads the first pass's texture and renders into the second
    output texture, which is what targets receive and readPixels reads. */
class GPUImageTwoPassFilter : public GPUImageFilter
{
public:
    GPUImageTwoPassFilter() = default;
    ~GPUImageTwoPassFilter() override;

    void releaseResources() override;
    void createOutputTexture() override;
    void passTextureToTarget (GPUImageInput* target, int index) override;
    void deleteOutputTexture() override;

    /** Both programs with the default vertex shader: here the two arguments
        are the first and the second fragment source. */
    bool initWithShaders (const std::string& firstFragment, const std::string& secondFragment) override;
    /** One fragment source for both passes. */
    bool initWithFragmentShader (const std::string& fragmentSource) override;
    void createFramebuffer (GPUFrameSize size) override;
    void deleteFramebuffer() override;
    bool bindFramebufferForReading() override;
    void renderQuad (const float* vertices, const float* textureCoordinates, unsigned int texture) override;

    virtual bool initWithTwoPrograms (const std::string& firstVertex, const std::string& firstFragment,
                                      const std::string& secondVertex, const std::string& secondFragment);
    virtual std::shared_ptr<GLProgram> obtainSecondProgram (const std::string& vertexSource, const std::string& fragmentSource);
    virtual bool linkSecondProgram();
    virtual void deleteSecondProgram();
    virtual void queueSecondIntUniform (const std::string& name, int value);
    virtual void queueSecondFloatUniform (const std::string& name, float value);
    virtual void queueSecondPointUniform (const std::string& name, float x, float y);
    virtual void applySecondQueuedUniforms();

    unsigned int getSecondOutputTexture() const { return secondOutputTexture; }
    unsigned int getSecondFramebuffer() const { return secondPass.framebuffer; }
    GLProgram* getSecondProgram() const { return secondPass.program.get(); }
    const FloatUniforms& getSecondQueuedFloatUniforms() const { return secondPass.floats; }

protected:
    unsigned int secondOutputTexture = 0;
    Pass secondPass;
};
