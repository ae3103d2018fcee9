#pragma once
// A filter that samples a second input texture.
#include "layers/gpu/GPUImageFilter.h"

/** The first source attached gets input index 0, the next index 1; the
    second texture is sampled as "inputImageTexture2". Renders as soon as the
    first input is processed, so the second must be attached before. */
class GPUImageTwoInputFilter : public GPUImageFilter
{
public:
    void attachInputTexture (unsigned int texture, int index) override;
    int nextInputIndex() override;
    void adoptInputSize (GPUFrameSize size, int index) override;
    void setRotationMode (int mode, int index) override;
    bool initWithShaders (const std::string& vertexSource, const std::string& fragmentSource) override;
    bool initWithFragmentShader (const std::string& fragmentSource) override;
    void bindAttributes() override;
    GPUFrameSize rotatedSize (GPUFrameSize size, int index) override;
    void renderQuad (const float* vertices, const float* textureCoordinates, unsigned int texture) override;

    unsigned int getSecondTexture() const { return secondTexture; }
    bool hasFirstInputTexture() const { return hasFirstInput; }
    int getSecondRotationMode() const { return secondRotationMode; }

protected:
    int secondCoordinateAttribute = -1;
    int secondSamplerLocation = -1;
    int secondRotationMode = 0;
    unsigned int secondTexture = 0;
    bool hasFirstInput = false;
};
