#pragma once
// Saturation, contrast and gamma with a luminance weighting.
#include "layers/gpu/GPUImageTextureSamplingFilter.h"

class GPUImageSaturateContrastGamma : public GPUImageTextureSamplingFilter
{
public:
    GPUImageSaturateContrastGamma() { setUseCache (true); }

    void prepare() override;
    void renderQuad (const float* vertices, const float* textureCoordinates, unsigned int texture) override;
    /** The first value is ignored; the others weigh red, green and blue. */
    virtual void setLuminanceWeights (float ignored, float red, float green, float blue);
    virtual void setSaturation (float value);
    /** Queues value + 1. */
    virtual void setContrast (float value);
    /** Queues value + 1. */
    virtual void setGamma (float value);

    const float* getLuminanceWeights() const { return weights; }

protected:
    int saturateLocation = -1;
    int contrastLocation = -1;
    int gammaLocation = -1;
    int weightsLocation = -1;
    float weights[3] = { 0.2125f, 0.7154f, 0.0721f };
};
