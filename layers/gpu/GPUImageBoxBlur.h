#pragma once
// The box blur whose shaders are generated for its blur size (1.5 to 12).
#include "layers/gpu/GPUImageTwoPassTextureSamplingFilter.h"

/** Generates its kernel when configured; the setters only store values.
    Programs are cached only for identical generated text. */
class GPUImageBoxBlur : public GPUImageTwoPassTextureSamplingFilter
{
public:
    void renderQuad (const float* vertices, const float* textureCoordinates, unsigned int texture) override;
    virtual bool configure (int passes, bool alphaMode, float blurSize, float spread);
    virtual std::string vertexSourceFor();
    virtual std::string fragmentSourceFor();
    virtual void setBlurSize (float value) { blurSize = value; }
    virtual void setSpread (float value) { spread = value; }
    virtual void setPasses (int count) { passes = count; }

    float getBlurSize() const { return blurSize; }
    int getPasses() const { return passes; }

protected:
    float blurSize = 0.0f;
    float spread = 1.0f;
    int passes = 1;
    bool alphaMode = false;
};
