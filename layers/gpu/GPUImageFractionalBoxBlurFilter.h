#pragma once
// The smallest box blur: a centre tap and one tap each side at a fractional
// distance, for blur sizes up to 1.5 texels.
#include "layers/gpu/GPUImageTwoPassTextureSamplingFilter.h"

/** Weights 0.2 at the centre and 0.4 at ± blurSize texels, per pass. */
class GPUImageFractionalBoxBlurFilter : public GPUImageTwoPassTextureSamplingFilter
{
public:
    void renderQuad (const float* vertices, const float* textureCoordinates, unsigned int texture) override;
    virtual bool configure (bool alphaMode);
    virtual void setBlurSize (float value);
    virtual void setPasses (int count);

    float getBlurSize() const { return blurSize; }
    int getPasses() const { return passes; }
    bool isAlphaMode() const { return alphaMode; }

protected:
    int passes = 1;
    float blurSize = 1.0f;
    bool alphaMode = false;
    int firstBlurSizeLocation = -1;
    int secondBlurSizeLocation = -1;
};
